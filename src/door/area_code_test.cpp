#include "door/area_code.h"

#include <gtest/gtest.h>

#include "door/testing/door_testing.h"
#include "records/record_file.h"
#include "testing/bbs_fixture.h"

namespace zevano::door {
namespace {

using tariff::TariffZone;

TEST(AreaCodeRules, UsableNumbers) {
  struct Case {
    const char *number;
    char separator;
    bool usable;
    const char *area_code;
  };
  const Case cases[] = {
      {"0221-123456", '-', true, "0221"},
      {"221-123456", '-', false, "221"}, // no leading 0
      {"0-123456", '-', false, "0"},     // separator at position 2
      {"02-123", '-', true, "02"},
      {"0221/123456", '-', false, "0221/12345"}, // 10 characters at most
      {"0221/123456", '/', true, "0221"},
      {"0221-12-34", '-', true, "0221"},
      {"", '-', false, ""},
      {"01234567890123-4", '-', true, "0123456789"}, // at most 10 characters kept
  };
  for (const Case &c : cases) {
    EXPECT_EQ(IsUsablePhoneNumber(c.number, c.separator), c.usable) << c.number;
    EXPECT_EQ(AreaCodeOf(c.number, c.separator), c.area_code) << c.number;
  }
}

struct AreaCodeTest : ::testing::Test {
  DoorFixture f;
  void SetUp() override { f.io.display_files["FALSCH"] = "FALSCHE NUMMER"; }
  int ForcedEntries() const {
    return static_cast<int>(std::count(f.io.log.begin(), f.io.log.end(),
                                       "\xC7\xC4 Falsche Vorwahl, Neueingabe erzwungen"));
  }
};

TEST_F(AreaCodeTest, UsableNumberNeedsNoInput) {
  ValidateAreaCode(f.door);
  EXPECT_EQ(f.door.state.current_area_code, "0221");
  EXPECT_TRUE(f.io.shown_files.empty());
  EXPECT_TRUE(f.io.log.empty());
}

TEST_F(AreaCodeTest, UnusableNumberIsAskedForUntilUsable) {
  f.io.data_phone = "221-123456";
  f.io.Type("22\r"); // still not usable: asked again
  f.io.Type("0221-123456\r");
  ValidateAreaCode(f.door);
  EXPECT_EQ(ForcedEntries(), 2);
  EXPECT_EQ(f.io.shown_files, (std::vector<std::string>{"FALSCH", "FALSCH"}));
  EXPECT_EQ(f.io.data_phone, "0221-123456");
  EXPECT_EQ(f.door.state.current_area_code, "0221");
  // The input field sits at EINGABEPOSX/Y in EINGABEFARBE on EINGABEHINTERGRUND (15 on 0).
  EXPECT_EQ(f.io.TextAt(46, 13, 11), "0221-123456");
  EXPECT_EQ(f.io.AttrAt(46, 13), 0x0F);
}

TEST_F(AreaCodeTest, WrongSeparatorAndVoiceNumber) {
  testing::WriteFileBytes(f.dir / "ZEVANO.CFG", "USENUMBER = VOICE\r\n");
  ASSERT_EQ(records::ReadDoorConfig(f.dir.path(), f.door.state.config, f.clock),
            records::DoorConfigResult::kRead);
  f.io.voice_phone = "0221/123456";
  f.io.Type("0221-123456\r");
  ValidateAreaCode(f.door);
  EXPECT_EQ(ForcedEntries(), 1);
  EXPECT_EQ(f.io.voice_phone, "0221-123456");
  EXPECT_EQ(f.io.data_phone, "0221-123456"); // the data number was not looked at
}

TEST_F(AreaCodeTest, NumberIsJudgedAsTheDropFileKeepsIt) {
  f.io.data_phone = "221";
  // Usable only beyond the 15 characters the drop file keeps: asked again.
  f.io.Type("012345678901234567-1\r");
  f.io.Type("089-1\r");
  ValidateAreaCode(f.door);
  EXPECT_EQ(ForcedEntries(), 2);
  EXPECT_EQ(f.io.data_phone, "089-1");
}

TEST_F(AreaCodeTest, AnUnusualSeparatorCanBeTyped) {
  testing::WriteFileBytes(f.dir / "ZEVANO.CFG", "TRENNZEICHEN = _\r\n");
  ASSERT_EQ(records::ReadDoorConfig(f.dir.path(), f.door.state.config, f.clock),
            records::DoorConfigResult::kRead);
  f.io.Type("0221_1234\r");
  ValidateAreaCode(f.door);
  EXPECT_EQ(f.door.state.current_area_code, "0221");
}

// Without RemoteAccess a phone number that is no German number (a host's placeholder, a
// foreign one, none) gives way to the caller's area code in ZEVANO.USR, logged; only a caller
// without one sees FALSCH. From RemoteAccess the number is asked for as before.
TEST_F(AreaCodeTest, StoredAreaCodeStandsInForAPlaceholder) {
  struct Case {
    const char *number;
    bool from_remote_access;
    bool stored;
    int forced;
    const char *area_code;
  };
  const Case cases[] = {
      {"123-456-7890", false, true, 0, "0228"}, // ENiGMA½'s DOOR.SYS
      {"+44 20 7946 0000", false, true, 0, "0228"}, {"", false, true, 0, "0228"},
      {"0221-123456", false, true, 0, "0221"}, // a usable number wins
      {"123-456-7890", false, false, 1, "089"},     {"123-456-7890", true, true, 1, "089"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.number) + (c.from_remote_access ? " RA" : ""));
    DoorFixture g;
    g.io.display_files["FALSCH"] = "FALSCHE NUMMER";
    g.io.data_phone = c.number;
    g.io.from_remote_access = c.from_remote_access;
    if (c.stored)
      testing::WriteRecordFile(g.dir / "ZEVANO.USR",
                               std::vector{testing::MakeCaller("Hans Muster", "0228", "01.03.26")});
    if (c.forced > 0)
      g.io.Type("089-1\r");
    ValidateAreaCode(g.door);
    EXPECT_EQ(g.door.state.current_area_code, c.area_code);
    EXPECT_EQ(static_cast<int>(g.io.shown_files.size()), c.forced);
    const bool logged = std::count(g.io.log.begin(), g.io.log.end(),
                                   "\xC7\xC4 Keine Vorwahl im Dropfile, gespeicherte Vorwahl 0228 "
                                   "genommen") == 1;
    EXPECT_EQ(logged, c.forced == 0 && std::string(c.area_code) == "0228");
  }
}

// Esc or an empty Enter on the phone-number screen: the area code so far stays; without one
// the door ends cleanly. The screen says which on a line of its own.
TEST_F(AreaCodeTest, EscOrAnEmptyEnterKeepsTheAreaCodeOrLeaves) {
  struct Case {
    const char *name;
    std::string kept; // the call's area code so far
    std::string keys;
    int exit_code; // -1: the door goes on
    std::string way_out;
  };
  const Case cases[] = {
      {"Esc keeps", "0228", "\x1b", -1, "[Esc] oder leeres [RETURN]: die Vorwahl 0228 behalten."},
      {"typed, then Esc", "0228", "0221\x1b", -1, "die Vorwahl 0228 behalten."},
      {"empty Enter keeps", "0228", "\b\b\b\r", -1, "die Vorwahl 0228 behalten."},
      {"refused, then Esc", "0228", "22\r\x1b", -1, "Diese Nummer geht nicht"},
      {"Esc without an area code leaves", "", "\x1b", 0,
       "[Esc] oder leeres [RETURN]: ZEVANO verlassen."},
      {"empty Enter without one leaves", "", "\b\b\b\r", 0, "ZEVANO verlassen."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    f.io.data_phone = "221";
    f.io.log.clear();
    f.io.written.clear();
    f.door.state.current_area_code = c.kept;
    f.io.Type(c.keys);
    EXPECT_EQ(ExitCodeOf([&] { ValidateAreaCode(f.door); }), c.exit_code);
    EXPECT_FALSE(f.io.KeysLeft());
    EXPECT_NE(f.io.written.find(c.way_out), std::string::npos);
    EXPECT_EQ(f.door.state.current_area_code, c.kept);
    EXPECT_EQ(f.io.data_phone, "221"); // nothing written back
    if (c.exit_code == 0) {
      EXPECT_EQ(f.io.log.back(), kEndLogLine);
    }
  }
}

struct ChangeAreaCodeTest : AreaCodeTest {
  void SetUp() override {
    AreaCodeTest::SetUp();
    f.Start(TariffZone::City);
  }
};

TEST_F(ChangeAreaCodeTest, NewAreaCodeAndZone) {
  f.io.Type("089\r");
  ChangeAreaCode(f.door);
  EXPECT_EQ(f.door.state.current_area_code, "089");
  EXPECT_EQ(f.door.state.tariff.zone, TariffZone::Region200);
  EXPECT_EQ(f.io.TextAt(29, 5, 7), "089    ");
  EXPECT_EQ(f.io.AttrAt(29, 5), 0x70); // written back in TEXTFARBE on HINTERGRUNDFARBE
  // The zone decision after a change shows no progress lines.
  EXPECT_EQ(f.io.written.find("Durchsuche"), std::string::npos);
}

TEST_F(ChangeAreaCodeTest, EditingStartsFromThePhoneNumber) {
  f.door.state.current_area_code = "030"; // changed earlier in the call
  f.io.Type("\r");
  ChangeAreaCode(f.door);
  EXPECT_EQ(f.door.state.current_area_code, "0221");
  EXPECT_EQ(f.io.edits.back(), "0221");
}

TEST_F(ChangeAreaCodeTest, SixDigitsAtMostAndEmptyMeansFern) {
  f.io.Type("0221345\r"); // the seventh digit does not fit
  ChangeAreaCode(f.door);
  EXPECT_EQ(f.door.state.current_area_code, "022134");
  f.io.Type("\b\b\b\b\b\b\r");
  ChangeAreaCode(f.door);
  EXPECT_EQ(f.door.state.current_area_code, "");
  EXPECT_EQ(f.door.state.tariff.zone, TariffZone::Fern);
}

TEST_F(ChangeAreaCodeTest, EscLeavesTheAreaCodeAsItWas) {
  f.io.Type("089\x1b");
  ChangeAreaCode(f.door);
  EXPECT_EQ(f.door.state.current_area_code, "0221");
  EXPECT_EQ(f.door.state.tariff.zone, TariffZone::City);
  EXPECT_EQ(f.io.TextAt(29, 5, 7), "0221   ");
}

TEST_F(ChangeAreaCodeTest, MissingZoneListStops) {
  testing::WriteFileBytes(f.dir / "CITY.KST", "");
  std::remove((f.dir / "REGIO50.KST").c_str());
  f.io.Type("0228\r");
  f.io.Type(" "); // the key the stop waits for
  EXPECT_EQ(ExitCodeOf([&] { ChangeAreaCode(f.door); }), 255);
  EXPECT_EQ(f.io.log.front(), "ERROR: ZEVANO KANN EINE DER VORWAHLLISTEN NICHT FINDEN");
}

// ---- the closing question ----

struct TakeoverTest : AreaCodeTest {
  void SetUp() override {
    AreaCodeTest::SetUp();
    f.Start(TariffZone::City);
    f.door.state.current_area_code = "030";
  }
  std::vector<records::AreaCodeChange> Changes() const {
    return testing::ReadRecordFile<records::AreaCodeChange>(f.dir / "NNEWNMBR.TDT");
  }
};

TEST_F(TakeoverTest, YesAppendsTheChange) {
  f.io.Type("j");
  OfferAreaCodeTakeover(f.door);
  EXPECT_TRUE(f.door.state.menu_active);
  EXPECT_TRUE(f.io.Row(22).starts_with(
      "\xFE Soll die ge\x84nderte Vorwahl fuer diesen Login in die Monats\x81"
      "bersicht "));
  EXPECT_TRUE(f.io.Row(23).starts_with("\xFE \x81"
                                       "bernommen werden ? (J/N) "));
  EXPECT_TRUE(f.io.Row(24).starts_with("\xFE Die Nummer wird \x81"
                                       "bernommen ! "));
  EXPECT_EQ(f.io.AttrAt(1, 22), 0x03); // LSTRETURNFARBE on LSTRETURNHINTERGRUND
  ASSERT_EQ(Changes().size(), 1u);
  EXPECT_EQ(Changes()[0], MakeAreaCodeChange("Hans Muster", "030", "03-04", "10:00"));
  // A second caller's change goes behind the first.
  f.io.user_name = "Erna Beispiel";
  f.io.Type("J");
  OfferAreaCodeTakeover(f.door);
  ASSERT_EQ(Changes().size(), 2u);
  EXPECT_EQ(Changes()[1].UserName, "Erna Beispiel");
}

TEST_F(TakeoverTest, AnyOtherKeyWritesNothing) {
  f.io.Type("n");
  OfferAreaCodeTakeover(f.door);
  EXPECT_TRUE(f.io.Row(24).starts_with("\xFE Die neue Nummer wurde nicht \x81"
                                       "bernommen ! "));
  EXPECT_FALSE(testing::PathExists(f.dir / "NNEWNMBR.TDT"));
}

} // namespace
} // namespace zevano::door
