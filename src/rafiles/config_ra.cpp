#include "rafiles/config_ra.h"

#include "records/le_codec.h"
#include "records/record_bytes.h"

namespace zevano::rafiles {

using records::GetByte;
using records::GetText;
using records::GetWord;
using records::PutByte;
using records::PutWord;
namespace off = config_ra_offset;

ConfigRa ConfigRa::Decode(std::span<const std::uint8_t> in) {
  if (in.size() < kSize) {
    const auto padded = records::PaddedRecord<kSize>(in);
    return Decode(padded);
  }
  ConfigRa c;
  c.Version = GetWord(in, off::kVersion);
  for (std::size_t day = 0; day < 7; ++day) {
    c.PagingStart[day] = GetText<5>(in, off::kPagingStart + 6 * day);
    c.PagingEnd[day] = GetText<5>(in, off::kPagingEnd + 6 * day);
  }
  c.TextPath = GetText<60>(in, off::kTextPath);
  c.MsgBasePath = GetText<60>(in, off::kMsgBasePath);
  c.SystemPath = GetText<60>(in, off::kSystemPath);
  c.Address.Zone = GetWord(in, off::kAddress);
  c.Address.Net = GetWord(in, off::kAddress + 2);
  c.Address.Node = GetWord(in, off::kAddress + 4);
  c.Address.Point = GetWord(in, off::kAddress + 6);
  c.BbsName = GetText<30>(in, off::kBbsName);
  c.LogFileName = GetText<60>(in, off::kLogFileName);
  c.DirectVideo = GetByte(in, off::kDirectVideo);
  c.SnowCheck = GetByte(in, off::kSnowCheck);
  c.StatusLineFore = GetByte(in, off::kStatusLineFore);
  c.StatusLineBack = GetByte(in, off::kStatusLineBack);
  c.ChatRequestFore = GetByte(in, off::kChatRequestFore);
  c.ChatRequestBack = GetByte(in, off::kChatRequestBack);
  c.MultiLine = GetByte(in, off::kMultiLine);
  c.LogStyle = GetByte(in, off::kLogStyle);
  for (std::size_t i = 0; i < kSysopCommandCount; ++i) {
    c.SysopCommands[i] = GetText<60>(in, off::kSysopCommands + off::kSysopCommandStep * i);
  }
  c.NodeFilesDir = GetText<60>(in, off::kNodeFilesDir);
  return c;
}

void ConfigRa::Encode(std::span<std::uint8_t> out) const {
  records::RequireRecordSpace(out.size(), kSize, "ConfigRa");
  PutWord(out, off::kVersion, Version);
  for (std::size_t day = 0; day < 7; ++day) {
    records::PutTextIfChanged(out, off::kPagingStart + 6 * day, PagingStart[day]);
    records::PutTextIfChanged(out, off::kPagingEnd + 6 * day, PagingEnd[day]);
  }
  records::PutTextIfChanged(out, off::kTextPath, TextPath);
  records::PutTextIfChanged(out, off::kMsgBasePath, MsgBasePath);
  records::PutTextIfChanged(out, off::kSystemPath, SystemPath);
  PutWord(out, off::kAddress, Address.Zone);
  PutWord(out, off::kAddress + 2, Address.Net);
  PutWord(out, off::kAddress + 4, Address.Node);
  PutWord(out, off::kAddress + 6, Address.Point);
  records::PutTextIfChanged(out, off::kBbsName, BbsName);
  records::PutTextIfChanged(out, off::kLogFileName, LogFileName);
  PutByte(out, off::kDirectVideo, DirectVideo);
  PutByte(out, off::kSnowCheck, SnowCheck);
  PutByte(out, off::kStatusLineFore, StatusLineFore);
  PutByte(out, off::kStatusLineBack, StatusLineBack);
  PutByte(out, off::kChatRequestFore, ChatRequestFore);
  PutByte(out, off::kChatRequestBack, ChatRequestBack);
  PutByte(out, off::kMultiLine, MultiLine);
  PutByte(out, off::kLogStyle, LogStyle);
  for (std::size_t i = 0; i < kSysopCommandCount; ++i) {
    records::PutTextIfChanged(out, off::kSysopCommands + off::kSysopCommandStep * i,
                              SysopCommands[i]);
  }
  records::PutTextIfChanged(out, off::kNodeFilesDir, NodeFilesDir);
}

std::string RaDirWithBackslash(std::string_view dir) {
  std::string text(dir);
  if (text.empty())
    return "\\";
  if (text.back() == '\\' || text.back() == '/')
    return text;
  if (text.size() >= 60)
    return text; // the field has no room for it
  const bool native = text.find('/') != std::string::npos && text.find('\\') == std::string::npos;
  text.push_back(native ? '/' : '\\');
  return text;
}

} // namespace zevano::rafiles
