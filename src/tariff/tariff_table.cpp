#include "tariff/tariff_table.h"

#include <cstddef>
#include <span>

namespace zevano::tariff {
namespace {

// Column of a zone in the rates of a tariff period.
int ZoneColumn(TariffZone zone) noexcept {
  switch (zone) {
  case TariffZone::City:
    return 0;
  case TariffZone::Region50:
    return 1;
  case TariffZone::Region200:
    return 2;
  case TariffZone::Fern:
    break;
  }
  return 3;
}

// One period of the tariff: the hours it covers (both inclusive), its name and the seconds one
// unit lasts in it for City, Region 50, Region 200, Fern. Every rate is a multiple of 0.5, so
// the Real48 made from it is exact and rates compare exactly.
struct TariffPeriod {
  std::uint16_t first_hour;
  std::uint16_t last_hour;
  std::string_view name;
  double seconds_per_unit[4];
};

constexpr std::uint16_t kLastHour = 23;

// The Telekom tariff. A new tariff is a change of these two tables only.
constexpr TariffPeriod kWorkdayTariff[] = {
    {0, 1, "Mondschein", {240, 60, 36, 30}},    {2, 4, "Nacht", {240, 120, 120, 120}},
    {5, 8, "Freizeit", {150, 45, 22.5, 21.5}},  {9, 11, "Vormittag", {90, 26, 13, 12}},
    {12, 17, "Nachmittag", {90, 30, 14, 13.5}}, {18, 20, "Freizeit", {150, 45, 22.5, 21.5}},
    {21, 23, "Mondschein", {240, 60, 36, 30}},
};
constexpr TariffPeriod kHolidayTariff[] = {
    {0, 4, "Mondschein", {240, 60, 36, 36}},
    {5, 20, "Freizeit", {150, 45, 36, 36}},
    {21, 23, "Mondschein", {240, 60, 36, 36}},
};

// A table must cover 0..23 in order, each hour once, so that every lookup finds a period.
template <std::size_t N> constexpr bool CoversEveryHour(const TariffPeriod (&table)[N]) {
  std::uint16_t next = 0;
  for (const TariffPeriod &period : table) {
    if (period.first_hour != next || period.last_hour < period.first_hour)
      return false;
    next = static_cast<std::uint16_t>(period.last_hour + 1);
  }
  return next == kLastHour + 1;
}
static_assert(CoversEveryHour(kWorkdayTariff));
static_assert(CoversEveryHour(kHolidayTariff));

const TariffPeriod &PeriodOf(bool holiday, std::uint16_t hour) noexcept {
  const std::span<const TariffPeriod> table = holiday
                                                  ? std::span<const TariffPeriod>(kHolidayTariff)
                                                  : std::span<const TariffPeriod>(kWorkdayTariff);
  const std::uint16_t h = hour > kLastHour ? kLastHour : hour;
  for (const TariffPeriod &period : table) {
    if (h <= period.last_hour)
      return period;
  }
  return table.back();
}

} // namespace

std::string_view ZoneDisplayName(TariffZone zone) noexcept {
  switch (zone) {
  case TariffZone::City:
    return "City";
  case TariffZone::Region50:
    return "Region 50";
  case TariffZone::Region200:
    return "Region 200";
  case TariffZone::Fern:
    break;
  }
  return "Fern";
}

records::Real48 SecondsPerUnit(const TariffContext &context, std::uint16_t hour) {
  const TariffPeriod &period = PeriodOf(context.holiday_tariff, hour);
  return records::Real48(period.seconds_per_unit[ZoneColumn(context.zone)]);
}

records::ShortText<10> TariffPeriodName(const TariffContext &context, std::uint16_t hour) {
  return records::ShortText<10>(PeriodOf(context.holiday_tariff, hour).name);
}

} // namespace zevano::tariff
