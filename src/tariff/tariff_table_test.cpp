#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tariff/tariff_table.h"

namespace zevano::tariff {
namespace {

constexpr TariffZone kZones[] = {TariffZone::City, TariffZone::Region50, TariffZone::Region200,
                                 TariffZone::Fern};

TariffContext Context(TariffZone zone, bool holiday) {
  TariffContext c;
  c.zone = zone;
  c.holiday_tariff = holiday;
  return c;
}

// The Telekom table as the tariff sheet prints it: hour groups with a name and four rates.
struct Group {
  std::uint16_t first, last;
  const char *name;
  double rates[4];
};
constexpr Group kWorkday[] = {
    {0, 1, "Mondschein", {240, 60, 36, 30}},    {2, 4, "Nacht", {240, 120, 120, 120}},
    {5, 8, "Freizeit", {150, 45, 22.5, 21.5}},  {9, 11, "Vormittag", {90, 26, 13, 12}},
    {12, 17, "Nachmittag", {90, 30, 14, 13.5}}, {18, 20, "Freizeit", {150, 45, 22.5, 21.5}},
    {21, 23, "Mondschein", {240, 60, 36, 30}},
};
constexpr Group kHoliday[] = {
    {0, 4, "Mondschein", {240, 60, 36, 36}},
    {5, 20, "Freizeit", {150, 45, 36, 36}},
    {21, 23, "Mondschein", {240, 60, 36, 36}},
};

void CheckTable(bool holiday, const Group *groups, std::size_t count) {
  for (std::size_t g = 0; g < count; ++g) {
    for (std::uint16_t h = groups[g].first; h <= groups[g].last; ++h) {
      for (int z = 0; z < 4; ++z) {
        const TariffContext c = Context(kZones[z], holiday);
        EXPECT_EQ(SecondsPerUnit(c, h).value(), groups[g].rates[z])
            << "holiday " << holiday << " hour " << h << " zone " << z;
        EXPECT_EQ(TariffPeriodName(c, h), std::string(groups[g].name))
            << "holiday " << holiday << " hour " << h << " zone " << z;
      }
    }
  }
}

TEST(TariffTable, EveryHourOfAWorkingDay) { CheckTable(false, kWorkday, std::size(kWorkday)); }

TEST(TariffTable, EveryHourOfAHoliday) { CheckTable(true, kHoliday, std::size(kHoliday)); }

TEST(TariffTable, HoursAboveTwentyThreeCountAsTwentyThree) {
  for (bool holiday : {false, true}) {
    for (TariffZone zone : kZones) {
      const TariffContext c = Context(zone, holiday);
      for (int hour : {24, 25, 99, 1000, 65535}) {
        const auto h = static_cast<std::uint16_t>(hour);
        EXPECT_EQ(SecondsPerUnit(c, h), SecondsPerUnit(c, 23)) << h;
        EXPECT_EQ(TariffPeriodName(c, h), TariffPeriodName(c, 23)) << h;
      }
    }
  }
}

TEST(TariffTable, BoundariesThatLookIrregular) {
  const TariffContext city = Context(TariffZone::City, false);
  EXPECT_EQ(SecondsPerUnit(city, 17).value(), 90);
  EXPECT_EQ(SecondsPerUnit(city, 18).value(), 150);
  EXPECT_EQ(TariffPeriodName(city, 17), std::string("Nachmittag"));
  EXPECT_EQ(TariffPeriodName(city, 18), std::string("Freizeit"));
  // Same rate at 1 and 2 o'clock although the names differ: no split there.
  EXPECT_EQ(SecondsPerUnit(city, 1), SecondsPerUnit(city, 2));
  EXPECT_NE(TariffPeriodName(city, 1), TariffPeriodName(city, 2));

  EXPECT_EQ(SecondsPerUnit(Context(TariffZone::Region50, false), 4).value(), 120);
  EXPECT_EQ(SecondsPerUnit(Context(TariffZone::Region50, false), 5).value(), 45);
  EXPECT_EQ(SecondsPerUnit(Context(TariffZone::Region50, true), 4).value(), 60);
  EXPECT_EQ(SecondsPerUnit(Context(TariffZone::Region50, true), 5).value(), 45);

  // A weekend night on Fern lasts longer than a working night.
  EXPECT_EQ(SecondsPerUnit(Context(TariffZone::Fern, true), 0).value(), 36);
  EXPECT_EQ(SecondsPerUnit(Context(TariffZone::Fern, false), 0).value(), 30);
}

TEST(TariffTable, ZoneDisplayNames) {
  EXPECT_EQ(ZoneDisplayName(TariffZone::City), "City");
  EXPECT_EQ(ZoneDisplayName(TariffZone::Region50), "Region 50");
  EXPECT_EQ(ZoneDisplayName(TariffZone::Region200), "Region 200");
  EXPECT_EQ(ZoneDisplayName(TariffZone::Fern), "Fern");
  EXPECT_EQ(static_cast<int>(TariffZone::City), 1);
  EXPECT_EQ(static_cast<int>(TariffZone::Region50), 2);
  EXPECT_EQ(static_cast<int>(TariffZone::Region200), 4);
  EXPECT_EQ(static_cast<int>(TariffZone::Fern), 8);
}

} // namespace
} // namespace zevano::tariff
