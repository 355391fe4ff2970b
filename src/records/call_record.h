#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "records/real48.h"
#include "records/short_text.h"

namespace zevano::records {

inline constexpr std::size_t kCallRecordSize = 99;

// One costed call of the call database ZEVANO.CDB, in the order the calls were recorded.
struct CallRecord {
  static constexpr std::size_t kSize = kCallRecordSize;
  static constexpr std::uint8_t kMark = 'H';

  ShortText<35> UserName;
  ShortText<10> AreaCode;   // "?????" when none could be found
  ShortText<5> CallDate;    // "DD.MM", the day the call was recorded
  ShortText<5> LogonTime;   // "hh:mm" as RemoteAccess recorded it
  ShortText<6> Duration;    // FormatDuration of the costed seconds
  ShortText<10> PeriodName; // tariff period of the logon hour
  ShortText<10> ZoneName;
  Real48 Units; // whole units; 0 for a kept local login
  std::uint16_t CallDay = 0;
  std::uint16_t CallYear = 0;
  std::uint8_t RecordMark = kMark; // written as 'H', ignored on reading

  // Bytes missing behind a short `in` read as zero.
  [[nodiscard]] static CallRecord Decode(std::span<const std::uint8_t> in);
  // Writes all kSize bytes of `out` (at least kSize long).
  void Encode(std::span<std::uint8_t> out) const;

  friend bool operator==(const CallRecord &, const CallRecord &) = default;
};

// The Duration text: minutes in decimal, ":", two-digit seconds, left-padded with spaces to
// 6 characters and cut to the first 6 (1000 min 5 s gives "1000:0").
[[nodiscard]] std::string FormatDuration(std::uint32_t total_seconds);

} // namespace zevano::records
