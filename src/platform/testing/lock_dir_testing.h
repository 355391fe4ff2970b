#pragma once
// Test-only: a lock directory of the test's own, and a look at what it holds.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace zevano::platform::test {

// The names in `dir`, without "." and "..".
inline std::vector<std::string> DirEntries(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = ::opendir(dir.c_str())) {
    while (const dirent *e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..")
        names.push_back(n);
    }
    ::closedir(d);
  }
  return names;
}

// Gate and lock files go to a directory of the test's own (locks_), inherited by its children,
// so that the test can see them and runs do not meet; dir_ is for the files the test opens.
class OwnLockDirTest : public ::testing::Test {
protected:
  void SetUp() override { ::setenv("ZEVANO_LOCK_DIR", locks_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("ZEVANO_LOCK_DIR"); }

  zevano::testing::TempDir dir_;
  zevano::testing::TempDir locks_;
};

} // namespace zevano::platform::test
