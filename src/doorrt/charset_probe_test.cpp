/*
 * Runs the probe, the report parser and the choice between hint and probe against a fake line and
 * a fake clock, so that answers arrive at set times. Besides the result, the tests check the bytes
 * sent, because the probe has to blank out what it wrote and must not run at all when the host's
 * hint is usable.
 */
#include "doorrt/charset_probe.h"

#include <gtest/gtest.h>

#include "testing/fake_clock.h"
#include "testing/fake_line.h"

namespace zevano::doorrt {
namespace {

// The terminal's answer to the probe, as it arrives (or not) after `after_ms`.
TEST(CharsetProbe, TheColumnDecides) {
  struct Case {
    const char *name;
    std::string answer;
    std::uint32_t after_ms;
    CallerCharset charset;
    std::string reason;
  };
  // The wait is 1000 ms, so an answer after 900 counts and one after 1500 does not. The last row
  // is a reply of another kind: it has no R, so it is never taken for a report. The reasons are
  // fragments, looked up inside the full text.
  const Case cases[] = {
      {"UTF-8 terminal", "\x1b[24;2R", 0, CallerCharset::kUtf8, "cursor in column 2"},
      {"code page 437 terminal", "\x1b[24;3R", 0, CallerCharset::kCp437, "cursor in column 3"},
      {"late but in time", "\x1b[1;2R", 900, CallerCharset::kUtf8, "cursor in column 2"},
      {"keys typed before the answer", "ab\x1b[3;2R", 0, CallerCharset::kUtf8, "column 2"},
      {"a column no terminal of either kind gives", "\x1b[3;9R", 0, CallerCharset::kCp437,
       "column 9"},
      {"too late", "\x1b[1;2R", 1500, CallerCharset::kCp437, "no answer"},
      {"no answer (an AVATAR terminal)", "", 0, CallerCharset::kCp437, "no answer"},
      {"something else", "\x1b[?1;2c", 0, CallerCharset::kCp437, "no answer"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeClock clock(testing::At(2026, 3, 4, 10, 0, 0));
    testing::FakeLine line(clock);
    if (!c.answer.empty())
      line.TypeAfter(c.after_ms, c.answer);
    const CharsetChoice choice = ProbeCallerCharset(line, clock);
    EXPECT_EQ(choice.charset, c.charset);
    EXPECT_NE(choice.reason.find(c.reason), std::string::npos) << choice.reason;
    // One character at the start of a line, the question, then blanks over all of it.
    EXPECT_EQ(line.Sent(), "\r\xC3\xA4\x1b[6n\r       \r");
  }
}

TEST(CharsetProbe, ReportedColumn) {
  EXPECT_EQ(ReportedColumn("\x1b[12;34R"), 34);
  EXPECT_EQ(ReportedColumn("x\x1b[1;2R"), 2);
  // The refused reports, in order: no row, no column, a column of five digits, and an R ahead of
  // the semicolon.
  EXPECT_EQ(ReportedColumn("\x1b[;2R"), std::nullopt);
  EXPECT_EQ(ReportedColumn("\x1b[1;R"), std::nullopt);
  EXPECT_EQ(ReportedColumn("\x1b[1;99999R"), std::nullopt);
  EXPECT_EQ(ReportedColumn("\x1b[1R;2"), std::nullopt);
}

TEST(CharsetProbe, TheHostsFindingWinsOverTheProbe) {
  struct Case {
    std::optional<std::string> hint;
    bool probed;
    bool utf8;
    std::string log;
  };
  // The escape character in the third hint must reach the log as '?'. An unknown name such as
  // latin1 counts as no hint and leads to the probe.
  const Case cases[] = {
      {"utf-8 NEW-ENVIRON LANG=de_DE.UTF-8", false, true,
       "Caller's character set: UTF-8 (zevhost: NEW-ENVIRON LANG=de_DE.UTF-8)"},
      {"cp437 TTYPE syncterm", false, false,
       "Caller's character set: CP437 (zevhost: TTYPE syncterm)"},
      {"utf-8 LANG=\x1b[2J", false, true, "Caller's character set: UTF-8 (zevhost: LANG=?[2J)"},
      {"latin1 whatever", true, true, "Caller's character set: UTF-8 (cursor in column 2"},
      {std::nullopt, true, true, "Caller's character set: UTF-8 (cursor in column 2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hint.value_or("none"));
    testing::FakeClock clock(testing::At(2026, 3, 4, 10, 0, 0));
    auto owned = std::make_unique<testing::FakeLine>(clock);
    // Stays valid after the move, because the line returned owns the fake one, either directly or
    // inside the wrapper.
    testing::FakeLine &line = *owned;
    // The same answer waits in every row, so a row with a usable hint differs only in that nothing
    // is sent.
    line.Type("\x1b[1;2R");
    std::string log;
    auto wrapped = AutoCharsetLine(std::move(owned), c.hint, log, clock);
    // Compares the beginning only, as the probe's reason goes on after the column.
    EXPECT_EQ(log.substr(0, c.log.size()), c.log);
    EXPECT_EQ(line.Sent().empty(), !c.probed);
    // Drops the probe's own bytes, so that the next check sees just the one character. C9h arrives
    // as three bytes if the line was wrapped and unchanged if not.
    line.TakeSent();
    wrapped->Send("\xC9");
    EXPECT_EQ(line.Sent(), c.utf8 ? "\xE2\x95\x94" : "\xC9");
  }
}

} // namespace
} // namespace zevano::doorrt
