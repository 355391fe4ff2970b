#include "door/cost_screen.h"

#include <gtest/gtest.h>

#include "door/testing/door_testing.h"

namespace zevano::door {
namespace {

using tariff::TariffZone;

TEST(CostTexts, FormatsOfTheFields) {
  EXPECT_EQ(UnitsText(records::Real48(3.0)), "3");
  EXPECT_EQ(UnitsText(records::Real48(12.0)), "12");
  EXPECT_EQ(CostText(records::Real48(0.36)), "0.36 DM ");
  EXPECT_EQ(CostText(records::Real48(12.0 * 0.12)), "1.44 DM ");
  EXPECT_EQ(CostText(records::Real48(0.0)), "0.00 DM ");
  EXPECT_EQ(RateText(records::Real48(22.5)), "22.5 Sekunden");
  EXPECT_EQ(RateText(records::Real48(150.0)), "150.0 Sekunden");
  EXPECT_EQ(OnlineTimeText(230), "3:50 Minuten");
  EXPECT_EQ(OnlineTimeText(45), "0:45 Minuten");
  EXPECT_EQ(OnlineTimeText(3605), "60:05 Minuten");
  // Halves round away from zero; the width pads in front.
  EXPECT_EQ(Fixed(0.125, 2, 0), "0.13");
  EXPECT_EQ(Fixed(2.5, 0, 4), "   3");
  EXPECT_EQ(Fixed(0.1, 2, 6), "  0.10");
}

struct CostScreenTest : ::testing::Test {
  DoorFixture f;
  const records::DoorConfig &cfg = f.door.state.config;
};

// The worked example: logged in at 10:00, now 10:03:05 on a working day in City.
TEST_F(CostScreenTest, WorkedExampleLandsAtTheConfiguredPlaces) {
  f.Start(TariffZone::City);
  f.SetTime(10, 3, 5);
  ShowCostScreen(f.door, "ZEVANO");
  EXPECT_EQ(f.io.shown_files, std::vector<std::string>{"ZEVANO"});
  EXPECT_EQ(f.io.TextAt(29, 5, 8), "0221    ");
  EXPECT_EQ(f.io.TextAt(29, 7, 13), "3:50 Minuten ");
  EXPECT_EQ(f.io.TextAt(29, 8, 2), "3 ");
  EXPECT_EQ(f.io.TextAt(29, 9, 7), "0.12 DM");
  EXPECT_EQ(f.io.TextAt(61, 5, 8), "0.36 DM ");
  EXPECT_EQ(f.io.TextAt(29, 10, 4), "City");
  EXPECT_EQ(f.io.TextAt(29, 11, 9), "Vormittag");
  EXPECT_EQ(f.io.TextAt(29, 12, 13), "90.0 Sekunden");
  // Text in TEXTFARBE on HINTERGRUNDFARBE (0 on 7), the cost in GEBUEHRENFARBE (4 on 7).
  EXPECT_EQ(f.io.AttrAt(29, 7), 0x70);
  EXPECT_EQ(f.io.AttrAt(61, 5), 0x74);
  // The surcharge is pending again for the next costing.
  EXPECT_EQ(f.door.state.tariff.pending_surcharge, 45);
  EXPECT_EQ(f.io.SentAttr(), 0x77); // what follows a field is invisible (7 on 7)
}

TEST_F(CostScreenTest, AtLoginTheSurchargeAloneCostsOneUnit) {
  f.Start(TariffZone::City);
  f.SetTime(10, 0, 0);
  ShowCostScreen(f.door, "ZEVANO");
  EXPECT_EQ(f.io.TextAt(29, 7, 12), "0:45 Minuten");
  EXPECT_EQ(f.io.TextAt(29, 8, 1), "1");
  EXPECT_EQ(f.io.TextAt(61, 5, 8), "0.12 DM ");
  EXPECT_EQ(f.io.TextAt(29, 12, 13), "90.0 Sekunden");
  EXPECT_EQ(f.io.TextAt(29, 11, 9), "Vormittag");
}

TEST_F(CostScreenTest, PlacesAndColoursComeFromTheConfiguration) {
  testing::WriteFileBytes(f.dir / "ZEVANO.CFG",
                          "ONLINEZEITPOSX = 5\r\nONLINEZEITPOSY = 20\r\nKOSTENPOSX = 10\r\n"
                          "KOSTENPOSY = 21\r\nGEBUEHRENFARBE = 14\r\nGEBUEHRENHINTERGRUND = 1\r\n");
  ASSERT_EQ(records::ReadDoorConfig(f.dir.path(), f.door.state.config, f.clock),
            records::DoorConfigResult::kRead);
  f.Start(TariffZone::City);
  f.SetTime(10, 3, 5);
  ShowCostScreen(f.door, "ZEVANO");
  EXPECT_EQ(f.io.TextAt(5, 20, 12), "3:50 Minuten");
  EXPECT_EQ(f.io.TextAt(10, 21, 7), "0.36 DM");
  EXPECT_EQ(f.io.AttrAt(10, 21), 0x1E);
}

// The update of the normal run, after the first cost screen.
struct UpdateTest : CostScreenTest {
  void Show(int h, int m, int s) {
    f.SetTime(h, m, s);
    ShowCostScreen(f.door, "ZEVANO");
    DoorState &st = f.door.state;
    st.shown_rate = st.current_rate;
    st.shown_period = st.current_period;
    st.shown_units = st.units;
    f.io.ClearWrites();
  }
  // The texts written by the last update.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto &w : f.io.writes)
      out.push_back(w.text);
    return out;
  }
};

TEST_F(UpdateTest, SteadyStateWritesOnlyClockAndOnlineTime) {
  f.Start(TariffZone::City);
  Show(10, 3, 5);
  f.SetTime(10, 3, 6);
  ASSERT_TRUE(UpdateCostScreen(f.door));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"10:03:06", "3:51 Minuten"}));
  EXPECT_EQ(f.io.TextAt(2, 2, 8), "10:03:06");
  EXPECT_EQ(f.io.AttrAt(2, 2), 0x70); // ZEITFARBE 0 on ZEITHINTERGRUND 7
  // Between updates the cursor rests at column 1, row 3, invisible.
  EXPECT_EQ(f.io.CursorColumn(), 1);
  EXPECT_EQ(f.io.CursorRow(), 3);
  EXPECT_EQ(f.io.SentAttr(), 0x77);
  // A second pass within the same clock second does nothing at all.
  f.io.ClearWrites();
  EXPECT_FALSE(UpdateCostScreen(f.door));
  EXPECT_TRUE(f.io.writes.empty());
}

TEST_F(UpdateTest, NewUnitWritesUnitsAndCost) {
  f.Start(TariffZone::City);
  Show(10, 3, 5);       // 230 s: 3 units
  f.SetTime(10, 4, 15); // 300 s: 3.33 units, rounded up to 4
  ASSERT_TRUE(UpdateCostScreen(f.door));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"10:04:15", "5:00 Minuten", "4", "0.48 DM "}));
  EXPECT_EQ(f.io.TextAt(61, 5, 7), "0.48 DM");
}

TEST_F(UpdateTest, HourChangeInRegion50) {
  f.Start(TariffZone::Region50, "0228");
  Show(11, 59, 59);
  EXPECT_EQ(f.io.TextAt(29, 12, 13), "26.0 Sekunden");
  EXPECT_EQ(f.io.TextAt(29, 11, 9), "Vormittag");
  f.SetTime(12, 0, 0);
  ASSERT_TRUE(UpdateCostScreen(f.door));
  EXPECT_EQ(f.io.TextAt(29, 12, 13), "30.0 Sekunden");
  EXPECT_EQ(f.io.TextAt(29, 11, 10), "Nachmittag");
  const auto texts = Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "30.0 Sekunden"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Nachmittag"), texts.end());
}

TEST_F(UpdateTest, AShorterPeriodNameLeavesNothingOfTheLongerOne) {
  f.Start(TariffZone::City);
  Show(17, 59, 59);
  EXPECT_EQ(f.io.TextAt(29, 11, 10), "Nachmittag");
  f.SetTime(18, 0, 0);
  ASSERT_TRUE(UpdateCostScreen(f.door));
  EXPECT_EQ(f.io.TextAt(29, 11, 11), "Freizeit   ");
}

TEST_F(UpdateTest, ShownUnitsNeverGoDown) {
  f.Start(TariffZone::City);
  Show(10, 3, 5);
  DoorState &st = f.door.state;
  st.shown_units = records::Real48(9.0); // as if a higher count had been shown before
  f.SetTime(10, 3, 6);
  ASSERT_TRUE(UpdateCostScreen(f.door));
  for (const auto &t : Texts())
    EXPECT_NE(t, "3");
  EXPECT_EQ(st.shown_units.value(), 9.0);
  // The redraw after a menu keeps the higher count too.
  ShowCostScreen(f.door, "ZEVANO");
  EXPECT_EQ(f.io.TextAt(29, 8, 2), "9 ");
  EXPECT_EQ(f.io.TextAt(61, 5, 7), "1.08 DM");
}

TEST_F(UpdateTest, TheClockIsNotDrawnWhileAMenuOwnsTheScreen) {
  f.Start(TariffZone::City);
  Show(10, 3, 5);
  f.door.state.menu_active = true;
  f.SetTime(10, 3, 6);
  ASSERT_TRUE(UpdateCostScreen(f.door));
  EXPECT_EQ(Texts().front(), "3:51 Minuten");
}

// ---- the loop ----

struct CostLoopTest : UpdateTest {
  void SetUp() override {
    f.Start(TariffZone::City);
    Show(10, 3, 5);
    f.door.state.last_second = kNoSecond;
  }
  int Updates() const {
    int n = 0;
    for (const auto &w : f.io.writes)
      n += w.text.find(" Minuten") != std::string::npos;
    return n;
  }
};

TEST_F(CostLoopTest, OtherKeysDoNotStopTheUpdates) {
  f.io.TypeAt(2500, "x");
  f.io.TypeAt(5200, "-");
  CostLoop(f.door);
  // Seconds 10:03:05 to 10:03:10, one update each; none after the "-".
  EXPECT_EQ(Updates(), 6);
  EXPECT_EQ(f.io.TextAt(29, 7, 12), "3:55 Minuten");
  EXPECT_TRUE(f.io.log.empty());
}

TEST_F(CostLoopTest, AtMostOneUpdatePerSecondWhileKeysArrive) {
  for (int ms = 100; ms < 3000; ms += 100)
    f.io.TypeAt(static_cast<std::uint64_t>(ms), "x");
  f.io.TypeAt(3000, "-");
  CostLoop(f.door);
  EXPECT_EQ(Updates(), 3);
}

TEST_F(CostLoopTest, HelpAndBack) {
  f.io.display_files["HILFE"] = "\x0cHILFE-TEXT";
  f.io.TypeAt(1200, "h");
  f.io.TypeAt(1500, "x\r"); // "x" is not Enter: help stays until Enter
  f.io.TypeAt(3100, "-");
  CostLoop(f.door);
  EXPECT_EQ(f.io.log, std::vector<std::string>{"\xC7\xC4 Hilfsmenu"});
  EXPECT_EQ(f.io.shown_files, (std::vector<std::string>{"ZEVANO", "HILFE", "ZEVANO"}));
  // The whole cost screen is there again and updated.
  EXPECT_EQ(f.io.TextAt(29, 10, 4), "City");
  EXPECT_EQ(f.io.TextAt(29, 7, 12), "3:53 Minuten");
  EXPECT_FALSE(f.door.state.menu_active);
  EXPECT_EQ(f.door.state.last_key, '-');
}

TEST_F(CostLoopTest, ExtendedKeysOpenNothing) {
  // Cursor left and right arrive as 0 "K" and 0 "M": the scan codes are not commands.
  f.io.TypeAt(1200, std::string("\0K\0M\0H", 6));
  f.io.TypeAt(2100, "-");
  CostLoop(f.door);
  EXPECT_TRUE(f.io.log.empty());
  EXPECT_EQ(f.io.shown_files, std::vector<std::string>{"ZEVANO"});
}

TEST_F(CostLoopTest, CommandKeysLogAfterTheirAction) {
  testing::WriteFileBytes(f.dir / "ZEVANO.CDB", "");
  f.io.TypeAt(1200, "m");
  f.io.TypeAt(1300, "\r"); // leaves the overview
  f.io.TypeAt(2100, "\r"); // area-code change
  f.io.TypeAt(2200, "030\r");
  f.io.TypeAt(3100, "-");
  CostLoop(f.door);
  EXPECT_EQ(f.io.log,
            (std::vector<std::string>{"\xC7\xC4 Monatsuebersicht", "\xC7\xC4 Vorwahlaenderung"}));
  EXPECT_EQ(f.door.state.current_area_code, "030");
  EXPECT_EQ(f.door.state.tariff.zone, TariffZone::Fern);
  EXPECT_EQ(f.io.TextAt(29, 10, 4), "Fern");
}

TEST_F(CostLoopTest, IdlesBetweenSecondsInsteadOfSpinning) {
  f.io.TypeAt(60000, "-");
  CostLoop(f.door);
  // A minute without keys: one update per second, and the fake's poll limit was never hit.
  EXPECT_EQ(Updates(), 60);
}

} // namespace
} // namespace zevano::door
