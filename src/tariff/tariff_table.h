#pragma once
#include <cstdint>
#include <string_view>

#include "records/real48.h"
#include "records/short_text.h"

namespace zevano::tariff {

// Distance zone of a call. The values are internal only; files hold the display name.
enum class TariffZone : std::uint8_t { City = 1, Region50 = 2, Region200 = 4, Fern = 8 };

// "City", "Region 50", "Region 200", "Fern": shown on the cost screen, stored in call records.
[[nodiscard]] std::string_view ZoneDisplayName(TariffZone zone) noexcept;

// The tariff state of one program run. Each program holds exactly one; the zone and the holiday
// flag are set at start (the zone again when the area code changes), the costing fields before
// every costing (see ChargeUnits).
struct TariffContext {
  enum class Program : std::uint8_t {
    kDoor,    // round-up test divides by round_up_rate (the rate of the current hour)
    kUtility, // round-up test divides by the rate of the part being costed
  };

  TariffZone zone = TariffZone::Fern;
  // Weekend/holiday tariff: Saturday, Sunday, 24 and 31 December, the dates of FEIERTAG.CTL.
  bool holiday_tariff = false;
  // Seconds still to be added to the call; the first part costed takes them and leaves 0.
  std::uint16_t pending_surcharge = 0;
  // Elapsed seconds of the whole call including the surcharge; read by the round-up test.
  std::int32_t call_seconds = 0;
  // Seconds per unit the door's round-up test divides by; unused by the utility.
  records::Real48 round_up_rate{};
  Program program = Program::kUtility;
};

// Seconds one charge unit lasts in the context's zone, with its holiday flag, at the given hour.
// Hours above 23 count as 23 (every comparison is unsigned).
[[nodiscard]] records::Real48 SecondsPerUnit(const TariffContext &context, std::uint16_t hour);

// "Mondschein", "Nacht", "Freizeit", "Vormittag" or "Nachmittag"; depends on the holiday flag and
// the hour only, not on the zone.
[[nodiscard]] records::ShortText<10> TariffPeriodName(const TariffContext &context,
                                                      std::uint16_t hour);

} // namespace zevano::tariff
