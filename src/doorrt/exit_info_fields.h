#pragma once
#include <cstddef>
#include <cstdint>

namespace zevano::doorrt {

// Offsets into the 2363-byte EXITINFO.BBS record (the user record starts at 241) of the fields
// the colour-code macros, the time watch, the sysop keys and the status line look at.
namespace exit_info_field {
inline constexpr std::size_t kBaudRate = 0;            // word
inline constexpr std::size_t kTotalCalls = 2;          // long
inline constexpr std::size_t kLastCaller = 6;          // ShortText[35]
inline constexpr std::size_t kName = 241;              // ShortText[35]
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
inline constexpr std::size_t kUserRecord = 1299;       // signed word
inline constexpr std::size_t kNumberPages = 1303;      // word
inline constexpr std::size_t kDownloadLimit = 1305;    // word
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
} // namespace exit_info_field

inline constexpr std::size_t kExitInfoBytes = 2363;
inline constexpr std::size_t kBbsConfigBytes = 6331;
inline constexpr std::size_t kModemConfigBytes = 1159;

// CONFIG.RA bytes the runtime's second half reads besides those of rafiles::config_ra_offset.
namespace bbs_config_field {
inline constexpr std::size_t kCommandLineCodes = 1496; // ^X command lines allowed
inline constexpr std::size_t kShellRunner = 3026;      // run the DOS shell through the runner
} // namespace bbs_config_field

// MODEM.RA: the text the BBS appends to the speed of an error-free connection.
inline constexpr std::size_t kModemErrorFreeSuffix = 843; // ShortText[15]

} // namespace zevano::doorrt
