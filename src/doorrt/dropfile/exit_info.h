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
inline constexpr std::size_t kBaudRate = 0;            // word
inline constexpr std::size_t kTotalCalls = 2;          // long
inline constexpr std::size_t kLastCaller = 6;          // ShortText[35]
inline constexpr std::size_t kUserName = 241;          // ShortText[35]; the user record starts here
inline constexpr std::size_t kLocation = 277;          // ShortText[25]
inline constexpr std::size_t kAddress1 = 354;          // ShortText[50]
inline constexpr std::size_t kAddress2 = 405;          // ShortText[50]
inline constexpr std::size_t kAddress3 = 456;          // ShortText[50]
inline constexpr std::size_t kHandle = 507;            // ShortText[35]
inline constexpr std::size_t kComment = 543;           // ShortText[80]
inline constexpr std::size_t kDataPhone = 628;         // ShortText[15]
inline constexpr std::size_t kVoicePhone = 644;        // ShortText[15]
inline constexpr std::size_t kLastTime = 660;          // ShortText[5]
inline constexpr std::size_t kLastDate = 666;          // ShortText[8]
inline constexpr std::size_t kAttribute = 675;         // byte
inline constexpr std::size_t kAttribute2 = 676;        // byte
inline constexpr std::size_t kFlags = 677;             // 4 bytes
inline constexpr std::size_t kCredit = 681;            // signed long
inline constexpr std::size_t kMsgsPosted = 689;        // word
inline constexpr std::size_t kSecurity = 691;          // word
inline constexpr std::size_t kLastRead = 693;          // signed long
inline constexpr std::size_t kNoCalls = 697;           // signed long
inline constexpr std::size_t kUploads = 701;           // signed long
inline constexpr std::size_t kDownloads = 705;         // signed long
inline constexpr std::size_t kUploadsK = 709;          // signed long
inline constexpr std::size_t kDownloadsK = 713;        // signed long
inline constexpr std::size_t kMinutesUsed = 721;       // signed word
inline constexpr std::size_t kScreenLength = 723;      // word
inline constexpr std::size_t kFirstDate = 1128;        // ShortText[8]
inline constexpr std::size_t kBirthDate = 1137;        // ShortText[8]
inline constexpr std::size_t kSubDate = 1146;          // ShortText[8]
inline constexpr std::size_t kLanguage = 1156;         // byte
inline constexpr std::size_t kDateFormat = 1157;       // byte
inline constexpr std::size_t kForwardTo = 1158;        // ShortText[35]
inline constexpr std::size_t kMsgArea = 1194;          // word
inline constexpr std::size_t kFileArea = 1196;         // word
inline constexpr std::size_t kDefaultProtocol = 1198;  // char
inline constexpr std::size_t kFileGroup = 1199;        // word
inline constexpr std::size_t kSex = 1202;              // byte: 0 unknown, 1 male, 2 female
inline constexpr std::size_t kMsgGroup = 1207;         // word
inline constexpr std::size_t kEventStatus = 1257;      // byte
inline constexpr std::size_t kEventStartTime = 1258;   // ShortText[5]
inline constexpr std::size_t kEventErrorLevel = 1264;  // byte
inline constexpr std::size_t kLoginTime = 1278;        // ShortText[5]
inline constexpr std::size_t kLoginDate = 1284;        // ShortText[8]
inline constexpr std::size_t kMinutesLeft = 1293;      // word
inline constexpr std::size_t kUserRecordNumber = 1299; // signed word
inline constexpr std::size_t kNumberPages = 1303;      // word
inline constexpr std::size_t kDownloadLimit = 1305;    // word
inline constexpr std::size_t kCreationTime = 1307;     // ShortText[5]
inline constexpr std::size_t kWantsChat = 1317;        // byte
inline constexpr std::size_t kErrorFreeConnect = 1971; // byte
inline constexpr std::size_t kSysopNext = 1972;        // byte
inline constexpr std::size_t kEmsiSession = 1973;      // byte
inline constexpr std::size_t kEmsiCrtDef = 1974;       // ShortText[40]
inline constexpr std::size_t kEmsiProtocols = 2015;    // ShortText[40]
inline constexpr std::size_t kEmsiCapabilities = 2056; // ShortText[40]
inline constexpr std::size_t kEmsiRequests = 2097;     // ShortText[40]
inline constexpr std::size_t kEmsiSoftware = 2138;     // ShortText[40]
inline constexpr std::size_t kStatusMode = 2263;       // byte
inline constexpr std::size_t kRipMode = 2276;          // byte
} // namespace exit_info_offset

// Bits of the user attribute bytes.
inline constexpr std::uint8_t kUserAttrAnsi = 0x08;    // attribute (675), bit 3
inline constexpr std::uint8_t kUserAttr2Avatar = 0x02; // attribute 2 (676), bit 1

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
  template <std::size_t N> [[nodiscard]] std::string Text(std::size_t off) const {
    return records::GetText<N>(bytes_, off).str();
  }
  template <std::size_t N> void SetText(std::size_t off, std::string_view text) {
    records::PutText<N>(bytes_, off, records::ShortText<N>(text));
  }

  [[nodiscard]] std::uint16_t BaudRate() const { return Word(exit_info_offset::kBaudRate); }
  [[nodiscard]] std::string UserName() const { return Text<35>(exit_info_offset::kUserName); }
  void SetUserName(std::string_view t) { SetText<35>(exit_info_offset::kUserName, t); }
  [[nodiscard]] std::string Location() const { return Text<25>(exit_info_offset::kLocation); }
  void SetLocation(std::string_view t) { SetText<25>(exit_info_offset::kLocation, t); }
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
  void SetFlags(const std::array<std::uint8_t, 4> &flags) {
    for (std::size_t i = 0; i < flags.size(); ++i)
      bytes_[exit_info_offset::kFlags + i] = flags[i];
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
  // One minute moves from the time used to the time left (direction 1) or back (-1); both
  // words wrap as they do in the BBS.
  void MoveMinute(int direction) {
    SetMinutesLeft(static_cast<std::uint16_t>(MinutesLeft() + direction));
    SetMinutesUsed(static_cast<std::int16_t>(MinutesUsed() - direction));
  }
  [[nodiscard]] std::int16_t UserRecordNumber() const {
    return Int16(exit_info_offset::kUserRecordNumber);
  }
  [[nodiscard]] std::string CreationTime() const {
    return Text<5>(exit_info_offset::kCreationTime);
  }
  void SetCreationTime(std::string_view t) { SetText<5>(exit_info_offset::kCreationTime, t); }
  void SetDownloadLimit(std::uint16_t v) { SetWord(exit_info_offset::kDownloadLimit, v); }
  void ToggleSysopNext() {
    SetByte(exit_info_offset::kSysopNext, Byte(exit_info_offset::kSysopNext) ? 0 : 1);
  }
  void ClearWantsChat() { SetByte(exit_info_offset::kWantsChat, 0); }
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
} // namespace useron_offset

// LANGUAGE.RA: 466-byte records.
inline constexpr std::size_t kLanguageRecordSize = 466;
namespace language_offset {
inline constexpr std::size_t kName = 0;
inline constexpr std::size_t kFile = 22;
inline constexpr std::size_t kTextDir = 144;
} // namespace language_offset

// The first 1159 bytes of MODEM.RA; byte 10 nonzero asks for a break when output is purged.
inline constexpr std::size_t kModemConfigSize = 1159;
inline constexpr std::size_t kModemBreakOnPurge = 10;
// MODEM.RA: the text the BBS appends to the speed of an error-free connection.
inline constexpr std::size_t kModemErrorFreeSuffix = 843; // ShortText[15]

// CONFIG.RA bytes the runtime reads besides those of rafiles::config_ra_offset.
namespace bbs_config_field {
inline constexpr std::size_t kCommandLineCodes = 1496; // ^X command lines allowed
inline constexpr std::size_t kShellRunner = 3026;      // run the DOS shell through the runner
} // namespace bbs_config_field

} // namespace zevano::doorrt
