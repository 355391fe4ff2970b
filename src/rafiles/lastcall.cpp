#include "rafiles/lastcall.h"

#include "records/le_codec.h"
#include "records/record_bytes.h"

namespace zevano::rafiles {

namespace off = lastcall_offset;

LastCallRecord LastCallRecord::Decode(std::span<const std::uint8_t> in) {
  if (in.size() < kSize) {
    const auto padded = records::PaddedRecord<kSize>(in);
    return Decode(padded);
  }
  LastCallRecord r;
  r.Name = records::GetText<35>(in, off::kName);
  r.Speed = records::GetWord(in, off::kSpeed);
  r.LogonTime = records::GetText<5>(in, off::kLogonTime);
  r.LogoffTime = records::GetText<5>(in, off::kLogoffTime);
  return r;
}

void LastCallRecord::Encode(std::span<std::uint8_t> out) const {
  records::RequireRecordSpace(out.size(), kSize, "LastCallRecord");
  records::PutTextIfChanged(out, off::kName, Name);
  records::PutWord(out, off::kSpeed, Speed);
  records::PutTextIfChanged(out, off::kLogonTime, LogonTime);
  records::PutTextIfChanged(out, off::kLogoffTime, LogoffTime);
}

} // namespace zevano::rafiles
