#include "records/call_record.h"

#include "records/le_codec.h"
#include "records/record_bytes.h"

namespace zevano::records {

namespace off = call_record_offset;

CallRecord CallRecord::Decode(std::span<const std::uint8_t> in) {
  if (in.size() < kSize) {
    const auto padded = PaddedRecord<kSize>(in);
    return Decode(padded);
  }
  CallRecord r;
  r.UserName = GetText<35>(in, off::kUserName);
  r.AreaCode = GetText<10>(in, off::kAreaCode);
  r.CallDate = GetText<5>(in, off::kCallDate);
  r.LogonTime = GetText<5>(in, off::kLogonTime);
  r.Duration = GetText<6>(in, off::kDuration);
  r.PeriodName = GetText<10>(in, off::kPeriodName);
  r.ZoneName = GetText<10>(in, off::kZoneName);
  r.Units = Real48::FromBytes(in.subspan(off::kUnits, 6));
  r.CallDay = GetWord(in, off::kCallDay);
  r.CallYear = GetWord(in, off::kCallYear);
  r.RecordMark = GetByte(in, off::kRecordMark);
  return r;
}

void CallRecord::Encode(std::span<std::uint8_t> out) const {
  RequireRecordSpace(out.size(), kSize, "CallRecord");
  PutText(out, off::kUserName, UserName);
  PutText(out, off::kAreaCode, AreaCode);
  PutText(out, off::kCallDate, CallDate);
  PutText(out, off::kLogonTime, LogonTime);
  PutText(out, off::kDuration, Duration);
  PutText(out, off::kPeriodName, PeriodName);
  PutText(out, off::kZoneName, ZoneName);
  Units.ToBytes(out.subspan(off::kUnits, 6));
  PutWord(out, off::kCallDay, CallDay);
  PutWord(out, off::kCallYear, CallYear);
  PutByte(out, off::kRecordMark, RecordMark);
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
