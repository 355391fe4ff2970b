// The caller's line in UTF-8: the door's code page 437 output with its ANSI and AVATAR codes,
// and the caller's UTF-8 keys.
#include <gtest/gtest.h>

#include <string>

#include "doorrt/charset_line.h"
#include "testing/fake_clock.h"
#include "testing/fake_line.h"

namespace zevano::doorrt {
namespace {

using namespace std::string_literals;

std::string Translate(std::string_view cp437) {
  Utf8Output o;
  std::string out;
  o.Feed(cp437, out);
  return out;
}

TEST(Utf8Output, TextTranslatedCodesUntouched) {
  struct Case {
    const char *what;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"frame", "\xC9\xCD\xBB\r\n\xBA \xBA", "╔═╗\r\n║ ║"},
      {"umlauts", "\x84\x94\x81\xE1\x8E\x99\x9A", "äöüßÄÖÜ"},
      {"shades and blocks", "\xB0\xB1\xB2\xDB\xFE", "░▒▓█■"},
      {"ANSI codes", "\x1b[1;33m\x8e\x1b[0m\x1b[2J", "\x1b[1;33mÄ\x1b[0m\x1b[2J"},
      {"controls and DEL stay", "\a\b\t\x7f\0"s, "\a\b\t\x7f\0"s},
      {"AVATAR clear",
       "\x0c"
       "a",
       "\x0c"
       "a"},
      {"AVATAR attribute with the blink bit", "\x16\x01\x8f\x84",
       "\x16\x01\x8f"
       "ä"},
      {"AVATAR position", "\x16\x08\x87\x90", "\x16\x08\x87\x90"},
      {"AVATAR scroll area", "\x16\x0a\x81\x82\x83\x84\x85", "\x16\x0a\x81\x82\x83\x84\x85"},
      {"AVATAR clear area", "\x16\x0c\x9f\x85\x86", "\x16\x0c\x9f\x85\x86"},
      {"^Y repeats a translated character", "\x19\xC4\x85", "\x19─\x85"},
      {"^Y repeats an ASCII character", "\x19-\xC8", "\x19-\xC8"},
      {"^V ^M fills with a translated character", "\x16\x0d\x9f\xB0\x85\x86",
       "\x16\x0d\x9f░\x85\x86"},
      {"^V ^Y pattern translated, its length in bytes",
       "\x16\x19\x02\xC4"
       "A\x83",
       "\x16\x19\x04─A\x83"},
      {"^V and a byte that starts no command",
       "\x16"
       "A\x84",
       "\x16"
       "Aä"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Translate(c.in), c.out) << c.what;
}

TEST(Utf8Output, LongRepeatPatternWrittenOut) {
  // 100 box characters are 300 bytes in UTF-8: too long for the length byte.
  const std::string in = "\x16\x19\x64" + std::string(100, '\xC4') + "\x02";
  std::string want;
  for (int i = 0; i < 200; ++i)
    want += "─";
  EXPECT_EQ(Translate(in), want);
}

TEST(Utf8Output, CommandsSplitAcrossWrites) {
  const std::string in = "\x84\x16\x01\x9f\x19\xCD\x90\x16\x08\x81\x82\x16\x19\x01\xB0\x03\x94";
  const std::string whole = Translate(in);
  EXPECT_EQ(whole, "ä\x16\x01\x9f\x19═\x90\x16\x08\x81\x82\x16\x19\x03░\x03ö");
  for (std::size_t cut = 1; cut < in.size(); ++cut) {
    Utf8Output o;
    std::string out;
    o.Feed(std::string_view(in).substr(0, cut), out);
    o.Feed(std::string_view(in).substr(cut), out);
    EXPECT_EQ(out, whole) << "cut at " << cut;
  }
}

TEST(Utf8Input, KeysBecomeCodePage437) {
  struct Case {
    const char *what;
    std::string in;
    std::string keys;
  };
  const Case cases[] = {
      {"ASCII and escape sequences", "a\r\x1b[A", "a\r\x1b[A"},
      {"umlauts", "äöüßÄÖÜ", "\x84\x94\x81\xE1\x8E\x99\x9A"},
      {"box characters", "╔═", "\xC9\xCD"},
      {"no-break space", "\xC2\xA0", "\xFF"},
      {"characters the code page lacks give no key", "a€b😀c", "abc"},
      {"a glyph of a control gives no control", "☺", ""},
      {"a broken-off sequence",
       "\xC3"
       "a\xE2\x95"
       "b",
       "ab"},
      {"stray continuation bytes", "\xA4\x80x", "x"},
      {"overlong forms", "\xC0\xAF\xE0\x80\xAF\xC1\x81", ""},
      {"a code page 437 byte is no UTF-8",
       "\x84"
       "a",
       "a"},
  };
  for (const Case &c : cases) {
    Utf8Input in;
    std::string keys;
    for (char ch : c.in)
      if (const auto k = in.Feed(static_cast<std::uint8_t>(ch)))
        keys.push_back(static_cast<char>(*k));
    EXPECT_EQ(keys, c.keys) << c.what;
  }
}

TEST(Utf8Line, TranslatesBothWaysAndLeavesTheRestToTheLine) {
  testing::FakeClock clock(testing::At(2026, 3, 4, 10, 0, 0));
  auto raw = std::make_unique<testing::FakeLine>(clock);
  testing::FakeLine &fake = *raw;
  const std::unique_ptr<platform::Line> line = MakeUtf8Line(std::move(raw));
  fake.Type("\xC3"); // the first half of an umlaut is no key yet
  EXPECT_FALSE(line->ByteWaiting());
  fake.Type("\xA4"
            "j");
  EXPECT_EQ(line->ReadByte(), 0x84);
  EXPECT_EQ(line->ReadByte(), 'j');
  EXPECT_EQ(line->ReadByte(), std::nullopt);
  line->Send("\x16\x01\x8e\xC4");
  EXPECT_EQ(fake.TakeSent(), "\x16\x01\x8e─");
  fake.carrier = false;
  EXPECT_FALSE(line->Carrier());
}

TEST(CallerCharset, Names) {
  EXPECT_EQ(ParseCallerCharset(""), CallerCharset::kCp437);
  EXPECT_EQ(ParseCallerCharset("cp437"), CallerCharset::kCp437);
  EXPECT_EQ(ParseCallerCharset("UTF-8"), CallerCharset::kUtf8);
  EXPECT_EQ(ParseCallerCharset("utf8"), CallerCharset::kUtf8);
  EXPECT_EQ(ParseCallerCharset("latin1"), std::nullopt);
}

} // namespace
} // namespace zevano::doorrt
