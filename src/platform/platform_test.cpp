#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace zevano::platform {
namespace {

using testing::At;
using testing::FakeClock;
using testing::TempDir;

TEST(TextReader, AcceptsCrLfAndLfAndStopsAtCtrlZ) {
  TempDir dir;
  testing::WriteFileBytes(dir / "a.txt", std::string("one\r\ntwo\nthree\r\n\x1aignored\r\n"));
  TextReader r;
  ASSERT_EQ(r.Open(dir / "a.txt"), 0);
  std::string line;
  std::vector<std::string> lines;
  while (r.ReadLine(line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(Cp437, ShownAsUtf8) {
  EXPECT_EQ(Cp437ToUtf8("\xFE \x84\x94\x81\xE1"), "\u25A0 \u00E4\u00F6\u00FC\u00DF");
  EXPECT_EQ(Cp437ToUtf8("\xC4\xB0\xB2"), "\u2500\u2591\u2593");
  EXPECT_EQ(Cp437ToUtf8("a\r\n"), "a\r\n");
}

TEST(File, ShortReadIsError100) {
  TempDir dir;
  testing::WriteFileBytes(dir / "f", "abc");
  File f;
  ASSERT_EQ(f.Open(dir / "f", Access::kReadOnly, Share::kDenyNone), 0);
  std::uint8_t buf[4];
  EXPECT_EQ(f.ReadExact(buf), 100);
  File missing;
  EXPECT_EQ(missing.Open(dir / "nope", Access::kReadOnly, Share::kDenyNone), 2);
}

}  // namespace
}  // namespace zevano::platform
