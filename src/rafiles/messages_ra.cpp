#include "rafiles/messages_ra.h"

#include "records/le_codec.h"
#include "records/record_bytes.h"

namespace zevano::rafiles {

namespace off = messages_ra_offset;

MessagesRaRecord MessagesRaRecord::Decode(std::span<const std::uint8_t> in) {
  if (in.size() < kSize) {
    const auto padded = records::PaddedRecord<kSize>(in);
    return Decode(padded);
  }
  MessagesRaRecord r;
  r.AreaNumber = records::GetWord(in, off::kAreaNumber);
  r.Name = records::GetText<40>(in, off::kName);
  r.Type = records::GetByte(in, off::kType);
  r.Attribute = records::GetByte(in, off::kAttribute);
  r.JamBase = records::GetText<60>(in, off::kJamBase);
  return r;
}

void MessagesRaRecord::Encode(std::span<std::uint8_t> out) const {
  records::RequireRecordSpace(out.size(), kSize, "MessagesRaRecord");
  records::PutWord(out, off::kAreaNumber, AreaNumber);
  records::PutTextIfChanged(out, off::kName, Name);
  records::PutByte(out, off::kType, Type);
  records::PutByte(out, off::kAttribute, Attribute);
  records::PutTextIfChanged(out, off::kJamBase, JamBase);
}

std::optional<std::size_t> FindAreaRecord(std::span<const MessagesRaRecord> records,
                                          std::uint16_t writemsg, int raversion) {
  if (raversion == 250) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].AreaNumber == writemsg)
        return i;
    }
    return std::nullopt;
  }
  if (writemsg == 0 || writemsg > records.size())
    return std::nullopt;
  return static_cast<std::size_t>(writemsg - 1);
}

MessageArea ToMessageArea(const MessagesRaRecord &record, std::uint16_t writemsg) {
  MessageArea area;
  area.area_number = writemsg;
  area.is_jam = record.IsJam();
  if (area.is_jam)
    area.jam_base = record.JamBase.str();
  area.is_netmail = record.IsNetmail();
  return area;
}

} // namespace zevano::rafiles
