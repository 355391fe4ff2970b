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

// Where the fields stand in the record's bytes: for the codec and for the scans that read a
// field or two of a million calls without decoding them.
namespace call_record_offset {
inline constexpr std::size_t kUserName = 0;
inline constexpr std::size_t kAreaCode = 36;
inline constexpr std::size_t kCallDate = 47;
inline constexpr std::size_t kLogonTime = 53;
inline constexpr std::size_t kDuration = 59;
inline constexpr std::size_t kPeriodName = 66;
inline constexpr std::size_t kZoneName = 77;
inline constexpr std::size_t kUnits = 88;
inline constexpr std::size_t kCallDay = 94;
inline constexpr std::size_t kCallYear = 96;
inline constexpr std::size_t kRecordMark = 98;
} // namespace call_record_offset

} // namespace zevano::records
