#include "tariff/costing.h"

#include <cmath>

namespace zevano::tariff {
namespace {

constexpr std::uint16_t kLastHour = 23;

// Units of one part that lies within one rate: whole units of the part's seconds plus the
// surcharge still pending, and the round-up test over the whole call.
double CostOnePart(TariffContext &context, records::Real48 rate, std::uint16_t h1, std::uint16_t m1,
                   std::uint16_t s1, std::uint16_t h2, std::uint16_t m2, std::uint16_t s2) {
  const std::uint16_t end_day = h2 < h1 ? 2 : 1;
  const std::int32_t d = ElapsedSeconds(1, h1, m1, s1, end_day, h2, m2, s2);
  const std::int32_t t = d + context.pending_surcharge;
  context.pending_surcharge = 0;

  // A span that ends before it starts has no units rather than negative ones.
  double units = t > 0 ? std::trunc(t / rate.value()) : 0.0;

  const records::Real48 divisor =
      context.program == TariffContext::Program::kDoor ? context.round_up_rate : rate;
  // A door that has not set its rate yet gets no round-up instead of a division by zero.
  if (divisor.value() > 0.0) {
    const double q = records::Real48(context.call_seconds / divisor.value()).value();
    if (q - std::trunc(q) > records::Real48(kRoundUpThreshold).value())
      units += 1.0;
  }
  return units;
}

} // namespace

std::int32_t ElapsedSeconds(std::uint16_t start_day, std::uint16_t start_hour,
                            std::uint16_t start_minute, std::uint16_t start_second,
                            std::uint16_t end_day, std::uint16_t end_hour, std::uint16_t end_minute,
                            std::uint16_t end_second) {
  std::int32_t seconds = start_day != end_day ? 86400 : 0;
  seconds += (static_cast<std::int32_t>(end_hour) - start_hour) * 3600;
  seconds += (static_cast<std::int32_t>(end_minute) - start_minute) * 60;
  seconds += static_cast<std::int32_t>(end_second) - start_second;
  return seconds;
}

records::Real48 ChargeUnits(TariffContext &context, std::uint16_t h1, std::uint16_t m1,
                            std::uint16_t s1, std::uint16_t h2, std::uint16_t m2,
                            std::uint16_t s2) {
  const records::Real48 r1 = SecondsPerUnit(context, h1);
  const records::Real48 r2 = SecondsPerUnit(context, h2);
  if (r1 == r2)
    return records::Real48(CostOnePart(context, r1, h1, m1, s1, h2, m2, s2));

  auto full_hour = [&context](std::uint16_t h) {
    return ChargeUnits(context, h, 0, 0, h, 59, 59).value();
  };
  double units = ChargeUnits(context, h1, m1, s1, h1, 59, 59).value();
  if (h2 >= h1) {
    for (std::uint32_t h = h1 + 1u; h < h2; ++h)
      units += full_hour(static_cast<std::uint16_t>(h));
  } else {
    // Across midnight: the hours left of the start day, then those of the next day.
    for (std::uint32_t h = h1 + 1u; h <= kLastHour; ++h)
      units += full_hour(static_cast<std::uint16_t>(h));
    for (std::uint32_t h = 0; h < h2; ++h)
      units += full_hour(static_cast<std::uint16_t>(h));
  }
  units += ChargeUnits(context, h2, 0, 0, h2, m2, s2).value();
  return records::Real48(units);
}

records::Real48 CostOfUnits(records::Real48 units) {
  return records::Real48(units.value() * records::Real48(kUnitPrice).value());
}

} // namespace zevano::tariff
