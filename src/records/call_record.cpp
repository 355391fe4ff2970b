#include "records/call_record.h"

#include "records/le_codec.h"
#include "records/record_bytes.h"

namespace zevano::records {

CallRecord CallRecord::Decode(std::span<const std::uint8_t> in) {
  if (in.size() < kSize) {
    const auto padded = PaddedRecord<kSize>(in);
    return Decode(padded);
  }
  CallRecord r;
  r.UserName = GetText<35>(in, 0);
  r.AreaCode = GetText<10>(in, 36);
  r.CallDate = GetText<5>(in, 47);
  r.LogonTime = GetText<5>(in, 53);
  r.Duration = GetText<6>(in, 59);
  r.PeriodName = GetText<10>(in, 66);
  r.ZoneName = GetText<10>(in, 77);
  r.Units = Real48::FromBytes(in.subspan(88, 6));
  r.CallDay = GetWord(in, 94);
  r.CallYear = GetWord(in, 96);
  r.RecordMark = GetByte(in, 98);
  return r;
}

void CallRecord::Encode(std::span<std::uint8_t> out) const {
  RequireRecordSpace(out.size(), kSize, "CallRecord");
  PutText(out, 0, UserName);
  PutText(out, 36, AreaCode);
  PutText(out, 47, CallDate);
  PutText(out, 53, LogonTime);
  PutText(out, 59, Duration);
  PutText(out, 66, PeriodName);
  PutText(out, 77, ZoneName);
  Units.ToBytes(out.subspan(88, 6));
  PutWord(out, 94, CallDay);
  PutWord(out, 96, CallYear);
  PutByte(out, 98, RecordMark);
}

std::string FormatDuration(std::uint32_t total_seconds) {
  const std::uint32_t seconds = total_seconds % 60;
  std::string text = std::to_string(total_seconds / 60) + ":";
  text.push_back(static_cast<char>('0' + seconds / 10));
  text.push_back(static_cast<char>('0' + seconds % 10));
  if (text.size() < 6)
    text.insert(0, 6 - text.size(), ' ');
  return text.substr(0, 6);
}

} // namespace zevano::records
