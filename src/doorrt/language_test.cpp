/*
 * Parses small language files held in string literals and checks the prompts, the count and the
 * built-in texts. Backslashes meant for the parser are doubled in the literals, so "\\x20" reaches
 * it as the four characters \x20.
 */
#include "doorrt/language.h"

#include <gtest/gtest.h>

namespace zevano::doorrt {
namespace {

TEST(LanguageFile, PromptsEscapesAndCount) {
  const LanguageFile f = LanguageFile::Parse("; a comment\r\n"
                                             "PROMPTS=100\r\n"
                                             "\r\n"
                                             "65=Achtung -- Restzeit:\r\n"
                                             "40=\\x20Minuten\\x20\r\n"
                                             "37=a\\\\b \\xZZ \\x07\n"
                                             "38=\r\n"
                                             "150=beyond the count\r\n"
                                             "x=no number\r\n"
                                             "=no number\r\n"
                                             "41\r\n");
  // The declared count wins over the highest number in the file, 150.
  EXPECT_EQ(f.PromptCount(), 100);
  EXPECT_EQ(f.Prompt(65), "Achtung -- Restzeit:");
  EXPECT_EQ(f.Prompt(40), " Minuten ");
  EXPECT_EQ(f.Prompt(37), "a\\b \\xZZ \x07");
  EXPECT_EQ(f.Prompt(38), ""); // given empty: empty, not the default
  EXPECT_FALSE(f.Prompt(150).has_value());
  // "41" has no "=", so the line is skipped although its number is in range.
  EXPECT_FALSE(f.Prompt(41).has_value());
  EXPECT_FALSE(f.Prompt(0).has_value());
}

TEST(LanguageFile, CountFromTheHighestPromptAndLimits) {
  // The literal is split after \x1a so that the 8 does not join the escape.
  const LanguageFile f =
      LanguageFile::Parse("12=zw\xf6lf\n3=drei\n99999=too high\n7=" + std::string(400, 'x') +
                          "\n\x1a"
                          "8=after eof\n");
  // 99999 is out of range and does not raise the count, so 12 is the highest.
  EXPECT_EQ(f.PromptCount(), 12);
  EXPECT_EQ(f.Prompt(12), "zw\xf6lf");
  EXPECT_EQ(f.Prompt(7)->size(), LanguageFile::kMaxText);
  EXPECT_FALSE(f.Prompt(8).has_value());
  EXPECT_EQ(LanguageFile::Parse("").PromptCount(), 0);
}

TEST(LanguageFile, BuiltInEnglishTexts) {
  EXPECT_EQ(DefaultPromptText(68), "YN= Continue? [Yes/no/=]");
  EXPECT_EQ(DefaultPromptText(65), "WARNING -- Time remaining:");
  // 395 is kJanuary + 11.
  EXPECT_EQ(DefaultPromptText(395), "Dec");
  EXPECT_EQ(DefaultPromptText(117), "ON ");
  EXPECT_EQ(DefaultPromptText(72), "");
}

} // namespace
} // namespace zevano::doorrt
