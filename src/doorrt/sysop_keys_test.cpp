#include "doorrt/sysop_keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "doorrt/sysop_files.h"
#include "doorrt/testing/fake_door_services.h"
#include "platform/exit.h"
#include "platform/paths.h"
#include "testing/temp_dir.h"

namespace zevano::doorrt::test {
namespace {

namespace xi = exit_info_offset;
using sysop_scan::kAltF1;

std::string Padded(std::string s, std::size_t n) {
  s.resize(std::max(s.size(), n), ' ');
  return s;
}

class SysopKeysTest : public ::testing::Test {
protected:
  FakeSession f;
  testing::TempDir dir;
  SysopKeys &keys = f.session.keys;

  void SetUp() override {
    f.door.sys_dir = dir.MakeDir("RA");
    f.door.start_dir = dir.MakeDir("NODE1");
    f.door.program_dir = dir.MakeDir("PROG");
    f.door.log_name = f.door.sys_dir + "RA.LOG";
    f.door.bbs_config[rafiles::config_ra_offset::kLogStyle] = 1;
    f.door.bbs_config[rafiles::config_ra_offset::kStatusLineFore] = 15;
    f.door.bbs_config[rafiles::config_ra_offset::kStatusLineBack] = 1;
    records::PutWord(f.door.exit_info, xi::kSecurity, 100);
    records::PutWord(f.door.exit_info, xi::kBaudRate, 2400);
    keys.InstallDefaults();
    f.session.time.PeriodicCheck();
  }
  void LocalKeys(std::string_view text) {
    for (char c : text)
      f.door.local_keys.push_back({static_cast<std::uint8_t>(c), 0});
  }
  int ExitCode(std::uint8_t scan) {
    try {
      (void)keys.OnLocalExtendedKey(scan);
    } catch (const platform::ProgramExit &e) {
      return e.code;
    }
    return -1;
  }
  std::uint16_t Word(std::size_t off) { return records::GetWord(f.door.exit_info, off); }
  void SysopCommand(int n, std::string_view text) {
    records::PutText<60>(f.door.bbs_config,
                         rafiles::config_ra_offset::kSysopCommands +
                             static_cast<std::size_t>(n - 1) * 61,
                         records::ShortText<60>(text));
  }
};

TEST_F(SysopKeysTest, FunctionKeysNeverReachTheDoorAndChoosePages) {
  for (std::uint8_t scan = sysop_scan::kF1; scan <= sysop_scan::kF10; ++scan)
    EXPECT_TRUE(keys.OnLocalExtendedKey(scan));
  EXPECT_EQ(f.session.status.Shown(), StatusLine::kOff);
  EXPECT_TRUE(keys.OnLocalExtendedKey(sysop_scan::kF1 + 2));
  EXPECT_EQ(f.session.status.Shown(), 3);
  EXPECT_EQ(f.door.window_bottom, 23);
  EXPECT_EQ(f.door.exit_info[xi::kStatusMode], 3);
  // F8 draws page 8 after its handler; a locked status line keeps its page.
  bool ran = false;
  keys.SetHandler(sysop_scan::kF8, [&] { ran = (f.session.status.Shown() == 3); });
  EXPECT_TRUE(keys.OnLocalExtendedKey(sysop_scan::kF8));
  EXPECT_TRUE(ran);
  EXPECT_EQ(f.session.status.Shown(), 8);
  f.session.status.SetLocked(true);
  EXPECT_TRUE(keys.OnLocalExtendedKey(sysop_scan::kF10));
  EXPECT_EQ(f.session.status.Shown(), 8);
  // Keys without a handler reach the door.
  EXPECT_FALSE(keys.OnLocalExtendedKey(0x4B));
}

TEST_F(SysopKeysTest, HandlersRunOneAtATimeWithHotKeysPutAside) {
  f.session.display.SetHotKeys("Qq");
  int inner_runs = 0;
  std::string seen;
  keys.SetHandler(0x2F, [&] { ++inner_runs; });
  keys.SetHandler(0x2D, [&] {
    seen = f.session.display.HotKeys();
    EXPECT_FALSE(keys.OnLocalExtendedKey(0x2F));
  });
  EXPECT_TRUE(keys.OnLocalExtendedKey(0x2D));
  EXPECT_EQ(seen, "");
  EXPECT_EQ(inner_runs, 0);
  EXPECT_EQ(f.session.display.HotKeys(), "Qq");
  EXPECT_FALSE(keys.HandlerRunning());
}

TEST_F(SysopKeysTest, HangUp) {
  EXPECT_EQ(ExitCode(sysop_scan::kAltH), -1);
  EXPECT_EQ(f.door.dtr, std::vector<bool>{false});
  f.door.local_mode = true;
  EXPECT_EQ(ExitCode(sysop_scan::kAltH), 0);
  EXPECT_EQ(ExitCode(sysop_scan::kAltQ), 0);
}

TEST_F(SysopKeysTest, SysopNextTogglesAndShowsPageOne) {
  EXPECT_TRUE(keys.OnLocalExtendedKey(sysop_scan::kAltN));
  EXPECT_EQ(f.door.exit_info[xi::kSysopNext], 1);
  EXPECT_EQ(f.door.Row(25).substr(38, 4), "[SN]");
  EXPECT_TRUE(keys.OnLocalExtendedKey(sysop_scan::kAltN));
  EXPECT_EQ(f.door.exit_info[xi::kSysopNext], 0);
  EXPECT_EQ(f.door.Row(25).substr(38, 4), "    ");
}

TEST_F(SysopKeysTest, SecurityLevelWithLimits) {
  std::string limits(80 * 3 + 7, '\0');
  const auto rec = [&](int i, std::uint16_t level, std::int16_t minutes, std::uint16_t dl2400) {
    auto *p = reinterpret_cast<std::uint8_t *>(limits.data()) + 80 * i;
    records::PutWord(std::span(p, 80), 0, level);
    records::PutInt16(std::span(p, 80), 2, minutes);
    records::PutWord(std::span(p, 80), 8, dl2400);
  };
  rec(0, 10, 30, 100);
  rec(1, 50, 120, 900);
  rec(2, 20, 90, 500);
  testing::WriteFileBytes(f.door.sys_dir + "LIMITS.RA", limits);
  records::PutInt16(f.door.exit_info, xi::kMinutesUsed, 10);
  LocalKeys("x25\b0\r");
  EXPECT_TRUE(keys.OnLocalExtendedKey(sysop_scan::kAltS));
  EXPECT_EQ(Word(xi::kSecurity), 20);
  EXPECT_EQ(Word(xi::kMinutesLeft), 80);
  EXPECT_EQ(Word(xi::kDownloadLimit), 500);
  // Used up already: one minute left.
  records::PutInt16(f.door.exit_info, xi::kMinutesUsed, 200);
  LocalKeys("10\r");
  (void)keys.OnLocalExtendedKey(sysop_scan::kAltS);
  EXPECT_EQ(Word(xi::kSecurity), 10);
  EXPECT_EQ(Word(xi::kMinutesLeft), 1);
}

TEST_F(SysopKeysTest, SecurityLevelWithoutLimitsOnlyChangesTheLevel) {
  f.door.PutLocalText(24, 1, "door text", 7);
  LocalKeys("655359\r");
  (void)keys.OnLocalExtendedKey(sysop_scan::kAltS);
  EXPECT_EQ(Word(xi::kSecurity), 65535);
  EXPECT_EQ(Word(xi::kMinutesLeft), 60);
  LocalKeys("5\x1B");
  (void)keys.OnLocalExtendedKey(sysop_scan::kAltS);
  EXPECT_EQ(Word(xi::kSecurity), 65535);
  // While the status line is off, the rows the question used are given back to the door.
  EXPECT_EQ(f.door.Row(24).substr(0, 9), "door text");
}

TEST_F(SysopKeysTest, PagingOptionsWritePagestat) {
  LocalKeys("xn");
  (void)keys.OnLocalExtendedKey(sysop_scan::kAltO);
  EXPECT_EQ(testing::ReadFileBytes(f.door.sys_dir + "PAGESTAT.RA"), "3\r\n");
  EXPECT_EQ(ReadPagingState(f.door.sys_dir + "PAGESTAT.RA"), PagingState::kOn);
  LocalKeys("\x1B");
  (void)keys.OnLocalExtendedKey(sysop_scan::kAltO);
  EXPECT_EQ(testing::ReadFileBytes(f.door.sys_dir + "PAGESTAT.RA"), "3\r\n");
  LocalKeys("O");
  (void)keys.OnLocalExtendedKey(sysop_scan::kAltO);
  EXPECT_EQ(ReadPagingState(f.door.sys_dir + "PAGESTAT.RA"), PagingState::kOff);
}

TEST(PagingHours, Window) {
  std::array<std::uint8_t, rafiles::kConfigRaSize> config{};
  const auto set = [&](std::size_t off, int day, const char *t) {
    records::PutText<5>(config, off + 6 * static_cast<std::size_t>(day), records::ShortText<5>(t));
  };
  set(rafiles::config_ra_offset::kPagingStart, 6, "08:00"); // Saturday
  set(rafiles::config_ra_offset::kPagingEnd, 6, "22:00");
  set(rafiles::config_ra_offset::kPagingStart, 0, "22:00"); // Sunday, over midnight
  set(rafiles::config_ra_offset::kPagingEnd, 0, "06:00");
  struct C {
    PagingState state;
    platform::DateTime t;
    bool allowed;
  } cases[] = {
      {PagingState::kOn, testing::At(1996, 12, 21, 3, 0), true},
      {PagingState::kOff, testing::At(1996, 12, 21, 12, 0), false},
      {PagingState::kByHours, testing::At(1996, 12, 21, 12, 0), true},
      {PagingState::kByHours, testing::At(1996, 12, 21, 8, 0), false},
      {PagingState::kByHours, testing::At(1996, 12, 21, 22, 0), false},
      {PagingState::kByHours, testing::At(1996, 12, 21, 7, 59), false},
      {PagingState::kByHours, testing::At(1996, 12, 22, 23, 0), true},
      {PagingState::kByHours, testing::At(1996, 12, 22, 5, 59), true},
      {PagingState::kByHours, testing::At(1996, 12, 22, 12, 0), false},
  };
  for (const C &c : cases)
    EXPECT_EQ(PagingAllowed(c.state, config, c.t), c.allowed)
        << c.t.weekday << " " << c.t.hour << ":" << c.t.minute;
}

TEST(PagingState, UnreadableOrOddFilesMeanByHours) {
  testing::TempDir dir;
  EXPECT_EQ(ReadPagingState(dir / "PAGESTAT.RA"), PagingState::kByHours);
  testing::WriteFileBytes(dir / "PAGESTAT.RA", "");
  EXPECT_EQ(ReadPagingState(dir / "PAGESTAT.RA"), PagingState::kByHours);
  testing::WriteFileBytes(dir / "PAGESTAT.RA", "7\r\n");
  EXPECT_EQ(ReadPagingState(dir / "PAGESTAT.RA"), PagingState::kByHours);
  testing::WriteFileBytes(dir / "PAGESTAT.RA", " 2");
  EXPECT_EQ(ReadPagingState(dir / "PAGESTAT.RA"), PagingState::kOff);
}

TEST_F(SysopKeysTest, LockOut) {
  f.session.display.SetHotKeys("Qq");
  EXPECT_EQ(ExitCode(sysop_scan::kAltL), 0);
  EXPECT_EQ(Word(xi::kSecurity), 0);
  EXPECT_EQ(Word(xi::kMinutesLeft), 0);
  EXPECT_EQ(records::GetInt16(f.door.exit_info, xi::kMinutesUsed), 60);
  EXPECT_EQ(f.door.dtr, std::vector<bool>{false});
  EXPECT_GE(f.door.purges, 1);
  EXPECT_EQ(f.door.TakeOut(),
            "[A255][A7][CLS]Sorry, but your access to this system has been suspended by the "
            "sysop.\r\n");
  EXPECT_EQ(testing::ReadFileBytes(f.door.log_name),
            "> 14:03:27  User disconnected after lockout message.\r\n");
}

TEST_F(SysopKeysTest, LockOutShowsItsFile) {
  testing::WriteFileBytes(f.door.program_dir + "LOCKOUT.ANS", "Gone.");
  EXPECT_EQ(ExitCode(sysop_scan::kAltL), 0);
  EXPECT_EQ(f.door.TakeOut(), "[A255][A7][CLS]Gone.");
}

TEST_F(SysopKeysTest, CursorKeysMoveTime) {
  EXPECT_TRUE(keys.OnLocalExtendedKey(sysop_scan::kUp));
  EXPECT_EQ(Word(xi::kMinutesLeft), 61);
  EXPECT_EQ(f.session.status.Shown(), 1);
  EXPECT_TRUE(keys.OnLocalExtendedKey(sysop_scan::kDown));
  EXPECT_EQ(Word(xi::kMinutesLeft), 60);
  std::vector<std::uint16_t> calls;
  f.session.time.SetTimeLeftHook([&](std::uint16_t left) { calls.push_back(left); });
  records::PutWord(f.door.exit_info, xi::kMinutesLeft, 1);
  EXPECT_EQ(ExitCode(sysop_scan::kDown), 0);
  EXPECT_EQ(calls, std::vector<std::uint16_t>{0});
}

TEST_F(SysopKeysTest, SysopCommands) {
  records::PutWord(f.door.exit_info, xi::kScreenLength, 2);
  testing::WriteFileBytes(f.door.program_dir + "SYSINFO.ANS", "1\r\n2");
  SysopCommand(1, " #SYSINFO ");
  SysopCommand(2, "?never");
  f.door.AddKeys("\r", true, 200); // the page prompt
  f.door.AddKeys("\r", true, 400); // the end of the file
  f.door.MoveCursor(2, 2);
  (void)f.door.TakeOut();
  EXPECT_TRUE(keys.OnLocalExtendedKey(kAltF1));
  // The file, paged, and then the screen it covered once more.
  const std::string file = f.door.TakeOut();
  EXPECT_EQ(file.substr(0, 21), "1\r\n[A7]Continue? [Yes");
  EXPECT_TRUE(file.ends_with("2[REDRAW 2,2,7]")) << ::testing::PrintToString(file);
  EXPECT_TRUE(keys.OnLocalExtendedKey(kAltF1 + 1));
  EXPECT_TRUE(keys.OnLocalExtendedKey(kAltF1 + 9));
  EXPECT_EQ(f.door.TakeOut(), "");
  // A program: the screen is cleared, prompt 473 shown, and the program run.
  f.door.prompts[473] = "Running";
  SysopCommand(3, "/usr/bin/touch ran_by_*N");
  EXPECT_TRUE(keys.OnLocalExtendedKey(kAltF1 + 2));
  // The screen before it comes back on both sides.
  EXPECT_EQ(f.door.TakeOut(), "[CLS]Running\r\n[REDRAW 2,2,7]");
  EXPECT_TRUE(testing::PathExists(f.door.start_dir + "ran_by_1"));
  // A tool of the sysop's needs his terminal: without one it does not run.
  f.door.sysop_stdio = FakeDoor::kNoSysopTerminal;
  SysopCommand(4, "/usr/bin/touch tool_ran");
  EXPECT_TRUE(keys.OnLocalExtendedKey(kAltF1 + 3));
  EXPECT_EQ(f.door.TakeOut(), "");
  EXPECT_FALSE(testing::PathExists(f.door.start_dir + "tool_ran"));
  // A door for the caller runs on his line whatever the sysop has.
  SysopCommand(5, "/usr/bin/touch door_ran *P");
  EXPECT_TRUE(keys.OnLocalExtendedKey(kAltF1 + 4));
  EXPECT_TRUE(testing::PathExists(f.door.start_dir + "door_ran"));
  // What the caller typed was dropped after the sysop's tool only.
  EXPECT_EQ(f.door.caller_key_discards, 1);
}

TEST_F(SysopKeysTest, DosShellRunsTheShellWithTheClockStopped) {
  f.door.prompts[72] = "Shell";
  f.door.prompts[73] = "Back";
  f.door.local_only = true;
  const auto old_shell = platform::GetEnv("SHELL");
  setenv("SHELL", "/bin/true", 1);
  bool local_only_meanwhile = true;
  bool frozen_meanwhile = false;
  f.door.on_suspend = [&] {
    local_only_meanwhile = f.door.local_only;
    frozen_meanwhile = f.session.time.Frozen();
  };
  f.session.status.Draw(1);
  EXPECT_TRUE(keys.OnLocalExtendedKey(sysop_scan::kAltJ));
  if (old_shell)
    setenv("SHELL", old_shell->c_str(), 1);
  else
    unsetenv("SHELL");
  // Prompt 73 after the shell, then the screen as it was before prompt 72 is drawn again for
  // the caller: neither prompt stays on it.
  EXPECT_EQ(f.door.TakeOut(), "\r\nShell\r\n\r\nBack\r\n[REDRAW 1,1,7]");
  EXPECT_FALSE(local_only_meanwhile);
  EXPECT_TRUE(frozen_meanwhile);
  EXPECT_TRUE(f.door.local_only);
  EXPECT_FALSE(f.session.time.Frozen());
  EXPECT_EQ(f.door.saves, 1);
  EXPECT_EQ(f.door.loads, 1);
}

TEST_F(SysopKeysTest, DosShellRunsOnTheSysopsTerminalNeverOnTheCallersLine) {
  // A shell reading the caller's line would run what the caller types.
  int caller[2];
  int sysop[2];
  ASSERT_EQ(pipe(caller), 0);
  ASSERT_EQ(pipe(sysop), 0);
  const auto put = [](int fd, std::string_view text) {
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  };
  put(caller[1], "touch caller_ran\n");
  put(sysop[1], "touch sysop_ran\n");
  f.door.child_stdio = caller[0];
  f.door.sysop_stdio = sysop[0];
  const auto old_shell = platform::GetEnv("SHELL");
  setenv("SHELL", "/bin/sh", 1);
  EXPECT_TRUE(keys.OnLocalExtendedKey(sysop_scan::kAltJ));
  EXPECT_EQ(f.door.caller_key_discards, 1);
  // Without a terminal of the sysop's the shell does not run at all, and the status line
  // says so; the caller is told nothing.
  f.door.sysop_stdio = FakeDoor::kNoSysopTerminal;
  (void)f.door.TakeOut();
  EXPECT_TRUE(keys.OnLocalExtendedKey(sysop_scan::kAltJ));
  EXPECT_EQ(f.door.TakeOut(), "");
  EXPECT_EQ(f.door.Row(24).substr(0, 18), "No local terminal:");
  if (old_shell)
    setenv("SHELL", old_shell->c_str(), 1);
  else
    unsetenv("SHELL");
  close(caller[0]);
  close(sysop[0]);
  EXPECT_TRUE(testing::PathExists(f.door.start_dir + "sysop_ran"));
  EXPECT_FALSE(testing::PathExists(f.door.start_dir + "caller_ran"));
  EXPECT_EQ(f.door.saves, 1);
}

TEST_F(SysopKeysTest, LineNoiseStartsNoCode) {
  f.session.codes.SetBacktickCodes(false);
  f.session.codes.SetControlCodes(false);
  for (int round = 0; round < 20; ++round) {
    (void)keys.OnLocalExtendedKey(sysop_scan::kAltG);
    const std::string noise = f.door.TakeOut();
    ASSERT_EQ(noise.size(), 51u);
    for (const char c : noise)
      EXPECT_EQ(std::string("\x01\x06\x0B\x0C\x11\x13\x16\x17\x18\x19\x1A`").find(c),
                std::string::npos);
  }
}

TEST_F(SysopKeysTest, StatusPageOne) {
  records::PutText<25>(f.door.exit_info, xi::kLocation, records::ShortText<25>("Bonn"));
  f.door.exit_info[xi::kErrorFreeConnect] = 1;
  records::PutText<15>(f.door.modem_config, kModemErrorFreeSuffix,
                       records::ShortText<15>("V42BIS"));
  testing::WriteFileBytes(f.door.sys_dir + "PAGESTAT.RA", "3\r\n");
  f.door.node = 4;
  f.session.status.Draw(1);
  EXPECT_EQ(f.door.Row(24),
            Padded(Padded(Padded("Test Caller of Bonn at 2400/V42BIS bps", 58) + "[PAGE ON]", 69) +
                       "[Line: 4]",
                   80));
  EXPECT_EQ(
      f.door.Row(25),
      Padded(Padded(Padded("Security: 100   Time: 60 mins ", 43) + "[ANSI]", 69) + "[F9]=Help",
             80));
  EXPECT_EQ(f.door.cells[23 * 80].attr, 0x1F);
  // The minutes field follows the clock; a chat request is drawn blinking.
  records::PutWord(f.door.exit_info, xi::kMinutesLeft, 7);
  f.session.time.PeriodicCheck();
  EXPECT_EQ(f.door.Row(25).substr(22, 10), "7 mins    ");
  f.door.exit_info[xi::kWantsChat] = 1;
  f.session.time.PeriodicCheck();
  EXPECT_EQ(f.door.Row(25).substr(56, 12), "[WANTS CHAT]");
  EXPECT_EQ(f.door.cells[24 * 80 + 56].attr & 0x80, 0x80);
  // Off restores the whole window and blanks the rows in attribute 7.
  f.session.status.Draw(10);
  EXPECT_EQ(f.door.window_bottom, 25);
  EXPECT_EQ(f.door.Row(24), std::string(80, ' '));
  EXPECT_EQ(f.door.cells[23 * 80].attr, 0x07);
}

TEST_F(SysopKeysTest, OtherStatusPagesFitTheirRows) {
  for (int page = 2; page <= 9; ++page) {
    const auto lines = f.session.status.PageLines(page);
    EXPECT_EQ(lines[0].size(), 80u) << page;
    EXPECT_EQ(lines[1].size(), 80u) << page;
  }
  EXPECT_EQ(f.session.status.PageLines(4)[0].substr(67, 12), "[Time:14:03]");
  EXPECT_EQ(f.session.status.PageLines(9)[0].substr(0, 10), "ALT: [C]ha");
  EXPECT_EQ(f.session.status.PageLines(8)[0], std::string(80, ' '));
}

} // namespace
} // namespace zevano::doorrt::test
