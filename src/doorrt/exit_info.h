#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "records/le_codec.h"
#include "records/short_text.h"

namespace zevano::doorrt {

// EXITINFO.BBS, the RemoteAccess 2.0x drop file: one 2363-byte record, read and written whole.
// The runtime interprets the fields below; every other byte is carried unchanged.
inline constexpr std::size_t kExitInfoSize = 2363;

namespace exit_info_offset {
inline constexpr std::size_t kBaudRate = 0;
inline constexpr std::size_t kTotalCalls = 2;
inline constexpr std::size_t kLastCaller = 6;
inline constexpr std::size_t kUserName = 241;  // the caller's user record starts here
inline constexpr std::size_t kLocation = 277;
inline constexpr std::size_t kDataPhone = 628;
inline constexpr std::size_t kVoicePhone = 644;
inline constexpr std::size_t kAttribute = 675;
inline constexpr std::size_t kAttribute2 = 676;
inline constexpr std::size_t kFlags = 677;
inline constexpr std::size_t kSecurity = 691;
inline constexpr std::size_t kMinutesUsed = 721;
inline constexpr std::size_t kScreenLength = 723;
inline constexpr std::size_t kLanguage = 1156;
inline constexpr std::size_t kDateFormat = 1157;
inline constexpr std::size_t kLoginTime = 1278;
inline constexpr std::size_t kLoginDate = 1284;
inline constexpr std::size_t kMinutesLeft = 1293;
inline constexpr std::size_t kUserRecordNumber = 1299;
inline constexpr std::size_t kDownloadLimit = 1305;
inline constexpr std::size_t kCreationTime = 1307;
inline constexpr std::size_t kWantsChat = 1317;
inline constexpr std::size_t kSysopNext = 1972;
inline constexpr std::size_t kStatusMode = 2263;
inline constexpr std::size_t kRipMode = 2276;
}  // namespace exit_info_offset

// Bits of the user attribute bytes.
inline constexpr std::uint8_t kUserAttrAnsi = 0x08;     // attribute (675), bit 3
inline constexpr std::uint8_t kUserAttr2Avatar = 0x02;  // attribute 2 (676), bit 1

// The in-memory copy of EXITINFO.BBS with accessors for the fields the runtime and the door use.
class ExitInfo {
 public:
  ExitInfo() { bytes_.fill(0); }

  [[nodiscard]] std::span<std::uint8_t, kExitInfoSize> Bytes() noexcept { return bytes_; }
  [[nodiscard]] std::span<const std::uint8_t, kExitInfoSize> Bytes() const noexcept {
    return bytes_;
  }
  void Zero() noexcept { bytes_.fill(0); }

  [[nodiscard]] std::uint16_t Word(std::size_t off) const { return records::GetWord(bytes_, off); }
  void SetWord(std::size_t off, std::uint16_t v) { records::PutWord(bytes_, off, v); }
  [[nodiscard]] std::int16_t Int16(std::size_t off) const { return records::GetInt16(bytes_, off); }
  void SetInt16(std::size_t off, std::int16_t v) { records::PutInt16(bytes_, off, v); }
  [[nodiscard]] std::uint8_t Byte(std::size_t off) const { return bytes_[off]; }
  void SetByte(std::size_t off, std::uint8_t v) { bytes_[off] = v; }
  template <std::size_t N>
  [[nodiscard]] std::string Text(std::size_t off) const {
    return records::GetText<N>(bytes_, off).str();
  }
  template <std::size_t N>
  void SetText(std::size_t off, std::string_view text) {
    records::PutText<N>(bytes_, off, records::ShortText<N>(text));
  }

  [[nodiscard]] std::uint16_t BaudRate() const { return Word(exit_info_offset::kBaudRate); }
  [[nodiscard]] std::string UserName() const { return Text<35>(exit_info_offset::kUserName); }
  [[nodiscard]] std::string Location() const { return Text<25>(exit_info_offset::kLocation); }
  [[nodiscard]] std::string DataPhone() const { return Text<15>(exit_info_offset::kDataPhone); }
  void SetDataPhone(std::string_view t) { SetText<15>(exit_info_offset::kDataPhone, t); }
  [[nodiscard]] std::string VoicePhone() const { return Text<15>(exit_info_offset::kVoicePhone); }
  void SetVoicePhone(std::string_view t) { SetText<15>(exit_info_offset::kVoicePhone, t); }
  [[nodiscard]] std::uint8_t Attribute() const { return Byte(exit_info_offset::kAttribute); }
  [[nodiscard]] std::uint8_t Attribute2() const { return Byte(exit_info_offset::kAttribute2); }
  [[nodiscard]] std::array<std::uint8_t, 4> Flags() const {
    return {bytes_[exit_info_offset::kFlags], bytes_[exit_info_offset::kFlags + 1],
            bytes_[exit_info_offset::kFlags + 2], bytes_[exit_info_offset::kFlags + 3]};
  }
  [[nodiscard]] std::uint16_t Security() const { return Word(exit_info_offset::kSecurity); }
  void SetSecurity(std::uint16_t v) { SetWord(exit_info_offset::kSecurity, v); }
  [[nodiscard]] std::int16_t MinutesUsed() const { return Int16(exit_info_offset::kMinutesUsed); }
  void SetMinutesUsed(std::int16_t v) { SetInt16(exit_info_offset::kMinutesUsed, v); }
  [[nodiscard]] std::uint16_t ScreenLength() const { return Word(exit_info_offset::kScreenLength); }
  [[nodiscard]] std::uint8_t Language() const { return Byte(exit_info_offset::kLanguage); }
  void SetLanguage(std::uint8_t v) { SetByte(exit_info_offset::kLanguage, v); }
  [[nodiscard]] std::uint8_t DateFormat() const { return Byte(exit_info_offset::kDateFormat); }
  [[nodiscard]] std::string LoginTime() const { return Text<5>(exit_info_offset::kLoginTime); }
  [[nodiscard]] std::string LoginDate() const { return Text<8>(exit_info_offset::kLoginDate); }
  [[nodiscard]] std::uint16_t MinutesLeft() const { return Word(exit_info_offset::kMinutesLeft); }
  void SetMinutesLeft(std::uint16_t v) { SetWord(exit_info_offset::kMinutesLeft, v); }
  [[nodiscard]] std::int16_t UserRecordNumber() const {
    return Int16(exit_info_offset::kUserRecordNumber);
  }
  [[nodiscard]] std::string CreationTime() const {
    return Text<5>(exit_info_offset::kCreationTime);
  }
  void SetCreationTime(std::string_view t) { SetText<5>(exit_info_offset::kCreationTime, t); }
  [[nodiscard]] std::uint8_t StatusMode() const { return Byte(exit_info_offset::kStatusMode); }
  void SetStatusMode(std::uint8_t v) { SetByte(exit_info_offset::kStatusMode, v); }

 private:
  std::array<std::uint8_t, kExitInfoSize> bytes_;
};

// USERON.BBS: one 214-byte record per line of the BBS.
inline constexpr std::size_t kUserOnRecordSize = 214;
namespace useron_offset {
inline constexpr std::size_t kName = 0;
inline constexpr std::size_t kHandle = 36;
inline constexpr std::size_t kLine = 72;
inline constexpr std::size_t kLocation = 75;
inline constexpr std::size_t kStatus = 101;
}  // namespace useron_offset

// LANGUAGE.RA: 466-byte records.
inline constexpr std::size_t kLanguageRecordSize = 466;
namespace language_offset {
inline constexpr std::size_t kName = 0;
inline constexpr std::size_t kFile = 22;
inline constexpr std::size_t kTextDir = 144;
}  // namespace language_offset

// The first 1159 bytes of MODEM.RA; byte 10 nonzero asks for a break when output is purged.
inline constexpr std::size_t kModemConfigSize = 1159;
inline constexpr std::size_t kModemBreakOnPurge = 10;

}  // namespace zevano::doorrt
