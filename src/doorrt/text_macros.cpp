#include "doorrt/text_macros.h"

#include <algorithm>
#include <array>
#include <span>

#include "doorrt/caller_date.h"
#include "doorrt/door_services.h"
#include "doorrt/dropfile/exit_info.h"
#include "doorrt/prompts.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "rafiles/config_ra.h"
#include "rafiles/user_record.h"
#include "records/file_names.h"
#include "records/le_codec.h"
#include "records/short_text.h"
#include "records/text_helpers.h"

namespace zevano::doorrt {
namespace {

namespace xi = exit_info_offset;
using records::GetByte;
using records::GetInt16;
using records::GetLong;
using records::GetText;
using records::GetWord;

constexpr std::size_t kGroupRecordBytes = 153;
constexpr std::size_t kGroupNameOffset = 2;
constexpr std::size_t kMsgInfoBytes = 6;

std::string Number(long value) { return std::to_string(std::max(0L, value)); }

std::string SignedLong(std::span<const std::uint8_t> xi_bytes, std::size_t off) {
  return Number(static_cast<std::int32_t>(GetLong(xi_bytes, off)));
}

std::string YesNo(RunData &door, bool yes) {
  return PromptWord(door, yes ? prompt::kYes : prompt::kNo);
}

std::string FlagSet(std::uint8_t bits) {
  std::string out(8, '-');
  for (int i = 0; i < 8; ++i)
    if (bits & (1u << i))
      out[static_cast<std::size_t>(i)] = 'X';
  return out;
}

std::string DirOf(std::span<const std::uint8_t> config, std::size_t off) {
  const std::string dir = records::Trim(GetText<60>(config, off).view());
  return dir.empty() ? std::string() : platform::WithDirSeparator(dir);
}

std::string CallerDate(RunData &door, std::string_view stored) {
  const auto bytes = door.ExitInfo();
  return FormatDate(stored, ResolveDateFormat(0, GetByte(bytes, xi::kDateFormat)),
                    MonthNamesOf(door));
}

std::string StoredText8(std::span<const std::uint8_t> bytes, std::size_t off) {
  return GetText<8>(bytes, off).str();
}

// A word of MSGINFO.BBS in the message base directory; "0" when the file cannot be read.
std::string MsgInfoWord(RunData &door, std::size_t off) {
  platform::File file;
  const std::string path =
      DirOf(door.BbsConfig(), rafiles::config_ra_offset::kMsgBasePath) + records::kMsgInfoFileName;
  std::array<std::uint8_t, kMsgInfoBytes> info{};
  if (file.Open(path, platform::Access::kReadOnly, platform::Share::kDenyNone) != 0 ||
      file.ReadExact(info) != 0)
    return "0";
  return std::to_string(GetWord(info, off));
}

std::string UserCount(RunData &door) {
  platform::File file;
  const std::string path =
      DirOf(door.BbsConfig(), rafiles::config_ra_offset::kMsgBasePath) + records::kUsersFileName;
  if (file.Open(path, platform::Access::kReadOnly, platform::Share::kDenyNone) != 0)
    return "0";
  const std::int64_t size = file.Size();
  return std::to_string(size < 0 ? 0 : size / static_cast<std::int64_t>(rafiles::kUserRecordSize));
}

// Name of group `group` from FGROUPS.RA or MGROUPS.RA, in the start directory, else the
// system directory.
std::string GroupName(RunData &door, char kind, std::uint16_t group) {
  if (group == 0)
    return {};
  const std::string name = std::string(1, kind) + records::kGroupsFileSuffix;
  platform::File file;
  if (file.Open(door.StartDir() + name, platform::Access::kReadOnly, platform::Share::kDenyWrite) !=
          0 &&
      file.Open(door.BbsSysDir() + name, platform::Access::kReadOnly,
                platform::Share::kDenyWrite) != 0)
    return {};
  std::array<std::uint8_t, kGroupRecordBytes> rec{};
  if (file.Seek(static_cast<std::uint64_t>(group - 1) * kGroupRecordBytes) != 0 ||
      file.ReadExact(rec) != 0)
    return {};
  return GetText<40>(rec, kGroupNameOffset).str();
}

std::string FirstName(std::string_view name) {
  const auto blank = name.find(' ');
  return std::string(blank == std::string_view::npos ? name : name.substr(0, blank));
}

std::string Ratio(std::span<const std::uint8_t> bytes, std::size_t down, std::size_t up) {
  const long d = std::max<long>(0, static_cast<std::int32_t>(GetLong(bytes, down)));
  const long u = std::max<long>(0, static_cast<std::int32_t>(GetLong(bytes, up)));
  return std::to_string(d / (u + 1));
}

} // namespace

std::string KMacroText(RunData &door, char selector) {
  const auto bytes = door.ExitInfo();
  const platform::DateTime now = door.Clock().Now();
  switch (selector) {
  case '1':
    return std::to_string(GetWord(bytes, xi::kMsgArea));
  case '2':
    return std::to_string(GetWord(bytes, xi::kFileArea));
  case 'A':
    return std::to_string(GetLong(bytes, xi::kTotalCalls));
  case 'B':
    return GetText<35>(bytes, xi::kLastCaller).str();
  case 'C':
    return MsgInfoWord(door, 4);
  case 'D':
    return MsgInfoWord(door, 0);
  case 'E':
    return MsgInfoWord(door, 2);
  case 'F':
    return std::to_string(GetWord(bytes, xi::kNumberPages));
  case 'G':
    return PromptWord(door, prompt::kSunday + now.weekday % 7);
  case 'S':
    return PromptWord(door, prompt::kSunday + now.weekday % 7).substr(0, 3);
  case 'H':
    return UserCount(door);
  case 'I':
    return records::TimeText(now.hour, now.minute, 0, 0, false, false);
  case 'J':
    return CallerDate(door, StoredDate(now));
  case 'M':
    return Number(GetInt16(bytes, xi::kMinutesUsed));
  case 'N':
  case 'P':
    return "00";
  case 'O':
    return std::to_string(GetWord(bytes, xi::kMinutesLeft));
  case 'R':
    return std::to_string(GetWord(bytes, xi::kBaudRate));
  case 'V':
    return GetText<5>(bytes, xi::kEventStartTime).str();
  case 'W':
    return records::TwoDigits(door.NodeNumber());
  default:
    return {};
  }
}

std::string FMacroText(RunData &door, char selector) {
  const auto bytes = door.ExitInfo();
  const std::uint8_t attr = GetByte(bytes, xi::kAttribute);
  const std::uint8_t attr2 = GetByte(bytes, xi::kAttribute2);
  switch (selector) {
  case 'A':
    return GetText<35>(bytes, xi::kUserName).str();
  case 'B':
    return GetText<25>(bytes, xi::kLocation).str();
  case 'C':
    return "Unknown";
  case 'D':
    return GetText<15>(bytes, xi::kDataPhone).str();
  case 'E':
    return GetText<15>(bytes, xi::kVoicePhone).str();
  case 'F':
    return CallerDate(door, StoredText8(bytes, xi::kLastDate));
  case 'G':
    return GetText<5>(bytes, xi::kLastTime).str();
  case 'H':
    return FlagSet(GetByte(bytes, xi::kFlags));
  case 'I':
    return FlagSet(GetByte(bytes, xi::kFlags + 1));
  case 'J':
    return FlagSet(GetByte(bytes, xi::kFlags + 2));
  case 'K':
    return FlagSet(GetByte(bytes, xi::kFlags + 3));
  case 'L':
    return SignedLong(bytes, xi::kCredit);
  case 'M':
    return std::to_string(GetWord(bytes, xi::kMsgsPosted));
  case 'N':
    return SignedLong(bytes, xi::kLastRead);
  case 'O':
    return std::to_string(GetWord(bytes, xi::kSecurity));
  case 'P':
    return SignedLong(bytes, xi::kNoCalls);
  case 'Q':
    return SignedLong(bytes, xi::kUploads);
  case 'R':
    return SignedLong(bytes, xi::kUploadsK);
  case 'S':
    return SignedLong(bytes, xi::kDownloads);
  case 'T':
    return SignedLong(bytes, xi::kDownloadsK);
  case 'U':
    return Number(GetInt16(bytes, xi::kMinutesUsed));
  case 'V':
    return std::to_string(GetWord(bytes, xi::kScreenLength));
  case 'W':
    return FirstName(GetText<35>(bytes, xi::kUserName).view());
  case 'X':
    return YesNo(door, attr & 0x08);
  case 'Y':
    return YesNo(door, attr & 0x04);
  case 'Z':
    return YesNo(door, attr & 0x02);
  case '0':
    return YesNo(door, attr & 0x40);
  case '1':
    return YesNo(door, attr & 0x80);
  case '2':
    return YesNo(door, attr2 & 0x01);
  case '8':
    return YesNo(door, attr2 & 0x02);
  case ';':
    return YesNo(door, attr2 & 0x04);
  case '(':
    return YesNo(door, attr2 & 0x80);
  case '3':
    return GetText<35>(bytes, xi::kHandle).str();
  case '4':
    return CallerDate(door, StoredText8(bytes, xi::kFirstDate));
  case '5':
    return CallerDate(door, StoredText8(bytes, xi::kBirthDate));
  case '6':
    return CallerDate(door, StoredText8(bytes, xi::kSubDate));
  case '<':
    return PromptWord(door, prompt::kDateFormatName +
                                ResolveDateFormat(0, GetByte(bytes, xi::kDateFormat)));
  case '=':
    return YesNo(door, !GetText<35>(bytes, xi::kForwardTo).empty());
  case '>': {
    std::string to = GetText<35>(bytes, xi::kForwardTo).str();
    return to.empty() ? PromptWord(door, prompt::kNobody) : to;
  }
  case '?':
    return Ratio(bytes, xi::kDownloads, xi::kUploads);
  case '@':
    return Ratio(bytes, xi::kDownloadsK, xi::kUploadsK);
  case '[':
    return std::to_string(GetWord(bytes, xi::kDownloadLimit));
  case '\\':
    return door.LanguageName();
  case ']':
    return GetText<80>(bytes, xi::kComment).str();
  case '$':
    return GetText<50>(bytes, xi::kAddress1).str();
  case '%':
    return GetText<50>(bytes, xi::kAddress2).str();
  case '&':
    return GetText<50>(bytes, xi::kAddress3).str();
  case '\'': {
    const std::uint8_t sex = GetByte(bytes, xi::kSex);
    return PromptWord(door, prompt::kSexName + (sex <= 2 ? sex : 0));
  }
  case '!': {
    const char protocol = static_cast<char>(GetByte(bytes, xi::kDefaultProtocol));
    return protocol ? std::string(1, protocol) : std::string();
  }
  case '*':
    return std::to_string(GetWord(bytes, xi::kFileGroup));
  case '+':
    return std::to_string(GetWord(bytes, xi::kMsgGroup));
  case '#':
    return GroupName(door, 'F', GetWord(bytes, xi::kFileGroup));
  case ')':
    return GroupName(door, 'M', GetWord(bytes, xi::kMsgGroup));
  default:
    return {};
  }
}

} // namespace zevano::doorrt
