#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "records/short_text.h"

namespace zevano::rafiles {

using records::ShortText;

inline constexpr std::size_t kMessagesRaRecordSize = 224;

// Area types and attribute bits of MESSAGES.RA.
inline constexpr std::uint8_t kAreaTypeNetmail = 1;
inline constexpr std::uint8_t kAreaAttrJam = 0x80;

// One message area of MESSAGES.RA (RemoteAccess 2.0x and 2.5x). Encode leaves the bytes of
// the other fields as they are.
struct MessagesRaRecord {
  static constexpr std::size_t kSize = kMessagesRaRecordSize;

  std::uint16_t AreaNumber = 0; // compared with WRITEMSG under RemoteAccess 2.5x
  // The area's name, where the fixtures write it. The programs do not read it.
  ShortText<40> Name;
  std::uint8_t Type = 0;      // kAreaTypeNetmail = netmail area
  std::uint8_t Attribute = 0; // kAreaAttrJam set: the area lives in a JAM message base
  ShortText<60> JamBase;      // path and base name of the JAM files, without extension

  // Bytes missing behind a short `in` read as zero.
  [[nodiscard]] static MessagesRaRecord Decode(std::span<const std::uint8_t> in);
  // Writes the fields into `out` (at least kSize bytes) and leaves every other byte as it is;
  // a text field whose value is unchanged keeps its bytes, so Decode then Encode changes nothing.
  void Encode(std::span<std::uint8_t> out) const;

  [[nodiscard]] bool IsJam() const noexcept { return (Attribute & kAreaAttrJam) != 0; }
  [[nodiscard]] bool IsNetmail() const noexcept { return Type == kAreaTypeNetmail; }

  friend bool operator==(const MessagesRaRecord &, const MessagesRaRecord &) = default;
};

namespace messages_ra_offset {
inline constexpr std::size_t kAreaNumber = 0;
inline constexpr std::size_t kName = 4;
inline constexpr std::size_t kType = 45;
inline constexpr std::size_t kAttribute = 47;
inline constexpr std::size_t kJamBase = 145;
} // namespace messages_ra_offset

// The message area that receives the monthly statements.
struct MessageArea {
  std::uint16_t area_number = 0; // WRITEMSG
  bool is_jam = false;
  std::string jam_base; // only for a JAM area
  bool is_netmail = false;
  friend bool operator==(const MessageArea &, const MessageArea &) = default;
};

// The index of the record for area `writemsg`: with RAVERSION 250 the first record whose area
// number equals it; with any other version record number `writemsg` counted from 1 (none for
// 0 or a number behind the last record).
[[nodiscard]] std::optional<std::size_t> FindAreaRecord(std::span<const MessagesRaRecord> records,
                                                        std::uint16_t writemsg, int raversion);

// The MessageArea for `writemsg` taken from its record.
[[nodiscard]] MessageArea ToMessageArea(const MessagesRaRecord &record, std::uint16_t writemsg);

} // namespace zevano::rafiles
