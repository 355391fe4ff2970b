#include "door/overview.h"

#include <gtest/gtest.h>

#include "door/testing/door_testing.h"
#include "testing/bbs_fixture.h"

namespace zevano::door {
namespace {

using records::CallRecord;

CallRecord Call(std::string_view name, double units, std::string_view logon = "10:00") {
  return testing::MakeCall(name, "0221", 2, 3, 2026, logon, 300, "Vormittag", "City", units);
}

struct OverviewTest : ::testing::Test {
  DoorFixture f;
  void Calls(const std::vector<CallRecord> &calls) {
    testing::WriteRecordFile(f.dir / "ZEVANO.CDB", calls);
  }
  // Rows of the screen that start with the text, in order.
  std::vector<int> RowsStartingWith(std::string_view text) const {
    std::vector<int> rows;
    for (int r = 1; r <= 25; ++r)
      if (f.io.Row(r).starts_with(text))
        rows.push_back(r);
    return rows;
  }
};

TEST_F(OverviewTest, LineLayoutAndColours) {
  const auto pieces = OverviewLine(7, Call("Hans Muster", 12), f.door.state.config);
  std::string line;
  for (const auto &p : pieces)
    line += p.text;
  EXPECT_EQ(line,
            "    7   0221            02.03    10:00   5:00  Vormittag    City          12\r\n");
  // The columns stand under the heading's words.
  const std::string heading(
      "\xB3 Nr.   Vorwahl         Datum    Logon Minuten Tarif        Zone        Einh. \xB3");
  EXPECT_EQ(line.find("0221"), heading.find("Vorwahl"));
  EXPECT_EQ(line.find("02.03"), heading.find("Datum"));
  EXPECT_EQ(line.find("Vormittag"), heading.find("Tarif"));
  EXPECT_EQ(line.find("City"), heading.find("Zone"));
  EXPECT_EQ(pieces.front().colours.color, 4); // LSTNUMMERFARBE
  EXPECT_EQ(pieces.back().colours.color, 12); // LSTEINHEITENFARBE
}

// The texts of a record come from a file: a code in them is shown, the columns stay in place.
TEST_F(OverviewTest, CodesInARecordAreShownAsWritten) {
  CallRecord call = Call("Hans Muster", 3);
  call.AreaCode = "0`f1:";
  call.ZoneName = "C\x01ity";
  const auto pieces = OverviewLine(1, call, f.door.state.config);
  EXPECT_EQ(pieces[1].text, "0``f1:           ");
  EXPECT_EQ(pieces[6].text, "C^Aity       ");
}

TEST_F(OverviewTest, TwoCallsTotalsAndRecordNumbersOfTheWholeFile) {
  Calls({Call("Hans Muster", 5), Call("Erna Beispiel", 3), Call("hans muster", 9),
         Call("Hans Muster", 12, "18:30")});
  f.io.Type("\r");
  MonthlyOverview(f.door);
  EXPECT_FALSE(f.door.state.menu_active);
  const std::string top = "\xDA" + std::string(77, '\xC4') + "\xBF";
  EXPECT_EQ(f.io.Row(1).substr(0, 79), top);
  EXPECT_EQ(
      f.io.Row(2).substr(0, 79),
      "\xB3 Nr.   Vorwahl         Datum    Logon Minuten Tarif        Zone        Einh. \xB3");
  EXPECT_EQ(f.io.AttrAt(1, 1), 0x0B); // LSTHEADERFARBE 11 on 0
  // Record numbers 1 and 4: the other callers' calls lie between (letter case counts).
  EXPECT_TRUE(f.io.Row(4).starts_with("    1   0221"));
  EXPECT_TRUE(f.io.Row(5).starts_with("    4   0221            02.03    18:30"));
  EXPECT_EQ(f.io.Row(6).substr(0, 79), std::string(79, '\xC4'));
  EXPECT_TRUE(f.io.Row(7).starts_with("  Einheiten Gesamt: 17        Kosten Gesamt: 2.04 "));
  EXPECT_EQ(f.io.AttrAt(3, 7), 0x0B); // LSTFOOTERFARBE
  EXPECT_TRUE(f.io.Row(9).starts_with("  Weiter mit <RETURN>... "));
  EXPECT_EQ(f.io.AttrAt(3, 9), 0x03); // LSTRETURNFARBE
  EXPECT_FALSE(f.io.KeysLeft());      // the Enter was waited for
}

TEST_F(OverviewTest, NoCallsOfTheCaller) {
  Calls({Call("Erna Beispiel", 3)});
  f.io.Type("\r");
  MonthlyOverview(f.door);
  const std::string line = "Leider keine Eintraege gefunden";
  EXPECT_EQ(f.io.TextAt(41 - static_cast<int>(line.size() / 2), 4, line.size()), line);
  EXPECT_TRUE(f.io.Row(6).starts_with("  Einheiten Gesamt: 0        Kosten Gesamt: 0.00 "));
  EXPECT_TRUE(f.io.Row(8).starts_with("  Weiter mit <RETURN>..."));
}

TEST_F(OverviewTest, MissingDatabase) {
  MonthlyOverview(f.door); // no key is awaited
  const std::string line = " Datei ZEVANO.CDB nicht vorhanden oder gelocked";
  EXPECT_EQ(f.io.TextAt(41 - static_cast<int>(line.size() / 2), 5, line.size()), line);
  EXPECT_EQ(f.io.written.find("Gesamt"), std::string::npos);
  EXPECT_FALSE(f.door.state.menu_active);
}

TEST_F(OverviewTest, PagesOfTwentyCallsOnAScreenOf24Lines) {
  Calls(std::vector<CallRecord>(21, Call("Hans Muster", 2)));
  f.io.Type("\r\r");
  MonthlyOverview(f.door);
  // The last screen is the second page: the heading again and call 21 on row 4.
  EXPECT_TRUE(f.io.Row(2).starts_with("\xB3 Nr."));
  EXPECT_TRUE(f.io.Row(4).starts_with("   21   0221"));
  EXPECT_TRUE(f.io.Row(6).starts_with("  Einheiten Gesamt: 42        Kosten Gesamt: 5.04 "));
  // The page break came after the 20th call: the prompt followed call 20's line.
  const std::string &w = f.io.written;
  const std::size_t call20 = w.find("   20   ");
  const std::size_t call21 = w.find("   21   ");
  const std::size_t prompt = w.find("  Weiter mit <RETURN>...", call20);
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_LT(prompt, call21);
}

} // namespace
} // namespace zevano::door
