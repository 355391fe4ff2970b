#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace zevano::records {

// The 6-byte real of Turbo Pascal: byte 0 exponent (bias 129, 0 = zero), bytes 1-5 the
// mantissa with an implicit leading 1 (least significant first), bit 7 of byte 5 the sign.
// A double holds every Real48 exactly; encoding rounds to the nearest 39-bit mantissa.
class Real48 {
public:
  constexpr Real48() = default;
  explicit Real48(double value); // NOLINT

  [[nodiscard]] static Real48 FromBytes(std::span<const std::uint8_t> six);
  void ToBytes(std::span<std::uint8_t> six) const;
  [[nodiscard]] std::array<std::uint8_t, 6> Bytes() const;

  [[nodiscard]] double value() const noexcept { return value_; }
  friend bool operator==(const Real48 &a, const Real48 &b) { return a.value_ == b.value_; }

private:
  double value_ = 0.0;
};

} // namespace zevano::records
