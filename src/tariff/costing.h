#pragma once
#include <cstdint>
#include <string_view>

#include "records/real48.h"
#include "tariff/tariff_table.h"

namespace zevano::tariff {

// Price of one charge unit in DM; fixed, no setting changes it.
inline constexpr double kUnitPrice = 0.12;
inline constexpr std::string_view kUnitPriceText = "0.12 DM";
// A call whose length lies more than this fraction of a unit past a whole unit is rounded up.
inline constexpr double kRoundUpThreshold = 0.005;

// Seconds from the start to the end time. The day numbers only tell whether the end lies on the
// next day (they differ) or on the same day (they are equal); a span over more than one
// midnight is not represented. Computed in 32-bit signed arithmetic throughout.
[[nodiscard]] std::int32_t ElapsedSeconds(std::uint16_t start_day, std::uint16_t start_hour,
                                          std::uint16_t start_minute, std::uint16_t start_second,
                                          std::uint16_t end_day, std::uint16_t end_hour,
                                          std::uint16_t end_minute, std::uint16_t end_second);

// Charge units of the span h1:m1:s1 .. h2:m2:s2 in the context's zone and holiday tariff.
//
// Calling order: set pending_surcharge and call_seconds (the door also round_up_rate) first,
// call once for the whole span, then restore pending_surcharge; the costing leaves it at 0.
//
// When the rates of the start and the end hour are equal the span is costed as one part, the
// hours between are not looked at. Otherwise it is split at every hour boundary: h1:m1:s1 ..
// h1:59:59, then h:00:00 .. h:59:59 for every hour in between, then h2:00:00 .. h2:m2:s2. A
// full hour thus counts 3599 seconds. The start part is costed first and takes the surcharge.
//
// A split call that crosses midnight (end hour below start hour) runs through the hours before
// midnight and then those after it: the start part, the full hours h1+1 .. 23, the full hours
// 0 .. h2-1, then the end part. Midnight is a boundary like any other (23:59:59 to 0:00:00
// drops its second), each part is costed at its own hour's rate and gets its own round-up test.
//
// Every part rounds up by one unit when call_seconds / R has a fractional part above
// kRoundUpThreshold, where R is round_up_rate in the door and the part's own rate in the
// utility. A part never costs less than 0 units, also when its end lies before its start.
[[nodiscard]] records::Real48 ChargeUnits(TariffContext &context, std::uint16_t h1,
                                          std::uint16_t m1, std::uint16_t s1, std::uint16_t h2,
                                          std::uint16_t m2, std::uint16_t s2);

// Price in DM of a number of units: units x 0.12, in Real48 precision.
[[nodiscard]] records::Real48 CostOfUnits(records::Real48 units);

} // namespace zevano::tariff
