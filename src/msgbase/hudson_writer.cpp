#include "msgbase/hudson_writer.h"

#include <array>
#include <cstdint>
#include <vector>

#include "msgbase/hudson_format.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "records/le_codec.h"
#include "records/short_text.h"
#include "records/text_helpers.h"

namespace zevano::msgbase {
namespace {

using platform::Access;
using platform::File;
using platform::Share;
namespace dos_error = platform::dos_error;

// The single retry of a failed open waits this long (about 3 seconds).
constexpr std::uint32_t kRetryTicks = 55;
// A file another node holds is tried again every 100 ms, for at most 30 seconds.
constexpr std::uint32_t kLockedRetryMs = 100;
constexpr int kLockedRetries = 300;
// Block numbers in MSGHDR.BBS are words: no block may lie beyond this.
constexpr std::uint32_t kAddressableBlocks = 65536;

PostResult FileError(int error, const std::string& path) {
  PostResult r;
  r.status = PostStatus::kFileError;
  r.error = error;
  r.file = platform::ResolvePath(path);
  return r;
}

PostResult BaseFull(const std::string& path) {
  PostResult r;
  r.status = PostStatus::kBaseFull;
  r.file = platform::ResolvePath(path);
  return r;
}

// An open that is tried once more after about 3 seconds.
int OpenWithRetry(File& file, const std::string& path, Access access, Share share) {
  if (file.Open(path, access, share) == 0) return 0;
  platform::WaitTicks(kRetryTicks);
  return file.Open(path, access, share);
}

// An open that waits while the file is held by another program (access denied), bounded.
int OpenWaiting(File& file, const std::string& path, Access access, Share share) {
  int rc = file.Open(path, access, share);
  for (int i = 0; rc == dos_error::kAccessDenied && i < kLockedRetries; ++i) {
    platform::CurrentClock().Sleep(kLockedRetryMs);
    rc = file.Open(path, access, share);
  }
  return rc;
}

std::uint64_t WholeRecords(const File& file, std::size_t record_size) {
  const std::int64_t size = file.Size();
  return size <= 0 ? 0 : static_cast<std::uint64_t>(size) / record_size;
}

// One of the four files the message is appended to, with where the append starts.
struct AppendFile {
  const char* name;
  std::size_t record_size;
  File file;
  std::uint64_t records = 0;
  bool written = false;
};

HudsonHeader BuildHeader(const OutgoingMessage& m, int board, std::uint16_t number,
                         std::uint16_t first_block, std::uint16_t blocks) {
  const platform::DateTime now = platform::CurrentClock().Now();
  HudsonHeader h;
  h.message_number = number;
  h.start_block = first_block;
  h.num_blocks = blocks;
  h.dest_net = m.destination.net;
  h.dest_node = m.destination.node;
  h.orig_net = m.origin.net;
  h.orig_node = m.origin.node;
  h.dest_zone = static_cast<std::uint8_t>(m.destination.zone & 0xFF);
  h.orig_zone = static_cast<std::uint8_t>(m.origin.zone & 0xFF);
  h.msg_attr = kHudsonAttrLocal | kHudsonAttrPrivate;
  if (m.netmail) h.msg_attr |= kHudsonAttrNetmail;
  h.net_attr = m.netmail ? kHudsonNetAttrNetmail : 0;
  h.board = static_cast<std::uint8_t>(board);
  h.post_time = records::TwoDigits(now.hour) + ":" + records::TwoDigits(now.minute);
  h.post_date = records::TwoDigits(now.month) + "-" + records::TwoDigits(now.day) + "-" +
                records::TwoDigits(now.year % 100);
  h.who_to = m.to;
  h.who_from = m.from;
  h.subject = m.subject;
  return h;
}

}  // namespace

PostResult WriteHudsonMessage(std::string_view base_dir, int board, const OutgoingMessage& m) {
  if (!IsValidHudsonBoard(board)) {
    PostResult r;
    r.status = PostStatus::kInvalidBoard;
    r.board = board;
    return r;
  }
  const std::string dir = platform::WithDirSeparator(base_dir);
  const std::string info_path = dir + kMsgInfoName;
  const std::string txt_path = dir + kMsgTxtName;
  const std::vector<std::string> blocks = SplitTextBlocks(m.text);

  // Numbering and appending form one critical section across all writers of this base.
  platform::NamedLock base_lock;
  if (const int rc = base_lock.Acquire(info_path)) return FileError(rc, info_path);

  // Room for the text.
  {
    File txt;
    if (const int rc = OpenWithRetry(txt, txt_path, Access::kReadOnly, Share::kDenyNone))
      return FileError(rc, txt_path);
    const std::uint64_t records = WholeRecords(txt, kMsgTxtSize);
    if (records >= kHudsonBlockLimit || records + blocks.size() > kAddressableBlocks)
      return BaseFull(txt_path);
  }

  // The numbers, held until the last append.
  File info_file;
  if (const int rc = OpenWithRetry(info_file, info_path, Access::kReadWrite, Share::kDenyWrite);
      rc != 0) {
    if (rc != dos_error::kAccessDenied) return FileError(rc, info_path);
    if (const int rc2 = OpenWaiting(info_file, info_path, Access::kReadWrite, Share::kDenyWrite))
      return FileError(rc2, info_path);
  }
  std::array<std::uint8_t, kMsgInfoSize> old_info{};
  if (const int rc = info_file.ReadExact(old_info)) return FileError(rc, info_path);
  HudsonMsgInfo info = *DecodeMsgInfo(old_info);
  std::uint16_t& board_count = info.board_messages[static_cast<std::size_t>(board - 1)];
  if (info.high_message == 0xFFFF || info.total_messages == 0xFFFF || board_count == 0xFFFF)
    return BaseFull(info_path);
  ++info.high_message;
  ++info.total_messages;
  ++board_count;
  const std::uint16_t number = info.high_message;

  // Open all four files before changing anything, so that a missing or held file leaves the
  // base untouched.
  std::array<AppendFile, 4> files{{{kMsgIdxName, kMsgIdxSize, {}},
                                   {kMsgToIdxName, kMsgToIdxSize, {}},
                                   {kMsgTxtName, kMsgTxtSize, {}},
                                   {kMsgHdrName, kMsgHdrSize, {}}}};
  for (AppendFile& f : files) {
    const std::string path = dir + f.name;
    if (const int rc = OpenWaiting(f.file, path, Access::kReadWrite, Share::kDenyWrite))
      return FileError(rc, path);
    f.records = WholeRecords(f.file, f.record_size);
  }
  const AppendFile& txt = files[2];
  // MSGTXT.BBS may have grown since the check (a program that does not share our lock).
  if (txt.records >= kHudsonBlockLimit || txt.records + blocks.size() > kAddressableBlocks)
    return BaseFull(txt_path);

  std::array<std::uint8_t, kMsgInfoSize> new_info = old_info;
  EncodeMsgInfo(info, new_info);

  std::array<std::uint8_t, kMsgIdxSize> idx_rec{};
  records::PutWord(idx_rec, 0, number);
  records::PutByte(idx_rec, 2, static_cast<std::uint8_t>(board));

  std::array<std::uint8_t, kMsgToIdxSize> to_rec{};
  records::PutText<35>(to_rec, 0, records::ShortText<35>(m.to));

  std::vector<std::uint8_t> text_recs(blocks.size() * kMsgTxtSize, 0);
  for (std::size_t i = 0; i < blocks.size(); ++i)
    records::PutText<255>(text_recs, i * kMsgTxtSize, records::ShortText<255>(blocks[i]));

  std::array<std::uint8_t, kMsgHdrSize> hdr_rec{};
  EncodeHudsonHeader(BuildHeader(m, board, number, static_cast<std::uint16_t>(txt.records),
                                 static_cast<std::uint16_t>(blocks.size())),
                     hdr_rec);

  auto append = [](AppendFile& f, std::span<const std::uint8_t> bytes) {
    f.written = true;
    if (const int rc = f.file.Seek(f.records * f.record_size)) return rc;
    return f.file.Write(bytes);
  };

  std::string failed_path = info_path;
  int rc = info_file.Seek(0);
  if (rc == 0) rc = info_file.Write(new_info);
  if (rc == 0) {
    const std::span<const std::uint8_t> recs[4] = {idx_rec, to_rec, text_recs, hdr_rec};
    for (std::size_t i = 0; i < files.size() && rc == 0; ++i) {
      rc = append(files[i], recs[i]);
      if (rc) failed_path = dir + files[i].name;
    }
  }
  if (rc != 0) {
    // Undo: cut the appended records off again and put the old numbers back.
    for (AppendFile& f : files) {
      if (!f.written) continue;
      if (f.file.Seek(f.records * f.record_size) == 0) (void)f.file.Truncate();
    }
    if (info_file.Seek(0) == 0) (void)info_file.Write(old_info);
    return FileError(rc, failed_path);
  }
  for (AppendFile& f : files) {
    if (const int close_rc = f.file.Close()) return FileError(close_rc, dir + f.name);
  }
  if (const int close_rc = info_file.Close()) return FileError(close_rc, info_path);

  PostResult result;
  result.message_number = number;
  return result;
}

}  // namespace zevano::msgbase
