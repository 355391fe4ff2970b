#include "msgbase/hudson_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "msgbase/hudson_format.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/open_retry.h"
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
// A file another node holds is tried again every 100 ms, for at most 30 seconds.
constexpr std::uint32_t kLockedRetryMs = 100;
constexpr int kLockedRetries = 300;
// The order the four files are written in (as AppendFile's): text, header, index, recipient
// index; MSGINFO.BBS comes after them.
constexpr std::size_t kWriteOrder[4] = {2, 3, 0, 1};
// Block numbers in MSGHDR.BBS are words: no block may lie beyond this.
constexpr std::uint32_t kAddressableBlocks = 65536;

PostResult FileError(int error, const std::string &path) {
  PostResult r;
  r.status = PostStatus::kFileError;
  r.error = error;
  r.file = platform::ResolvePath(path);
  return r;
}

PostResult BaseFull(const std::string &path) {
  PostResult r;
  r.status = PostStatus::kBaseFull;
  r.file = platform::ResolvePath(path);
  return r;
}

// Whether a refused open for writing lasts (a read-only file system, no permission): no wait
// ends it, unlike another program's share mode.
bool Lasting(int rc, const std::string &path, Access access) {
  return rc == dos_error::kAccessDenied && access != Access::kReadOnly &&
         platform::WritesRefused(path);
}

// An open that is tried once more after about 3 seconds, unless it is refused for good.
int OpenUnlessRefused(File &file, const std::string &path, Access access, Share share,
                      platform::Clock &clock) {
  const int rc = file.Open(path, access, share);
  if (rc == 0 || Lasting(rc, path, access))
    return rc;
  platform::WaitTicks(clock, platform::kOpenRetryTicks);
  return file.Open(path, access, share);
}

// An open that waits while the file is held by another program (access denied), bounded.
int OpenWaiting(File &file, const std::string &path, Access access, Share share,
                platform::Clock &clock) {
  int rc = file.Open(path, access, share);
  if (Lasting(rc, path, access))
    return rc;
  for (int i = 0; rc == dos_error::kAccessDenied && i < kLockedRetries; ++i) {
    clock.Sleep(kLockedRetryMs);
    rc = file.Open(path, access, share);
  }
  return rc;
}

std::uint64_t WholeRecords(const File &file, std::size_t record_size) {
  const std::int64_t size = file.Size();
  return size <= 0 ? 0 : static_cast<std::uint64_t>(size) / record_size;
}

// One of the four files messages are appended to, with its length in whole records.
struct AppendFile {
  const char *name;
  std::size_t record_size;
  File file;
  std::uint64_t records = 0;
};

// Whether `blocks` more text blocks still fit behind `records` of MSGTXT.BBS.
bool TextRoom(std::uint64_t records, std::size_t blocks) {
  return records < kHudsonBlockLimit && records + blocks <= kAddressableBlocks;
}

// The number of 255-byte blocks a text takes (an empty text takes one).
std::size_t BlockCount(std::string_view text) {
  return text.empty() ? 1 : (text.size() + kTextBlockChars - 1) / kTextBlockChars;
}

// The header of a message posted `now`.
HudsonHeader BuildHeader(const OutgoingMessage &m, int board, std::uint16_t number,
                         std::uint16_t first_block, std::uint16_t blocks,
                         const platform::DateTime &now) {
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
  if (m.netmail)
    h.msg_attr |= kHudsonAttrNetmail;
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

} // namespace

// The open base: the lock, MSGINFO.BBS as held and as last written, and the four files.
struct HudsonBaseWriter::Base {
  platform::NamedLock lock;
  File info_file;
  std::array<std::uint8_t, kMsgInfoSize> info_bytes{};
  HudsonMsgInfo info;
  std::array<AppendFile, 4> files{{{kMsgIdxName, kMsgIdxSize, {}},
                                   {kMsgToIdxName, kMsgToIdxSize, {}},
                                   {kMsgTxtName, kMsgTxtSize, {}},
                                   {kMsgHdrName, kMsgHdrSize, {}}}};
  // Buffers kept between messages.
  std::vector<std::uint8_t> text_recs;
  std::array<std::uint8_t, kMsgInfoSize> new_info{};
  // Gathered records per file, and MSGINFO.BBS and the lengths as they are on disk.
  std::array<std::vector<std::uint8_t>, 4> gathered;
  std::array<std::uint8_t, kMsgInfoSize> written_info{};
  std::array<std::uint64_t, 4> written_records{};
  [[nodiscard]] bool Gathered() const noexcept { return !gathered[0].empty(); }
};

HudsonBaseWriter::HudsonBaseWriter(std::string_view base_dir, int board, platform::Clock &clock)
    : dir_(platform::WithDirSeparator(base_dir)), board_(board), clock_(clock) {}

HudsonBaseWriter::~HudsonBaseWriter() { (void)Close(); }

bool HudsonBaseWriter::IsOpen() const noexcept { return base_ != nullptr; }

void HudsonBaseWriter::SetGathering(bool on) noexcept { gathering_ = on; }

// Takes the lock, checks MSGTXT.BBS for the room of the first message, reads the numbers and
// opens the four files to append to: nothing is changed before all of them are held.
PostResult HudsonBaseWriter::Open(std::size_t first_blocks) {
  const std::string info_path = dir_ + kMsgInfoName;
  const std::string txt_path = dir_ + kMsgTxtName;
  auto base = std::make_unique<Base>();

  // Numbering and appending form one critical section across all writers of this base.
  if (const int rc = base->lock.Acquire(info_path))
    return FileError(rc, info_path);

  // Room for the text.
  {
    File txt;
    if (const int rc =
            OpenUnlessRefused(txt, txt_path, Access::kReadOnly, Share::kDenyNone, clock_))
      return FileError(rc, txt_path);
    if (first_blocks > 0 && !TextRoom(WholeRecords(txt, kMsgTxtSize), first_blocks))
      return BaseFull(txt_path);
  }

  // The numbers, held until the base is closed.
  File &info_file = base->info_file;
  if (const int rc =
          OpenUnlessRefused(info_file, info_path, Access::kReadWrite, Share::kDenyWrite, clock_);
      rc != 0) {
    if (rc != dos_error::kAccessDenied || Lasting(rc, info_path, Access::kReadWrite))
      return FileError(rc, info_path);
    if (const int rc2 =
            OpenWaiting(info_file, info_path, Access::kReadWrite, Share::kDenyWrite, clock_))
      return FileError(rc2, info_path);
  }
  if (const int rc = info_file.ReadExact(base->info_bytes))
    return FileError(rc, info_path);
  base->info = *DecodeMsgInfo(base->info_bytes);

  for (AppendFile &f : base->files) {
    const std::string path = dir_ + f.name;
    if (const int rc = OpenWaiting(f.file, path, Access::kReadWrite, Share::kDenyWrite, clock_))
      return FileError(rc, path);
    f.records = WholeRecords(f.file, f.record_size);
  }
  base_ = std::move(base);
  return {};
}

PostResult HudsonBaseWriter::Write(const OutgoingMessage &m) {
  if (!IsValidHudsonBoard(board_)) {
    PostResult r;
    r.status = PostStatus::kInvalidBoard;
    r.board = board_;
    return r;
  }
  const std::size_t blocks = BlockCount(m.text);
  if (!base_) {
    if (PostResult r = Open(blocks); !r.ok())
      return r;
  }
  Base &b = *base_;

  HudsonMsgInfo info = b.info;
  std::uint16_t &board_count = info.board_messages[static_cast<std::size_t>(board_ - 1)];
  if (info.high_message == 0xFFFF || info.total_messages == 0xFFFF || board_count == 0xFFFF)
    return BaseFull(dir_ + kMsgInfoName);
  ++info.high_message;
  ++info.total_messages;
  ++board_count;
  const std::uint16_t number = info.high_message;

  AppendFile &txt = b.files[2];
  // Nobody else appends while the files are held; MSGTXT.BBS may still have grown between
  // the first check and the opens (a program that does not share the lock).
  if (!TextRoom(txt.records, blocks))
    return BaseFull(dir_ + kMsgTxtName);

  b.new_info = b.info_bytes;
  EncodeMsgInfo(info, b.new_info);

  std::array<std::uint8_t, kMsgIdxSize> idx_rec{};
  records::PutWord(idx_rec, 0, number);
  records::PutByte(idx_rec, 2, static_cast<std::uint8_t>(board_));

  std::array<std::uint8_t, kMsgToIdxSize> to_rec{};
  records::PutText<35>(to_rec, 0, records::ShortText<35>(m.to));

  // The blocks in place: a length byte, the characters, zeros behind them.
  b.text_recs.assign(blocks * kMsgTxtSize, 0);
  for (std::size_t i = 0; i < blocks; ++i) {
    const std::size_t at = i * kTextBlockChars;
    const std::size_t n = std::min(kTextBlockChars, m.text.size() - std::min(at, m.text.size()));
    std::uint8_t *rec = b.text_recs.data() + i * kMsgTxtSize;
    rec[0] = static_cast<std::uint8_t>(n);
    std::copy_n(reinterpret_cast<const std::uint8_t *>(m.text.data()) + at, n, rec + 1);
  }

  std::array<std::uint8_t, kMsgHdrSize> hdr_rec{};
  EncodeHudsonHeader(BuildHeader(m, board_, number, static_cast<std::uint16_t>(txt.records),
                                 static_cast<std::uint16_t>(blocks), clock_.Now()),
                     hdr_rec);

  const std::span<const std::uint8_t> recs[4] = {idx_rec, to_rec, b.text_recs, hdr_rec};
  if (gathering_) {
    if (!b.Gathered()) {
      b.written_info = b.info_bytes;
      for (std::size_t i = 0; i < b.files.size(); ++i)
        b.written_records[i] = b.files[i].records;
    }
    for (std::size_t i = 0; i < b.files.size(); ++i)
      b.gathered[i].insert(b.gathered[i].end(), recs[i].begin(), recs[i].end());
  }
  if (!gathering_) {
    b.written_info = b.info_bytes;
    for (std::size_t i = 0; i < b.files.size(); ++i)
      b.written_records[i] = b.files[i].records;
    if (const PostResult r = WriteRecords(b, recs, b.new_info); !r.ok())
      return r;
  }
  b.info = info;
  b.info_bytes = b.new_info;
  b.files[0].records += 1;
  b.files[1].records += 1;
  b.files[2].records += blocks;
  b.files[3].records += 1;

  PostResult result;
  result.message_number = number;
  return result;
}

PostResult HudsonBaseWriter::Flush() {
  if (!base_ || !base_->Gathered())
    return {};
  Base &b = *base_;
  const std::span<const std::uint8_t> recs[4] = {b.gathered[0], b.gathered[1], b.gathered[2],
                                                 b.gathered[3]};
  PostResult r = WriteRecords(b, recs, b.info_bytes);
  if (base_) {
    for (std::vector<std::uint8_t> &g : b.gathered)
      g.clear();
  }
  return r;
}

// Appends each file's records behind its length as it was before them (written_records) and
// then writes MSGINFO.BBS: text, header, index, recipient index, numbers. A failure takes all
// of it back and closes the base.
PostResult HudsonBaseWriter::WriteRecords(Base &b,
                                          std::span<const std::span<const std::uint8_t>> recs,
                                          std::span<const std::uint8_t> info) {
  const char *failed = kMsgInfoName;
  std::array<bool, 4> tried{};
  int rc = 0;
  for (const std::size_t i : kWriteOrder) {
    AppendFile &f = b.files[i];
    tried[i] = true;
    rc = f.file.WriteAt(b.written_records[i] * f.record_size, recs[i]);
    if (rc) {
      failed = f.name;
      break;
    }
  }
  if (rc == 0)
    rc = b.info_file.WriteAt(0, info);
  if (rc == 0)
    return {};
  for (std::size_t i = 0; i < b.files.size(); ++i) {
    AppendFile &f = b.files[i];
    if (tried[i] && f.file.Seek(b.written_records[i] * f.record_size) == 0)
      (void)f.file.Truncate();
  }
  (void)b.info_file.WriteAt(0, b.written_info);
  base_.reset();
  return FileError(rc, dir_ + failed);
}

namespace {

// The state of a batch: the highest message number and the lengths of MSGIDX.BBS,
// MSGTOIDX.BBS, MSGTXT.BBS and MSGHDR.BBS, before and after it.
struct BatchState {
  std::uint16_t high_before = 0, high_after = 0;
  std::array<std::uint32_t, 4> before{}, after{};
};
constexpr std::size_t kBatchStateSize = 4 + 8 * 4;

std::vector<std::uint8_t> EncodeBatchState(const BatchState &s) {
  std::vector<std::uint8_t> bytes(kBatchStateSize);
  records::PutWord(bytes, 0, s.high_before);
  records::PutWord(bytes, 2, s.high_after);
  for (std::size_t i = 0; i < 4; ++i) {
    records::PutLong(bytes, 4 + 4 * i, s.before[i]);
    records::PutLong(bytes, 20 + 4 * i, s.after[i]);
  }
  return bytes;
}

std::optional<BatchState> DecodeBatchState(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kBatchStateSize)
    return std::nullopt;
  BatchState s;
  s.high_before = records::GetWord(bytes, 0);
  s.high_after = records::GetWord(bytes, 2);
  for (std::size_t i = 0; i < 4; ++i) {
    s.before[i] = records::GetLong(bytes, 4 + 4 * i);
    s.after[i] = records::GetLong(bytes, 20 + 4 * i);
  }
  return s;
}

bool IsProbed(const HudsonHeader &h, int board, const MessageProbe &probe) {
  constexpr std::uint8_t kDeleted = 0x01;
  if (h.board != board || (h.msg_attr & kDeleted) != 0)
    return false;
  if (h.who_from != probe.from.substr(0, 35) || h.subject != probe.subject.substr(0, 72))
    return false;
  if (std::find(probe.recipients.begin(), probe.recipients.end(), h.who_to) ==
      probe.recipients.end())
    return false;
  const auto date = [](const platform::DateTime &d) {
    return records::TwoDigits(d.month) + "-" + records::TwoDigits(d.day) + "-" +
           records::TwoDigits(d.year % 100);
  };
  return std::any_of(probe.days.begin(), probe.days.end(),
                     [&](const platform::DateTime &d) { return h.post_date == date(d); });
}

} // namespace

std::vector<std::uint8_t> HudsonBaseWriter::GatheredState() const {
  BatchState s;
  if (!base_)
    return EncodeBatchState(s);
  const Base &b = *base_;
  s.high_before = DecodeMsgInfo(b.written_info)->high_message;
  s.high_after = b.info.high_message;
  for (std::size_t i = 0; i < 4; ++i) {
    s.before[i] = static_cast<std::uint32_t>(b.written_records[i] * b.files[i].record_size);
    s.after[i] = static_cast<std::uint32_t>(s.before[i] + b.gathered[i].size());
  }
  return EncodeBatchState(s);
}

void HudsonBaseWriter::Discard() noexcept { base_.reset(); }

PostResult HudsonBaseWriter::Recover(std::span<const std::vector<std::uint8_t>> batches,
                                     const MessageProbe &probe, std::vector<std::string> &found) {
  if (batches.empty())
    return {};
  const std::optional<BatchState> first = DecodeBatchState(batches.front());
  const std::optional<BatchState> last = DecodeBatchState(batches.back());
  if (!first || !last)
    return FileError(platform::dos_error::kDiskRead, dir_ + kMsgInfoName);
  if (base_)
    (void)Close();
  if (PostResult r = Open(0); !r.ok())
    return r;
  Base &b = *base_;

  // Cut short: the numbers as before the batch, every file between its lengths before and
  // after it, and at least one longer than before.
  if (b.info.high_message == last->high_before) {
    bool within = true, grown = false;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::int64_t size = b.files[i].file.Size();
      within = within && size >= last->before[i] && size <= last->after[i];
      grown = grown || size > last->before[i];
    }
    if (within && grown) {
      for (std::size_t i = 0; i < 4; ++i) {
        AppendFile &f = b.files[i];
        if (const int rc = f.file.Seek(last->before[i]); rc != 0)
          return FileError(rc, dir_ + f.name);
        if (const int rc = f.file.Truncate(); rc != 0)
          return FileError(rc, dir_ + f.name);
        f.records = WholeRecords(f.file, f.record_size);
      }
    }
  }

  // The headers since the first batch, with their first text blocks.
  AppendFile &hdr = b.files[3];
  AppendFile &txt = b.files[2];
  const std::uint64_t from = first->before[3] / kMsgHdrSize;
  std::vector<std::uint8_t> headers;
  if (hdr.records > from) {
    headers.resize(static_cast<std::size_t>((hdr.records - from) * kMsgHdrSize));
    std::size_t got = 0;
    if (const int rc = hdr.file.ReadAt(from * kMsgHdrSize, headers, got);
        rc != 0 || got != headers.size())
      return FileError(rc ? rc : platform::dos_error::kDiskRead, dir_ + hdr.name);
  }
  std::vector<std::uint8_t> block(kMsgTxtSize);
  for (std::size_t at = 0; at < headers.size(); at += kMsgHdrSize) {
    const std::optional<HudsonHeader> h =
        DecodeHudsonHeader(std::span<const std::uint8_t>(headers).subspan(at, kMsgHdrSize));
    if (!h || !IsProbed(*h, board_, probe) || h->start_block >= txt.records)
      continue;
    std::size_t got = 0;
    if (const int rc = txt.file.ReadAt(std::uint64_t{h->start_block} * kMsgTxtSize, block, got);
        rc != 0)
      return FileError(rc, dir_ + txt.name);
    const std::string_view text(reinterpret_cast<const char *>(block.data()) + 1,
                                std::min<std::size_t>(block[0], kTextBlockChars));
    if (got == block.size() && text.starts_with(probe.text_start))
      found.push_back(h->who_to);
  }
  return Close();
}

PostResult HudsonBaseWriter::Close() {
  if (!base_)
    return {};
  if (PostResult flushed = Flush(); !flushed.ok())
    return flushed;
  const std::unique_ptr<Base> base = std::move(base_);
  for (AppendFile &f : base->files) {
    if (const int rc = f.file.Close())
      return FileError(rc, dir_ + f.name);
  }
  if (const int rc = base->info_file.Close())
    return FileError(rc, dir_ + kMsgInfoName);
  return {};
}

PostResult WriteHudsonMessage(std::string_view base_dir, int board, const OutgoingMessage &m,
                              platform::Clock &clock) {
  HudsonBaseWriter writer(base_dir, board, clock);
  PostResult result = writer.Write(m);
  if (!result.ok())
    return result;
  if (PostResult closed = writer.Close(); !closed.ok())
    return closed;
  return result;
}

} // namespace zevano::msgbase
