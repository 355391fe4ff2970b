#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "records/short_text.h"

namespace zevano::records {

inline constexpr std::size_t kCallerRecordSize = 68;

// One caller of the user base ZEVANO.USR; the name is unique in the file.
struct CallerRecord {
  static constexpr std::size_t kSize = kCallerRecordSize;

  ShortText<35> UserName;
  ShortText<10> AreaCode; // as known when the record was created
  std::uint8_t StatementDay = 1;
  std::uint16_t NetmailZone = 0;
  std::uint16_t NetmailNet = 0;
  std::uint16_t NetmailNode = 0;
  std::uint16_t NetmailPoint = 0;
  std::uint8_t FileAttachChoice = 0; // 1 = yes
  std::uint8_t NetmailChoice = 0;    // 1 = yes
  std::uint8_t DeletedMark = 0;      // nonzero: dropped at the next packing
  ShortText<8> LastStatementDate;    // "DD.MM.YY"

  // Bytes missing behind a short `in` read as zero.
  [[nodiscard]] static CallerRecord Decode(std::span<const std::uint8_t> in);
  // Writes all kSize bytes of `out` (at least kSize long).
  void Encode(std::span<std::uint8_t> out) const;

  friend bool operator==(const CallerRecord &, const CallerRecord &) = default;
};

// Where the fields stand in the record's bytes: for the codec and for the scans that read a
// field or two of every caller without decoding them.
namespace caller_record_offset {
inline constexpr std::size_t kUserName = 0;
inline constexpr std::size_t kAreaCode = 36;
inline constexpr std::size_t kStatementDay = 47;
inline constexpr std::size_t kNetmailZone = 48;
inline constexpr std::size_t kNetmailNet = 50;
inline constexpr std::size_t kNetmailNode = 52;
inline constexpr std::size_t kNetmailPoint = 54;
inline constexpr std::size_t kFileAttachChoice = 56;
inline constexpr std::size_t kNetmailChoice = 57;
inline constexpr std::size_t kDeletedMark = 58;
inline constexpr std::size_t kLastStatementDate = 59;
} // namespace caller_record_offset

} // namespace zevano::records
