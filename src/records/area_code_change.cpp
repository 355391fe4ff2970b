#include "records/area_code_change.h"

#include "records/record_bytes.h"

namespace zevano::records {

AreaCodeChange AreaCodeChange::Decode(std::span<const std::uint8_t> in) {
  if (in.size() < kSize) {
    const auto padded = PaddedRecord<kSize>(in);
    return Decode(padded);
  }
  AreaCodeChange r;
  r.UserName = GetText<35>(in, 0);
  r.NewAreaCode = GetText<10>(in, 36);
  r.LoginDate = GetText<5>(in, 47);
  r.LoginTime = GetText<5>(in, 53);
  return r;
}

void AreaCodeChange::Encode(std::span<std::uint8_t> out) const {
  RequireRecordSpace(out.size(), kSize, "AreaCodeChange");
  PutText(out, 0, UserName);
  PutText(out, 36, NewAreaCode);
  PutText(out, 47, LoginDate);
  PutText(out, 53, LoginTime);
}

} // namespace zevano::records
