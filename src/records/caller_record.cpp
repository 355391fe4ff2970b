/*
 * Converts one caller between the CallerRecord struct and its fixed 68-byte image. Decode and
 * Encode pass through the same offset table, so a new or moved field must change in both and in
 * the offsets.
 */
#include "records/caller_record.h"

#include "records/le_codec.h"
#include "records/record_bytes.h"

namespace zevano::records {

namespace off = caller_record_offset;

CallerRecord CallerRecord::Decode(std::span<const std::uint8_t> in) {
  // The padded copy is kSize bytes long, so the call to itself goes one level deep and then reads
  // the fields normally.
  if (in.size() < kSize) {
    const auto padded = PaddedRecord<kSize>(in);
    return Decode(padded);
  }
  CallerRecord r;
  // A text takes one byte more than its capacity: 35 characters from offset 0 put the area code at
  // 36.
  r.UserName = GetText<35>(in, off::kUserName);
  r.AreaCode = GetText<10>(in, off::kAreaCode);
  r.StatementDay = GetByte(in, off::kStatementDay);
  r.NetmailZone = GetWord(in, off::kNetmailZone);
  r.NetmailNet = GetWord(in, off::kNetmailNet);
  r.NetmailNode = GetWord(in, off::kNetmailNode);
  r.NetmailPoint = GetWord(in, off::kNetmailPoint);
  r.FileAttachChoice = GetByte(in, off::kFileAttachChoice);
  r.NetmailChoice = GetByte(in, off::kNetmailChoice);
  r.DeletedMark = GetByte(in, off::kDeletedMark);
  r.LastStatementDate = GetText<8>(in, off::kLastStatementDate);
  return r;
}

void CallerRecord::Encode(std::span<std::uint8_t> out) const {
  // Stands before the first Put, so the size is checked once for the whole record.
  RequireRecordSpace(out.size(), kSize, "CallerRecord");
  PutText(out, off::kUserName, UserName);
  PutText(out, off::kAreaCode, AreaCode);
  PutByte(out, off::kStatementDay, StatementDay);
  PutWord(out, off::kNetmailZone, NetmailZone);
  PutWord(out, off::kNetmailNet, NetmailNet);
  PutWord(out, off::kNetmailNode, NetmailNode);
  PutWord(out, off::kNetmailPoint, NetmailPoint);
  PutByte(out, off::kFileAttachChoice, FileAttachChoice);
  PutByte(out, off::kNetmailChoice, NetmailChoice);
  PutByte(out, off::kDeletedMark, DeletedMark);
  PutText(out, off::kLastStatementDate, LastStatementDate);
}

} // namespace zevano::records
