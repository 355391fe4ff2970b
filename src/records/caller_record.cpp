#include "records/caller_record.h"

#include "records/le_codec.h"
#include "records/record_bytes.h"

namespace zevano::records {

CallerRecord CallerRecord::Decode(std::span<const std::uint8_t> in) {
  if (in.size() < kSize) {
    const auto padded = PaddedRecord<kSize>(in);
    return Decode(padded);
  }
  CallerRecord r;
  r.UserName = GetText<35>(in, 0);
  r.AreaCode = GetText<10>(in, 36);
  r.StatementDay = GetByte(in, 47);
  r.NetmailZone = GetWord(in, 48);
  r.NetmailNet = GetWord(in, 50);
  r.NetmailNode = GetWord(in, 52);
  r.NetmailPoint = GetWord(in, 54);
  r.FileAttachChoice = GetByte(in, 56);
  r.NetmailChoice = GetByte(in, 57);
  r.DeletedMark = GetByte(in, 58);
  r.LastStatementDate = GetText<8>(in, 59);
  return r;
}

void CallerRecord::Encode(std::span<std::uint8_t> out) const {
  RequireRecordSpace(out.size(), kSize, "CallerRecord");
  PutText(out, 0, UserName);
  PutText(out, 36, AreaCode);
  PutByte(out, 47, StatementDay);
  PutWord(out, 48, NetmailZone);
  PutWord(out, 50, NetmailNet);
  PutWord(out, 52, NetmailNode);
  PutWord(out, 54, NetmailPoint);
  PutByte(out, 56, FileAttachChoice);
  PutByte(out, 57, NetmailChoice);
  PutByte(out, 58, DeletedMark);
  PutText(out, 59, LastStatementDate);
}

} // namespace zevano::records
