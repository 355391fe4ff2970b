#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "records/short_text.h"

namespace zevano::rafiles {

using records::ShortText;

// A RemoteAccess user record: one per user in USERS.BBS, and the caller's own inside
// EXITINFO.BBS (at offset kExitInfoUserOffset there).
inline constexpr std::size_t kUserRecordSize = 1016;
inline constexpr std::size_t kExitInfoUserOffset = 241;

// Bits of UserRecord::Attribute.
inline constexpr std::uint8_t kAttrClearScreen = 0x02;
inline constexpr std::uint8_t kAttrMorePrompt = 0x04;
inline constexpr std::uint8_t kAttrAnsi = 0x08;
inline constexpr std::uint8_t kAttrFullScreenEditor = 0x40;
inline constexpr std::uint8_t kAttrQuiet = 0x80;
// Bits of UserRecord::Attribute2.
inline constexpr std::uint8_t kAttr2HotKeys = 0x01;
inline constexpr std::uint8_t kAttr2Avatar = 0x02;
inline constexpr std::uint8_t kAttr2FullScreenViewer = 0x04;

// The fields of the user record that the door, its runtime and the utility use. The other
// bytes belong to RemoteAccess: Encode leaves them as they are.
struct UserRecord {
  static constexpr std::size_t kSize = kUserRecordSize;

  ShortText<35> Name;
  ShortText<25> Location;
  ShortText<15> DataPhone;
  ShortText<15> VoicePhone;
  std::uint8_t Attribute = 0;          // kAttr... bits
  std::uint8_t Attribute2 = 0;         // kAttr2... bits
  std::array<std::uint8_t, 4> Flags{}; // flag sets A, B, C, D; bit n = flag n + 1
  std::uint16_t Security = 0;
  std::int16_t MinutesUsedToday = 0;
  std::uint16_t ScreenLength = 0;
  std::uint8_t Language = 0;
  std::uint8_t DateFormat = 0;

  // Bytes missing behind a short `in` read as zero.
  [[nodiscard]] static UserRecord Decode(std::span<const std::uint8_t> in);
  // Writes the fields into `out` (at least kSize bytes) and leaves every other byte as it is;
  // a text field whose value is unchanged keeps its bytes, so Decode then Encode changes nothing.
  void Encode(std::span<std::uint8_t> out) const;

  // Flag `number` (1..8) of set `set` ('A'..'D'); false for anything else.
  [[nodiscard]] bool HasFlag(char set, int number) const noexcept;
  void SetFlag(char set, int number, bool on) noexcept;

  friend bool operator==(const UserRecord &, const UserRecord &) = default;
};

namespace user_record_offset {
inline constexpr std::size_t kName = 0;
inline constexpr std::size_t kLocation = 36;
inline constexpr std::size_t kDataPhone = 387;
inline constexpr std::size_t kVoicePhone = 403;
inline constexpr std::size_t kAttribute = 434;
inline constexpr std::size_t kAttribute2 = 435;
inline constexpr std::size_t kFlags = 436;
inline constexpr std::size_t kSecurity = 450;
inline constexpr std::size_t kMinutesUsedToday = 480;
inline constexpr std::size_t kScreenLength = 482;
inline constexpr std::size_t kLanguage = 915;
inline constexpr std::size_t kDateFormat = 916;
} // namespace user_record_offset

// Whether the raw user record (kUserRecordSize bytes) holds exactly this name (same length,
// same bytes). Reads only the name field; for scanning a large user base without decoding.
[[nodiscard]] bool UserNameEquals(std::span<const std::uint8_t> raw, std::string_view name);

} // namespace zevano::rafiles
