#include "tariff/tariff_table.h"

namespace zevano::tariff {
namespace {

// Column of a zone in the rate rows below.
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

// Seconds per unit for City, Region 50, Region 200, Fern. Every value is a multiple of 0.5, so
// the Real48 made from it is exact and rates compare exactly.
using RateRow = double[4];
constexpr RateRow kWorkdayMoonlight = {240, 60, 36, 30};   // 0-1, 21-23
constexpr RateRow kWorkdayNight = {240, 120, 120, 120};    // 2-4
constexpr RateRow kWorkdayLeisure = {150, 45, 22.5, 21.5}; // 5-8, 18-20
constexpr RateRow kWorkdayMorning = {90, 26, 13, 12};      // 9-11
constexpr RateRow kWorkdayAfternoon = {90, 30, 14, 13.5};  // 12-17
constexpr RateRow kHolidayNight = {240, 60, 36, 36};       // 0-4, 21-23
constexpr RateRow kHolidayLeisure = {150, 45, 36, 36};     // 5-20

const RateRow &RowOf(bool holiday, std::uint16_t hour) noexcept {
  if (holiday)
    return (hour < 5 || hour > 20) ? kHolidayNight : kHolidayLeisure;
  if (hour < 2 || hour > 20)
    return kWorkdayMoonlight;
  if (hour < 5)
    return kWorkdayNight;
  if (hour < 9)
    return kWorkdayLeisure;
  if (hour < 12)
    return kWorkdayMorning;
  if (hour < 18)
    return kWorkdayAfternoon;
  return kWorkdayLeisure;
}

std::string_view PeriodNameOf(bool holiday, std::uint16_t hour) noexcept {
  if (holiday)
    return (hour < 5 || hour > 20) ? "Mondschein" : "Freizeit";
  if (hour < 2 || hour > 20)
    return "Mondschein";
  if (hour < 5)
    return "Nacht";
  if (hour < 9)
    return "Freizeit";
  if (hour < 12)
    return "Vormittag";
  if (hour < 18)
    return "Nachmittag";
  return "Freizeit";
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
  return records::Real48(RowOf(context.holiday_tariff, hour)[ZoneColumn(context.zone)]);
}

records::ShortText<10> TariffPeriodName(const TariffContext &context, std::uint16_t hour) {
  return records::ShortText<10>(PeriodNameOf(context.holiday_tariff, hour));
}

} // namespace zevano::tariff
