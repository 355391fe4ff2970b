// The door on the real door runtime, with a fake caller's line and the fake clock: what the
// caller's screen shows and what the line carries.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "door/door.h"
#include "door/net_address.h"
#include "door/runtime_io.h"
#include "doorrt/runtime_session.h"
#include "doorrt/testing/runtime_testing.h"
#include "records/caller_record.h"
#include "records/version.h"
#include "testing/bbs_fixture.h"

namespace zevano::door {
namespace {

struct DoorOnRuntime : ::testing::Test {
  doorrt::test::TestBed bed;
  std::string program_dir;
  std::vector<std::string> params;

  void SetUp() override {
    bed.clock.Set(testing::At(2026, 3, 4, 10, 3, 5));
    bed.exit_info.login_time = "10:00";
    bed.exit_info.login_date = "03-04-26";
    bed.exit_info.user.DataPhone = "0221-123456";
    bed.exit_info.user.ScreenLength = 24;
    program_dir = bed.dir.MakeDir("ZEVANO");
    testing::WriteFileBytes(program_dir + "ZEVANO.CFG", "AUFSCHLAG = 45\r\n");
    testing::WriteFileBytes(program_dir + "CITY.KST", "0221 Koeln\r\n");
    testing::WriteFileBytes(program_dir + "REGIO50.KST", "0228 Bonn\r\n");
    testing::WriteFileBytes(program_dir + "REGIO200.KST", "089 Muenchen\r\n");
    testing::WriteFileBytes(program_dir + "FEIERTAG.CTL", "2512\r\n");
    testing::WriteFileBytes(program_dir + "ZEVANO.ANS", "\x1b[2J\x1b[5;5HVorwahl:");
  }

  // Runs the door; `during` types the caller's keys once the line is open.
  int Run(const std::function<void(testing::FakeLine &)> &during) {
    doorrt::Runtime &rt = bed.Make();
    doorrt::RuntimeSession session(rt);
    RuntimeIo io(rt, session);
    Door door{io, {}};
    return rt.Run([&] {
      rt.DetectScreen();
      rt.InitRuntime();
      rt.StartDoor();
      if (bed.line)
        during(*bed.line);
      RunDoor(door, params);
    });
  }
};

TEST_F(DoorOnRuntime, WorkedExampleOnTheCallersScreen) {
  std::string screen_at_start;
  const int rc = Run([](testing::FakeLine &line) { line.TypeAfter(500, "-"); });
  EXPECT_EQ(rc, 0);
  // The end screen is shown last; the cost screen's values were on the line before it.
  const std::string sent = bed.Sent();
  EXPECT_NE(sent.find("Vorwahl:"), std::string::npos);
  EXPECT_NE(sent.find("3:50 Minuten"), std::string::npos);
  EXPECT_NE(sent.find("0.36 DM "), std::string::npos);
  EXPECT_NE(sent.find("90.0 Sekunden"), std::string::npos);
  EXPECT_NE(bed.Log().find("\xD2 " ZEVANO_PROGRAM_VERSION " gestartet"), std::string::npos);
  EXPECT_NE(bed.Log().find("\xD0 " ZEVANO_PROGRAM_VERSION " beendet (Errorlevel 0)"),
            std::string::npos);
}

TEST_F(DoorOnRuntime, CostScreenAtTheConfiguredPlaces) {
  params = {"KURZ"};
  testing::WriteFileBytes(program_dir + "KURZ.ANS", "\x1b[2J");
  EXPECT_EQ(Run([](testing::FakeLine &) {}), 0);
  EXPECT_EQ(bed.ScreenRow(5).substr(28, 7), "0221   ");
  EXPECT_EQ(bed.ScreenRow(7).substr(28, 12), "3:50 Minuten");
  EXPECT_EQ(bed.ScreenRow(8).substr(28, 1), "3");
  EXPECT_EQ(bed.ScreenRow(9).substr(28, 7), "0.12 DM");
  EXPECT_EQ(bed.ScreenRow(5).substr(60, 7), "0.36 DM");
  EXPECT_EQ(bed.ScreenRow(10).substr(28, 4), "City");
  EXPECT_EQ(bed.ScreenRow(11).substr(28, 9), "Vormittag");
  EXPECT_EQ(bed.ScreenRow(12).substr(28, 13), "90.0 Sekunden");
  // The online time is a field like the others: after it the foreground is the background
  // colour again, so the units go out with their own colour codes.
  const std::string fields = "\x1b[7;29H\x1b[30m3:50 Minuten\x1b[3H\x1b[37m"
                             "\x1b[8;29H\x1b[30m3\x1b[37m\x1b[9;29H\x1b[30m0.12 DM\x1b[37m";
  EXPECT_NE(bed.Sent().find(fields), std::string::npos) << ::testing::PrintToString(bed.Sent());
}

// The caller's name and phone number are the caller's own text: backticks and the BBS's control
// characters in them are shown, never acted on (no colour change, no wait for Enter, no macro).
TEST_F(DoorOnRuntime, CallerDataWithCodesIsShownAsWritten) {
  params = {"KURZ"};
  testing::WriteFileBytes(program_dir + "KURZ.ANS", "\x1b[2J");
  bed.exit_info.user.Name = "Hans `f12:M\x01ller\x0b"
                            "A``";
  bed.exit_info.user.DataPhone = "0`b2:-123456";
  // Were the ^A acted on, this Enter would end its wait and the run would still finish.
  EXPECT_EQ(Run([](testing::FakeLine &line) { line.TypeAfter(200, "\r"); }), 0);
  const std::string sent = bed.Sent();
  EXPECT_NE(sent.find("Hans `f12:M^Aller^KA``\r\n"), std::string::npos)
      << ::testing::PrintToString(sent);
  EXPECT_EQ(bed.ScreenRow(5).substr(28, 8), "0`b2:   ");
  EXPECT_EQ(sent.find('\x01'), std::string::npos);
  EXPECT_EQ(sent.find('\x0b'), std::string::npos);
}

// In steady state only the clock and the online time go out, once a second: two runs that
// differ by one minute of waiting differ by 60 updates of those two fields.
TEST_F(DoorOnRuntime, LineTrafficInSteadyState) {
  auto sent_when_leaving_after = [this](std::uint32_t ms) {
    bed.clock.Set(testing::At(2026, 3, 4, 10, 3, 5));
    Run([ms](testing::FakeLine &line) { line.TypeAfter(ms, "-"); });
    return bed.Sent();
  };
  const std::string short_run = sent_when_leaving_after(10000);
  const std::string long_run = sent_when_leaving_after(70000);
  const std::size_t per_minute = long_run.size() - short_run.size();
  // One update as it goes out: the clock in its colours at its place, the cursor back, the
  // online time at its place, the cursor to its resting place at column 1, row 3.
  const std::string update =
      "\x1b[37m\x1b[2;2H\x1b[30m10:03:40\x1b[37m\x1b[3H\x1b[7;29H\x1b[30m4:25 Minuten\x1b[3H";
  EXPECT_NE(long_run.find(update), std::string::npos);
  RecordProperty("bytes_per_minute", static_cast<int>(per_minute));
  std::printf("line traffic in steady state: %zu bytes per minute (%zu per update)\n", per_minute,
              update.size());
  // 60 updates, and a new unit every 90 seconds or so.
  EXPECT_GE(per_minute, 60 * update.size());
  EXPECT_LE(per_minute, 60 * update.size() + 200);
}

// Random keys from a caller, one key (or escape sequence) each: printable characters (those
// of the fields more often), control bytes, DEL, the escape sequences of today's terminals,
// broken ones, 00h-led extended keys.
std::vector<std::string> RandomKeys(std::mt19937 &rng, int count) {
  static const std::string kCommon = "0123456789-./:0123456789-./:nNaAhHxX\r";
  static const char *const kSequences[] = {
      "\x1b[A",  "\x1b[B",  "\x1b[C",  "\x1b[D",  "\x1b[H",     "\x1b[F",   "\x1b[1~",
      "\x1b[4~", "\x1b[3~", "\x1b[2~", "\x1b[5~", "\x1b[1;5C",  "\x1b[15~", "\x1bOA",
      "\x1bOF",  "\x1b[",   "\x1bO",   "\x1b",    "\x1b[?1;2c", "\x1b[Z",   "\x1b[1;2"};
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) {
    switch (rng() % 8) {
    case 0:
    case 1:
    case 6:
    case 7:
      keys.emplace_back(1, kCommon[rng() % kCommon.size()]);
      break;
    case 2:
      keys.emplace_back(1, static_cast<char>(0x20 + rng() % 0x5F)); // '-' only now and then
      break;
    case 3:
      keys.emplace_back(1, static_cast<char>(rng() % 0x20));
      break;
    case 4:
      keys.emplace_back(kSequences[rng() % std::size(kSequences)]);
      break;
    default:
      keys.push_back(rng() % 2 ? std::string("\x7f")
                               : std::string(1, '\0') + static_cast<char>(rng() % 256));
      break;
    }
  }
  return keys;
}

// No menu or field traps the caller: whatever keys he typed there, Esc, Enter and "x" (the
// keys the screens name) bring him back to the cost screen, and "-" leaves the door; the
// caller's record stays one valid record. 200 runs go into menus and fields ten times each.
// Keys come one at a time, as a caller types them after seeing the screen: a key typed while
// a screen is still being drawn is dropped by its display file (and, on the fake line, the
// door sleeps out its waits of up to a second before it looks again).
TEST_F(DoorOnRuntime, RandomKeysInEveryMenuNeverTrapTheCaller) {
  const std::string up("\0H", 2);
  // Into each place: the cost screen itself, the area-code field, the help screen, the
  // overview, the settings menu's phone, day and address fields (netmail on first), its help.
  const std::vector<std::vector<std::string>> into = {{},    {"\r"},    {"h"},          {"m"},
                                                      {"k"}, {"k", up}, {"k", "n", up}, {"k", "h"}};
  // Leaves whichever of them the caller is in: Esc gives a field its old value back and goes
  // on, "x" saves the menu, Enter leaves help screens and the overview (and opens the
  // area-code field on the cost screen, which the next Esc leaves).
  std::vector<std::string> way_out;
  for (int i = 0; i < 3; ++i)
    way_out.insert(way_out.end(), {"\x1b", "\r", "\x1b", "x", "\x1b"});
  std::mt19937 rng(21);
  const std::string name = bed.exit_info.user.Name.str();
  for (int run = 0; run < 200; ++run) {
    bed.clock.Set(testing::At(2026, 3, 4, 10, 3, 5));
    std::vector<std::string> typed;
    for (int round = 0; round < 10; ++round) {
      const auto &in = into[rng() % into.size()];
      const auto random = RandomKeys(rng, 1 + static_cast<int>(rng() % 12));
      typed.insert(typed.end(), in.begin(), in.end());
      typed.insert(typed.end(), random.begin(), random.end());
      typed.insert(typed.end(), way_out.begin(), way_out.end());
    }
    typed.emplace_back("-");
    std::string shown_keys;
    for (const auto &k : typed)
      shown_keys += k + " ";
    SCOPED_TRACE("run " + std::to_string(run) + ": " + ::testing::PrintToString(shown_keys));
    std::remove((bed.bbs.RaDir() + "RA.LOG").c_str()); // each run's log alone
    const int rc = Run([&typed](testing::FakeLine &line) {
      for (std::size_t i = 0; i < typed.size(); ++i)
        line.TypeAfter(500 + static_cast<std::uint32_t>(i) * 1100, typed[i]);
    });
    ASSERT_EQ(rc, 0);
    ASSERT_NE(bed.Log().find("\xD0 " ZEVANO_PROGRAM_VERSION " beendet (Errorlevel 0)"),
              std::string::npos)
        << bed.Log();
    if (!testing::PathExists(program_dir + "ZEVANO.USR"))
      continue;
    const auto callers = testing::ReadRecordFile<records::CallerRecord>(program_dir + "ZEVANO.USR");
    ASSERT_EQ(callers.size(), 1u);
    const records::CallerRecord &r = callers[0];
    EXPECT_EQ(r.UserName.str(), name);
    EXPECT_GE(r.StatementDay, 1);
    EXPECT_LE(r.StatementDay, 31);
    EXPECT_LE(r.NetmailChoice, 1);
    EXPECT_LE(r.FileAttachChoice, 1);
    NetAddress a;
    EXPECT_TRUE(ParseNetAddress(
        FormatNetAddress(r.NetmailZone, r.NetmailNet, r.NetmailNode, r.NetmailPoint), a));
  }
}

} // namespace
} // namespace zevano::door
