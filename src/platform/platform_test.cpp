#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/text_file.h"
#include "testing/temp_dir.h"

namespace zevano::platform {
namespace {

using testing::TempDir;

std::vector<std::string> LinesOf(const std::string &bytes) {
  TempDir dir;
  testing::WriteFileBytes(dir / "a.txt", bytes);
  TextReader r;
  EXPECT_EQ(r.Open(dir / "a.txt"), 0);
  std::string line;
  std::vector<std::string> lines;
  while (r.ReadLine(line))
    lines.push_back(line);
  EXPECT_EQ(r.Error(), 0);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(TextReader, AcceptsCrLfAndLfAndStopsAtCtrlZ) {
  EXPECT_EQ(LinesOf("one\r\ntwo\nthree\r\n\x1aignored\r\n"), (Lines{"one", "two", "three"}));
  EXPECT_EQ(LinesOf(""), Lines{});
  EXPECT_EQ(LinesOf("\x1a"), Lines{});
  EXPECT_EQ(LinesOf("no line end"), Lines{"no line end"});
  EXPECT_EQ(LinesOf("last\r"), Lines{"last"});
  EXPECT_EQ(LinesOf("cut\x1a"), Lines{"cut"}); // the mark also ends an unfinished line
  EXPECT_EQ(LinesOf("\n\r\n\n"), (Lines{"", "", ""}));
  EXPECT_EQ(LinesOf("a\rb\r\n"), Lines{"a\rb"}); // a lone CR is text
  EXPECT_EQ(LinesOf(std::string("nul\0byte\n", 9)), Lines{std::string("nul\0byte", 8)});
}

TEST(TextReader, LinesAcrossReadBlocks) {
  // The reader reads in blocks of 8192 bytes: a CR LF split between two blocks, a line longer
  // than a block and a ^Z just behind a block boundary.
  const std::string first(8191, 'a');
  const std::string long_line(20000, 'b');
  EXPECT_EQ(LinesOf(first + "\r\n" + long_line + "\nend"), (Lines{first, long_line, "end"}));
  const std::string full(8192, 'c');
  EXPECT_EQ(LinesOf(full + "\x1a" + "more\r\n"), Lines{full});
}

TEST(TextReader, MissingFileAndShareModes) {
  TempDir dir;
  TextReader r;
  EXPECT_EQ(r.Open(dir / "MISSING.CTL"), 2);
  EXPECT_FALSE(r.IsOpen());
  std::string line;
  EXPECT_FALSE(r.ReadLine(line));
  testing::WriteFileBytes(dir / "FEIERTAG.CTL", "x\r\n");
  File writer;
  ASSERT_EQ(writer.Open(dir / "FEIERTAG.CTL", Access::kReadWrite, Share::kDenyNone), 0);
  EXPECT_EQ(r.Open(dir / "FEIERTAG.CTL"), 5); // reading denies writing by default
  EXPECT_EQ(r.Open(dir / "FEIERTAG.CTL", Share::kDenyNone), 0);
}

TEST(Cp437, ShownAsUtf8) {
  EXPECT_EQ(Cp437ToUtf8("\xFE \x84\x94\x81\xE1"), "\u25A0 \u00E4\u00F6\u00FC\u00DF");
  EXPECT_EQ(Cp437ToUtf8("\x8E\x99\x9A"), "\u00C4\u00D6\u00DC");
  EXPECT_EQ(Cp437ToUtf8("\xC4\xB0\xB2\xD2\xC7\xD0"), "\u2500\u2591\u2593\u2565\u255F\u2568");
  EXPECT_EQ(Cp437ToUtf8("\x18\x19\x7F\xFF"), "\u2191\u2193\u2302\u00A0");
  EXPECT_EQ(Cp437ToUtf8("a\r\n\t\x1b[0m\x07\x08"), "a\r\n\t\x1b[0m\x07\x08");
  EXPECT_EQ(Cp437GlyphToUtf8(0x0D), "\u266A"); // as a character on the screen, CR is a glyph
  EXPECT_EQ(Cp437GlyphToUtf8(0), " ");
}

} // namespace
} // namespace zevano::platform
