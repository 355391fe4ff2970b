#include "door/door.h"

#include <gtest/gtest.h>

#include "door/testing/door_testing.h"
#include "records/version.h"

namespace zevano::door {
namespace {

TEST(HasParameter, UpperCasedAndContained) {
  const std::vector<std::string> none;
  EXPECT_FALSE(HasParameter(none, "TEST"));
  for (const char *p : {"/test", "XTEST", "test", "TEST"}) {
    const std::vector<std::string> params{p};
    EXPECT_TRUE(HasParameter(params, "TEST")) << p;
  }
  const std::vector<std::string> params{"logoff", "kurz"};
  EXPECT_TRUE(HasParameter(params, "KURZ"));
  EXPECT_TRUE(HasParameter(params, "LOGOFF"));
  EXPECT_FALSE(HasParameter(params, "TEST"));
  const std::vector<std::string> umlaut{"m\x81nchen"}; // code page 437 ü upper-cases too
  EXPECT_TRUE(HasParameter(umlaut, "M\x9ANCHEN"));
}

TEST(LiteralText, CodesOfOutsideTextAreShownNotActedOn) {
  const struct {
    std::string_view text;
    std::string_view shown;
  } cases[] = {
      {"Hans Muster", "Hans Muster"},
      {"`f12:rot", "``f12:rot"},
      {"``", "````"},
      {"M\x81ller", "M\x81ller"}, // code page 437 letters stay
      {"a\001b\006A\013X", "a^Ab^FA^KX"},
      {std::string_view("\0\x1b[2J\x16\x7f", 7), "^@^[[2J^V^?"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(LiteralText(c.text), c.shown) << ::testing::PrintToString(std::string(c.text));
}

struct DoorTest : ::testing::Test {
  DoorFixture f;
  std::vector<std::string> params;
  int Run() {
    return ExitCodeOf([&] {
      const int rc = RunDoor(f.door, params);
      if (rc != 0)
        ADD_FAILURE() << "RunDoor returned " << rc;
    });
  }
};

TEST_F(DoorTest, FatalFileErrorShowsLogsWaitsAndEnds) {
  f.io.Type("q");
  EXPECT_EQ(ExitCodeOf([&] { FatalFileError(f.door, 3); }), 255);
  EXPECT_TRUE(f.io.Row(1).starts_with("ZEVANO kann die Feiertagsliste nicht finden "));
  EXPECT_TRUE(f.io.Row(3).starts_with("ZEVANO Testbox wird wieder geladen "));
  EXPECT_EQ(f.io.AttrAt(16, 3), 0x0B);
  EXPECT_EQ(f.io.log, (std::vector<std::string>{
                          "ERROR: ZEVANO KANN DIE FEIERTAGSLISTE NICHT FINDEN",
                          "\xD0 " ZEVANO_PROGRAM_VERSION " beendet [FEHLER, Errorlevel = 255]"}));
}

TEST_F(DoorTest, TimeLeftHandlerDrawsTheClockAndRestoresCursorAndColours) {
  f.clock.Set(testing::At(2026, 3, 4, 14, 5, 9));
  f.io.MoveCursor(7, 9);
  f.io.SetForeground(14 + 16); // blinking yellow
  f.io.SetBackground(1);
  DoorTimeLeftHandler(f.door, 30);
  EXPECT_EQ(f.io.TextAt(2, 2, 8), "14:05:09");
  EXPECT_EQ(f.io.AttrAt(2, 2), 0x70);
  EXPECT_EQ(f.io.CursorColumn(), 7);
  EXPECT_EQ(f.io.CursorRow(), 9);
  EXPECT_EQ(f.io.SentAttr(), 0x9E);
  EXPECT_EQ(f.io.Row(18), std::string(80, ' ')); // no warning with 30 minutes
}

TEST_F(DoorTest, TimeWarnings) {
  DoorTimeLeftHandler(f.door, 2);
  const std::size_t at = f.io.Row(18).find("Achtung ! Nur noch 2 Minuten");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(f.io.AttrAt(static_cast<int>(at) + 1, 18), 0x0C); // `f12:`b0:
  DoorTimeLeftHandler(f.door, 0);
  EXPECT_NE(f.io.Row(18).find("Zeitlimit erreicht ! Morgen wieder anrufen !"), std::string::npos);
  EXPECT_NE(f.io.written.find(
                "`c:`f12:`b0:        Achtung ! Nur noch 2 Minuten\t\t\t\t Zeit !        \r\n"),
            std::string::npos);
  EXPECT_NE(f.io.written.find("`c:`f12:`b0:          Zeitlimit erreicht ! Morgen wieder "
                              "anrufen !         \r\n"),
            std::string::npos);
}

TEST_F(DoorTest, NothingIsDrawnWhileAMenuIsActive) {
  f.door.state.menu_active = true;
  DoorTimeLeftHandler(f.door, 1);
  EXPECT_TRUE(f.io.writes.empty());
}

TEST_F(DoorTest, InactivityWarnsAtTwoAndDisconnectsAtThree) {
  EXPECT_FALSE(DoorInactivityHandler(f.door, 1));
  EXPECT_TRUE(f.io.writes.empty());
  EXPECT_FALSE(DoorInactivityHandler(f.door, 2));
  EXPECT_NE(f.io.Row(18).find(" Bitte innerhalb der naechsten Minute eine Taste druecken "),
            std::string::npos);
  EXPECT_TRUE(DoorInactivityHandler(f.door, 3));
  EXPECT_NE(f.io.Row(18).find(" Zu lange Daeumchen gedreht.... "), std::string::npos);
}

// The idle watch also runs while the caller edits a field of a menu: the warning must leave
// the cursor in the field and the field's colours in force, or the next typed character would
// land on line 18.
TEST_F(DoorTest, InactivityWarningLeavesCursorAndColoursAsTheyWere) {
  f.io.MoveCursor(37, 7);
  f.io.SetForeground(0);
  f.io.SetBackground(3);
  for (const std::uint16_t minutes : {std::uint16_t{1}, std::uint16_t{2}}) {
    EXPECT_FALSE(DoorInactivityHandler(f.door, minutes));
    EXPECT_EQ(f.io.CursorColumn(), 37) << minutes;
    EXPECT_EQ(f.io.CursorRow(), 7) << minutes;
    EXPECT_EQ(f.io.SentAttr(), 0x30) << minutes;
  }
  EXPECT_NE(f.io.Row(18).find(" Bitte innerhalb der naechsten Minute eine Taste druecken "),
            std::string::npos);
}

TEST_F(DoorTest, EndScreen) {
  ShowEndScreen(f.door);
  // Centred by its colour code: its middle in column 41.
  const std::size_t length = records::kProgramVersion.size();
  const int column = 41 - static_cast<int>(length / 2);
  EXPECT_EQ(f.io.TextAt(column, 5, length), ZEVANO_PROGRAM_VERSION);
  EXPECT_EQ(f.io.AttrAt(column, 5), 0x0B);
}

// ---- whole runs on the fake runtime ----

TEST_F(DoorTest, CallerWithoutAnsiOrAvatarIsRefused) {
  f.io.ansi = false;
  std::remove((f.dir / "ZEVANO.CFG").c_str());
  EXPECT_EQ(Run(), 255);
  EXPECT_TRUE(f.io.Row(1).starts_with(
      "Die Benutzung dieser Door setzt eingeschaltete ANSI- oder AVATAR-Emulation"));
  EXPECT_TRUE(
      f.io.Row(2).starts_with("voraus, bitte aendere Deine Einstellungen im Setup-Menu der Box."));
  EXPECT_TRUE(f.io.Row(4).starts_with("Mit [RETURN] geht's weiter..."));
  EXPECT_TRUE(f.io.log.empty()); // not even the start line
  EXPECT_EQ(f.io.activity, "Schaut sich seine Telefonkosten an");
}

TEST_F(DoorTest, AvatarAloneIsEnough) {
  f.io.ansi = false;
  f.io.avatar = true;
  params = {"KURZ"};
  EXPECT_EQ(Run(), 0);
}

TEST_F(DoorTest, NormalRunLogAndEnd) {
  f.clock.Set(testing::At(2026, 3, 4, 10, 3, 5));
  f.io.display_files["HILFE"] = "H";
  f.io.TypeAt(1500, "h");
  f.io.TypeAt(1700, "\r");
  f.io.TypeAt(3100, "-");
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(f.io.log, (std::vector<std::string>{
                          "\xD2 " ZEVANO_PROGRAM_VERSION " gestartet", "\xC7\xC4 Hilfsmenu",
                          "\xD0 " ZEVANO_PROGRAM_VERSION " beendet (Errorlevel 0)"}));
  // The start-up screen: the caller, the configuration, the zone lists, the holiday tariff.
  const std::string &w = f.io.written;
  EXPECT_NE(w.find("\xFE User online: `f11:Hans Muster\r\n"), std::string::npos);
  EXPECT_NE(w.find("`f3:\xFE Lese Konfiguration ein   `f15:OK"), std::string::npos);
  EXPECT_NE(w.find("CITY.KST"), std::string::npos);
  EXPECT_EQ(w.find("REGIO50.KST"), std::string::npos); // found in the first list
  EXPECT_NE(w.find("Wochenend-/Feiertagstarif gueltig  `f12:NEIN"), std::string::npos);
  // The hooks are the door's, and the end screen names the BBS.
  ASSERT_TRUE(f.io.time_left_hook);
  ASSERT_TRUE(f.io.inactivity_hook);
  EXPECT_TRUE(f.io.Row(18).starts_with("ZEVANO Testbox wird wieder geladen"));
  EXPECT_EQ(f.io.AttrAt(1, 18), 0x0A);
  EXPECT_EQ(f.io.AttrAt(16, 18), 0x0B);
  EXPECT_TRUE(f.door.state.menu_active);
}

TEST_F(DoorTest, LocalLoginIsNamedSo) {
  f.io.local = true;
  f.io.Type("-");
  EXPECT_EQ(Run(), -1);
  EXPECT_NE(f.io.written.find("\xFE User online: `f11:Hans Muster`f3: (`f11:local`f3:)\r\n"),
            std::string::npos);
}

TEST_F(DoorTest, ChangedAreaCodeIsOfferedAtTheEnd) {
  f.io.Type("\r089\r");
  f.io.TypeAt(2000, "-");
  f.io.TypeAt(2100, "j");
  EXPECT_EQ(Run(), -1);
  const auto changes = testing::ReadFileBytes(f.dir / "NNEWNMBR.TDT");
  EXPECT_EQ(changes.size(), 59u);
  EXPECT_NE(f.io.written.find("\xFE Die Nummer wird \x81"
                              "bernommen !"),
            std::string::npos);
}

TEST_F(DoorTest, AreaCodeChangedAndBackAsksNothing) {
  f.io.Type("\r030\r");
  f.io.TypeAt(1000, "\r0221\r");
  f.io.TypeAt(2000, "-");
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(f.io.written.find("Soll die ge"), std::string::npos);
  EXPECT_FALSE(testing::PathExists(f.dir / "NNEWNMBR.TDT"));
}

TEST_F(DoorTest, TestVariantChecksTheNumberOnly) {
  params = {"/test"};
  std::remove((f.dir / "CITY.KST").c_str());
  std::remove((f.dir / "FEIERTAG.CTL").c_str());
  f.io.data_phone = "221-1";
  f.io.display_files["FALSCH"] = "F";
  f.io.Type("0221-1\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(f.io.log,
            (std::vector<std::string>{"\xD2 " ZEVANO_PROGRAM_VERSION " gestartet",
                                      "\xC7\xC4 Paramter: TEST (Vorwahlueberpruefung)",
                                      "\xC7\xC4 Falsche Vorwahl, Neueingabe erzwungen",
                                      "\xD0 " ZEVANO_PROGRAM_VERSION " beendet (Errorlevel 0)"}));
  EXPECT_EQ(f.io.data_phone, "0221-1");
  EXPECT_EQ(f.io.written.find("Durchsuche"), std::string::npos);
}

TEST_F(DoorTest, KurzWinsOverLogoff) {
  f.clock.Set(testing::At(2026, 3, 4, 10, 3, 5));
  params = {"logoff", "kurz"};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(f.io.shown_files, std::vector<std::string>{"KURZ"});
  EXPECT_EQ(f.io.log[1], "\xC7\xC4 Paramter: KURZ (Short-Display)");
  EXPECT_EQ(f.io.TextAt(29, 7, 12), "3:50 Minuten");
  EXPECT_EQ(f.io.dtr_lowered, 0);
  EXPECT_FALSE(f.io.time_left_hook); // the runtime's own hooks stay
}

TEST_F(DoorTest, LogoffShowsTheByeScreenAndHangsUp) {
  params = {"LOGOFF"};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(f.io.shown_files, std::vector<std::string>{"ZEVN_BYE"});
  EXPECT_EQ(f.io.log,
            (std::vector<std::string>{"\xD2 " ZEVANO_PROGRAM_VERSION " gestartet",
                                      "\xC7\xC4 Paramter: LOGOFF (Logoff-Display)",
                                      "\xD0 " ZEVANO_PROGRAM_VERSION " beendet (Errorlevel 0)"}));
  EXPECT_EQ(f.io.dtr_lowered, 1);
}

// ANZEIGEDAUER keeps the short and the goodbye display up for a host that redraws its menu at
// once: for some seconds (a key ends it sooner) or until a key; without it, as before.
TEST_F(DoorTest, KurzAndLogoffHoldAsAnzeigedauerSays) {
  struct Case {
    const char *cfg;
    const char *variant;
    std::uint64_t key_at; // 0: no key
    std::uint64_t min_ms, max_ms;
  };
  const Case cases[] = {
      {"", "KURZ", 0, 0, 0},
      {"ANZEIGEDAUER = 5\r\n", "KURZ", 0, 4900, 5100},
      {"ANZEIGEDAUER = 5\r\n", "KURZ", 2000, 2000, 2000},
      {"ANZEIGEDAUER = Taste\r\n", "KURZ", 60000, 60000, 60000},
      {"ANZEIGEDAUER = 5\r\n", "LOGOFF", 0, 4900, 5100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.cfg) + c.variant);
    DoorFixture g;
    testing::WriteFileBytes(g.dir / "ZEVANO.CFG", std::string("AUFSCHLAG = 45\r\n") + c.cfg);
    if (c.key_at != 0)
      g.io.TypeAt(c.key_at, " ");
    const std::vector<std::string> p{c.variant};
    EXPECT_EQ(ExitCodeOf([&] { (void)RunDoor(g.door, p); }), 0);
    EXPECT_GE(g.io.ElapsedMs(), c.min_ms);
    EXPECT_LE(g.io.ElapsedMs(), c.max_ms);
    EXPECT_EQ(g.io.dtr_lowered, std::string(c.variant) == "LOGOFF" ? 1 : 0);
    EXPECT_EQ(g.io.log.back(), "\xD0 " ZEVANO_PROGRAM_VERSION " beendet (Errorlevel 0)");
  }
}

TEST_F(DoorTest, MissingConfigurationStopsWithCode1) {
  std::remove((f.dir / "ZEVANO.CFG").c_str());
  f.io.Type(" ");
  EXPECT_EQ(Run(), 255);
  EXPECT_EQ(f.io.log.back(), "\xD0 " ZEVANO_PROGRAM_VERSION " beendet [FEHLER, Errorlevel = 255]");
  EXPECT_EQ(f.io.log[1], "ERROR: ZEVANO KANN SEINE KONFIGURATIONSDATEI NICHT FINDEN");
}

TEST_F(DoorTest, SyntaxErrorInTheConfigurationEndsWithCode0) {
  testing::WriteFileBytes(f.dir / "ZEVANO.CFG", "TEXTFARBE 3\r\n");
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(f.io.written.find("\xFE Missing '=' in line 1"), std::string::npos);
  EXPECT_NE(f.io.written.find("\xFE Please correct and run again!"), std::string::npos);
}

TEST_F(DoorTest, MissingHolidayListStopsWithCode3OnAWorkingDay) {
  std::remove((f.dir / "FEIERTAG.CTL").c_str());
  f.io.Type(" ");
  EXPECT_EQ(Run(), 255);
  EXPECT_EQ(f.io.log[1], "ERROR: ZEVANO KANN DIE FEIERTAGSLISTE NICHT FINDEN");
  // On a Saturday the list is not needed.
  f.io.log.clear();
  f.clock.Set(testing::At(2026, 3, 7, 10, 0, 0));
  params = {"KURZ"};
  EXPECT_EQ(Run(), 0);
}

TEST_F(DoorTest, LoginTimeAndDayComeFromTheDropFile) {
  f.io.login_time = "09:30";
  f.io.login_date = "03-03-26"; // yesterday: the call runs over midnight
  f.clock.Set(testing::At(2026, 3, 4, 0, 0, 15));
  params = {"KURZ"};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(f.door.state.login_hour, 9);
  EXPECT_EQ(f.door.state.login_minute, 30);
  EXPECT_EQ(f.door.state.login_day, 3);
  EXPECT_EQ(f.door.state.online_seconds, 14 * 3600 + 30 * 60 + 15 + 45);
}

TEST_F(DoorTest, BrokenLoginTimeCountsAsMidnight) {
  f.io.login_time = "xx:99";
  params = {"KURZ"};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(f.door.state.login_hour, 0);
  EXPECT_EQ(f.door.state.login_minute, 0);
}

} // namespace
} // namespace zevano::door
