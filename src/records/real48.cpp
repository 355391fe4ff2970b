#include "records/real48.h"

#include <cmath>

namespace zevano::records {
namespace {

constexpr double kTwo39 = 549755813888.0; // 2^39

// Rounds a double to what a Real48 can hold (39 mantissa bits, exponent range).
double RoundToReal48(double v) {
  if (v == 0.0 || !std::isfinite(v))
    return 0.0;
  int exp = 0;
  const double frac = std::frexp(std::fabs(v), &exp); // frac in [0.5, 1)
  double mant = std::nearbyint(frac * 2.0 * kTwo39);  // 1.m scaled by 2^39
  if (mant >= 2.0 * kTwo39) {
    mant /= 2.0;
    ++exp;
  }
  const int biased = exp - 1 + 129;
  if (biased <= 0)
    return 0.0;
  if (biased > 255)
    return std::copysign(std::ldexp(2.0 * kTwo39 - 1.0, 255 - 129 - 39), v);
  return std::copysign(std::ldexp(mant, exp - 1 - 39), v);
}

} // namespace

Real48::Real48(double value) : value_(RoundToReal48(value)) {}

Real48 Real48::FromBytes(std::span<const std::uint8_t> six) {
  Real48 r;
  if (six[0] == 0)
    return r;
  std::uint64_t mant = 0;
  for (int i = 5; i >= 1; --i)
    mant = (mant << 8) | six[i];
  const bool negative = (mant >> 39) & 1;
  mant &= (std::uint64_t{1} << 39) - 1;
  const double m = 1.0 + static_cast<double>(mant) / kTwo39;
  const double v = std::ldexp(m, six[0] - 129);
  r.value_ = negative ? -v : v;
  return r;
}

void Real48::ToBytes(std::span<std::uint8_t> six) const {
  for (int i = 0; i < 6; ++i)
    six[i] = 0;
  if (value_ == 0.0)
    return;
  int exp = 0;
  const double frac = std::frexp(std::fabs(value_), &exp); // value = frac * 2^exp
  // value = (1 + mant/2^39) * 2^(exp-1)
  auto mant = static_cast<std::uint64_t>(frac * 2.0 * kTwo39) - (std::uint64_t{1} << 39);
  if (value_ < 0)
    mant |= std::uint64_t{1} << 39;
  six[0] = static_cast<std::uint8_t>(exp - 1 + 129);
  for (int i = 1; i <= 5; ++i) {
    six[i] = static_cast<std::uint8_t>(mant & 0xFF);
    mant >>= 8;
  }
}

std::array<std::uint8_t, 6> Real48::Bytes() const {
  std::array<std::uint8_t, 6> b{};
  ToBytes(b);
  return b;
}

} // namespace zevano::records
