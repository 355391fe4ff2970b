#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/paths.h"
#include "testing/temp_dir.h"

namespace zevano::platform {
namespace {

using testing::TempDir;
using testing::WriteFileBytes;

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
  ScopedEnv(const char *name, const std::string &value) : name_(name) {
    if (const char *old = std::getenv(name))
      old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

private:
  const char *name_;
  std::optional<std::string> old_;
};

class ResolvePathTest : public ::testing::Test {
protected:
  void SetUp() override {
    ra_ = dir_.MakeDir("ra/msgbase");
    WriteFileBytes(ra_ + "CONFIG.RA", "x");
  }
  TempDir dir_;
  std::string ra_;
};

TEST_F(ResolvePathTest, DosPathsWithMappedDrives) {
  ScopedEnv c("ZEVANO_DRIVE_C", dir_.path()); // ends in '/'
  std::string no_slash = dir_.path();
  no_slash.pop_back();
  ScopedEnv d("ZEVANO_DRIVE_D", no_slash);
  const std::string &root = dir_.path();
  struct Case {
    const char *dos;
    std::string native;
  } cases[] = {
      {"C:\\RA\\MSGBASE\\Config.Ra", ra_ + "CONFIG.RA"},
      {"c:\\ra\\msgbase\\CONFIG.RA", ra_ + "CONFIG.RA"},
      {"D:\\RA\\MSGBASE\\CONFIG.RA", ra_ + "CONFIG.RA"},
      {"C:\\RA\\MSGBASE\\", ra_}, // trailing separator kept
      {"C:\\RA\\MSGBASE", ra_.substr(0, ra_.size() - 1)},
      {"C:\\\\RA\\\\MSGBASE\\CONFIG.RA", ra_ + "CONFIG.RA"}, // doubled separators
      {"C:/RA/msgbase/config.ra", ra_ + "CONFIG.RA"},        // forward slashes after a drive
      {"C:RA\\MSGBASE\\CONFIG.RA", ra_ + "CONFIG.RA"},       // drive-relative: from its root
      {"C:", root},
      {"C:\\", root},
      {"C:\\RA\\MSGBASE\\..\\MSGBASE\\Config.ra", ra_ + "../msgbase/CONFIG.RA"},
      {"c:\\ra\\msgbase\\NEW.DAT", ra_ + "NEW.DAT"}, // to be created: as written
      {"C:\\RA\\NEWDIR\\New.Dat", root + "ra/NEWDIR/New.Dat"},
  };
  for (const Case &k : cases)
    EXPECT_EQ(ResolvePath(k.dos), k.native) << k.dos;
}

TEST_F(ResolvePathTest, UnmappedDrivesNativeAndRelativePaths) {
  ::unsetenv("ZEVANO_DRIVE_X");
  EXPECT_EQ(ResolvePath(""), "");
  EXPECT_EQ(ResolvePath("X:\\Tmp"), "/tmp"); // the letter dropped, the name found
  EXPECT_EQ(ResolvePath("X:NAME.TXT"), "NAME.TXT");
  EXPECT_EQ(ResolvePath("X:"), ".");
  EXPECT_EQ(ResolvePath(ra_ + "CONFIG.RA"), ra_ + "CONFIG.RA"); // native, existing: unchanged
  EXPECT_EQ(ResolvePath(ra_ + "config.ra"), ra_ + "CONFIG.RA");

  char old_cwd[4096];
  ASSERT_NE(::getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  EXPECT_EQ(ResolvePath("RA\\MSGBASE\\config.ra"), "ra/msgbase/CONFIG.RA");
  EXPECT_EQ(ResolvePath("./Ra/MsgBase/"), "./ra/msgbase/");
  EXPECT_EQ(ResolvePath("ra/msgbase/../../RA/msgbase/Config.RA"),
            "ra/msgbase/../../ra/msgbase/CONFIG.RA");
  EXPECT_EQ(ResolvePath("NEW.LOG"), "NEW.LOG");
  ASSERT_EQ(::chdir(old_cwd), 0);
}

TEST_F(ResolvePathTest, SeveralCaseVariantsGiveTheSameChoiceEveryTime) {
  WriteFileBytes(ra_ + "config.ra", "y");
  WriteFileBytes(ra_ + "Config.Ra", "z");
  EXPECT_EQ(ResolvePath(ra_ + "CONFIG.RA"), ra_ + "CONFIG.RA"); // exact wins
  EXPECT_EQ(ResolvePath(ra_ + "CONFIG.ra"), ra_ + "CONFIG.RA"); // else first in byte order
  EXPECT_EQ(ResolvePath(ra_ + "config.RA"), ra_ + "CONFIG.RA");
}

TEST_F(ResolvePathTest, ACreatedFileKeepsTheNameAsWritten) {
  ScopedEnv c("ZEVANO_DRIVE_C", dir_.path());
  {
    File f;
    ASSERT_EQ(f.Create("c:\\RA\\MSGBASE\\New.Log", Access::kWriteOnly, Share::kDenyWrite), 0);
    EXPECT_EQ(f.NativePath(), ra_ + "New.Log");
  }
  EXPECT_TRUE(testing::PathExists(ra_ + "New.Log"));
  File again;
  ASSERT_EQ(again.Open("C:\\RA\\MSGBASE\\NEW.LOG", Access::kReadOnly, Share::kDenyNone), 0);
  EXPECT_EQ(again.NativePath(), ra_ + "New.Log");
}

TEST(ProgramDir, IsTheExecutablesDirectoryUnlessZevanoDirSaysOtherwise) {
  ::unsetenv("ZEVANO_DIR");
  const std::string dir = ProgramDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(testing::PathExists(dir + "platform_tests"));
  {
    ScopedEnv env("ZEVANO_DIR", "/srv/zevano");
    EXPECT_EQ(ProgramDir(), "/srv/zevano/");
  }
  {
    ScopedEnv env("ZEVANO_DIR", "/srv/zevano/");
    EXPECT_EQ(ProgramDir(), "/srv/zevano/");
  }
  ScopedEnv empty("ZEVANO_DIR", "");
  EXPECT_EQ(ProgramDir(), dir);
}

TEST(Paths, DirSeparatorFollowsTheText) {
  EXPECT_EQ(WithDirSeparator("C:\\RA"), "C:\\RA\\");
  EXPECT_EQ(WithDirSeparator("C:"), "C:\\");
  EXPECT_EQ(WithDirSeparator("/srv/ra"), "/srv/ra/");
  EXPECT_EQ(WithDirSeparator("/srv/ra/"), "/srv/ra/");
  EXPECT_EQ(WithDirSeparator("RA"), "RA/");
  EXPECT_EQ(WithDirSeparator(""), ""); // not set: the current directory, not the root
  EXPECT_TRUE(EndsWithDirSeparator("C:\\RA\\"));
  EXPECT_FALSE(EndsWithDirSeparator(""));
}

TEST(Paths, GetEnvTellsUnsetFromEmpty) {
  ::unsetenv("ZEVANO_TEST_VAR");
  EXPECT_FALSE(GetEnv("ZEVANO_TEST_VAR").has_value());
  ScopedEnv env("ZEVANO_TEST_VAR", "");
  EXPECT_EQ(GetEnv("ZEVANO_TEST_VAR"), std::optional<std::string>(""));
}

} // namespace
} // namespace zevano::platform
