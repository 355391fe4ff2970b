/*
 * Turns the records of a Hudson message base into structs and back, field by field at fixed
 * offsets. ReadHudsonBase loads the five files and hands their bytes to ParseHudsonBase, which
 * walks each file record by record and joins every header with its text blocks. Damage does not
 * stop the parse: it is noted in `problems`, and what can still be read is returned. The encoders
 * write into a record the caller provides and touch no file.
 */
#include "msgbase/hudson_format.h"

#include "msgbase/file_bytes.h"
#include "platform/paths.h"
#include "records/le_codec.h"
#include "records/short_text.h"

namespace zevano::msgbase {

using records::GetByte;
using records::GetWord;
using records::PutByte;
using records::PutWord;

namespace {

constexpr std::size_t kInfoLow = 0;
constexpr std::size_t kInfoHigh = 2;
constexpr std::size_t kInfoTotal = 4;
constexpr std::size_t kInfoBoards = 6;

// Words take two bytes and single bytes one. A text takes its length byte plus its full width, so
// the time of 5 characters at 27 ends where the date starts, at 33, and the date of 8 ends at 42.
constexpr std::size_t kHdrMsgNum = 0;
constexpr std::size_t kHdrPrevReply = 2;
constexpr std::size_t kHdrNextReply = 4;
constexpr std::size_t kHdrTimesRead = 6;
constexpr std::size_t kHdrStartBlock = 8;
constexpr std::size_t kHdrNumBlocks = 10;
constexpr std::size_t kHdrDestNet = 12;
constexpr std::size_t kHdrDestNode = 14;
constexpr std::size_t kHdrOrigNet = 16;
constexpr std::size_t kHdrOrigNode = 18;
constexpr std::size_t kHdrDestZone = 20;
constexpr std::size_t kHdrOrigZone = 21;
constexpr std::size_t kHdrCost = 22;
constexpr std::size_t kHdrMsgAttr = 24;
constexpr std::size_t kHdrNetAttr = 25;
constexpr std::size_t kHdrBoard = 26;
constexpr std::size_t kHdrPostTime = 27;
constexpr std::size_t kHdrPostDate = 33;
constexpr std::size_t kHdrWhoTo = 42;
constexpr std::size_t kHdrWhoFrom = 78;
constexpr std::size_t kHdrSubject = 114;
// Ties the offsets to the record sizes: the subject's 72 characters and length byte end the header
// at 114 + 73 = 187, and 200 board counters of two bytes end the info record at 6 + 400 = 406.
static_assert(kHdrSubject + 73 == kMsgHdrSize);
static_assert(kInfoBoards + 2 * kHudsonBoards == kMsgInfoSize);

// 64 MiB. MSGTXT.BBS at its limit of 65525 blocks is just under 16 MiB, so a base within that
// limit is not cut.
constexpr std::size_t kMaxFileBytes = 64u << 20;

} // namespace

std::optional<HudsonMsgInfo> DecodeMsgInfo(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kMsgInfoSize)
    return std::nullopt;
  HudsonMsgInfo info;
  info.low_message = GetWord(bytes, kInfoLow);
  info.high_message = GetWord(bytes, kInfoHigh);
  info.total_messages = GetWord(bytes, kInfoTotal);
  // Board n is counted at index n - 1: board 7 is index 6, at offset 6 + 12 = 18.
  for (std::size_t i = 0; i < info.board_messages.size(); ++i)
    info.board_messages[i] = GetWord(bytes, kInfoBoards + 2 * i);
  return info;
}

// `record` needs room for kMsgInfoSize bytes, as the last counter ends exactly there.
void EncodeMsgInfo(const HudsonMsgInfo &info, std::span<std::uint8_t> record) {
  PutWord(record, kInfoLow, info.low_message);
  PutWord(record, kInfoHigh, info.high_message);
  PutWord(record, kInfoTotal, info.total_messages);
  for (std::size_t i = 0; i < info.board_messages.size(); ++i)
    PutWord(record, kInfoBoards + 2 * i, info.board_messages[i]);
}

// `r` needs room for kMsgHdrSize bytes. The offsets must be the ones DecodeHudsonHeader uses, so a
// field changed here has to change there as well.
void EncodeHudsonHeader(const HudsonHeader &h, std::span<std::uint8_t> r) {
  PutWord(r, kHdrMsgNum, h.message_number);
  PutWord(r, kHdrPrevReply, h.prev_reply);
  PutWord(r, kHdrNextReply, h.next_reply);
  PutWord(r, kHdrTimesRead, h.times_read);
  PutWord(r, kHdrStartBlock, h.start_block);
  PutWord(r, kHdrNumBlocks, h.num_blocks);
  PutWord(r, kHdrDestNet, h.dest_net);
  PutWord(r, kHdrDestNode, h.dest_node);
  PutWord(r, kHdrOrigNet, h.orig_net);
  PutWord(r, kHdrOrigNode, h.orig_node);
  PutByte(r, kHdrDestZone, h.dest_zone);
  PutByte(r, kHdrOrigZone, h.orig_zone);
  PutWord(r, kHdrCost, h.cost);
  PutByte(r, kHdrMsgAttr, h.msg_attr);
  PutByte(r, kHdrNetAttr, h.net_attr);
  PutByte(r, kHdrBoard, h.board);
  records::PutText<5>(r, kHdrPostTime, records::ShortText<5>(h.post_time));
  records::PutText<8>(r, kHdrPostDate, records::ShortText<8>(h.post_date));
  records::PutText<35>(r, kHdrWhoTo, records::ShortText<35>(h.who_to));
  records::PutText<35>(r, kHdrWhoFrom, records::ShortText<35>(h.who_from));
  records::PutText<72>(r, kHdrSubject, records::ShortText<72>(h.subject));
}

std::optional<HudsonHeader> DecodeHudsonHeader(std::span<const std::uint8_t> r) {
  if (r.size() < kMsgHdrSize)
    return std::nullopt;
  HudsonHeader h;
  h.message_number = GetWord(r, kHdrMsgNum);
  h.prev_reply = GetWord(r, kHdrPrevReply);
  h.next_reply = GetWord(r, kHdrNextReply);
  h.times_read = GetWord(r, kHdrTimesRead);
  h.start_block = GetWord(r, kHdrStartBlock);
  h.num_blocks = GetWord(r, kHdrNumBlocks);
  h.dest_net = GetWord(r, kHdrDestNet);
  h.dest_node = GetWord(r, kHdrDestNode);
  h.orig_net = GetWord(r, kHdrOrigNet);
  h.orig_node = GetWord(r, kHdrOrigNode);
  h.dest_zone = GetByte(r, kHdrDestZone);
  h.orig_zone = GetByte(r, kHdrOrigZone);
  h.cost = GetWord(r, kHdrCost);
  h.msg_attr = GetByte(r, kHdrMsgAttr);
  h.net_attr = GetByte(r, kHdrNetAttr);
  h.board = GetByte(r, kHdrBoard);
  h.post_time = records::GetText<5>(r, kHdrPostTime).str();
  h.post_date = records::GetText<8>(r, kHdrPostDate).str();
  h.who_to = records::GetText<35>(r, kHdrWhoTo).str();
  h.who_from = records::GetText<35>(r, kHdrWhoFrom).str();
  h.subject = records::GetText<72>(r, kHdrSubject).str();
  return h;
}

HudsonBaseContents ParseHudsonBase(const HudsonFileBytes &f) {
  HudsonBaseContents out;
  out.info = DecodeMsgInfo(f.info);
  if (!out.info)
    out.problems.push_back("MSGINFO.BBS short");

  // Runs over whole records only; a rest too short for one is left out and reported below.
  for (std::size_t off = 0; off + kMsgIdxSize <= f.idx.size(); off += kMsgIdxSize)
    out.index.push_back({GetWord(f.idx, off), GetByte(f.idx, off + 2)});
  if (f.idx.size() % kMsgIdxSize)
    out.problems.push_back("MSGIDX.BBS partial record");

  for (std::size_t off = 0; off + kMsgToIdxSize <= f.to_idx.size(); off += kMsgToIdxSize)
    out.to_index.push_back(records::GetText<35>(f.to_idx, off).str());
  if (f.to_idx.size() % kMsgToIdxSize)
    out.problems.push_back("MSGTOIDX.BBS partial record");

  // Rounds down, so a partial block at the end of the file does not count as text.
  const std::size_t text_blocks = f.txt.size() / kMsgTxtSize;
  for (std::size_t off = 0; off + kMsgHdrSize <= f.hdr.size(); off += kMsgHdrSize) {
    HudsonMessage msg;
    // The span is exactly one record long, so the decoder cannot return nullopt here.
    msg.header = *DecodeHudsonHeader(f.hdr.subspan(off, kMsgHdrSize));
    // Held as size_t so that the sum of two words cannot wrap round at 65536.
    const std::size_t first = msg.header.start_block;
    const std::size_t count = msg.header.num_blocks;
    if (first + count > text_blocks)
      out.problems.push_back("message " + std::to_string(msg.header.message_number) +
                             ": text blocks beyond MSGTXT.BBS");
    // Reads just the blocks that exist. With 100 blocks in the file, a message of 3 starting at 99
    // is reported and gets the text of block 99 alone.
    for (std::size_t b = first; b < first + count && b < text_blocks; ++b)
      msg.text += records::GetText<255>(f.txt, b * kMsgTxtSize).str();
    out.messages.push_back(std::move(msg));
  }
  if (f.hdr.size() % kMsgHdrSize)
    out.problems.push_back("MSGHDR.BBS partial record");
  return out;
}

HudsonBaseContents ReadHudsonBase(const std::string &base_dir) {
  const std::string dir = platform::WithDirSeparator(base_dir);
  std::vector<std::uint8_t> info, idx, to_idx, hdr, txt;
  // A missing file reads as empty: the parser reports what that leaves out.
  (void)ReadFileBytesBounded(dir + kMsgInfoName, kMaxFileBytes, info);
  (void)ReadFileBytesBounded(dir + kMsgIdxName, kMaxFileBytes, idx);
  (void)ReadFileBytesBounded(dir + kMsgToIdxName, kMaxFileBytes, to_idx);
  (void)ReadFileBytesBounded(dir + kMsgHdrName, kMaxFileBytes, hdr);
  (void)ReadFileBytesBounded(dir + kMsgTxtName, kMaxFileBytes, txt);
  // The spans point into the vectors above, which live until the parse is done. The result holds
  // its own strings and may outlive them.
  return ParseHudsonBase({info, idx, to_idx, hdr, txt});
}

} // namespace zevano::msgbase
