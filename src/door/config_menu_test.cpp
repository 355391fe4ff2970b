#include "door/config_menu.h"

#include <gtest/gtest.h>

#include "door/net_address.h"
#include "door/testing/door_testing.h"
#include "records/text_helpers.h"
#include "testing/bbs_fixture.h"

namespace zevano::door {
namespace {

using records::CallerRecord;

const std::string kUp("\0H", 2);
const std::string kDown("\0P", 2);

TEST(CallerRecords, NewRecordOfACaller) {
  EXPECT_EQ(StatementDateOf("03-04-26"), "04.03.26");
  EXPECT_EQ(StatementDateOf("12-31-99"), "31.12.99");
  EXPECT_EQ(StatementDateOf(""), "..");
  const CallerRecord r = NewCallerRecord("Hans Muster", "0221", "03-04-26");
  EXPECT_EQ(r.UserName, "Hans Muster");
  EXPECT_EQ(r.AreaCode, "0221");
  EXPECT_EQ(r.StatementDay, 1);
  EXPECT_EQ(FormatNetAddress(r.NetmailZone, r.NetmailNet, r.NetmailNode, r.NetmailPoint),
            "0:0/0.0");
  EXPECT_EQ(r.FileAttachChoice, 0);
  EXPECT_EQ(r.NetmailChoice, 0);
  EXPECT_EQ(r.DeletedMark, 0);
  EXPECT_EQ(r.LastStatementDate, "04.03.26");
}

struct ConfigMenuTest : ::testing::Test {
  DoorFixture f;
  void SetUp() override {
    f.Start(tariff::TariffZone::City);
    f.io.display_files["KONFIG"] = "\x0c";
    f.io.display_files["KONFHELP"] = "\x0cHILFE";
  }
  void Callers(const std::vector<CallerRecord> &callers) {
    testing::WriteRecordFile(f.dir / "ZEVANO.USR", callers);
  }
  std::vector<CallerRecord> File() const {
    return testing::ReadRecordFile<CallerRecord>(f.dir / "ZEVANO.USR");
  }
  CallerRecord Hans(std::uint8_t netmail = 0) const {
    CallerRecord r = testing::MakeCaller("Hans Muster", "0221", "01.03.26");
    r.NetmailChoice = netmail;
    r.NetmailZone = 2;
    r.NetmailNet = 240;
    r.NetmailNode = 5;
    return r;
  }
  void Menu() {
    ConfigMenu(f.door);
    EXPECT_FALSE(f.io.KeysLeft());
  }
};

// The phone number and the last statement date are outside text: a code in them is shown.
TEST_F(ConfigMenuTest, PhoneNumberWithACodeIsShownAsWritten) {
  CallerRecord hans = Hans();
  hans.LastStatementDate = "`f1:1.03";
  Callers({hans});
  f.io.data_phone = "0`b2:-123456";
  f.io.Type("x");
  Menu();
  EXPECT_EQ(f.io.TextAt(37, 7, 14), "0`b2:-123456  ");
  EXPECT_EQ(f.io.AttrAt(38, 7), 0x70); // TEXTFARBE on HINTERGRUNDFARBE, no "`b2:"
  EXPECT_EQ(f.io.TextAt(60, 5, 8), "`f1:1.03");
  EXPECT_EQ(f.io.AttrAt(61, 5), 0x70);
}

TEST_F(ConfigMenuTest, RoundTrip) {
  Callers({testing::MakeCaller("Erna Beispiel", "0228", "01.03.26"), Hans()});
  // Phone field: Up skips the address (netmail off) to the statement day; 15, Down skips the
  // address again to the phone; "n" switches netmail on; Up into the address; Enter; "a"; "x".
  f.io.Type(kUp + "15" + kDown + "n" + kUp + "2:240/5.1\ra" + "x");
  Menu();
  const auto file = File();
  ASSERT_EQ(file.size(), 2u);
  EXPECT_EQ(file[0], testing::MakeCaller("Erna Beispiel", "0228", "01.03.26"));
  const CallerRecord &r = file[1];
  EXPECT_EQ(r.StatementDay, 15);
  EXPECT_EQ(FormatNetAddress(r.NetmailZone, r.NetmailNet, r.NetmailNode, r.NetmailPoint),
            "2:240/5.1");
  EXPECT_EQ(r.NetmailChoice, 1);
  EXPECT_EQ(r.FileAttachChoice, 1);
  EXPECT_EQ(r.LastStatementDate, "01.03.26");
  EXPECT_EQ(f.io.saves, 1);
  EXPECT_EQ(f.io.loads, 1);
  EXPECT_TRUE(f.io.arrows_freed);
  EXPECT_FALSE(f.door.state.menu_active);
  // The choices as toggled, at their places in their colours.
  EXPECT_EQ(f.io.TextAt(31, 12, 4), "Ja  ");
  EXPECT_EQ(f.io.AttrAt(31, 12), 0x7A); // NETMAILFARBE 10 on HINTERGRUNDFARBE 7
  EXPECT_EQ(f.io.shown_files, std::vector<std::string>{"KONFIG"});
}

TEST_F(ConfigMenuTest, NewCallerGetsARecordAndXSavesUnchanged) {
  Callers({testing::MakeCaller("Erna Beispiel", "0228", "01.03.26")});
  f.io.Type("x");
  Menu();
  const auto file = File();
  ASSERT_EQ(file.size(), 2u);
  EXPECT_EQ(file[1], NewCallerRecord("Hans Muster", "0221", "03-04-26"));
  EXPECT_EQ(f.io.saves, 1);
  // The settings of the new record on the KONFIG screen.
  EXPECT_EQ(f.io.TextAt(31, 9, 1), "1");
  EXPECT_EQ(f.io.TextAt(60, 5, 8), "04.03.26");
}

TEST_F(ConfigMenuTest, MissingUserBaseIsCreated) {
  f.io.Type("x");
  Menu();
  ASSERT_EQ(File().size(), 1u);
  EXPECT_EQ(File()[0].UserName, "Hans Muster");
}

TEST_F(ConfigMenuTest, StatementDayMustBe1To31) {
  Callers({Hans()});
  f.io.Type(kDown + "0\r" + "32\r" + "31x");
  Menu();
  EXPECT_EQ(File()[0].StatementDay, 31);
  // The field was asked three times.
  EXPECT_EQ(std::vector<std::string>(f.io.edits.begin() + 1, f.io.edits.end()),
            (std::vector<std::string>{"0", "32", "31"}));
}

// A refused value is explained on a line of its own and the field stays; Esc gives the field
// back the value it had and leaves it downwards; a value the door takes clears the line.
TEST_F(ConfigMenuTest, RefusedValuesSayWhatIsWantedAndEscKeepsTheOldValue) {
  struct Case {
    const char *name;
    std::uint8_t netmail;
    std::string keys;  // until the refusal
    std::string note;  // the start of the line under the menu
    std::string after; // Esc or a value, then x
    std::function<void(const CallerRecord &, const FakeDoorIo &)> check;
  };
  const Case cases[] = {
      {"day 0", 0, kDown + "0\r", "Der Abrechnungstag ist eine Zahl von 1 bis 31.", "\x1bx",
       [](const CallerRecord &r, const FakeDoorIo &) { EXPECT_EQ(r.StatementDay, 1); }},
      {"day 32, then 9", 0, kDown + "32x", "Der Abrechnungstag", "9x",
       [](const CallerRecord &r, const FakeDoorIo &) { EXPECT_EQ(r.StatementDay, 9); }},
      {"phone without separator", 0, "12345x", "Die Nummer braucht Vorwahl", "\x1b" + kUp + "x",
       [](const CallerRecord &, const FakeDoorIo &io) { EXPECT_EQ(io.data_phone, "0221-123456"); }},
      {"netmail address in the phone field", 0, "2/240.5020" + kDown, "Die Nummer braucht", "\x1bx",
       [](const CallerRecord &, const FakeDoorIo &io) { EXPECT_EQ(io.data_phone, "0221-123456"); }},
      {"address without a node", 1, kUp + "1:2\r", "Die Netmail-Adresse schreibt sich", "\x1bx",
       [](const CallerRecord &r, const FakeDoorIo &) {
         EXPECT_EQ(FormatNetAddress(r.NetmailZone, r.NetmailNet, r.NetmailNode, r.NetmailPoint),
                   "2:240/5.0");
       }},
      {"refused address, netmail switched off", 1, kUp + "1:2\r", "Die Netmail-Adresse",
       "n" + kDown + "x",
       [](const CallerRecord &r, const FakeDoorIo &) {
         EXPECT_EQ(r.NetmailChoice, 0);
         EXPECT_EQ(r.NetmailNet, 240);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Callers({Hans(c.netmail)});
    f.io.data_phone = "0221-123456";
    f.io.Type(c.keys);
    f.io.Type(c.after);
    f.io.written.clear();
    Menu();
    EXPECT_NE(f.io.written.find(c.note), std::string::npos);
    EXPECT_NE(f.io.written.find("[Esc] beh\x84lt den alten Wert."), std::string::npos);
    c.check(File()[0], f.io);
    EXPECT_EQ(records::TrimRight(f.io.Row(21)), "");
  }
}

TEST_F(ConfigMenuTest, AddressMustParse) {
  Callers({Hans(1)});
  f.io.Type(kUp + "1:2\r" + "1:2/3x");
  Menu();
  const CallerRecord r = File()[0];
  EXPECT_EQ(FormatNetAddress(r.NetmailZone, r.NetmailNet, r.NetmailNode, r.NetmailPoint),
            "1:2/3.0");
}

TEST_F(ConfigMenuTest, UpFromThePhoneField) {
  Callers({Hans(1)});
  f.io.Type(kUp + "x");
  Menu();
  EXPECT_EQ(f.io.edits, (std::vector<std::string>{"0221-123456", "2:240/5.0"}));
  f.io.edits.clear();
  Callers({Hans(0)});
  f.io.Type(kUp + "x");
  Menu();
  EXPECT_EQ(f.io.edits, (std::vector<std::string>{"0221-123456", "1"}));
}

TEST_F(ConfigMenuTest, WithoutTheFlagsNSwitchesNetmailOffSilently) {
  Callers({Hans(1)});
  f.io.has_flags = [](std::string_view) { return false; };
  f.io.ClearWrites();
  f.io.Type("nx");
  Menu();
  EXPECT_EQ(File()[0].NetmailChoice, 0);
  EXPECT_EQ(f.io.TextAt(31, 12, 4), "Ja  "); // the screen still shows the old choice
}

TEST_F(ConfigMenuTest, NetmailFlagsAreAskedWithTheConfiguredText) {
  testing::WriteFileBytes(f.dir / "ZEVANO.CFG", "NETMAILFLAGS = A1 B3\r\nFILEATTACHFLAGS = D8\r\n");
  ASSERT_EQ(records::ReadDoorConfig(f.dir.path(), f.door.state.config, f.clock),
            records::DoorConfigResult::kRead);
  Callers({Hans()});
  std::vector<std::string> asked;
  f.io.has_flags = [&asked](std::string_view flags) {
    asked.emplace_back(flags);
    return flags == "A1 B3";
  };
  f.io.Type("nax");
  Menu();
  EXPECT_EQ(asked, (std::vector<std::string>{"A1 B3", "D8"}));
  EXPECT_EQ(File()[0].NetmailChoice, 1);
  EXPECT_EQ(File()[0].FileAttachChoice, 0);
}

// "n" in the address field switches the netmail choice off; the field is then skipped. The
// menu goes on to the phone field and reads the next key there: no endless round, no key lost.
TEST_F(ConfigMenuTest, NInTheAddressFieldGoesOnToTheNextField) {
  Callers({Hans(1)});
  f.io.Type(kUp + "n" + "0228-1x");
  Menu();
  EXPECT_EQ(File()[0].NetmailChoice, 0);
  EXPECT_EQ(f.io.data_phone, "0228-1");
  EXPECT_EQ(f.io.TextAt(31, 10, 3), "---");
  EXPECT_EQ(f.io.TextAt(31, 12, 4), "Nein");
}

TEST_F(ConfigMenuTest, NInTheAddressFieldWithoutTheFlags) {
  Callers({Hans(1)});
  f.io.has_flags = [](std::string_view) { return false; };
  f.io.Type(kUp + "n" + "x");
  Menu();
  EXPECT_EQ(File()[0].NetmailChoice, 0);
}

TEST_F(ConfigMenuTest, HelpRedrawsTheSettingsOfTheMenuStart) {
  Callers({Hans(1)});
  f.io.Type(kUp + "9:9/9" + kDown + "0228-999h\rx");
  Menu();
  EXPECT_EQ(f.io.shown_files, (std::vector<std::string>{"KONFIG", "KONFHELP", "KONFIG"}));
  // What the redraw after the help wrote at the address and the phone place: the address of
  // the menu's start and the number the drop file holds, not the unsaved edits.
  std::vector<std::string> redrawn;
  bool after_help = false;
  for (const auto &w : f.io.writes) {
    if (w.text == "\x0cHILFE")
      after_help = true;
    if (after_help && ((w.column == 31 && w.row == 10) || (w.column == 37 && w.row == 7)))
      redrawn.push_back(w.text);
  }
  // (The file-attach choice shares the address place in the default layout.)
  ASSERT_GE(redrawn.size(), 3u);
  EXPECT_EQ(redrawn[0], "2:240/5.0");
  EXPECT_EQ(redrawn[1], "Nein");
  EXPECT_EQ(redrawn[2], "0221-123456");
  // What was typed is saved all the same.
  EXPECT_EQ(f.io.data_phone, "0228-999");
  EXPECT_EQ(File()[0].NetmailZone, 9);
}

TEST_F(ConfigMenuTest, NewPhoneNumberIsCheckedAndZoned) {
  Callers({Hans()});
  f.io.display_files["FALSCH"] = "FALSCH";
  // The phone field asks until the separator stands at position 3 or later; the number
  // then has no leading 0, which the area-code check refuses in turn.
  f.io.Type("12345\r" + std::string("2-1\r") + "228-5x" + "0228-5\r");
  Menu();
  EXPECT_EQ(f.io.data_phone, "0228-5");
  EXPECT_EQ(f.door.state.current_area_code, "0228");
  EXPECT_EQ(f.door.state.start_area_code, "0221");
  EXPECT_EQ(f.door.state.tariff.zone, tariff::TariffZone::Region50);
}

TEST_F(ConfigMenuTest, WriteBackFindsTheRecordAgainAfterPacking) {
  CallerRecord gone = testing::MakeCaller("Alt Konto", "030", "01.01.26");
  gone.DeletedMark = 1;
  const CallerRecord erna = testing::MakeCaller("Erna Beispiel", "0228", "01.03.26");
  Callers({gone, Hans(), erna});
  // While the caller is in the menu, the user base is packed and Hans gets a statement.
  f.io.At(500, [&] {
    CallerRecord hans = Hans();
    hans.LastStatementDate = "04.03.26";
    Callers({hans, erna});
  });
  f.io.TypeAt(1000, kUp + "20x");
  Menu();
  const auto file = File();
  ASSERT_EQ(file.size(), 2u);
  EXPECT_EQ(file[1], erna); // the record behind Hans's old place is untouched
  EXPECT_EQ(file[0].UserName, "Hans Muster");
  EXPECT_EQ(file[0].StatementDay, 20);
  EXPECT_EQ(file[0].LastStatementDate, "04.03.26"); // written meanwhile, kept
}

TEST_F(ConfigMenuTest, WriteBackAppendsARecordThatWasDropped) {
  Callers({Hans()});
  f.io.At(500, [&] { Callers({}); });
  f.io.TypeAt(1000, "x");
  Menu();
  ASSERT_EQ(File().size(), 1u);
  EXPECT_EQ(File()[0].UserName, "Hans Muster");
}

TEST_F(ConfigMenuTest, BlanksBehindAFieldStopAtTheLastColumn) {
  testing::WriteFileBytes(f.dir / "ZEVANO.CFG", "NUMMERPOSX = 45\r\nNUMMERPOSY = 20\r\n");
  ASSERT_EQ(records::ReadDoorConfig(f.dir.path(), f.door.state.config, f.clock),
            records::DoorConfigResult::kRead);
  Callers({Hans()});
  f.io.Type("x");
  Menu();
  EXPECT_EQ(f.io.Row(21), std::string(80, ' ')); // nothing ran over into the next row
  EXPECT_EQ(f.io.TextAt(45, 20, 36), "0221-123456" + std::string(25, ' '));
}

} // namespace
} // namespace zevano::door
