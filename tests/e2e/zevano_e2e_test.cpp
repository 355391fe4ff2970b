// The door zevano as a real process at fixed times (faketime): what the caller's screen shows,
// the keys of the cost screen and its menus, the variants, the files it writes, and the
// area-code change that the next zevutil SPEICHERN applies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "door_harness.h"
#include "platform/lock_wait.h"
#include "records/area_code_change.h"
#include "records/call_record.h"
#include "records/caller_record.h"
#include "records/text_helpers.h"
#include "records/version.h"
#include "shell_testing.h"
#include "testing/host_drop_files.h"

namespace zevano::e2e {
namespace {

using namespace std::string_literals;

const std::string kUp = "\x1b[A";
const std::string kDown = "\x1b[B";

// The caller's terminal: an 80 x 25 screen that takes the ANSI sequences the door sends.
class CallerScreen {
public:
  CallerScreen() { Clear(); }
  void Feed(std::string_view bytes) {
    for (char c : bytes)
      Put(c);
  }
  [[nodiscard]] std::string Row(int row) const {
    return rows_.at(static_cast<std::size_t>(row - 1));
  }
  [[nodiscard]] std::string At(int column, int row, std::size_t n) const {
    return Row(row).substr(static_cast<std::size_t>(column - 1), n);
  }

private:
  void Clear() {
    for (auto &r : rows_)
      r.assign(80, ' ');
  }
  void LineFeed() {
    if (row_ < 25) {
      ++row_;
      return;
    }
    for (std::size_t r = 0; r + 1 < rows_.size(); ++r)
      rows_[r] = rows_[r + 1];
    rows_.back().assign(80, ' ');
  }
  int Param(std::size_t i, int fallback) const {
    return i < params_.size() && params_[i] > 0 ? params_[i] : fallback;
  }
  void Sequence(char final) {
    switch (final) {
    case 'H':
    case 'f':
      row_ = std::clamp(Param(0, 1), 1, 25);
      column_ = std::clamp(Param(1, 1), 1, 80);
      break;
    case 'A':
      row_ = std::max(1, row_ - Param(0, 1));
      break;
    case 'B':
      row_ = std::min(25, row_ + Param(0, 1));
      break;
    case 'C':
      column_ = std::min(80, column_ + Param(0, 1));
      break;
    case 'D':
      column_ = std::max(1, column_ - Param(0, 1));
      break;
    case 'J':
      if (Param(0, 0) == 2)
        Clear();
      break;
    case 'K':
      for (int c = column_; c <= 80; ++c)
        rows_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(c - 1)] = ' ';
      break;
    default:
      break;
    }
  }
  void Put(char c) {
    if (state_ == 1) {
      state_ = c == '[' ? 2 : 0;
      params_.assign(1, 0);
      return;
    }
    if (state_ == 2) {
      if (c >= '0' && c <= '9') {
        params_.back() = params_.back() * 10 + (c - '0');
      } else if (c == ';') {
        params_.push_back(0);
      } else {
        state_ = 0;
        Sequence(c);
      }
      return;
    }
    switch (c) {
    case '\x1b':
      state_ = 1;
      return;
    case '\r':
      column_ = 1;
      return;
    case '\n':
      LineFeed();
      return;
    case '\b':
      column_ = std::max(1, column_ - 1);
      return;
    case '\t':
      column_ = std::min(80, (column_ - 1) / 8 * 8 + 9);
      return;
    case '\a':
      return;
    default:
      break;
    }
    if (column_ > 80) {
      column_ = 1;
      LineFeed();
    }
    rows_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] = c;
    ++column_;
  }

  std::array<std::string, 25> rows_;
  int column_ = 1;
  int row_ = 1;
  int state_ = 0;
  std::vector<int> params_;
};

std::string SampleDisplayDir() { return ZEVANO_SAMPLE_DIR "/display/"; }
std::string ZevutilPath() { return ZEVANO_DOOR_ZEVUTIL_PATH; }

// A BBS tree with the door installed: ZEVANO.CFG, the zone lists, the holiday list and the
// sample display files in the program directory, and a caller from Cologne who logged in at
// 10:00 on Wednesday 4 March 2026.
struct ZevanoTree : DoorTree {
  std::string cfg = "AUFSCHLAG = 45\r\nFILEATTACHPOSY = 11\r\n";
  ZevanoTree() {
    exit_info = testing::MakeExitInfo("Test Caller");
    exit_info.login_time = "10:00";
    exit_info.login_date = "03-04-26";
    exit_info.user.DataPhone = "0221-123456";
    exit_info.user.ScreenLength = 24;
  }
  void Write() {
    DoorTree::Write();
    const std::string p = bbs.ProgramDir();
    testing::WriteFileBytes(p + "ZEVANO.CFG", cfg);
    testing::WriteFileBytes(p + "CITY.KST", "0221 Koeln\r\n02203 Porz\r\n");
    testing::WriteFileBytes(p + "REGIO50.KST", "0228 Bonn\r\n");
    testing::WriteFileBytes(p + "REGIO200.KST", "089 Muenchen\r\n");
    testing::WriteFileBytes(p + "FEIERTAG.CTL", "; Feiertage\r\n2512\r\n");
    for (const auto &entry : std::filesystem::directory_iterator(SampleDisplayDir())) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".ANS") || name.ends_with(".AVT") || name.ends_with(".ASC"))
        std::filesystem::copy_file(entry.path(), p + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
  }
  DoorOptions At(const std::string &time, std::vector<std::string> args = {}) const {
    DoorOptions o = Options(ZevanoPath());
    o.fake_time = time;
    o.args = std::move(args);
    return o;
  }
};

constexpr const char *kWorkedExample = "2026-03-04 10:03:05";

// The door installed beside a Linux BBS: no CONFIG.RA and no RA variable, the caller in a text
// drop file of the node directory.
struct LinuxBbsTree : ZevanoTree {
  void Write(const std::string &drop_name, const std::string &drop_text) {
    ZevanoTree::Write();
    std::filesystem::remove(ExitInfoPath());
    std::filesystem::remove(node_dir + "DORINFO1.DEF");
    testing::WriteFileBytes(node_dir + drop_name, drop_text);
  }
  DoorOptions At(const std::string &time) const {
    DoorOptions o = ZevanoTree::At(time);
    std::erase_if(o.env, [](const auto &kv) { return kv.first == "RA"; });
    return o;
  }
  std::string DoorLog() const {
    const std::string p = bbs.ProgramDir() + "ZEVANO.LOG";
    return testing::PathExists(p) ? testing::ReadFileBytes(p) : std::string();
  }
};

std::string DoorSysText(std::string_view phone) {
  std::vector<std::string> l(52, "0");
  l[0] = "COM1:";
  l[1] = "38400";
  l[3] = "1";
  l[9] = "Test Caller";
  l[12] = std::string(phone);
  l[14] = "100";
  l[18] = "60";
  l[19] = "GR";
  l[20] = "24";
  std::string text;
  for (const auto &line : l)
    text += line + "\r\n";
  return text;
}

// A display file ends by dropping the keys typed ahead while it was sent: a test types only
// once the door writes its values behind it, or, where nothing follows, a moment after its end.
void SettleAfterDisplayFile() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

// The screen as the caller sees it once `needle` has arrived.
CallerScreen ScreenWhen(DoorProcess &door, std::string_view needle) {
  EXPECT_TRUE(door.WaitFor(needle)) << ::testing::PrintToString(door.Received());
  CallerScreen s;
  s.Feed(door.Received());
  return s;
}

// The records of a file the door may not have made yet.
template <class R> std::vector<R> RecordsIn(const std::string &path) {
  return testing::PathExists(path) ? testing::ReadRecordFile<R>(path) : std::vector<R>{};
}

// The worked example of the costing on the sample cost screen: at the configured places,
// beside their labels.
TEST(ZevanoDoor, WorkedExampleAtTheConfiguredPlaces) {
  ZevanoTree tree;
  tree.Write();
  DoorProcess door(tree.At(kWorkedExample));
  // Up to the zone, the last field of the first cost screen.
  const CallerScreen s = ScreenWhen(door, "City");
  EXPECT_EQ(s.At(29, 5, 4), "0221");
  EXPECT_EQ(s.At(29, 7, 12), "3:50 Minuten");
  EXPECT_EQ(s.At(29, 8, 2), "3 ");
  EXPECT_EQ(s.At(29, 9, 7), "0.12 DM");
  EXPECT_EQ(s.At(61, 5, 7), "0.36 DM");
  EXPECT_EQ(s.At(29, 10, 4), "City");
  EXPECT_EQ(s.At(29, 11, 9), "Vormittag");
  EXPECT_EQ(s.At(29, 12, 13), "90.0 Sekunden");
  // The sample screen's labels stand in front of the places.
  EXPECT_EQ(s.At(6, 7, 11), "Online-Zeit");
  EXPECT_EQ(s.At(45, 5, 13), "Kosten bisher");
  door.Send("-");
  EXPECT_EQ(door.Wait(), 0);
  const std::string log = tree.Log();
  EXPECT_NE(log.find("\xD2 " ZEVANO_PROGRAM_VERSION " gestartet\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\xD0 " ZEVANO_PROGRAM_VERSION " beendet (Errorlevel 0)\r\n"),
            std::string::npos);
  EXPECT_NE(door.Received().find(" wird wieder geladen"), std::string::npos);
  // Started from EXITINFO.BBS the door leaves the call to SPEICHERN.
  EXPECT_TRUE(RecordsIn<records::CallRecord>(tree.bbs.CallDbPath()).empty());
  EXPECT_TRUE(RecordsIn<records::CallerRecord>(tree.bbs.CallerDbPath()).empty());
}

TEST(ZevanoDoor, HourChangeInRegion50) {
  ZevanoTree tree;
  tree.exit_info.login_time = "11:50";
  tree.exit_info.user.DataPhone = "0228-123456";
  tree.Write();
  DoorProcess door(tree.At("2026-03-04 11:59:58"));
  CallerScreen s = ScreenWhen(door, "Region 50");
  EXPECT_EQ(s.At(29, 12, 13), "26.0 Sekunden");
  EXPECT_EQ(s.At(29, 11, 9), "Vormittag");
  s = ScreenWhen(door, "Nachmittag");
  EXPECT_EQ(s.At(29, 12, 13), "30.0 Sekunden");
  EXPECT_EQ(s.At(29, 11, 10), "Nachmittag");
  EXPECT_NE(door.Received().find("12:00:00"), std::string::npos);
  door.Send("-");
  EXPECT_EQ(door.Wait(), 0);
}

TEST(ZevanoDoor, OtherKeysDoNotStopTheUpdatesAndHelpComesBack) {
  ZevanoTree tree;
  tree.Write();
  DoorProcess door(tree.At(kWorkedExample));
  ASSERT_TRUE(door.WaitFor("City"));
  door.Send("x");
  ASSERT_TRUE(door.WaitFor("10:03:07")) << ::testing::PrintToString(door.Received());
  door.Send("h");
  CallerScreen s = ScreenWhen(door, "Weiter mit [RETURN]");
  EXPECT_NE(s.Row(1).find("ZEVANO - Hilfe"), std::string::npos);
  door.TakeReceived();
  SettleAfterDisplayFile();
  door.Send("\r");
  ASSERT_TRUE(door.WaitFor("City"));
  s.Feed(door.Received());
  EXPECT_EQ(s.At(6, 7, 11), "Online-Zeit");
  EXPECT_EQ(s.At(29, 10, 4), "City");
  door.Send("-");
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_NE(tree.Log().find("\xC7\xC4 Hilfsmenu\r\n"), std::string::npos);
}

TEST(ZevanoDoor, OverviewWithTwoCalls) {
  ZevanoTree tree;
  tree.bbs.AddCall(
      testing::MakeCall("Test Caller", "0221", 2, 3, 2026, "09:10", 600, "Vormittag", "City", 5));
  tree.bbs.AddCall(testing::MakeCall("Other Caller", "089", 2, 3, 2026, "09:20", 600, "Vormittag",
                                     "Region 200", 7));
  tree.bbs.AddCall(
      testing::MakeCall("Test Caller", "0221", 3, 3, 2026, "20:15", 1800, "Freizeit", "City", 12));
  tree.Write();
  DoorProcess door(tree.At(kWorkedExample));
  ASSERT_TRUE(door.WaitFor("City"));
  door.TakeReceived();
  door.Send("m");
  const CallerScreen s = ScreenWhen(door, "Weiter mit <RETURN>...");
  EXPECT_EQ(s.Row(4).substr(0, 76),
            "    1   0221            02.03    09:10  10:00  Vormittag    City           5");
  EXPECT_EQ(s.Row(5).substr(0, 76),
            "    3   0221            03.03    20:15  30:00  Freizeit     City          12");
  EXPECT_EQ(s.Row(7).substr(0, 49), "  Einheiten Gesamt: 17        Kosten Gesamt: 2.04");
  door.TakeReceived();
  door.Send("\r");
  ASSERT_TRUE(door.WaitFor("City"));
  door.Send("-");
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_NE(tree.Log().find("\xC7\xC4 Monatsuebersicht\r\n"), std::string::npos);
}

TEST(ZevanoDoor, SettingsMenuRoundTrip) {
  ZevanoTree tree;
  tree.bbs.AddCaller(testing::MakeCaller("Other Caller", "089", "01.03.26"));
  tree.Write();
  DoorProcess door(tree.At(kWorkedExample));
  ASSERT_TRUE(door.WaitFor("City"));
  door.Send("k");
  // The settings are written behind the KONFIG screen, the phone field last.
  ASSERT_TRUE(door.WaitFor("0221-123456\xB0"));
  door.TakeReceived();
  // Phone field: a new number; Up (the address is skipped, netmail is off) to the statement
  // day: 15; "n" switches netmail on; Down into the address: 2:2452/110.3; "a"; "x".
  door.Send("0221-7654321" + kUp);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  door.Send("15n" + kDown);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  door.Send("2:2452/110.3ax");
  ASSERT_TRUE(door.WaitFor("City")) << ::testing::PrintToString(door.Received());
  door.Send("-");
  EXPECT_EQ(door.Wait(), 0);
  const auto callers = testing::ReadRecordFile<records::CallerRecord>(tree.bbs.CallerDbPath());
  ASSERT_EQ(callers.size(), 2u);
  EXPECT_EQ(callers[0], testing::MakeCaller("Other Caller", "089", "01.03.26"));
  const records::CallerRecord &r = callers[1];
  EXPECT_EQ(r.UserName, "Test Caller");
  EXPECT_EQ(r.StatementDay, 15);
  EXPECT_EQ(r.NetmailChoice, 1);
  EXPECT_EQ(r.FileAttachChoice, 1);
  EXPECT_EQ(r.NetmailZone, 2);
  EXPECT_EQ(r.NetmailNet, 2452);
  EXPECT_EQ(r.NetmailNode, 110);
  EXPECT_EQ(r.NetmailPoint, 3);
  EXPECT_EQ(r.LastStatementDate, "04.03.26");
  // The new number reached the drop file.
  const std::string exitinfo = testing::ReadFileBytes(tree.ExitInfoPath());
  EXPECT_EQ(exitinfo.substr(628, 13), "\x0c"
                                      "0221-7654321");
  EXPECT_NE(tree.Log().find("\xC7\xC4 Konfigurationsmenu\r\n"), std::string::npos);
}

TEST(ZevanoDoor, AreaCodeChangeIsAppliedByTheNextSpeichern) {
  ZevanoTree tree;
  tree.bbs.AddUser("Test Caller", "Koeln", "0221-123456", "");
  tree.bbs.AddLastCall("Test Caller", 28800, "10:00", "10:20");
  // Both record files there (empty), so that no open waits for its retry.
  tree.bbs.calls.emplace();
  tree.bbs.callers.emplace();
  tree.Write();
  {
    DoorProcess door(tree.At(kWorkedExample));
    ASSERT_TRUE(door.WaitFor("City"));
    door.Send("\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    door.Send("089\r");
    ASSERT_TRUE(door.WaitFor("Region 200"));
    door.Send("-");
    ASSERT_TRUE(door.WaitFor("(J/N)"));
    door.Send("j");
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_NE(door.Received().find("\xFE Die Nummer wird \x81"
                                   "bernommen !"),
              std::string::npos);
  }
  const auto changes = testing::ReadRecordFile<records::AreaCodeChange>(tree.bbs.AreaChangePath());
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], testing::MakeAreaCodeChange("Test Caller", "089", "03-04", "10:00"));
  EXPECT_NE(tree.Log().find("\xC7\xC4 Vorwahlaenderung\r\n"), std::string::npos);

  // After the caller has logged off: zevutil SPEICHERN records the call with the new area code
  // and deletes the change file.
  DoorOptions o = tree.Options(ZevutilPath());
  o.args = {"SPEICHERN"};
  o.fake_time = "2026-03-04 10:21:00";
  o.work_dir = tree.bbs.ProgramDir();
  DoorProcess util(o);
  EXPECT_EQ(util.Wait(), 0) << util.Received();
  const auto calls = testing::ReadRecordFile<records::CallRecord>(tree.bbs.CallDbPath());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].AreaCode, "089");
  EXPECT_EQ(calls[0].ZoneName, "Region 200");
  EXPECT_FALSE(testing::PathExists(tree.bbs.AreaChangePath()));
}

TEST(ZevanoDoor, AnsweringNoRecordsNothing) {
  ZevanoTree tree;
  tree.Write();
  DoorProcess door(tree.At(kWorkedExample));
  ASSERT_TRUE(door.WaitFor("City"));
  door.Send("\r");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  door.Send("030\r");
  ASSERT_TRUE(door.WaitFor("Fern"));
  door.Send("-");
  ASSERT_TRUE(door.WaitFor("(J/N)"));
  door.Send("n");
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_FALSE(testing::PathExists(tree.bbs.AreaChangePath()));
}

TEST(ZevanoDoor, KurzAndLogoffVariants) {
  {
    ZevanoTree tree;
    tree.Write();
    DoorProcess door(tree.At(kWorkedExample, {"logoff", "kurz"}));
    EXPECT_EQ(door.Wait(), 0);
    const std::string got = door.Received();
    EXPECT_NE(got.find("Deine Telefonkosten bis jetzt"), std::string::npos); // KURZ, not ZEVN_BYE
    EXPECT_EQ(got.find("Auf Wiederhoeren"), std::string::npos);
    CallerScreen s;
    s.Feed(got);
    EXPECT_EQ(s.At(29, 7, 12), "3:50 Minuten");
    EXPECT_NE(tree.Log().find("\xC7\xC4 Paramter: KURZ (Short-Display)\r\n"), std::string::npos);
  }
  {
    ZevanoTree tree;
    tree.Write();
    DoorProcess door(tree.At(kWorkedExample, {"/LOGOFF"}));
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_NE(door.Received().find("Auf Wiederhoeren"), std::string::npos);
    const std::string log = tree.Log();
    EXPECT_NE(log.find("\xC7\xC4 Paramter: LOGOFF (Logoff-Display)\r\n"), std::string::npos);
    EXPECT_NE(log.find("\xD0 " ZEVANO_PROGRAM_VERSION " beendet (Errorlevel 0)\r\n"),
              std::string::npos);
  }
}

// BBS packages give a native door one pty as standard input, output and error: whatever way
// the door ends, the caller receives its own output and nothing after the last screen. With
// standard error apart, a remote run leaves nothing there either.
TEST(ZevanoDoor, CallerGetsOnlyTheDoorsOwnOutputWhenStandardErrorIsTheLine) {
  struct Case {
    const char *what;
    std::vector<std::string> args;
    std::string keys; // typed once the cost screen is complete
    std::string tail; // the door's last output
  };
  const Case cases[] = {
      {"normal end", {}, "-", " wird wieder geladen\r\n"},
      // The short and the goodbye display leave the cursor below their frame.
      {"KURZ", {"KURZ"}, "", "City\x1b[37m\x1b[14H\x1b[40m"},
      {"LOGOFF", {"LOGOFF"}, "", "City\x1b[37m\x1b[17H\x1b[40m"},
  };
  for (const Case &c : cases) {
    for (const bool on_line : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (on_line ? ", standard error on the line" : ""));
      ZevanoTree tree;
      tree.Write();
      DoorOptions o = tree.At(kWorkedExample, c.args);
      o.stderr_on_line = on_line;
      DoorProcess door(o);
      // Held open, so that whatever reaches the pty after the door ends can still be read.
      const int keep = ::open(door.PtyName().c_str(), O_RDWR | O_NOCTTY);
      ASSERT_GE(keep, 0);
      if (!c.keys.empty()) {
        ASSERT_TRUE(door.WaitFor("City"));
        door.Send(c.keys);
      }
      EXPECT_EQ(door.Wait(), 0);
      door.ReadFor(500);
      ::close(keep);
      const std::string &got = door.Received();
      EXPECT_TRUE(got.ends_with(c.tail))
          << ::testing::PrintToString(got.substr(got.size() > 300 ? got.size() - 300 : 0));
      EXPECT_EQ(got.find(c.tail), got.size() - c.tail.size()); // shown once, at the end
      EXPECT_EQ(door.Stderr(), "");
      EXPECT_NE(tree.Log().find("\xD0 " ZEVANO_PROGRAM_VERSION " beendet (Errorlevel 0)\r\n"),
                std::string::npos);
    }
  }
}

// The sysop's chat (Alt-C), shell (Alt-J) and a file of his (Alt-F1 "#HILFE") cover the
// caller's screen; when they end, the cost screen is drawn again whole, labels and values,
// nothing of them or of their prompts left on it, and the door goes on over it.
TEST(ZevanoDoor, CostScreenComesBackWholeAfterTheChatAndTheShell) {
  struct Case {
    const char *what;
    std::string key;  // Alt and the letter, on the sysop's terminal
    std::string type; // what the sysop types meanwhile
    std::string end;  // typed until the caller's screen is drawn again
  };
  const Case cases[] = {
      {"chat",
       "\x1b"
       "c",
       "hello", "\x1b"}, // a lone ESC ends the chat
      {"shell",
       "\x1b"
       "j",
       "", "exit\n"},
      {"sysop's file", "\x1b[1;3P", "", "\r"}, // the file waits for a key at its end
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ZevanoTree tree;
    tree.bbs.config.SysopCommands[0] = records::ShortText<60>("#HILFE");
    tree.Write();
    SysopTerminal sysop;
    ASSERT_FALSE(sysop.Name().empty());
    DoorOptions o = tree.At(kWorkedExample);
    o.env.emplace_back("ZEVANO_LOCAL", sysop.Name());
    o.env.emplace_back("SHELL", "/bin/sh");
    DoorProcess door(o);
    ASSERT_TRUE(door.WaitFor("City"));
    std::string all = door.TakeReceived();
    sysop.Type(c.key);
    if (!c.type.empty()) {
      ASSERT_TRUE(door.WaitFor("NebuChat")) << ::testing::PrintToString(door.Received());
      sysop.Type(c.type);
      ASSERT_TRUE(door.WaitFor(c.type));
    }
    // Only a drawing of the whole screen sends its labels again.
    bool redrawn = false;
    for (int i = 0; i < 40 && !redrawn; ++i) {
      sysop.Type(c.end);
      redrawn = door.WaitFor("Online-Zeit", 500);
    }
    ASSERT_TRUE(redrawn) << ::testing::PrintToString(door.Received());
    ASSERT_TRUE(door.WaitFor("City"));
    door.ReadFor(300);
    all += door.Received();
    CallerScreen s;
    s.Feed(all);
    EXPECT_EQ(s.At(6, 7, 11), "Online-Zeit");
    EXPECT_EQ(s.At(45, 5, 13), "Kosten bisher");
    EXPECT_EQ(s.At(29, 5, 4), "0221");
    EXPECT_EQ(s.At(29, 9, 7), "0.12 DM");
    EXPECT_EQ(s.At(29, 10, 4), "City");
    EXPECT_EQ(s.At(29, 11, 9), "Vormittag");
    for (int row = 1; row <= 25; ++row)
      for (const char *left : {"NebuChat", "hello", "chat mode ended", "Hilfe", "Tasten"})
        EXPECT_EQ(s.Row(row).find(left), std::string::npos) << row << " " << left;
    door.Send("-");
    EXPECT_EQ(door.Wait(), 0);
  }
}

TEST(ZevanoDoor, CallerWithoutAnsiOrAvatarIsRefused) {
  ZevanoTree tree;
  tree.exit_info.user.Attribute = 0;
  tree.exit_info.user.Attribute2 = 0;
  tree.Write();
  DoorProcess door(tree.At(kWorkedExample));
  EXPECT_EQ(door.Wait(), 255);
  const std::string got = door.Received();
  EXPECT_NE(got.find("Die Benutzung dieser Door setzt eingeschaltete ANSI- oder AVATAR-Emulation"
                     "\r\nvoraus, bitte aendere Deine Einstellungen im Setup-Menu der Box.\r\n\r\n"
                     "Mit [RETURN] geht's weiter...\r\n"),
            std::string::npos)
      << ::testing::PrintToString(got);
  EXPECT_EQ(tree.Log().find("gestartet"), std::string::npos);
}

TEST(ZevanoDoor, AvatarCallerOnASocketGetsTheAvatarScreen) {
  ZevanoTree tree;
  tree.exit_info = testing::MakeExitInfo("Test Caller", /*avatar=*/true);
  tree.exit_info.login_time = "10:00";
  tree.exit_info.login_date = "03-04-26";
  tree.exit_info.user.DataPhone = "0221-123456";
  tree.Write();
  DoorOptions o = tree.At(kWorkedExample);
  o.line = LineKind::kSocket;
  DoorProcess door(o);
  ASSERT_TRUE(door.WaitFor("City"));
  // The AVATAR screen starts with its clear code and places with ^V ^H.
  EXPECT_NE(door.Received().find("\x0c"), std::string::npos);
  const std::string &got = door.Received();
  const std::size_t place = got.find("\x16\x08\x07\x1d"); // row 7, column 29
  ASSERT_NE(place, std::string::npos) << ::testing::PrintToString(got);
  EXPECT_LT(got.find("3:50 Minuten", place) - place, 12u);
  door.Send("-");
  EXPECT_EQ(door.Wait(), 0);
}

TEST(ZevanoDoor, HangUpInTheCostLoopEndsTheDoor) {
  ZevanoTree tree;
  tree.Write();
  DoorProcess door(tree.At(kWorkedExample));
  ASSERT_TRUE(door.WaitFor("City"));
  door.HangUp();
  EXPECT_EQ(door.Wait(5000), 0);
  EXPECT_LT(door.EndedAfterMs(), 1500);
  EXPECT_NE(tree.Log().find(" Carrier lost.\r\n"), std::string::npos);
  // Started from EXITINFO.BBS the door leaves the call to SPEICHERN.
  EXPECT_TRUE(RecordsIn<records::CallRecord>(tree.bbs.CallDbPath()).empty());
  EXPECT_TRUE(RecordsIn<records::CallerRecord>(tree.bbs.CallerDbPath()).empty());
}

// A BBS wrapper (zevano-door) names the node directory, or its EXITINFO.BBS, of a RemoteAccess
// caller: the door starts as from RemoteAccess.
TEST(ZevanoDoor, NamedNodeDirectoryOfARemoteAccessCallerIsTheRemoteAccessStart) {
  for (const char *name : {"", "EXITINFO.BBS"}) {
    ZevanoTree tree;
    tree.Write();
    DoorOptions o = tree.At(kWorkedExample);
    o.env.emplace_back("ZEVANO_DROPFILE", o.work_dir + name);
    DoorProcess door(o);
    ASSERT_TRUE(door.WaitFor("City")) << name << ::testing::PrintToString(door.Received());
    door.Send("-");
    EXPECT_EQ(door.Wait(), 0) << name;
  }
}

// The door on a tree whose lock directory is a temporary one, and the gate file of its
// configuration there.
struct ConfigurationGate {
  ZevanoTree tree;
  testing::TempDir locks;
  DoorOptions options;
  std::string gate;
  std::string gate_name;

  ConfigurationGate() {
    tree.Write();
    options = tree.At(kWorkedExample);
    options.env.emplace_back("ZEVANO_LOCK_DIR", locks.path());
    options.env.emplace_back("ZEVANO_LOCK_WAIT", "100");
    ::setenv("ZEVANO_LOCK_DIR", locks.path().c_str(), 1);
    gate = platform::GateFileOf(tree.bbs.ProgramDir() + "ZEVANO.CFG");
    ::unsetenv("ZEVANO_LOCK_DIR");
    gate_name = gate.substr(gate.find_last_of('/') + 1);
  }
};

// A lock gate of the configuration that the door may not use (another user's) is named on the
// screen and in the log, never taken for a missing file.
TEST(ZevanoDoor, ConfigurationGateIsNamedWhenUnusable) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root: gives the gate file to another Unix user";
  ConfigurationGate g;
  ASSERT_FALSE(g.gate.empty());
  testing::WriteFileBytes(g.gate, "");
  ASSERT_EQ(::chown(g.gate.c_str(), 61879, 61879), 0);
  DoorProcess door(g.options);
  ASSERT_TRUE(door.WaitFor("nicht benutzbar")) << ::testing::PrintToString(door.Received());
  door.Send("\r");
  EXPECT_EQ(door.Wait(), 255);
  EXPECT_EQ(door.Received().find("Konfigurationsdatei"), std::string::npos);
  EXPECT_NE(
      door.Received().find("Sperrdatei " + g.gate_name + " im Sperrverzeichnis " + g.locks.path()),
      std::string::npos);
  EXPECT_NE(g.tree.Log().find(
                "ERROR: Sperrdatei " + g.gate_name + " im Sperrverzeichnis " + g.locks.path() +
                " nicht benutzbar: die Sperrdatei gehoert einem anderen Benutzer\r\n"),
            std::string::npos)
      << g.tree.Log();
}

// A gate of the configuration that another process holds is waited for, and a termination
// signal ends that wait as a lost carrier, with the drop file written back.
TEST(ZevanoDoor, AWaitForTheConfigurationGateEndsOnSigterm) {
  ConfigurationGate g;
  ASSERT_FALSE(g.gate.empty());
  const std::string &gate = g.gate;
  ZevanoTree &tree = g.tree;
  const int held = ::open(gate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  struct flock byte {};
  byte.l_type = F_WRLCK;
  byte.l_whence = SEEK_SET;
  byte.l_len = 1;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &byte), 0);
  tree.Write(); // the drop file as the BBS left it
  const std::string before = testing::ReadFileBytes(tree.ExitInfoPath());
  DoorProcess door(g.options);
  ASSERT_TRUE(door.WaitFor("Lese Konfiguration ein"));
  door.ReadFor(1500);
  EXPECT_FALSE(door.Wait(0).has_value()) << "the door did not wait for the held gate";
  door.Signal(SIGTERM);
  EXPECT_EQ(door.Wait(10000), 0);
  EXPECT_LT(door.EndedAfterMs(), 1500);
  EXPECT_NE(tree.Log().find(" Carrier lost.\r\n"), std::string::npos) << tree.Log();
  EXPECT_NE(testing::ReadFileBytes(tree.ExitInfoPath()), before);
  ::close(held);
}

// ---- tmux: a real terminal emulator shows the cost screen ----

// The door on a tmux terminal at 2026-03-04 10:03:05 (libfaketime preloaded directly; a
// sanitizer build must accept it in front), with `extra_env` before the program: the lines of
// the screen once every text of `wait_for` is on it (or the time is up), after which the door
// is left with "-".
std::vector<std::string> TmuxScreenOfTheDoor(const ZevanoTree &tree, const std::string &extra_env,
                                             std::initializer_list<std::string_view> wait_for,
                                             int timeout_ms, std::string &screen) {
  const std::string sock = tree.dir.path() + "tmux.sock";
  const std::string tmux = "tmux -S " + ShellQuote(sock) + " -f /dev/null ";
  const DoorOptions o = tree.Options(ZevanoPath());
  std::string cmd = "cd " + ShellQuote(o.work_dir) + " && env";
  for (const auto &[k, v] : o.env)
    cmd += " " + ShellQuote(k + "=" + v);
  cmd += " " + extra_env +
         "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"
         " LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 FAKETIME=" +
         ShellQuote("@2026-03-04 10:03:05") + " " + ShellQuote(o.program) + "; sleep 30";
  ShellOutput(tmux + "new-session -d -x 80 -y 25 -s door " + ShellQuote(cmd));
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    screen = ShellOutput(tmux + "capture-pane -p -t door");
    bool all = true;
    for (std::string_view text : wait_for)
      all = all && screen.find(text) != std::string::npos;
    if (all)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ShellOutput(tmux + "send-keys -t door -");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ShellOutput(tmux + "kill-server 2>/dev/null");
  std::vector<std::string> lines;
  std::stringstream ss(screen);
  for (std::string l; std::getline(ss, l);)
    lines.push_back(l);
  return lines;
}

TEST(ZevanoTmux, CostScreenAsATerminalShowsIt) {
  if (!HaveProgram("tmux") || !HaveProgram("faketime"))
    GTEST_SKIP() << "tmux or faketime missing";
  // A local logon: the terminal is the sysop's screen, drawn from the door's local screen in
  // UTF-8 (a caller's terminal would get code page 437).
  ZevanoTree tree;
  tree.exit_info.baud = 0;
  tree.Write();
  std::string screen;
  const std::vector<std::string> lines =
      TmuxScreenOfTheDoor(tree, "", {"Minuten", "City"}, 5000, screen);
  ASSERT_GE(lines.size(), 12u) << screen;
  // The frame of the sample screen in UTF-8, the values at their places (the clock runs, so
  // the online time is only checked for its form).
  EXPECT_NE(lines[3].find("╔══"), std::string::npos) << screen;
  EXPECT_NE(lines[4].find("Vorwahl .............. 0221"), std::string::npos) << screen;
  EXPECT_NE(lines[4].find("Kosten bisher . 0.36 DM"), std::string::npos) << screen;
  EXPECT_NE(lines[6].find("Online-Zeit .......... 3:5"), std::string::npos) << screen;
  EXPECT_NE(lines[6].find(" Minuten"), std::string::npos) << screen;
  EXPECT_NE(lines[8].find("Preis pro Einheit .... 0.12 DM"), std::string::npos) << screen;
  EXPECT_NE(lines[9].find("Tarifzone ............ City"), std::string::npos) << screen;
  EXPECT_NE(lines[10].find("Tarifzeit ............ Vormittag"), std::string::npos) << screen;
  EXPECT_NE(lines[11].find("Sekunden pro Einheit . 90.0 Sekunden"), std::string::npos) << screen;
  EXPECT_NE(lines[1].find("10:03:0"), std::string::npos) << screen;
}

// ---- a telnet line and a UTF-8 terminal ----

const std::string kIac = "\xFF";

// The caller's stored settings after the settings menu was opened and left with "x"; the
// client's `negotiation` arrives while the menu waits for keys.
records::CallerRecord SettingsAfterAVisit(LineKind line, const std::string &negotiation,
                                          std::string *received) {
  ZevanoTree tree;
  tree.Write();
  DoorOptions o = tree.At(kWorkedExample);
  o.line = line;
  DoorProcess door(o);
  EXPECT_TRUE(door.WaitFor("City"));
  door.Send("k");
  EXPECT_TRUE(door.WaitFor("0221-123456\xB0"));
  *received = door.TakeReceived();
  if (!negotiation.empty())
    door.Send(negotiation);
  door.ReadFor(500);
  *received += door.TakeReceived();
  door.Send("x");
  EXPECT_TRUE(door.WaitFor("City")) << ::testing::PrintToString(door.Received());
  door.Send("-");
  EXPECT_EQ(door.Wait(), 0);
  *received += door.Received();
  const auto callers = testing::ReadRecordFile<records::CallerRecord>(tree.bbs.CallerDbPath());
  EXPECT_EQ(callers.size(), 1u);
  return callers.empty() ? records::CallerRecord{} : callers.back();
}

std::size_t Count(std::string_view haystack, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

TEST(ZevanoTelnet, NegotiationDuringTheSettingsMenuChangesNothing) {
  // What a telnet client sends on its own: its options, its terminal type ("x" would leave
  // the menu, "n" switch netmail on) and its window size, some of it twice.
  const std::string negotiation = kIac + "\xFB\x18" + kIac + "\xFB\x1F" + kIac + "\xFD\x01" + kIac +
                                  "\xFD\x03" + kIac + "\xFA\x18" + "\0xterm-256color"s + kIac +
                                  "\xF0" + kIac + "\xFA\x1F" + "\0\x50\0\x19"s + kIac + "\xF0" +
                                  kIac + "\xFD\x01" + kIac + "\xFB\x00"s + kIac + "\xFD\x00"s +
                                  kIac + "\xFB\x18";
  std::string plain_received;
  const records::CallerRecord plain = SettingsAfterAVisit(LineKind::kSocket, "", &plain_received);
  std::string received;
  const records::CallerRecord telnet =
      SettingsAfterAVisit(LineKind::kTelnet, negotiation, &received);
  EXPECT_EQ(telnet, plain);
  // The door asked for nothing: its screens start the line. Each request got one answer.
  EXPECT_EQ(received.substr(0, 8), plain_received.substr(0, 8));
  EXPECT_EQ(Count(received, kIac + "\xFE\x18"), 1u);  // DONT TTYPE
  EXPECT_EQ(Count(received, kIac + "\xFE\x1F"), 1u);  // DONT NAWS
  EXPECT_EQ(Count(received, kIac + "\xFB\x01"), 1u);  // WILL ECHO
  EXPECT_EQ(Count(received, kIac + "\xFB\x03"), 1u);  // WILL SGA
  EXPECT_EQ(Count(received, kIac + "\xFD\x00"s), 1u); // DO BINARY
  EXPECT_EQ(Count(received, kIac + "\xFB\x00"s), 1u); // WILL BINARY
  EXPECT_EQ(Count(received, kIac), 6u) << ::testing::PrintToString(received);
}

TEST(ZevanoTelnet, CodeFFIsDoubledAndCrNulAndCrLfAreEnter) {
  ZevanoTree tree;
  tree.Write();
  testing::WriteFileBytes(tree.bbs.ProgramDir() + "HILFE.ANS",
                          "\x1b[2J\x1b[HZEVANO - Hilfe \xFF\xE1\xFF\x1b[3HWeiter mit [RETURN]");
  DoorOptions o = tree.At(kWorkedExample);
  o.line = LineKind::kTelnet;
  DoorProcess door(o);
  ASSERT_TRUE(door.WaitFor("City"));
  // After each Enter the next key is taken as it is: a NUL or LF left over would not be.
  for (const std::string &enter : {"\r\0"s, "\r\n"s}) {
    door.TakeReceived();
    door.Send("h");
    ASSERT_TRUE(door.WaitFor("Weiter mit [RETURN]"));
    EXPECT_NE(door.Received().find("Hilfe \xFF\xFF\xE1\xFF\xFF\x1b[3H"), std::string::npos)
        << ::testing::PrintToString(door.Received());
    SettleAfterDisplayFile();
    door.Send(enter);
    ASSERT_TRUE(door.WaitFor("City")) << ::testing::PrintToString(enter);
  }
  door.Send("-");
  EXPECT_EQ(door.Wait(), 0);
}

TEST(ZevanoTelnet, UnknownCharsetOpensNoLine) {
  ZevanoTree tree;
  tree.Write();
  DoorOptions o = tree.At(kWorkedExample);
  o.line = LineKind::kTelnet;
  o.env.emplace_back("ZEVANO_CHARSET", "latin1");
  DoorProcess door(o);
  EXPECT_EQ(door.Wait(), 0);
  door.ReadFor(50);
  EXPECT_EQ(door.Received(), ""); // no garbled screen for the caller
  EXPECT_NE(door.Stderr().find("ZEVANO_CHARSET=latin1 is not known"), std::string::npos)
      << door.Stderr();
  EXPECT_NE(door.Stderr().find("Unable to initialize fossil driver!!"), std::string::npos)
      << door.Stderr();
}

TEST(ZevanoTmux, Utf8CallerSeesTheFrameAndUmlauts) {
  if (!HaveProgram("tmux") || !HaveProgram("faketime"))
    GTEST_SKIP() << "tmux or faketime missing";
  // A remote caller on tmux's terminal (the line on standard input and output) in UTF-8, with
  // umlauts in the cost screen's last lines.
  ZevanoTree tree;
  tree.Write();
  std::string screen_file = testing::ReadFileBytes(SampleDisplayDir() + "ZEVANO.ANS");
  for (const auto &[from, to] :
       {std::pair{"fuer die"s, "f\x81r die"s}, std::pair{"aendere"s, "\x84ndere"s}}) {
    const auto at = screen_file.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    screen_file.replace(at, from.size(), to);
  }
  testing::WriteFileBytes(tree.bbs.ProgramDir() + "ZEVANO.ANS", screen_file);
  std::string screen;
  const std::vector<std::string> lines =
      TmuxScreenOfTheDoor(tree, "ZEVANO_CHARSET=utf-8 ", {"City", "ndere"}, 10000, screen);
  ASSERT_GE(lines.size(), 21u) << screen;
  EXPECT_NE(lines[3].find("╔════"), std::string::npos) << screen;
  EXPECT_NE(lines[4].find("║  Vorwahl .............. 0221"), std::string::npos) << screen;
  EXPECT_NE(lines[9].find("Tarifzone ............ City"), std::string::npos) << screen;
  EXPECT_NE(lines[12].find("╚════"), std::string::npos) << screen;
  EXPECT_NE(lines[19].find("gelten für die Verbindung"), std::string::npos) << screen;
  EXPECT_NE(lines[20].find("ändere mit [RETURN]"), std::string::npos) << screen;
}

} // namespace
} // namespace zevano::e2e

namespace zevano::e2e {
namespace {

// A DOOR.SYS caller on a pty: the cost screen with the area code of the drop file's data
// phone, the end screen with the board's name from ZEVANO.CFG, and DOOR.SYS left as it was.
TEST(ZevanoLinuxBbs, DoorSysCallerOnAPtySeesTheCostScreen) {
  LinuxBbsTree tree;
  tree.cfg += "BOXNAME = Linux-Box\r\n";
  const std::string drop = DoorSysText("0221-123456");
  tree.Write("door.sys", drop);
  DoorProcess door(tree.At(kWorkedExample));
  const CallerScreen s = ScreenWhen(door, "City");
  EXPECT_EQ(s.At(29, 5, 4), "0221");
  EXPECT_EQ(s.At(29, 10, 4), "City");
  door.Send("-");
  EXPECT_TRUE(door.WaitFor("Linux-Box")) << ::testing::PrintToString(door.Received());
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(testing::ReadFileBytes(tree.node_dir + "door.sys"), drop);
  EXPECT_NE(tree.DoorLog().find("gestartet"), std::string::npos) << tree.DoorLog();
}

// A DOOR32.SYS caller with comm type 2: the door takes the socket it names as a telnet line
// (no ZEVANO_LINE); without a phone number the area code comes from ZEVANO.USR.
TEST(ZevanoLinuxBbs, Door32CallerOnTheSocketItNamesSeesTheCostScreen) {
  LinuxBbsTree tree;
  tree.Write(
      "door32.sys",
      "2\r\n3\r\n38400\r\nTestBBS 1.0\r\n1\r\nTest Caller\r\nTesty\r\n100\r\n60\r\n1\r\n1\r\n");
  records::CallerRecord known;
  known.UserName = "Test Caller";
  known.AreaCode = "0228";
  std::array<std::uint8_t, records::kCallerRecordSize> bytes{};
  known.Encode(bytes);
  testing::WriteFileBytes(tree.bbs.ProgramDir() + "ZEVANO.USR",
                          std::string(bytes.begin(), bytes.end()));
  DoorOptions o = tree.At(kWorkedExample);
  o.line = LineKind::kSocketNamedByDropFile;
  DoorProcess door(o);
  const CallerScreen s = ScreenWhen(door, "Region");
  EXPECT_EQ(s.At(29, 5, 4), "0228");
  EXPECT_NE(s.Row(10).find("Region"), std::string::npos) << s.Row(10);
  door.Send("-");
  EXPECT_EQ(door.Wait(), 0);
}

// Started from DOOR32.SYS (the socket it names) or DOOR.SYS (a pty), the door records the call
// itself: one call record for each run, whether the caller ends with "-" or hangs up, and the
// caller's record once, also when the caller was new.
TEST(ZevanoLinuxBbs, TheDoorRecordsEachCallOnceHoweverItEnds) {
  struct Case {
    const char *what;
    const char *drop_name;
    std::string drop_text;
    LineKind line;
    bool known_caller; // DOOR32.SYS has no phone: the area code is the stored one
    const char *area_code;
  };
  const Case cases[] = {
      {"DOOR32.SYS socket", "door32.sys",
       "2\r\n3\r\n38400\r\nTestBBS 1.0\r\n1\r\nTest Caller\r\nTesty\r\n100\r\n60\r\n1\r\n1\r\n",
       LineKind::kSocketNamedByDropFile, true, "0228"},
      {"DOOR.SYS pty", "DOOR.SYS", DoorSysText("0221-123456"), LineKind::kPty, false, "0221"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LinuxBbsTree tree;
    tree.Write(c.drop_name, c.drop_text);
    if (c.known_caller) {
      records::CallerRecord known;
      known.UserName = "Test Caller";
      known.AreaCode = c.area_code;
      std::array<std::uint8_t, records::kCallerRecordSize> bytes{};
      known.Encode(bytes);
      testing::WriteFileBytes(tree.bbs.CallerDbPath(), std::string(bytes.begin(), bytes.end()));
    }
    DoorOptions o = tree.At(kWorkedExample);
    o.line = c.line;
    for (const bool hang_up : {false, true}) {
      SCOPED_TRACE(hang_up ? "hang-up" : "normal end");
      DoorProcess door(o);
      ASSERT_TRUE(door.WaitFor("Tarifzone")) << ::testing::PrintToString(door.Received());
      // The zone is the last field the door writes before it waits for keys.
      ASSERT_TRUE(door.WaitFor(c.known_caller ? "Region" : "City"));
      if (hang_up) {
        door.HangUp();
      } else {
        door.Send("-");
      }
      EXPECT_EQ(door.Wait(), 0);
      const auto calls = RecordsIn<records::CallRecord>(tree.bbs.CallDbPath());
      ASSERT_EQ(calls.size(), hang_up ? 2u : 1u);
      EXPECT_EQ(calls.back().UserName.str(), "Test Caller");
      EXPECT_EQ(calls.back().AreaCode.str(), c.area_code);
      EXPECT_EQ(calls.back().LogonTime.str(), "10:03");
      const auto callers = RecordsIn<records::CallerRecord>(tree.bbs.CallerDbPath());
      ASSERT_EQ(callers.size(), 1u);
      EXPECT_EQ(callers[0].UserName.str(), "Test Caller");
      EXPECT_EQ(callers[0].AreaCode.str(), c.area_code);
    }
  }
}

// A board beside a host that starts doors as ENiGMA½ does: its own fixed working directory,
// the door entry's environment in place of the whole (here none at all), the drop file by its
// full path ({dropFilePath}) in drop/node<N>/, and zevano-door reading the board's zevano.env.
struct HostBoard : LinuxBbsTree {
  std::string bin = dir.MakeDir("bin");
  std::string host_dir = dir.MakeDir("enigma");

  HostBoard() {
    ZevanoTree::Write();
    std::filesystem::remove(ExitInfoPath());
    std::filesystem::remove(node_dir + "DORINFO1.DEF");
    const std::string prog = bbs.ProgramDir();
    std::filesystem::copy_file(ZEVANO_SAMPLE_DIR "/../packaging/zevano-door", bin + "zevano-door");
    std::filesystem::create_symlink(ZevanoPath(), bin + "zevano");
    std::filesystem::copy_file(ZEVANO_SAMPLE_DIR "/ENGLISH.RAL", prog + "ENGLISH.RAL");
    testing::WriteFileBytes(prog + "zevano.env", "ZEVANO_DIR=" + prog + "\n");
  }
  // The drop file of `node` where the host writes it; its full path.
  std::string Drop(int node, const std::string &name, const std::string &text) {
    const std::string d = dir.MakeDir("enigma/drop/node" + std::to_string(node));
    testing::WriteFileBytes(d + name, text);
    return d + name;
  }
  DoorOptions Start(const std::string &drop_path) const {
    DoorOptions o;
    o.program = bin + "zevano-door";
    o.args = {"-e", bbs.ProgramDir() + "zevano.env", drop_path};
    o.work_dir = host_dir;
    o.replace_env = true;
    o.fake_time = kWorkedExample;
    return o;
  }
  void KnownCallers(const std::vector<std::pair<std::string, std::string>> &name_and_code) {
    std::vector<records::CallerRecord> callers;
    for (const auto &[name, code] : name_and_code)
      callers.push_back(testing::MakeCaller(name, code, "01.03.26"));
    testing::WriteRecordFile(bbs.CallerDbPath(), callers);
  }
};

// The screen the caller last saw of the cost screen: what arrived before the end screen.
CallerScreen LastCostScreen(const std::string &received) {
  CallerScreen s;
  const std::size_t end = received.rfind("\x1b[0;36m\x1b[2J");
  s.Feed(received.substr(0, end));
  return s;
}

// Under such a host each of its three drop files serves two callers at once, each with his
// own data, and each call is recorded as its screen last read.
TEST(ZevanoLinuxBbs, TwoCallersAtOnceUnderAnEnigmaLikeHost) {
  struct Case {
    const char *what;
    std::string (*text)(const testing::HostCaller &);
    bool dorinfo;
  };
  const Case cases[] = {
      {"DOOR32", testing::EnigmaDoor32, false},
      {"DOOR", testing::EnigmaDoorSys, false},
      {"DORINFO", testing::EnigmaDorInfo, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HostBoard board;
    board.KnownCallers(
        {{"Erika Muster", "0221"}, {"erika", "0221"}, {"Max Muster", "0228"}, {"max", "0228"}});
    struct Node {
      testing::HostCaller caller;
      std::string name, area_code, zone, path;
    };
    std::vector<Node> nodes(2);
    nodes[0].caller.real_name = "Erika Muster";
    nodes[0].caller.user_name = "erika";
    nodes[0].area_code = "0221";
    nodes[0].zone = "City";
    nodes[1].caller.real_name = "Max Muster";
    nodes[1].caller.user_name = "max";
    nodes[1].area_code = "0228";
    nodes[1].zone = "Region";
    for (int i = 0; i < 2; ++i) {
      Node &n = nodes[static_cast<std::size_t>(i)];
      n.caller.node = i + 1;
      n.name = c.dorinfo ? n.caller.user_name : n.caller.real_name;
      const std::string file = c.dorinfo                         ? testing::EnigmaDorInfoName(i + 1)
                               : std::string(c.what) == "DOOR32" ? "door32.sys"
                                                                 : "DOOR.SYS";
      n.path = board.Drop(i + 1, file, c.text(n.caller));
    }
    DoorProcess first(board.Start(nodes[0].path));
    DoorProcess second(board.Start(nodes[1].path));
    std::array<DoorProcess *, 2> doors{&first, &second};
    for (std::size_t i = 0; i < 2; ++i) {
      // Two shells and two doors start at once: on a busy machine that takes a while.
      ASSERT_TRUE(doors[i]->WaitFor(nodes[i].zone, 20000))
          << ::testing::PrintToString(doors[i]->Received()) << doors[i]->Stderr();
      const CallerScreen s = ScreenWhen(*doors[i], nodes[i].zone);
      EXPECT_EQ(s.At(29, 5, 4), nodes[i].area_code);
      EXPECT_NE(doors[i]->Received().find(nodes[i].name), std::string::npos);
      EXPECT_EQ(doors[i]->Received().find(nodes[1 - i].name), std::string::npos);
      // ANSI colour, never AVATAR, for graphics 2 of DORINFO.
      EXPECT_EQ(doors[i]->Received().find('\x16'), std::string::npos);
    }
    // A second on the screen's clock, then the callers leave.
    ASSERT_TRUE(first.WaitFor("0:52 Minuten")) << ::testing::PrintToString(first.Received());
    first.Send("-");
    second.Send("-");
    for (DoorProcess *d : doors) {
      EXPECT_EQ(d->Wait(), 0);
      d->DrainAfterEnd();
      EXPECT_EQ(d->Stderr(), "");
    }
    const auto calls = RecordsIn<records::CallRecord>(board.bbs.CallDbPath());
    ASSERT_EQ(calls.size(), 2u);
    const std::string log = board.DoorLog();
    for (std::size_t i = 0; i < 2; ++i) {
      const records::CallRecord *call = nullptr;
      for (const auto &r : calls)
        if (r.UserName.str() == nodes[i].name)
          call = &r;
      ASSERT_NE(call, nullptr) << nodes[i].name;
      EXPECT_EQ(call->AreaCode.str(), nodes[i].area_code);
      const CallerScreen last = LastCostScreen(doors[i]->Received());
      const std::string shown_time = last.At(29, 7, 12);
      EXPECT_EQ(records::Trim(call->Duration.str()), shown_time.substr(0, shown_time.find(' ')));
      EXPECT_EQ(std::to_string(static_cast<int>(call->Units.value())),
                records::Trim(last.At(29, 8, 3)));
      EXPECT_NE(log.find("Dropfile " + nodes[i].path + ", Node " + std::to_string(i + 1)),
                std::string::npos)
          << log;
    }
    EXPECT_EQ(log.find(".RAL"), std::string::npos) << log;
    if (std::string(c.what) == "DOOR32") {
      EXPECT_NE(log.find("door32.sys line 2: comm handle -1 names no descriptor; the caller's "
                         "line is standard input and output"),
                std::string::npos)
          << log;
    }
    if (std::string(c.what) == "DOOR") {
      EXPECT_NE(log.find("Keine Vorwahl im Dropfile, gespeicherte Vorwahl 0228 genommen"),
                std::string::npos)
          << log;
    }
  }
}

// What the door said before its line was open, as standard error gets it (the local screen's
// rows, wrapped at column 80 and their trailing blanks dropped), without blanks and line ends:
// a message is found wherever the length of the temporary directory's path made it wrap.
std::string Unwrapped(std::string said) {
  std::erase_if(said, [](char c) { return c == ' ' || c == '\n'; });
  return said;
}

// ZEVANO_LINE set wins before the handle is judged; an empty ZEVANO_DROPFILE, a FIFO or a
// device behind the name end the start at once with exit code 1, naming what is wrong.
TEST(ZevanoLinuxBbs, TheLineAndTheDropFileNameAreJudgedInOrder) {
  struct Case {
    const char *what;
    std::string dropfile; // ZEVANO_DROPFILE; "FIFO": a FIFO in the node directory
    std::string line;     // ZEVANO_LINE, "-": unset
    std::optional<int> exit;
    std::string said;
  };
  const Case cases[] = {
      {"handle -1, ZEVANO_LINE=stdio", "", "stdio", std::nullopt, ""},
      {"empty ZEVANO_DROPFILE", "EMPTY", "-", 1, "ZEVANO_DROPFILE is set but empty"},
      {"FIFO", "FIFO", "-", 1, "a FIFO, not a drop file"},
      {"device", "/dev/zero", "-", 1, "ZEVANO_DROPFILE=/dev/zero: a device, not a drop file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LinuxBbsTree tree;
    testing::HostCaller caller;
    tree.Write("door32.sys", testing::EnigmaDoor32(caller));
    testing::WriteRecordFile(tree.bbs.CallerDbPath(),
                             std::vector{testing::MakeCaller("Test Caller", "0221", "01.03.26")});
    DoorOptions o = tree.At(kWorkedExample);
    if (c.line != "-")
      o.env.emplace_back("ZEVANO_LINE", c.line);
    if (c.dropfile == "EMPTY") {
      o.env.emplace_back("ZEVANO_DROPFILE", "");
    } else if (c.dropfile == "FIFO") {
      ASSERT_EQ(::mkfifo((tree.node_dir + "fifo.sys").c_str(), 0600), 0);
      std::filesystem::remove(tree.node_dir + "door32.sys");
      std::filesystem::rename(tree.node_dir + "fifo.sys", tree.node_dir + "door32.sys");
    } else if (!c.dropfile.empty()) {
      o.env.emplace_back("ZEVANO_DROPFILE", c.dropfile);
    }
    DoorProcess door(o);
    if (!c.exit) {
      ASSERT_TRUE(door.WaitFor("City")) << ::testing::PrintToString(door.Received());
      door.Send("-");
      EXPECT_EQ(door.Wait(), 0);
      EXPECT_EQ(tree.DoorLog().find("comm handle"), std::string::npos) << tree.DoorLog();
      continue;
    }
    EXPECT_EQ(door.Wait(3000), c.exit);
    const std::string said = door.Received() + door.Stderr();
    EXPECT_NE(Unwrapped(said).find(Unwrapped(c.said)), std::string::npos) << said;
  }
}

// A drop file that cannot be read stops the start: the file and the line named, exit code 1.
TEST(ZevanoLinuxBbs, ABadDropFileIsNamedWithItsLine) {
  LinuxBbsTree tree;
  tree.Write("DOOR32.SYS",
             "2\r\nsieben\r\n0\r\nB\r\n1\r\nTest Caller\r\nT\r\n9\r\n9\r\n1\r\n1\r\n");
  DoorProcess door(tree.At(kWorkedExample));
  EXPECT_EQ(door.Wait(), 1);
  const std::string said = door.Received() + door.Stderr();
  EXPECT_NE(Unwrapped(said).find(Unwrapped("DOOR32.SYS line 2: comm handle is not a number")),
            std::string::npos)
      << said;
}

} // namespace
} // namespace zevano::e2e
