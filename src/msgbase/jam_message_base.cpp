#include "msgbase/jam_message_base.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "msgbase/message_writer.h"

#include "msgbase/jam_format.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/paths.h"
#include "records/le_codec.h"
#include "records/text_helpers.h"

namespace zevano::msgbase {

using platform::Access;
using platform::File;
using platform::Share;
namespace dos_error = platform::dos_error;

// Working storage in a single allocation. base_header is current while the lock is held, header
// takes the fixed part with the subfields right behind it, text holds the bytes not yet moved to
// the temporary file, and copy carries that file over to the .jdt file.
struct JamMessageBase::Buffers {
  std::array<std::uint8_t, kJamBaseHeaderSize> base_header{}; // copy taken under the lock
  std::array<std::uint8_t, kJamFixedHeaderSize + kSubfieldRoom> header{};
  std::array<std::uint8_t, kTextBufferSize> text{};
  std::array<std::uint8_t, kCopyPiece> copy{};
};

namespace {

// CreateBase repeats an open or write refused with access denied this often.
constexpr int kCreateAttempts = 150;
// With 150 attempts, a call that keeps being refused gives up after about 15 seconds.
constexpr std::uint32_t kCreateRetryMs = 100;
// Names tried for the temporary text file before giving up.
constexpr int kTempNameAttempts = 64;

// "a<sep>b" of two numbers of two digits each, written at once (one of each per message);
// anything else as TwoDigits has it.
std::string TwoNumbers(int a, char separator, int b) {
  if (a < 0 || a > 99 || b < 0 || b > 99)
    return records::TwoDigits(a) + separator + records::TwoDigits(b);
  const char text[5] = {static_cast<char>('0' + a / 10), static_cast<char>('0' + a % 10), separator,
                        static_cast<char>('0' + b / 10), static_cast<char>('0' + b % 10)};
  // The array has no terminating zero, so its length is passed along: 7, '-' and 4 give the five
  // characters "07-04".
  return std::string(text, sizeof text);
}

std::string DateText(const platform::DateTime &t) {
  return TwoNumbers(t.month, '-', t.day) + "-" + records::TwoDigits(t.year % 100);
}

std::string TimeText(const platform::DateTime &t) { return TwoNumbers(t.hour, ':', t.minute); }

// Whether an access denied may end by waiting: another program's share mode or lock does, a
// read-only file system or missing rights do not.
bool MayPass(int rc, const std::string &path) {
  // Success is not access denied either, so the retry loops leave through this one test both when
  // they are done and when waiting is pointless.
  return rc == dos_error::kAccessDenied && !platform::WritesRefused(path);
}

// Opens an existing file or creates it (never truncating one another writer just made).
int OpenOrCreate(File &file, const std::string &path, platform::Clock &clock) {
  int rc = dos_error::kAccessDenied;
  for (int i = 0; i < kCreateAttempts; ++i) {
    rc = file.Open(path, Access::kReadWrite, Share::kDenyNone);
    if (rc == dos_error::kFileNotFound) {
      rc = file.CreateNew(path, Access::kReadWrite, Share::kDenyNone);
      if (rc == dos_error::kAccessDenied && platform::FileExists(path) &&
          !platform::WritesRefused(path))
        continue; // raced
    }
    if (!MayPass(rc, path))
      return rc;
    clock.Sleep(kCreateRetryMs);
  }
  return rc;
}

// Creates an empty file where none exists; an existing one is left as it is.
int EnsureFileExists(const std::string &path, platform::Clock &clock) {
  int rc = dos_error::kAccessDenied;
  for (int i = 0; i < kCreateAttempts; ++i) {
    if (platform::FileExists(path))
      return 0;
    File file;
    rc = file.CreateNew(path, Access::kReadWrite, Share::kDenyNone);
    if (rc == 0)
      return file.Close();
    if (!MayPass(rc, path))
      return rc;
    clock.Sleep(kCreateRetryMs);
  }
  return rc;
}

int WriteRetrying(File &file, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                  platform::Clock &clock) {
  int rc = dos_error::kAccessDenied;
  for (int i = 0; i < kCreateAttempts; ++i) {
    rc = file.Seek(offset);
    if (rc == 0)
      rc = file.Write(bytes);
    if (!MayPass(rc, file.NativePath()))
      return rc;
    clock.Sleep(kCreateRetryMs);
  }
  return rc;
}

int LockHeaderByte(File &jhr, platform::Clock &clock) {
  int rc = dos_error::kAccessDenied;
  for (int i = 0; i < JamMessageBase::kLockAttempts; ++i) {
    rc = jhr.LockRange(0, 1);
    if (rc != dos_error::kAccessDenied)
      return rc;
    if (i + 1 < JamMessageBase::kLockAttempts)
      clock.Sleep(JamMessageBase::kLockRetryMs);
  }
  return rc;
}

} // namespace

JamMessageBase::JamMessageBase(platform::Clock &clock)
    : clock_(clock), buffers_(new (std::nothrow) Buffers()) {}

// A message that was begun but not written would otherwise leave its temporary file on the disk.
JamMessageBase::~JamMessageBase() { DropTempFile(); }

// Returns the error it records, so callers can pass it straight on. Methods returning bool write
// Fail(...) == 0, which is false for any real error code.
int JamMessageBase::Fail(int error, const std::string &file) {
  last_error_ = error;
  last_error_file_ = file;
  return error;
}

std::string JamMessageBase::PathOf(const char *ext) const { return base_path_ + ext; }

void JamMessageBase::SetBasePath(std::string_view path) {
  base_path_ = std::string(path.substr(0, std::min(path.size(), kMaxBasePath)));
}

void JamMessageBase::SetTempDir(std::string_view dir) { temp_dir_ = std::string(dir); }

bool JamMessageBase::BaseExists() const { return platform::FileExists(PathOf(kJamHeaderExt)); }

bool JamMessageBase::BaseComplete() const {
  auto size = [&](const char *ext) -> std::int64_t {
    File file;
    // A file that cannot be opened counts as -1, which keeps a missing file apart from an empty
    // one.
    if (file.Open(PathOf(ext), Access::kReadOnly, Share::kDenyNone) != 0)
      return -1;
    return file.Size();
  };
  const std::int64_t header = size(kJamHeaderExt);
  if (header < 0)
    return false;
  const std::int64_t text = size(kJamTextExt);
  const std::int64_t index = size(kJamIndexExt);
  // A base with messages is left as it is, whatever is missing or damaged.
  if (text > 0 || index > 0)
    return true;
  // No message yet: a creation cut short (a full disk, a kill) may have left the header file
  // empty, or without the text or index file.
  if (header == 0)
    return false;
  // With a header of exactly 1024 bytes, both other files must exist and be empty: header 1024,
  // text 0 and index -1 give false, and CreateBase then adds the missing index.
  return header != static_cast<std::int64_t>(kJamBaseHeaderSize) || (text == 0 && index == 0);
}

int JamMessageBase::CreateBase() {
  if (!IsValid())
    return Fail(kJamErrorNoMemory, {});
  std::array<std::uint8_t, kJamBaseHeaderSize> header{};
  JamBaseHeader fields;
  fields.date_created = JamTimeOf(clock_.Now());
  EncodeJamBaseHeader(fields, header);

  const std::string jhr_path = PathOf(kJamHeaderExt);
  File jhr;
  if (const int rc = OpenOrCreate(jhr, jhr_path, clock_))
    return Fail(rc, jhr_path);
  // Under the header lock, so that a writer who finds the new file waits for its header.
  if (const int rc = LockHeaderByte(jhr, clock_))
    return Fail(rc, jhr_path);
  int rc = 0;
  // A base another writer made (or one with messages) keeps its header and counters.
  if (jhr.Size() < static_cast<std::int64_t>(kJamBaseHeaderSize))
    rc = WriteRetrying(jhr, 0, header, clock_);
  (void)jhr.UnlockRange(0, 1);
  const int close_rc = jhr.Close();
  if (rc)
    return Fail(rc, jhr_path);
  if (close_rc)
    return Fail(close_rc, jhr_path);

  for (const char *ext : {kJamLastReadExt, kJamTextExt, kJamIndexExt}) {
    const std::string path = PathOf(ext);
    if (const int ensure_rc = EnsureFileExists(path, clock_))
      return Fail(ensure_rc, path);
  }
  return 0;
}

int JamMessageBase::OpenBase() {
  if (!IsValid())
    return Fail(kJamErrorNoMemory, {});
  const std::string jlr_path = PathOf(kJamLastReadExt);
  if (const int rc = EnsureFileExists(jlr_path, clock_))
    return Fail(rc, jlr_path);
  struct {
    File &file;
    const char *ext;
  } files[] = {{jhr_, kJamHeaderExt}, {jdt_, kJamTextExt}, {jdx_, kJamIndexExt}};
  for (auto &f : files) {
    const std::string path = PathOf(f.ext);
    if (const int rc = f.file.Open(path, Access::kReadWrite, Share::kDenyNone))
      return Fail(rc, path);
  }
  return 0;
}

// Closes all three files even after an error and reports the first one. A held lock has to be
// given back with UnlockBase beforehand, because that call is what writes the base header and the
// gathered messages; here the count is simply reset.
int JamMessageBase::CloseBase() {
  int first = 0;
  std::string first_file;
  struct {
    File &file;
    const char *ext;
  } files[] = {{jhr_, kJamHeaderExt}, {jdt_, kJamTextExt}, {jdx_, kJamIndexExt}};
  for (auto &f : files) {
    const int rc = f.file.Close();
    if (rc && !first) {
      first = rc;
      first_file = PathOf(f.ext);
    }
  }
  lock_count_ = 0;
  sizes_known_ = false;
  return first ? Fail(first, first_file) : 0;
}

void JamMessageBase::SetMailType(int mail_type) { mail_type_ = mail_type; }

void JamMessageBase::StartMessage() {
  ClearMessage();
  const platform::DateTime now = clock_.Now();
  date_ = DateText(now);
  time_ = TimeText(now);
}

// Date, time and mail type keep their values, so a caller that does not go through StartMessage
// has to set them. text_length_ and moved_ are reset together, as their difference is the number
// of bytes in the buffer.
void JamMessageBase::ClearMessage() {
  DropTempFile();
  text_length_ = 0;
  moved_ = 0;
  text_error_ = 0;
  text_error_file_.clear();
  line_open_ = false;
  if (buffers_) // the fixed part; the subfields behind it are written whole
    std::fill_n(buffers_->header.begin(), kJamFixedHeaderSize, std::uint8_t{0});
  attributes_ = 0;
  reply_to_ = first_reply_ = cost_ = 0;
  sender_.clear();
  recipient_.clear();
  subject_.clear();
  origin_ = {};
  destination_ = {};
}

// Longer values are cut to the limit without an error, here and in the setters for recipient and
// subject.
void JamMessageBase::SetSender(std::string_view name) {
  sender_ = std::string(name.substr(0, std::min(name.size(), kMaxName)));
}
void JamMessageBase::SetRecipient(std::string_view name) {
  recipient_ = std::string(name.substr(0, std::min(name.size(), kMaxName)));
}
void JamMessageBase::SetSubject(std::string_view subject) {
  subject_ = std::string(subject.substr(0, std::min(subject.size(), kMaxSubject)));
}
// Eight characters are "mm-dd-yy", and the five kept by SetTime are "hh:mm", the forms
// JamTimeOfTexts reads in WriteMessage.
void JamMessageBase::SetDate(std::string_view date) {
  date_ = std::string(date.substr(0, std::min<std::size_t>(date.size(), 8)));
}
void JamMessageBase::SetTime(std::string_view time) {
  time_ = std::string(time.substr(0, std::min<std::size_t>(time.size(), 5)));
}
void JamMessageBase::SetReplyTo(std::uint32_t number) { reply_to_ = number; }
void JamMessageBase::SetFirstReply(std::uint32_t number) { first_reply_ = number; }
void JamMessageBase::SetCost(std::uint32_t cost) { cost_ = cost; }

void JamMessageBase::SetAttribute(std::uint32_t bit, bool on) {
  attributes_ = on ? (attributes_ | bit) : (attributes_ & ~bit);
}
void JamMessageBase::SetLocal(bool on) { SetAttribute(kJamAttrLocal, on); }
void JamMessageBase::SetPrivate(bool on) { SetAttribute(kJamAttrPrivate, on); }
void JamMessageBase::SetRead(bool on) { SetAttribute(kJamAttrRead, on); }
void JamMessageBase::SetCrash(bool on) { SetAttribute(kJamAttrCrash, on); }
void JamMessageBase::SetSent(bool on) { SetAttribute(kJamAttrSent, on); }
void JamMessageBase::SetOrigin(const NetAddress &address) { origin_ = address; }
void JamMessageBase::SetDestination(const NetAddress &address) { destination_ = address; }

void JamMessageBase::AddText(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::uint32_t buffered = text_length_ - moved_;
    // The special cases go through AddChar: it empties a full buffer into the temporary file, and
    // it records or ignores what can no longer be stored. With 10 bytes free, a text of 25 is
    // copied as 10, then one byte by AddChar, which frees the buffer, then up to 14 more at once.
    if (!buffers_ || text_error_ || buffered >= kTextBufferSize ||
        text_length_ == std::numeric_limits<std::uint32_t>::max()) {
      AddChar(text[at++]);
      continue;
    }
    // As much as the buffer takes at once, as AddChar would put it there byte by byte.
    const std::size_t n =
        std::min({text.size() - at, std::size_t{kTextBufferSize - buffered},
                  std::size_t{std::numeric_limits<std::uint32_t>::max() - text_length_}});
    const std::string_view piece = text.substr(at, n);
    std::memcpy(buffers_->text.data() + buffered, piece.data(), piece.size());
    text_length_ += static_cast<std::uint32_t>(n);
    // The line is open after the piece when its last byte other than LF is not CR.
    if (const std::size_t last = piece.find_last_not_of('\n'); last != std::string_view::npos)
      line_open_ = piece[last] != '\r';
    at += n;
  }
}

// Keeps track of whether the last line still lacks its CR; LF leaves that state alone, so
// "abc\r\n" ends closed. After an error the remaining text is dropped, and the error comes out
// when WriteMessage is called.
void JamMessageBase::AddChar(char c) {
  if (c == '\r')
    line_open_ = false;
  else if (c != '\n')
    line_open_ = true;
  if (!buffers_ || text_error_)
    return;
  if (text_length_ == std::numeric_limits<std::uint32_t>::max()) {
    text_error_ = dos_error::kDiskWrite; // beyond what a JAM header can count
    return;
  }
  // moved_ counts the bytes already in the temporary file, so the difference is both the fill
  // level and the next free place in the buffer.
  if (text_length_ - moved_ >= kTextBufferSize) {
    if (const int rc = MoveTextToTemp()) {
      text_error_ = rc;
      text_error_file_ = temp_path_;
      return;
    }
  }
  buffers_->text[text_length_ - moved_] = static_cast<std::uint8_t>(c);
  ++text_length_;
}

int JamMessageBase::CreateTempFile() {
  static std::uint32_t counter = 0;
  const std::string dir = temp_dir_.empty() ? std::string() : platform::WithDirSeparator(temp_dir_);
  std::uint32_t seed = platform::BiosTicks(clock_) * 2654435761u ^
                       static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this)) ^
                       (++counter << 20);
  int rc = dos_error::kAccessDenied;
  for (int i = 0; i < kTempNameAttempts; ++i) {
    seed = seed * 1664525u + 1013904223u;
    char name[16];
    std::snprintf(name, sizeof name, "ZJ%06X.$$$", static_cast<unsigned>(seed >> 8) & 0xFFFFFFu);
    const std::string path = dir + name;
    rc = temp_.CreateNew(path, Access::kReadWrite, Share::kDenyNone);
    if (rc == 0) {
      temp_path_ = path;
      return 0;
    }
    temp_path_ = path;
    if (rc != dos_error::kAccessDenied || !platform::FileExists(path))
      return rc;
  }
  return rc;
}

int JamMessageBase::MoveTextToTemp() {
  if (!temp_.IsOpen()) {
    if (const int rc = CreateTempFile())
      return rc;
  }
  if (const int rc = temp_.SeekEnd())
    return rc;
  if (const int rc =
          temp_.Write(std::span<const std::uint8_t>(buffers_->text.data(), text_length_ - moved_)))
    return rc;
  const std::int64_t size = temp_.Size();
  // The file must now hold all text so far, earlier pieces included; a different size means that a
  // write fell short. moved_ changes after this check, and that is what marks the buffer as empty.
  if (size < 0 || static_cast<std::uint64_t>(size) != text_length_)
    return dos_error::kDiskWrite;
  moved_ = static_cast<std::uint32_t>(size);
  return 0;
}

void JamMessageBase::DropTempFile() {
  if (temp_.IsOpen()) {
    temp_.Close();
    (void)platform::DeleteFile(temp_path_);
  }
  temp_path_.clear();
}

// While gathering, the offset is not used: the bytes go behind those gathered before. This works
// because WriteMessage passes offsets that continue without gaps from the end of the file.
int JamMessageBase::Put(File &file, std::vector<std::uint8_t> &gathered, std::uint64_t offset,
                        std::span<const std::uint8_t> bytes) {
  if (!gathering_)
    return file.WriteAt(offset, bytes);
  gathered.insert(gathered.end(), bytes.begin(), bytes.end());
  return 0;
}

// Text that fitted the buffer is written directly. Otherwise the rest joins the temporary file,
// which is then copied from its start. moved_ is not advanced for that rest, so a second call
// would append it again; WriteMessage drops the file afterwards.
int JamMessageBase::WriteText(std::uint64_t offset) {
  const std::span<const std::uint8_t> rest(buffers_->text.data(), text_length_ - moved_);
  if (!temp_.IsOpen())
    return Put(jdt_, gathered_jdt_, offset, rest);
  if (const int rc = temp_.SeekEnd())
    return rc;
  if (const int rc = temp_.Write(rest))
    return rc;
  if (const int rc = temp_.Seek(0))
    return rc;
  std::uint64_t copied = 0;
  for (;;) {
    std::size_t got = 0;
    if (const int rc = temp_.Read(buffers_->copy, got))
      return rc;
    if (got == 0)
      break;
    if (const int rc = Put(jdt_, gathered_jdt_, offset + copied,
                           std::span<const std::uint8_t>(buffers_->copy.data(), got)))
      return rc;
    copied += got;
  }
  return copied == text_length_ ? 0 : dos_error::kDiskRead;
}

// One message being appended: the lengths of B.jdt, B.jdx and B.jhr it goes behind (taken
// under the lock), what was gathered before it, and how far it got.
struct JamMessageBase::Append {
  std::int64_t jdt_size = 0, jdx_size = 0, jhr_size = 0;
  bool gather = false; // gathered in memory rather than written
  bool gathered_before = false;
  std::size_t gathered_sizes[3] = {}; // of B.jdt, B.jdx and B.jhr
  bool gathering_was = false;
  bool wrote_text = false, wrote_index = false, wrote_header = false;
  std::size_t header_length = 0;
  const char *failed = kJamHeaderExt; // the extension of the file of an error
};

int JamMessageBase::WriteMessage() {
  if (const int rc = ReadyToWrite())
    return rc;
  JamFixedHeader fixed = NewFixedHeader();
  if (!LockBase()) {
    DropTempFile();
    return last_error_;
  }
  Append append = BeginAppend();
  int rc = CheckRoom(append);
  if (rc == 0) {
    const JamBaseHeader base = *DecodeJamBaseHeader(buffers_->base_header);
    rc = AppendMessage(fixed, base, append);
    if (rc == 0)
      CountMessage(fixed, base, append);
    else
      TakeBackMessage(append);
  }
  gathering_ = append.gathering_was;
  if (rc)
    Fail(rc, PathOf(append.failed));
  const bool unlocked = UnlockBase();
  DropTempFile();
  if (rc)
    return Fail(rc, PathOf(append.failed));
  return unlocked ? 0 : last_error_;
}

// The base is open and the text whole: its last line ended, no failure while buffering it.
int JamMessageBase::ReadyToWrite() {
  if (!IsValid())
    return Fail(kJamErrorNoMemory, {});
  // The names of the files are made only for an error.
  if (!jhr_.IsOpen() || !jdt_.IsOpen() || !jdx_.IsOpen())
    return Fail(dos_error::kFileNotOpen, PathOf(kJamHeaderExt));
  if (line_open_) {
    AddChar('\r');
    AddChar('\n');
  }
  if (text_error_) {
    const int rc = Fail(text_error_, text_error_file_);
    DropTempFile();
    return rc;
  }
  return 0;
}

// The fixed header of the message as set, without what the base decides (number, offsets).
JamFixedHeader JamMessageBase::NewFixedHeader() const {
  JamFixedHeader fixed;
  fixed.attributes = attributes_;
  if (mail_type_ == kJamMailLocal)
    fixed.attributes |= kJamAttrTypeLocal;
  if (mail_type_ == kJamMailEcho)
    fixed.attributes |= kJamAttrTypeEcho;
  if (mail_type_ == kJamMailNet)
    fixed.attributes |= kJamAttrTypeNet;
  fixed.date_processed = JamTimeOf(clock_.Now());
  fixed.date_written = JamTimeOfTexts(date_, time_);
  fixed.reply_to = reply_to_;
  fixed.first_reply = first_reply_;
  fixed.cost = cost_;
  return fixed;
}

// Under the lock: whether this message is gathered, and the lengths it is appended behind.
JamMessageBase::Append JamMessageBase::BeginAppend() {
  Append append;
  // Gathered only under a lock taken before: giving back this one would write the header.
  append.gather = gathering_ && lock_count_ > 1;
  append.gathered_before = Gathered();
  append.gathered_sizes[0] = gathered_jdt_.size();
  append.gathered_sizes[1] = gathered_jdx_.size();
  append.gathered_sizes[2] = gathered_jhr_.size();
  append.gathering_was = gathering_;
  gathering_ = append.gather;
  // Everything below is taken under the lock: number, text offset, header offset.
  if (!sizes_known_) {
    jdt_size_ = jdt_.Size();
    jdx_size_ = jdx_.Size();
    jhr_size_ = jhr_.Size();
  }
  if (append.gather && !append.gathered_before) {
    written_jdt_ = jdt_size_;
    written_jdx_ = jdx_size_;
    written_jhr_ = jhr_size_;
    written_base_header_.assign(buffers_->base_header.begin(), buffers_->base_header.end());
  }
  sizes_known_ = false; // until this message is written
  append.jdt_size = jdt_size_;
  append.jdx_size = jdx_size_;
  append.jhr_size = jhr_size_;
  return append;
}

// Whether the files can take the message: offsets a JAM header can hold, whole index records.
int JamMessageBase::CheckRoom(Append &append) const {
  constexpr std::int64_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();
  if (append.jdt_size < 0 ||
      append.jdt_size + static_cast<std::int64_t>(text_length_) > kMaxOffset) {
    append.failed = kJamTextExt;
    return append.jdt_size < 0 ? dos_error::kDiskRead : dos_error::kDiskWrite;
  }
  if (append.jdx_size < 0 ||
      append.jdx_size % static_cast<std::int64_t>(kJamIndexRecordSize) != 0) {
    append.failed = kJamIndexExt;
    return dos_error::kDiskRead; // a partial index record: appending would shift every number
  }
  if (append.jhr_size < 0 || append.jhr_size > kMaxOffset)
    return dos_error::kDiskRead;
  return 0;
}

// Appends text, header and index record, in that order: an index entry appended points at a
// whole header and text.
int JamMessageBase::AppendMessage(JamFixedHeader &fixed, const JamBaseHeader &base,
                                  Append &append) {
  fixed.message_number = static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(append.jdx_size) / kJamIndexRecordSize + base.base_msg_num);
  fixed.text_offset = static_cast<std::uint32_t>(append.jdt_size);
  fixed.text_length = text_length_;

  append.wrote_text = true;
  append.failed = kJamTextExt;
  if (const int rc = WriteText(static_cast<std::uint64_t>(append.jdt_size)))
    return rc;

  const std::size_t header_length = EncodeHeader(fixed);
  append.wrote_header = true;
  append.failed = kJamHeaderExt;
  if (const int rc = Put(jhr_, gathered_jhr_, static_cast<std::uint64_t>(append.jhr_size),
                         std::span<const std::uint8_t>(buffers_->header.data(), header_length)))
    return rc;
  append.header_length = header_length;

  std::array<std::uint8_t, kJamIndexRecordSize> index{};
  records::PutLong(index, 0, JamNameCrc(recipient_));
  records::PutLong(index, 4, static_cast<std::uint32_t>(append.jhr_size));
  append.wrote_index = true;
  append.failed = kJamIndexExt;
  return Put(jdx_, gathered_jdx_, static_cast<std::uint64_t>(append.jdx_size), index);
}

// The fixed header and the subfields (names, subject, addresses) in the header buffer; their
// length. A subfield that would not fit the buffer is left out.
std::size_t JamMessageBase::EncodeHeader(JamFixedHeader &fixed) {
  std::vector<std::uint8_t> subfields;
  subfields.reserve(512); // names, subject and two addresses without growing
  auto add = [&](std::uint16_t id, const std::string &data) {
    if (data.empty())
      return;
    if (subfields.size() + kJamSubfieldHeaderSize + data.size() >= kSubfieldRoom)
      return;
    AppendJamSubfield(subfields, id, data);
  };
  add(kJamSubReceiverName, recipient_);
  add(kJamSubSenderName, sender_);
  add(kJamSubSubject, subject_);
  if (destination_ != NetAddress{})
    add(kJamSubDestAddress, JamAddressText(destination_));
  if (origin_ != NetAddress{})
    add(kJamSubOrigAddress, JamAddressText(origin_));
  fixed.subfield_len = static_cast<std::uint32_t>(subfields.size());
  auto &header = buffers_->header;
  EncodeJamFixedHeader(fixed, header);
  std::copy(subfields.begin(), subfields.end(), header.begin() + kJamFixedHeaderSize);
  return kJamFixedHeaderSize + subfields.size();
}

// The message is in: the base header counts it, the lengths stay known for the next one.
void JamMessageBase::CountMessage(const JamFixedHeader &fixed, const JamBaseHeader &base,
                                  const Append &append) {
  JamBaseHeader updated = base;
  ++updated.active_msgs;
  ++updated.mod_counter;
  EncodeJamBaseHeader(updated, buffers_->base_header);
  last_number_ = fixed.message_number;
  jdt_size_ = append.jdt_size + static_cast<std::int64_t>(text_length_);
  jdx_size_ = append.jdx_size + static_cast<std::int64_t>(kJamIndexRecordSize);
  jhr_size_ = append.jhr_size + static_cast<std::int64_t>(append.header_length);
  sizes_known_ = true;
}

// A message that failed half-way is taken back out of the files or of what is gathered.
void JamMessageBase::TakeBackMessage(const Append &append) {
  if (append.gather) {
    // Nothing of it reached the files: take it out of what is gathered. The lengths stay
    // those of the messages gathered before.
    gathered_jdt_.resize(append.gathered_sizes[0]);
    gathered_jdx_.resize(append.gathered_sizes[1]);
    gathered_jhr_.resize(append.gathered_sizes[2]);
    sizes_known_ = append.gathered_before;
    return;
  }
  // Take back what was appended, so that no index entry points at a missing header.
  auto cut = [](File &f, std::int64_t size) {
    if (f.Seek(static_cast<std::uint64_t>(size)) == 0)
      (void)f.Truncate();
  };
  if (append.wrote_header)
    cut(jhr_, append.jhr_size);
  if (append.wrote_index)
    cut(jdx_, append.jdx_size);
  if (append.wrote_text)
    cut(jdt_, append.jdt_size);
}

bool JamMessageBase::LockBase() {
  if (!IsValid())
    return Fail(kJamErrorNoMemory, {}) == 0;
  // The file's name is made only for an error: this runs for every message.
  if (!jhr_.IsOpen())
    return Fail(dos_error::kFileNotOpen, PathOf(kJamHeaderExt)) == 0;
  if (lock_count_ == 0) {
    sizes_known_ = false; // other writers may have appended since the last holding
    if (const int rc = LockHeaderByte(jhr_, clock_))
      return Fail(rc, PathOf(kJamHeaderExt)) == 0;
    int rc = jhr_.Seek(0);
    if (rc == 0)
      rc = jhr_.ReadExact(buffers_->base_header);
    if (rc == 0 && !DecodeJamBaseHeader(buffers_->base_header))
      rc = dos_error::kDiskRead;
    if (rc) {
      (void)jhr_.UnlockRange(0, 1);
      return Fail(rc, PathOf(kJamHeaderExt)) == 0;
    }
  }
  ++lock_count_;
  return true;
}

int JamMessageBase::WriteGathered() {
  if (!Gathered())
    return 0;
  struct {
    File &file;
    std::vector<std::uint8_t> &gathered;
    std::int64_t written;
    const char *ext;
    bool tried = false;
  } parts[] = {{jdt_, gathered_jdt_, written_jdt_, kJamTextExt},
               {jhr_, gathered_jhr_, written_jhr_, kJamHeaderExt},
               {jdx_, gathered_jdx_, written_jdx_, kJamIndexExt}};
  int rc = 0;
  const char *failed = kJamHeaderExt;
  for (auto &p : parts) {
    if (p.gathered.empty())
      continue;
    p.tried = true;
    rc = p.file.WriteAt(static_cast<std::uint64_t>(p.written), p.gathered);
    if (rc) {
      failed = p.ext;
      break;
    }
  }
  for (auto &p : parts)
    p.gathered.clear();
  if (rc == 0)
    return 0;
  // Take back every gathered message, so that no index entry points at a missing header.
  for (auto &p : parts) {
    if (p.tried && p.file.Seek(static_cast<std::uint64_t>(p.written)) == 0)
      (void)p.file.Truncate();
  }
  std::copy(written_base_header_.begin(), written_base_header_.end(),
            buffers_->base_header.begin());
  sizes_known_ = false;
  return Fail(rc, PathOf(failed));
}

// Giving back a nested hold writes nothing: a count of 2 drops to 1 and the call returns true. The
// last one writes the gathered messages, then the base header, then releases the byte, so the next
// holder reads counters that match the files. Without a hold the call does nothing.
bool JamMessageBase::UnlockBase() {
  if (lock_count_ == 0)
    return true;
  if (--lock_count_ > 0)
    return true;
  // The base header is not written on this path, so the file keeps the counters it had before the
  // gathered messages.
  if (Gathered() && WriteGathered() != 0) {
    (void)jhr_.UnlockRange(0, 1);
    return false;
  }
  sizes_known_ = false;
  int rc = jhr_.WriteAt(0, buffers_->base_header);
  // Unlocked even when the header write failed, as other writers would otherwise stay shut out;
  // the write error is the one reported.
  const int unlock_rc = jhr_.UnlockRange(0, 1);
  if (rc == 0)
    rc = unlock_rc;
  return rc ? Fail(rc, PathOf(kJamHeaderExt)) == 0 : true;
}

namespace {

// The state of a batch: the lengths of B.jdt, B.jhr and B.jdx and the base header's active
// messages and modification counter, before and after it.
struct BatchState {
  std::array<std::uint32_t, 5> before{}, after{};
};
constexpr std::size_t kBatchStateSize = 40;

std::optional<BatchState> DecodeBatchState(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kBatchStateSize)
    return std::nullopt;
  BatchState s;
  for (std::size_t i = 0; i < 5; ++i) {
    s.before[i] = records::GetLong(bytes, 4 * i);
    s.after[i] = records::GetLong(bytes, 20 + 4 * i);
  }
  return s;
}

// The subfield `id` of a header's subfield area, empty when it has none.
std::string SubfieldOf(const std::vector<JamSubfield> &subfields, std::uint16_t id) {
  for (const JamSubfield &f : subfields) {
    if (f.id == id)
      return f.data;
  }
  return {};
}

} // namespace

std::vector<std::uint8_t> JamMessageBase::GatheredState() const {
  std::vector<std::uint8_t> bytes(kBatchStateSize);
  if (!Gathered() || !IsValid())
    return bytes;
  const JamBaseHeader before = *DecodeJamBaseHeader(written_base_header_);
  const JamBaseHeader after = *DecodeJamBaseHeader(buffers_->base_header);
  const std::uint32_t values[10] = {
      static_cast<std::uint32_t>(written_jdt_),
      static_cast<std::uint32_t>(written_jhr_),
      static_cast<std::uint32_t>(written_jdx_),
      before.active_msgs,
      before.mod_counter,
      static_cast<std::uint32_t>(written_jdt_ + static_cast<std::int64_t>(gathered_jdt_.size())),
      static_cast<std::uint32_t>(written_jhr_ + static_cast<std::int64_t>(gathered_jhr_.size())),
      static_cast<std::uint32_t>(written_jdx_ + static_cast<std::int64_t>(gathered_jdx_.size())),
      after.active_msgs,
      after.mod_counter};
  for (std::size_t i = 0; i < 10; ++i)
    records::PutLong(bytes, 4 * i, values[i]);
  return bytes;
}

void JamMessageBase::DiscardGathered() noexcept {
  if (!Gathered() || !IsValid())
    return;
  std::copy(written_base_header_.begin(), written_base_header_.end(),
            buffers_->base_header.begin());
  gathered_jdt_.clear();
  gathered_jhr_.clear();
  gathered_jdx_.clear();
  sizes_known_ = false;
}

int JamMessageBase::RecoverBatches(std::span<const std::vector<std::uint8_t>> batches,
                                   const MessageProbe &probe, std::vector<std::string> &found) {
  if (batches.empty())
    return 0;
  const std::optional<BatchState> first = DecodeBatchState(batches.front());
  const std::optional<BatchState> last = DecodeBatchState(batches.back());
  if (!first || !last)
    return Fail(dos_error::kDiskRead, PathOf(kJamHeaderExt));
  if (!LockBase())
    return last_error_;
  int rc = 0;
  const char *failed = kJamHeaderExt;
  File *files[3] = {&jdt_, &jhr_, &jdx_};
  const char *exts[3] = {kJamTextExt, kJamHeaderExt, kJamIndexExt};

  // Cut short: the counts as before the batch, every file between its lengths before and
  // after it, and at least one longer than before.
  const JamBaseHeader base = *DecodeJamBaseHeader(buffers_->base_header);
  if (base.active_msgs == last->before[3] && base.mod_counter == last->before[4]) {
    bool within = true, grown = false;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::int64_t size = files[i]->Size();
      within = within && size >= last->before[i] && size <= last->after[i];
      grown = grown || size > last->before[i];
    }
    for (std::size_t i = 0; within && grown && rc == 0 && i < 3; ++i) {
      failed = exts[i];
      rc = files[i]->Seek(last->before[i]);
      if (rc == 0)
        rc = files[i]->Truncate();
    }
  }
  sizes_known_ = false;

  // The messages indexed since the first batch.
  std::vector<std::uint8_t> index;
  if (rc == 0) {
    const std::int64_t size = jdx_.Size();
    const std::uint64_t from = first->before[2];
    if (size > 0 && static_cast<std::uint64_t>(size) > from) {
      index.resize(static_cast<std::size_t>(static_cast<std::uint64_t>(size) - from) /
                   kJamIndexRecordSize * kJamIndexRecordSize);
      std::size_t got = 0;
      failed = kJamIndexExt;
      rc = jdx_.ReadAt(from, index, got);
      index.resize(got / kJamIndexRecordSize * kJamIndexRecordSize);
    }
  }
  std::array<std::uint8_t, kJamFixedHeaderSize> fixed_bytes{};
  std::vector<std::uint8_t> area;
  std::string text(probe.text_start.size(), '\0');
  for (std::size_t at = 0; rc == 0 && at < index.size(); at += kJamIndexRecordSize) {
    const std::uint32_t offset = records::GetLong(index, at + 4);
    std::size_t got = 0;
    failed = kJamHeaderExt;
    rc = jhr_.ReadAt(offset, fixed_bytes, got);
    const std::optional<JamFixedHeader> fixed =
        got == fixed_bytes.size() ? DecodeJamFixedHeader(fixed_bytes) : std::nullopt;
    constexpr std::uint32_t kDeleted = 0x80000000;
    if (rc != 0 || !fixed || (fixed->attributes & kDeleted) != 0 ||
        fixed->subfield_len > kSubfieldRoom)
      continue;
    const bool dated = std::any_of(probe.days.begin(), probe.days.end(), [&](auto d) {
      d.hour = d.minute = d.second = 0;
      const std::uint32_t start = JamTimeOf(d);
      return fixed->date_written >= start && fixed->date_written - start < 24 * 60 * 60;
    });
    if (!dated)
      continue;
    area.resize(fixed->subfield_len);
    rc = jhr_.ReadAt(std::uint64_t{offset} + kJamFixedHeaderSize, area, got);
    if (rc != 0 || got != area.size())
      continue;
    const std::vector<JamSubfield> subfields = DecodeJamSubfields(area);
    const std::string to = SubfieldOf(subfields, kJamSubReceiverName);
    if (SubfieldOf(subfields, kJamSubSenderName) != probe.from.substr(0, kMaxName) ||
        SubfieldOf(subfields, kJamSubSubject) != probe.subject.substr(0, kMaxSubject) ||
        std::find(probe.recipients.begin(), probe.recipients.end(), to) == probe.recipients.end())
      continue;
    failed = kJamTextExt;
    rc = jdt_.ReadAt(
        fixed->text_offset,
        std::span<std::uint8_t>(reinterpret_cast<std::uint8_t *>(text.data()), text.size()), got);
    if (rc == 0 && got == text.size() && fixed->text_length >= text.size() &&
        text == probe.text_start)
      found.push_back(to);
  }
  const bool unlocked = UnlockBase();
  if (rc)
    return Fail(rc, PathOf(failed));
  return unlocked ? 0 : last_error_;
}

// ClearMessage has to come before the setters and AddText, since it would discard what they
// stored. Date and time come from the same now, so they cannot fall on either side of midnight.
void JamMessageBase::StartOutgoing(const OutgoingMessage &m, const platform::DateTime &now) {
  SetMailType(m.netmail ? kJamMailNet : kJamMailLocal);
  ClearMessage(); // the date and time are set below
  SetSender(m.from);
  SetRecipient(m.to);
  SetDate(DateText(now));
  SetTime(TimeText(now));
  SetReplyTo(0);
  SetLocal(true);
  SetPrivate(true);
  SetCost(0);
  SetFirstReply(0);
  SetRead(false);
  SetCrash(false);
  if (m.netmail) {
    SetOrigin(m.origin);
    SetDestination(m.destination);
    SetSent(true);
  }
  SetSubject(m.subject);
  AddText(m.text);
}

PostResult WriteJamMessage(std::string_view base_path, const OutgoingMessage &m,
                           std::string_view temp_dir, platform::Clock &clock) {
  auto failure = [](int error, const std::string &file) {
    PostResult r;
    r.status = PostStatus::kFileError;
    r.error = error;
    r.file = file.empty() ? file : platform::ResolvePath(file);
    return r;
  };
  JamMessageBase jam(clock);
  if (!jam.IsValid())
    return failure(kJamErrorNoMemory, {});
  jam.SetBasePath(base_path);
  jam.SetTempDir(temp_dir);
  if (!jam.BaseComplete()) {
    if (const int rc = jam.CreateBase())
      return failure(rc, jam.LastErrorFile());
  }
  if (const int rc = jam.OpenBase())
    return failure(rc, jam.LastErrorFile());
  jam.StartOutgoing(m, clock.Now());
  const int rc = jam.WriteMessage();
  const std::string failed_file = jam.LastErrorFile();
  const int close_rc = jam.CloseBase();
  if (rc)
    return failure(rc, failed_file);
  if (close_rc)
    return failure(close_rc, jam.LastErrorFile());
  PostResult result;
  result.message_number = jam.LastMessageNumber();
  return result;
}

} // namespace zevano::msgbase
