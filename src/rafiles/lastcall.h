#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "records/short_text.h"

namespace zevano::rafiles {

using records::ShortText;

inline constexpr std::size_t kLastCallRecordSize = 118;

// One call of LASTCALL.BBS; the last records of the file are the most recent calls. A call
// carries no date. Encode leaves the bytes of the other fields as they are.
struct LastCallRecord {
  static constexpr std::size_t kSize = kLastCallRecordSize;

  ShortText<35> Name;
  std::uint16_t Speed = 0; // 0: a local login at the BBS's own keyboard
  ShortText<5> LogonTime;  // "hh:mm"
  ShortText<5> LogoffTime; // "hh:mm"

  // Bytes missing behind a short `in` read as zero.
  [[nodiscard]] static LastCallRecord Decode(std::span<const std::uint8_t> in);
  // Writes the fields into `out` (at least kSize bytes) and leaves every other byte as it is;
  // a text field whose value is unchanged keeps its bytes, so Decode then Encode changes nothing.
  void Encode(std::span<std::uint8_t> out) const;

  friend bool operator==(const LastCallRecord &, const LastCallRecord &) = default;
};

namespace lastcall_offset {
inline constexpr std::size_t kName = 1;
inline constexpr std::size_t kSpeed = 99;
inline constexpr std::size_t kLogonTime = 105;
inline constexpr std::size_t kLogoffTime = 111;
} // namespace lastcall_offset

} // namespace zevano::rafiles
