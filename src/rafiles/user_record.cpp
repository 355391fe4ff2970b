#include "rafiles/user_record.h"

#include <algorithm>

#include "records/le_codec.h"
#include "records/record_bytes.h"

namespace zevano::rafiles {

using records::GetByte;
using records::GetInt16;
using records::GetText;
using records::GetWord;
using records::PutByte;
using records::PutInt16;
using records::PutWord;
namespace off = user_record_offset;

UserRecord UserRecord::Decode(std::span<const std::uint8_t> in) {
  if (in.size() < kSize) {
    const auto padded = records::PaddedRecord<kSize>(in);
    return Decode(padded);
  }
  UserRecord u;
  u.Name = GetText<35>(in, off::kName);
  u.Location = GetText<25>(in, off::kLocation);
  u.DataPhone = GetText<15>(in, off::kDataPhone);
  u.VoicePhone = GetText<15>(in, off::kVoicePhone);
  u.Attribute = GetByte(in, off::kAttribute);
  u.Attribute2 = GetByte(in, off::kAttribute2);
  for (std::size_t i = 0; i < 4; ++i)
    u.Flags[i] = GetByte(in, off::kFlags + i);
  u.Security = GetWord(in, off::kSecurity);
  u.MinutesUsedToday = GetInt16(in, off::kMinutesUsedToday);
  u.ScreenLength = GetWord(in, off::kScreenLength);
  u.Language = GetByte(in, off::kLanguage);
  u.DateFormat = GetByte(in, off::kDateFormat);
  return u;
}

void UserRecord::Encode(std::span<std::uint8_t> out) const {
  records::RequireRecordSpace(out.size(), kSize, "UserRecord");
  records::PutTextIfChanged(out, off::kName, Name);
  records::PutTextIfChanged(out, off::kLocation, Location);
  records::PutTextIfChanged(out, off::kDataPhone, DataPhone);
  records::PutTextIfChanged(out, off::kVoicePhone, VoicePhone);
  PutByte(out, off::kAttribute, Attribute);
  PutByte(out, off::kAttribute2, Attribute2);
  for (std::size_t i = 0; i < 4; ++i)
    PutByte(out, off::kFlags + i, Flags[i]);
  PutWord(out, off::kSecurity, Security);
  PutInt16(out, off::kMinutesUsedToday, MinutesUsedToday);
  PutWord(out, off::kScreenLength, ScreenLength);
  PutByte(out, off::kLanguage, Language);
  PutByte(out, off::kDateFormat, DateFormat);
}

namespace {
bool FlagPosition(char set, int number, std::size_t &index, std::uint8_t &mask) {
  if (set >= 'a' && set <= 'd')
    set = static_cast<char>(set - 'a' + 'A');
  if (set < 'A' || set > 'D' || number < 1 || number > 8)
    return false;
  index = static_cast<std::size_t>(set - 'A');
  mask = static_cast<std::uint8_t>(1u << (number - 1));
  return true;
}
} // namespace

bool UserRecord::HasFlag(char set, int number) const noexcept {
  std::size_t index = 0;
  std::uint8_t mask = 0;
  return FlagPosition(set, number, index, mask) && (Flags[index] & mask) != 0;
}

void UserRecord::SetFlag(char set, int number, bool on) noexcept {
  std::size_t index = 0;
  std::uint8_t mask = 0;
  if (!FlagPosition(set, number, index, mask))
    return;
  Flags[index] = static_cast<std::uint8_t>(on ? (Flags[index] | mask) : (Flags[index] & ~mask));
}

bool UserNameEquals(std::span<const std::uint8_t> raw, std::string_view name) {
  if (raw.empty())
    return false;
  const std::size_t len = std::min<std::size_t>({raw[0], 35, raw.size() - 1});
  if (len != name.size())
    return false;
  return std::equal(name.begin(), name.end(), raw.begin() + 1,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

} // namespace zevano::rafiles
