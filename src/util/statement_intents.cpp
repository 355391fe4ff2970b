/*
 * Keeps statement intents in a file as records that follow one another, each checked by a length
 * and a CRC. EncodeStatementIntent and DecodeStatementIntents define the format and must change
 * together. StatementIntentFile adds the file handling: Open sets size_, which ReadAll uses as the
 * amount to read, Append as the place to write, and Close as the sign that the file can be
 * deleted.
 */
#include "util/statement_intents.h"

#include <algorithm>

#include "msgbase/jam_format.h"
#include "platform/dos_error.h"
#include "records/le_codec.h"

namespace zevano::util {
namespace {

constexpr std::string_view kMark = "ZABR";
constexpr std::size_t kDayChars = 8;
// Mark, length, day; the CRC at the end.
constexpr std::size_t kFixedBytes = 4 + 4 + kDayChars;
constexpr std::size_t kCrcBytes = 4;

void PutBytes(std::vector<std::uint8_t> &out, std::string_view bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Low byte first: 0x1234 goes out as 34 12. Bits above 16 are dropped, so the callers cap the
// value at 0xFFFF first.
void PutWord(std::vector<std::uint8_t> &out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// A reader of the fields of one record that fails once anything lies beyond its end.
struct Fields {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  bool ok = true;
  std::span<const std::uint8_t> Take(std::size_t n) {
    // Since `at` never passes the end, the subtraction cannot wrap. After one failure each later
    // Take fails too, so a caller may read on and test ok at the end.
    if (!ok || bytes.size() - at < n) {
      ok = false;
      return {};
    }
    const std::span<const std::uint8_t> piece = bytes.subspan(at, n);
    at += n;
    return piece;
  }
  std::size_t Word() {
    const std::span<const std::uint8_t> w = Take(2);
    return ok ? records::GetWord(w, 0) : 0;
  }
  std::string Text(std::size_t n) {
    const std::span<const std::uint8_t> t = Take(n);
    return std::string(t.begin(), t.end());
  }
};

std::uint32_t Crc(std::span<const std::uint8_t> bytes) {
  return msgbase::JamCrc32(
      std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

} // namespace

std::vector<std::uint8_t> EncodeStatementIntent(const StatementIntent &intent) {
  std::vector<std::uint8_t> out;
  PutBytes(out, kMark);
  out.resize(out.size() + 4); // the length, below
  std::string day = intent.day.substr(0, kDayChars);
  day.resize(kDayChars, ' ');
  PutBytes(out, day);
  const std::string base = intent.base.substr(0, 0xFFFF);
  PutWord(out, base.size());
  PutBytes(out, base);
  PutWord(out, std::min<std::size_t>(intent.state.size(), 0xFFFF));
  out.insert(out.end(), intent.state.begin(),
             intent.state.begin() +
                 static_cast<std::ptrdiff_t>(std::min<std::size_t>(intent.state.size(), 0xFFFF)));
  PutWord(out, std::min<std::size_t>(intent.recipients.size(), 0xFFFF));
  for (std::size_t i = 0; i < intent.recipients.size() && i < 0xFFFF; ++i) {
    const std::string name = intent.recipients[i].substr(0, 0xFF);
    out.push_back(static_cast<std::uint8_t>(name.size()));
    PutBytes(out, name);
  }
  // The length counts the CRC still to come: a base of 5 characters, 10 state bytes and one name
  // of 8 give 46 bytes so far, so 50 is stored. It must be set before the CRC is computed, which
  // covers it.
  records::PutLong(out, 4, static_cast<std::uint32_t>(out.size() + kCrcBytes));
  const std::uint32_t crc = Crc(out);
  out.resize(out.size() + kCrcBytes);
  records::PutLong(out, out.size() - kCrcBytes, crc);
  return out;
}

std::vector<StatementIntent> DecodeStatementIntents(std::span<const std::uint8_t> bytes) {
  std::vector<StatementIntent> intents;
  // A record that does not check out ends the loop, since the start of the next one is then
  // unknown; the intents before it are kept.
  while (bytes.size() >= kFixedBytes + kCrcBytes) {
    if (!std::equal(kMark.begin(), kMark.end(), bytes.begin()))
      break;
    const std::uint32_t length = records::GetLong(bytes, 4);
    // The lower bound keeps length - kCrcBytes from wrapping, the upper one keeps the record
    // inside the bytes at hand.
    if (length < kFixedBytes + kCrcBytes || length > bytes.size())
      break;
    const std::span<const std::uint8_t> record = bytes.first(length);
    if (Crc(record.first(length - kCrcBytes)) != records::GetLong(record, length - kCrcBytes))
      break;
    Fields f{record.first(length - kCrcBytes), 8};
    StatementIntent intent;
    intent.day = f.Text(kDayChars);
    intent.base = f.Text(f.Word());
    const std::span<const std::uint8_t> state = f.Take(f.Word());
    intent.state.assign(state.begin(), state.end());
    for (std::size_t n = f.Word(); f.ok && n > 0; --n) {
      const std::span<const std::uint8_t> name_length = f.Take(1);
      intent.recipients.push_back(f.Text(name_length.empty() ? 0 : name_length[0]));
    }
    // The fields have to end exactly where the CRC starts; bytes left over reject the record as
    // well.
    if (!f.ok || f.at != length - kCrcBytes)
      break;
    intents.push_back(std::move(intent));
    bytes = bytes.subspan(length);
  }
  return intents;
}

int StatementIntentFile::Open(const std::string &path) {
  path_ = path;
  int rc = file_.Open(path, platform::Access::kReadWrite, platform::Share::kDenyNone);
  if (rc == platform::dos_error::kFileNotFound)
    rc = file_.CreateNew(path, platform::Access::kReadWrite, platform::Share::kDenyNone);
  if (rc)
    return rc;
  const std::int64_t size = file_.Size();
  size_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  return 0;
}

int StatementIntentFile::ReadAll(std::vector<StatementIntent> &intents) {
  intents.clear();
  if (size_ == 0)
    return 0;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size_));
  std::size_t got = 0;
  if (const int rc = file_.ReadAt(0, bytes, got))
    return rc;
  bytes.resize(got);
  intents = DecodeStatementIntents(bytes);
  return 0;
}

int StatementIntentFile::Append(const StatementIntent &intent) {
  const std::vector<std::uint8_t> record = EncodeStatementIntent(intent);
  if (const int rc = file_.WriteAt(size_, record))
    return rc;
  // size_ grows only after a successful write, so the next Append overwrites whatever a failed one
  // left.
  size_ += record.size();
  return 0;
}

int StatementIntentFile::Clear() {
  if (size_ == 0)
    return 0;
  // Truncate cuts at the current position, so the seek to 0 has to come first.
  if (const int rc = file_.Seek(0))
    return rc;
  if (const int rc = file_.Truncate())
    return rc;
  size_ = 0;
  return 0;
}

int StatementIntentFile::Close() {
  if (!file_.IsOpen())
    return 0;
  const bool empty = size_ == 0;
  if (const int rc = file_.Close())
    return rc;
  // The file is removed only when no record is left in it, and after its handle is closed.
  return empty ? platform::DeleteFile(path_) : 0;
}

} // namespace zevano::util
