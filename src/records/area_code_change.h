#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "records/short_text.h"

namespace zevano::records {

inline constexpr std::size_t kAreaCodeChangeSize = 59;

// An area code a caller accepted during a call (NNEWNMBR.TDT). Name and login time together
// name the call it applies to.
struct AreaCodeChange {
  static constexpr std::size_t kSize = kAreaCodeChangeSize;

  ShortText<35> UserName;
  ShortText<10> NewAreaCode;
  ShortText<5> LoginDate; // "MM-DD", not evaluated
  ShortText<5> LoginTime; // "hh:mm"

  // Bytes missing behind a short `in` read as zero.
  [[nodiscard]] static AreaCodeChange Decode(std::span<const std::uint8_t> in);
  // Writes all kSize bytes of `out` (at least kSize long).
  void Encode(std::span<std::uint8_t> out) const;

  friend bool operator==(const AreaCodeChange &, const AreaCodeChange &) = default;
};

} // namespace zevano::records
