/*
 * Checks the utility's building blocks one by one: log format, console lines, fatal stop, command
 * dispatch, banner, random numbers and the costing of a call. Tests that need time use a fake
 * clock, and console output is recorded and compared as exact text. Where files matter, they lie
 * in a temporary directory and are read back as bytes. Rules with several cases are written as
 * tables whose loop names the failing case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/testing/recording_console.h"
#include "records/version.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"
#include "util/speichern.h"
#include "util/startup.h"
#include "util/util_state.h"

namespace zevano::util {
namespace {

using platform::test::RecordingConsole;

// Installs a recording console for the test's lifetime.
class ConsoleCapture {
public:
  explicit ConsoleCapture(bool colors = false) : console_(colors) {
    platform::SetConsole(&console_);
  }
  // Uninstalls the console before the member it points to is destroyed, also when an assertion
  // leaves the test early.
  ~ConsoleCapture() { platform::SetConsole(nullptr); }
  RecordingConsole &operator*() { return console_; }
  RecordingConsole *operator->() { return &console_; }

private:
  RecordingConsole console_;
};

TEST(LogLine, LayoutOfLevelMarkTimeAndText) {
  // Level 3 gives the mark "#" (32 + 3 = 35), and the hour below 10 has a blank in front, so two
  // blanks follow the mark.
  EXPECT_EQ(FormatLogLine(3, 9, 5, 3, "Text"), "#  9:05:03  Text\r\n");
  EXPECT_EQ(FormatLogLine(1, 23, 59, 0, "x"), "! 23:59:00  x\r\n");
  // Level 2 has the double quote as its mark. An empty text still leaves the two blanks after the
  // time.
  EXPECT_EQ(FormatLogLine(2, 0, 0, 9, ""), "\"  0:00:09  \r\n");
  EXPECT_EQ(FormatLogLine(5, 10, 0, 0, "y").substr(0, 1), "%");
  // The text is cut to 255 characters.
  const std::string line = FormatLogLine(4, 12, 0, 0, std::string(300, 'a'));
  // 12 bytes stand before the text: mark, blank, eight for the time, two blanks. With 255 of the
  // 300 characters and CR LF the line has 269.
  EXPECT_EQ(line.size(), 12 + 255 + 2);
}

TEST(LogLine, WrittenOnlyUpToLogLevelAndOnlyWhenOpen) {
  testing::TempDir dir;
  testing::FakeClock clock(testing::At(2026, 3, 4, 9, 5, 3));
  RecordingConsole console;
  UtilState state(clock, console);
  state.log_level = 3;
  // A line written before the log is open is dropped, not kept for later; the expected file shows
  // no trace of it.
  state.WriteLogLine(1, "not open yet");
  ASSERT_EQ(state.log.Create(dir / "ZEVUTIL.LOG", platform::Access::kWriteOnly,
                             platform::Share::kDenyNone),
            0);
  // With log_level 3 the levels 4 and 5 are left out.
  for (int level = 1; level <= 5; ++level)
    state.WriteLogLine(level, "L" + std::to_string(level));
  state.CloseLog();
  EXPECT_EQ(testing::ReadFileBytes(dir / "ZEVUTIL.LOG"),
            "!  9:05:03  L1\r\n\"  9:05:03  L2\r\n#  9:05:03  L3\r\n");
}

TEST(StepLines, TitlePaddedResultAndErrorColours) {
  // With colours on, the recorded text shows each colour change as {c:n}, so text and colours are
  // checked together.
  ConsoleCapture con(true);
  StepLine(*con, "Suche Programmpfad");
  StepResult(*con, "OK");
  // 40 characters exceed the title width of 37: the title is neither cut nor padded, and the
  // result follows it directly.
  StepLine(*con, std::string(40, 'T'));
  StepResult(*con, "7");
  ErrorLine(*con, "Error: kaputt");
  EXPECT_EQ(con->Text(), "{c:9}\xFE Suche Programmpfad                   {c:15}OK\r\n"
                         "{c:9}\xFE " +
                             std::string(40, 'T') +
                             "{c:15}7\r\n"
                             "\r\n{c:12}Error: kaputt\r\n");
}

TEST(FatalStop, ErrorLineLogLineClosedLogAndExit255) {
  testing::TempDir dir;
  testing::FakeClock clock(testing::At(2026, 3, 4, 10, 0, 0));
  ConsoleCapture con;
  UtilState state(clock, *con);
  state.log_level = 1;
  ASSERT_EQ(
      state.log.Create(dir / "L.LOG", platform::Access::kWriteOnly, platform::Share::kDenyNone), 0);
  // Hidden first, so that the visible cursor at the end must come from FatalStop.
  con->SetCursorVisible(false);
  // Leaves a line open: the error message must end it first. "Schritt" has 7 characters and gets
  // 30 blanks.
  StepLine(*con, "Schritt");
  // In this test the program exit arrives as a ProgramExit exception, which carries the code; FAIL
  // is reached only if FatalStop returns.
  try {
    state.FatalStop("Error: Datei X kann nicht geoeffnet werden.",
                    "Error: Datei X kann nicht geoeffnet werden");
    FAIL() << "FatalStop returned";
  } catch (const platform::ProgramExit &e) {
    EXPECT_EQ(e.code, 255);
  }
  EXPECT_FALSE(state.log.IsOpen());
  EXPECT_TRUE(con->CursorVisible());
  EXPECT_EQ(con->Text(), "\xFE Schritt                              \r\n"
                         "Error: Datei X kann nicht geoeffnet werden.\r\n");
  EXPECT_EQ(testing::ReadFileBytes(dir / "L.LOG"),
            "! 10:00:00  Error: Datei X kann nicht geoeffnet werden\r\n");
}

TEST(Shutdown, FifteenDotsWaitingOneAndTwoTicksInTurn) {
  testing::FakeClock clock(testing::At(2026, 3, 4, 10, 0, 0));
  ConsoleCapture con;
  con->SetCursorVisible(false);
  // The ticks are read before and after on the same clock, so their difference is the time the
  // dots took.
  const std::uint32_t before = platform::BiosTicks(clock);
  ShutdownDots(*con, clock);
  const std::uint32_t waited = platform::BiosTicks(clock) - before;
  EXPECT_EQ(con->Text(), "\xFE ZEVUTIL shutting down...............\r\n");
  EXPECT_TRUE(con->CursorVisible());
  // 8 waits of 1 tick and 7 of 2 ticks.
  EXPECT_GE(waited, 22u);
  // Two ticks of tolerance above the sum of 22.
  EXPECT_LE(waited, 24u);
}

// The command word may stand anywhere in the parameter, in either case. SPEICHERN is looked for
// before PACKEN, and PACKEN before "?", so "PACKEN?" still packs. "SPEICHER" lacks the last letter
// and matches nothing.
TEST(Dispatch, ContainsTestAfterUpperCasingInOrder) {
  const struct {
    const char *parameter;
    Command command;
  } cases[] = {
      {"SPEICHERN", Command::kSpeichern},
      {"speichern", Command::kSpeichern},
      {"xSpeichernY", Command::kSpeichern},
      {"PACKEN", Command::kPacken},
      {"/packen", Command::kPacken},
      {"?", Command::kHelp},
      {"/?", Command::kHelp},
      {"PACKEN?", Command::kPacken},
      {"SPEICHERNPACKEN", Command::kSpeichern},
      {"SPEICHER", Command::kUnknown},
      {"", Command::kUnknown},
      {"sp\x84ichern", Command::kUnknown},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SelectCommand(c.parameter), c.command) << c.parameter;
}

TEST(Banner, RulesAndCentredTitle) {
  ConsoleCapture con;
  ShowBanner(*con);
  const std::string rule(78, '\xC4');
  EXPECT_EQ(con->Text(), "\r\n" + rule + "\r\n\r\n" + CentredText(records::kProgramVersion) +
                             "\r\n\r\n" + rule + "\r\n\r\n");
  // Centred on 80 columns: (80 - 4) / 2 = 38 blanks in front, none behind.
  EXPECT_EQ(CentredText("ABCD"), std::string(38, ' ') + "ABCD");
}

// A missing parameter shows the same help as "?", but ends with 255 instead of 0. An unknown word
// gives its own message and no help.
TEST(UtilityMain, HelpUnknownAndMissingParameter) {
  const struct {
    std::vector<std::string> args;
    int code;
    bool help;
    bool unknown;
  } cases[] = {
      {{}, 255, true, false},
      {{"?"}, 0, true, false},
      {{"/?", "SPEICHERN"}, 0, true, false}, // only the first parameter counts
      {{"LOESCHEN"}, 255, false, true},
  };
  for (const auto &c : cases) {
    ConsoleCapture con;
    EXPECT_EQ(UtilityMain(c.args, platform::CurrentClock(), *con), c.code);
    const std::string &out = con->Text();
    EXPECT_EQ(out.find("ZEVUTIL kann mit einem der folgenden Parameter") != std::string::npos,
              c.help);
    EXPECT_EQ(out.find("\r\nZEVUTIL wurde mit unbekannten Parameter aufgerufen\r\n") !=
                  std::string::npos,
              c.unknown);
    // The cursor must be visible again on each of these ways out.
    EXPECT_TRUE(con->CursorVisible());
  }
}

TEST(Random, PascalGeneratorSeededFromTimeOfDay) {
  testing::FakeClock clock(testing::At(2026, 3, 4, 10, 20, 30));
  PascalRandom a;
  a.Randomize(clock);
  PascalRandom b;
  // Hour and minute form the upper 16 bits, the second the byte below, and the lowest byte is 0:
  // 10:20:30 gives 0A141E00h.
  b.Seed((((10u << 8) | 20u) << 16) | (30u << 8));
  for (int i = 0; i < 5; ++i) {
    const std::uint16_t v = a.Next(60);
    // Equal seeds must give equal sequences, which shows what Randomize made of the clock.
    EXPECT_EQ(v, b.Next(60));
    EXPECT_LT(v, 60);
  }
  // Known first values of the Turbo Pascal generator with RandSeed 0.
  PascalRandom z;
  EXPECT_EQ(z.Next(100), 0);
  // The seed goes from 0 to 1 and then to 134775814. That is about 3.1 percent of 2^32, so a range
  // of 100 yields 0 first and 3 next.
  EXPECT_EQ(z.Next(100), 3);
}

// The order of the rules decides: a separator in the first number, one in the second, the first
// five characters of the first number if it has more than 6, the same for the second, and at last
// five question marks.
TEST(AreaCode, RulesInOrder) {
  const struct {
    const char *first;
    const char *second;
    char separator;
    const char *expected;
  } cases[] = {
      {"0211-123456", "", '-', "0211"},
      {"0211/123456", "", '-', "0211/"},   // no separator, more than 6: first five
      {"123456", "654321", '-', "?????"},  // both at most 6 characters
      {"-123456", "0221-1", '-', ""},      // separator first: empty, the second not looked at
      {"1234567", "0228-1", '-', "0228"},  // the second's separator before the first's length
      {"123456", "02203/9", '-', "02203"}, // the second's first five
      {"0221/1-2", "", '/', "0221"},       // the first occurrence
      {"", "", '-', "?????"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(AreaCodeFromPhones(c.first, c.second, c.separator), c.expected) << c.first;
}

// Zero takes the plural as well.
TEST(UnitsText, SingularOnlyForOne) {
  EXPECT_EQ(UnitsText(records::Real48(1.0)), "1 Einheit");
  EXPECT_EQ(UnitsText(records::Real48(0.0)), "0 Einheiten");
  EXPECT_EQ(UnitsText(records::Real48(21.0)), "21 Einheiten");
}

// One call costed as SPEICHERN records it: duration with the surcharge, period of the logon
// hour, zone, units; the day's fields from today.
TEST(CostCall, Cases) {
  using tariff::TariffZone;
  // The first fields after the label are the input of CostCall; duration, period, zone name and
  // units are what it must return. The surcharge is in seconds.
  struct Case {
    const char *what;
    const char *logon;
    const char *logoff;
    std::uint16_t speed;
    TariffZone zone;
    bool holiday;
    std::uint16_t surcharge;
    const char *duration;
    const char *period;
    const char *zone_name;
    double units;
  };
  // At 90 seconds a unit, 180 seconds make 2 units. 23:58 to 00:02 counts as 4 minutes across
  // midnight, with the period taken from the logon hour. Speed 0 marks a local login: its duration
  // still includes the surcharge, but the units are 0.
  const Case cases[] = {
      {"three minutes city, weekday morning", "10:00", "10:03", 2400, TariffZone::City, false, 0,
       "  3:00", "Vormittag", "City", 2},
      // 105 s at 90 s a unit: the unit begun is rounded up.
      {"the surcharge counts", "10:00", "10:01", 2400, TariffZone::City, false, 45, "  1:45",
       "Vormittag", "City", 2},
      {"over midnight", "23:58", "00:02", 2400, TariffZone::Fern, false, 0, "  4:00", "Mondschein",
       "Fern", 8},
      {"holiday tariff", "10:00", "10:03", 2400, TariffZone::Region50, true, 0, "  3:00",
       "Freizeit", "Region 50", 4},
      {"a local login costs nothing", "10:00", "10:03", 0, TariffZone::City, false, 45, "  3:45",
       "Vormittag", "City", 0},
      {"logoff before logon in the hour: the surcharge only", "10:30", "10:10", 0, TariffZone::City,
       false, 45, "  0:45", "Vormittag", "City", 0},
  };
  // The date fields of the result come from here, since the last-call record is given times alone.
  platform::DateTime today;
  today.year = 1997;
  today.month = 12;
  today.day = 9;
  for (const Case &c : cases) {
    rafiles::LastCallRecord call;
    call.Name = records::ShortText<35>("Anna Beispiel");
    call.Speed = c.speed;
    call.LogonTime = records::ShortText<5>(c.logon);
    call.LogoffTime = records::ShortText<5>(c.logoff);
    const records::CallRecord r = CostCall(call, "0221", c.zone, c.holiday, c.surcharge, today);
    EXPECT_EQ(r.UserName.str(), "Anna Beispiel") << c.what;
    EXPECT_EQ(r.AreaCode.str(), "0221") << c.what;
    EXPECT_EQ(r.CallDate.str(), "09.12") << c.what;
    EXPECT_EQ(r.CallDay, 9) << c.what;
    EXPECT_EQ(r.CallYear, 1997) << c.what;
    EXPECT_EQ(r.LogonTime.str(), c.logon) << c.what;
    EXPECT_EQ(r.Duration.str(), c.duration) << c.what;
    EXPECT_EQ(r.PeriodName.str(), c.period) << c.what;
    EXPECT_EQ(r.ZoneName.str(), c.zone_name) << c.what;
    // An exact comparison works because the expected units are small whole numbers, which both
    // number formats hold without rounding.
    EXPECT_EQ(r.Units.value(), c.units) << c.what;
    EXPECT_EQ(r.RecordMark, records::CallRecord::kMark) << c.what;
  }
}

// The second argument is the offset of the field's first character: 0 for the hour, 3 for the
// minutes. Text that is too short or not a number gives 0, so callers get a usable value without a
// separate error.
TEST(TimeField, DecimalFieldsOfHhMm) {
  EXPECT_EQ(TimeField("23:50", 0), 23);
  EXPECT_EQ(TimeField("23:50", 3), 50);
  EXPECT_EQ(TimeField("09:05", 0), 9);
  EXPECT_EQ(TimeField("9", 3), 0); // shorter than the field
  EXPECT_EQ(TimeField("ab:cd", 0), 0);
  EXPECT_EQ(TimeField("-1:00", 0), 0); // never a negative hour
  EXPECT_EQ(TimeField("", 0), 0);
}

} // namespace
} // namespace zevano::util
