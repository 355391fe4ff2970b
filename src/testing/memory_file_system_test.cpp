#include "testing/memory_file_system.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "testing/temp_dir.h"

namespace zevano::testing {
namespace {

using platform::Access;
using platform::File;
using platform::Share;
namespace dos_error = platform::dos_error;

// Installs the memory files as the default file system for the test's lifetime.
class MemoryFiles : public ::testing::Test {
protected:
  MemoryFiles() { platform::SetDefaultFileSystem(&files_); }
  ~MemoryFiles() override { platform::SetDefaultFileSystem(nullptr); }
  MemoryFileSystem files_;
};

// Memory files stand in for the disk: every kind of open reads and writes their bytes, each
// open with its own position, and the disk file of the same name is never touched.
TEST_F(MemoryFiles, OpensReadAndWriteTheBytesInsteadOfTheDisk) {
  TempDir dir;
  const std::string path = dir / "EXITINFO.BBS";
  WriteFileBytes(path, "on disk");
  files_.Put(dir / "exitinfo.bbs", std::string_view("0123456789"));
  EXPECT_TRUE(platform::FileExists(path));
  EXPECT_FALSE(platform::FileExists("/nowhere/exitinfo.bbs"));

  File a, b;
  ASSERT_EQ(a.Open(path, Access::kReadOnly, Share::kDenyAll), 0);
  ASSERT_EQ(b.Open(path, Access::kReadWrite, Share::kDenyAll), 0); // no share modes
  std::array<std::uint8_t, 4> got{};
  ASSERT_EQ(a.ReadExact(got), 0);
  EXPECT_EQ(std::string(got.begin(), got.end()), "0123");
  EXPECT_EQ(a.Size(), 10);
  ASSERT_EQ(b.Seek(8), 0);
  ASSERT_EQ(b.Write(std::span(reinterpret_cast<const std::uint8_t *>("AB"), 2)), 0);
  ASSERT_EQ(a.ReadExact(got), 0); // a's position is its own
  EXPECT_EQ(std::string(got.begin(), got.end()), "4567");
  EXPECT_EQ(files_.Bytes(path), "01234567AB");
  EXPECT_NE(a.Write(got), 0); // read-only stays read-only
  a.Close();
  b.Close();

  File c;
  EXPECT_EQ(c.CreateNew(path, Access::kReadWrite, Share::kDenyAll), dos_error::kAccessDenied);
  ASSERT_EQ(c.Create(path, Access::kReadWrite, Share::kDenyAll), 0);
  c.Close();
  EXPECT_EQ(files_.Bytes(path), "");

  files_.Clear();
  EXPECT_EQ(ReadFileBytes(path), "on disk");
  EXPECT_EQ(files_.Bytes(path), "");
}

// A program that writes a copy and renames it over the original, or deletes a file, does so
// among the memory files; the disk files of those names stay as they were.
TEST_F(MemoryFiles, ReplaceAndDeleteStayInMemory) {
  TempDir dir;
  const std::string original = dir / "ZEVANO.CDB";
  const std::string copy = dir / "$TMPCDB$.$$$";
  WriteFileBytes(original, "on disk");
  files_.Put(original, std::string_view("old"));
  files_.Put(copy, std::string_view("new"));
  EXPECT_EQ(platform::ReplaceFile(copy, original), dos_error::kNone);
  EXPECT_EQ(files_.Bytes(original), "new");
  EXPECT_FALSE(platform::FileExists(copy));
  files_.Put(copy, std::string_view("again"));
  EXPECT_EQ(platform::ReplaceFile(copy, dir / "OTHER.CDB"), dos_error::kNone);
  EXPECT_EQ(files_.Bytes(dir / "OTHER.CDB"), "again");
  EXPECT_EQ(platform::DeleteFile(original), dos_error::kNone);
  EXPECT_EQ(files_.Bytes(original), "");
  EXPECT_EQ(ReadFileBytes(original), "on disk");
  EXPECT_FALSE(PathExists(dir / "OTHER.CDB"));
}

} // namespace
} // namespace zevano::testing
