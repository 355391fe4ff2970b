/*
 * Converts the records of a JAM message base between bytes and structs, and reads a whole base
 * back into memory. Fields sit at fixed byte offsets, and the header decoders refuse input that is
 * short or lacks the signature. ParseJamBase walks the index, follows its entries to the message
 * headers, then to the subfields behind them and the text in the .jdt bytes, and notes what does
 * not fit instead of stopping. The CRC, address and time helpers produce values that the message
 * writer stores in index, subfields and headers.
 */
#include "msgbase/jam_format.h"

#include <array>

#include "msgbase/file_bytes.h"
#include "records/le_codec.h"

namespace zevano::msgbase {

using records::GetLong;
using records::GetWord;
using records::PutLong;
using records::PutWord;

namespace {

// The base header and each message header start with these same four bytes, so one check serves
// both decoders.
constexpr std::uint8_t kSignature[4] = {'J', 'A', 'M', 0};

constexpr std::size_t kBaseDateCreated = 4;
constexpr std::size_t kBaseModCounter = 8;
constexpr std::size_t kBaseActiveMsgs = 12;
constexpr std::size_t kBasePasswordCrc = 16;
constexpr std::size_t kBaseMsgNum = 20;

constexpr std::size_t kHdrRevision = 4;
constexpr std::size_t kHdrReserved = 6;
constexpr std::size_t kHdrSubfieldLen = 8;
constexpr std::size_t kHdrTimesRead = 12;
constexpr std::size_t kHdrMsgIdCrc = 16;
constexpr std::size_t kHdrReplyCrc = 20;
constexpr std::size_t kHdrReplyTo = 24;
constexpr std::size_t kHdrFirstReply = 28;
constexpr std::size_t kHdrNextReply = 32;
constexpr std::size_t kHdrDateWritten = 36;
constexpr std::size_t kHdrDateReceived = 40;
constexpr std::size_t kHdrDateProcessed = 44;
constexpr std::size_t kHdrMessageNumber = 48;
constexpr std::size_t kHdrAttributes = 52;
constexpr std::size_t kHdrAttributes2 = 56;
constexpr std::size_t kHdrTextOffset = 60;
constexpr std::size_t kHdrTextLength = 64;
constexpr std::size_t kHdrPasswordCrc = 68;
constexpr std::size_t kHdrCost = 72;
// Ties the offsets to the record size: the last field starts at 72 and takes 4 bytes, which gives
// 76. Changing one of the two alone breaks the build.
static_assert(kHdrCost + 4 == kJamFixedHeaderSize);

constexpr std::size_t kMaxFileBytes = 64u << 20;
// Header offset that marks a deleted index entry; ParseJamBase passes over it without noting a
// problem.
constexpr std::uint32_t kNoMessage = 0xFFFFFFFF;

bool HasSignature(std::span<const std::uint8_t> b) {
  return b.size() >= 4 && b[0] == kSignature[0] && b[1] == kSignature[1] && b[2] == kSignature[2] &&
         b[3] == kSignature[3];
}

void PutSignature(std::span<std::uint8_t> b) {
  for (std::size_t i = 0; i < 4; ++i)
    b[i] = kSignature[i];
}

// Works out the CRC step of each possible byte value by eight shifts, low bit first. It runs at
// compile time, and the CRC loops then need one lookup per byte.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
constexpr std::int64_t DaysFromCivil(int year, int month, int day) {
  // The year is counted from March, so a leap day is the last day of its year and needs no case of
  // its own. January 1970 becomes month 10 of year 1969.
  const int y = month <= 2 ? year - 1 : year;
  // Subtracting 399 makes the division round down for negative years, where integer division alone
  // would round toward zero: year -1 belongs to era -1, not 0.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // The fraction gives the days before a month counted from March: 31 for April, 306 for January.
  const int doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01 era is 4, yoe 369, doy 306 and doe 135080,
  // so 584388 + 135080 - 719468 gives 0.
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

// Two decimal digits at pos, or -1.
int TwoDigitsAt(std::string_view s, std::size_t pos) {
  if (pos + 2 > s.size())
    return -1;
  const char a = s[pos];
  const char b = s[pos + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9')
    return -1;
  return (a - '0') * 10 + (b - '0');
}

} // namespace

std::optional<JamBaseHeader> DecodeJamBaseHeader(std::span<const std::uint8_t> b) {
  // The full 1024 bytes are required although the last field read ends at byte 24, so a header cut
  // short is refused as a whole.
  if (b.size() < kJamBaseHeaderSize || !HasSignature(b))
    return std::nullopt;
  JamBaseHeader h;
  h.date_created = GetLong(b, kBaseDateCreated);
  h.mod_counter = GetLong(b, kBaseModCounter);
  h.active_msgs = GetLong(b, kBaseActiveMsgs);
  h.password_crc = GetLong(b, kBasePasswordCrc);
  h.base_msg_num = GetLong(b, kBaseMsgNum);
  return h;
}

void EncodeJamBaseHeader(const JamBaseHeader &h, std::span<std::uint8_t> b) {
  PutSignature(b);
  PutLong(b, kBaseDateCreated, h.date_created);
  PutLong(b, kBaseModCounter, h.mod_counter);
  PutLong(b, kBaseActiveMsgs, h.active_msgs);
  PutLong(b, kBasePasswordCrc, h.password_crc);
  PutLong(b, kBaseMsgNum, h.base_msg_num);
}

std::optional<JamFixedHeader> DecodeJamFixedHeader(std::span<const std::uint8_t> b) {
  if (b.size() < kJamFixedHeaderSize || !HasSignature(b))
    return std::nullopt;
  JamFixedHeader h;
  h.revision = GetWord(b, kHdrRevision);
  h.subfield_len = GetLong(b, kHdrSubfieldLen);
  h.times_read = GetLong(b, kHdrTimesRead);
  h.msgid_crc = GetLong(b, kHdrMsgIdCrc);
  h.reply_crc = GetLong(b, kHdrReplyCrc);
  h.reply_to = GetLong(b, kHdrReplyTo);
  h.first_reply = GetLong(b, kHdrFirstReply);
  h.next_reply = GetLong(b, kHdrNextReply);
  h.date_written = GetLong(b, kHdrDateWritten);
  h.date_received = GetLong(b, kHdrDateReceived);
  h.date_processed = GetLong(b, kHdrDateProcessed);
  h.message_number = GetLong(b, kHdrMessageNumber);
  h.attributes = GetLong(b, kHdrAttributes);
  h.attributes2 = GetLong(b, kHdrAttributes2);
  h.text_offset = GetLong(b, kHdrTextOffset);
  h.text_length = GetLong(b, kHdrTextLength);
  h.password_crc = GetLong(b, kHdrPasswordCrc);
  h.cost = GetLong(b, kHdrCost);
  return h;
}

void EncodeJamFixedHeader(const JamFixedHeader &h, std::span<std::uint8_t> b) {
  PutSignature(b);
  PutWord(b, kHdrRevision, h.revision);
  // With the reserved word zeroed, all 76 bytes are written, so a reused buffer keeps nothing of
  // an earlier header.
  PutWord(b, kHdrReserved, 0);
  PutLong(b, kHdrSubfieldLen, h.subfield_len);
  PutLong(b, kHdrTimesRead, h.times_read);
  PutLong(b, kHdrMsgIdCrc, h.msgid_crc);
  PutLong(b, kHdrReplyCrc, h.reply_crc);
  PutLong(b, kHdrReplyTo, h.reply_to);
  PutLong(b, kHdrFirstReply, h.first_reply);
  PutLong(b, kHdrNextReply, h.next_reply);
  PutLong(b, kHdrDateWritten, h.date_written);
  PutLong(b, kHdrDateReceived, h.date_received);
  PutLong(b, kHdrDateProcessed, h.date_processed);
  PutLong(b, kHdrMessageNumber, h.message_number);
  PutLong(b, kHdrAttributes, h.attributes);
  PutLong(b, kHdrAttributes2, h.attributes2);
  PutLong(b, kHdrTextOffset, h.text_offset);
  PutLong(b, kHdrTextLength, h.text_length);
  PutLong(b, kHdrPasswordCrc, h.password_crc);
  PutLong(b, kHdrCost, h.cost);
}

// The subfield header is made room for first and then filled in at the old end: id 2 with "Bob"
// adds 8 + 3 = 11 bytes. data must not point into out, because the resize may move its storage.
void AppendJamSubfield(std::vector<std::uint8_t> &out, std::uint16_t id, std::string_view data) {
  const std::size_t at = out.size();
  out.resize(at + kJamSubfieldHeaderSize, 0);
  PutWord(out, at, id);
  PutWord(out, at + 2, 0);
  PutLong(out, at + 4, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

std::vector<JamSubfield> DecodeJamSubfields(std::span<const std::uint8_t> area, bool *complete) {
  std::vector<JamSubfield> out;
  std::size_t pos = 0;
  while (pos + kJamSubfieldHeaderSize <= area.size()) {
    const std::uint16_t id = GetWord(area, pos);
    const std::uint32_t len = GetLong(area, pos + 4);
    pos += kJamSubfieldHeaderSize;
    // pos is at most area.size() here, so the subtraction cannot wrap, whereas pos + len could on
    // a 32-bit size_t. The subfields decoded before the bad one are still returned.
    if (len > area.size() - pos) {
      if (complete)
        *complete = false;
      return out;
    }
    out.push_back({id, std::string(reinterpret_cast<const char *>(area.data() + pos), len)});
    pos += len;
  }
  // One to seven bytes left over are too few for another subfield header and also count as
  // incomplete. In an area of 20 bytes, a first subfield with 5 data bytes ends at 13 and leaves
  // 7.
  if (complete)
    *complete = pos == area.size();
  return out;
}

std::uint32_t JamCrc32(std::string_view bytes) noexcept {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : bytes)
    crc = kCrcTable[(crc ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
  return crc;
}

// Folding is done on ASCII letters alone, independent of the locale, so "SysOp" and "SYSOP" give
// the same CRC. An empty name gives the start value 0xFFFFFFFF, which equals kJamNoCrc.
std::uint32_t JamNameCrc(std::string_view name) noexcept {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char ch : name) {
    if (ch >= 'A' && ch <= 'Z')
      ch = static_cast<char>(ch - 'A' + 'a');
    crc = kCrcTable[(crc ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

std::string JamAddressText(const NetAddress &a) {
  std::string text =
      std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0)
    text += "." + std::to_string(a.point);
  return text;
}

std::uint32_t JamTimeOf(const platform::DateTime &t) noexcept {
  const std::int64_t secs = DaysFromCivil(t.year, t.month, t.day) * 86400 +
                            static_cast<std::int64_t>(t.hour) * 3600 + t.minute * 60 + t.second;
  // The result is clamped to what 32 bits can hold instead of wrapping: dates before 1970 become
  // 0, and those after early 2106 become the largest value.
  if (secs < 0)
    return 0;
  if (secs > 0xFFFFFFFFll)
    return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(secs);
}

std::uint32_t JamTimeOfTexts(std::string_view date, std::string_view time) noexcept {
  const int month = TwoDigitsAt(date, 0);
  const int day = TwoDigitsAt(date, 3);
  const int year = TwoDigitsAt(date, 6);
  const int hour = TwoDigitsAt(time, 0);
  const int minute = TwoDigitsAt(time, 3);
  // TwoDigitsAt gives -1 for missing or non-digit characters, which the lower bounds catch here.
  // The separators are not looked at.
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59)
    return 0;
  platform::DateTime t;
  // The two-digit year turns at 80: "79" is 2079 and "80" is 1980.
  t.year = year < 80 ? 2000 + year : 1900 + year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = 0;
  return JamTimeOf(t);
}

// The first subfield with the id wins; a missing one and an empty one both give an empty string.
std::string JamMessage::Subfield(std::uint16_t id) const {
  for (const JamSubfield &s : subfields)
    if (s.id == id)
      return s.data;
  return {};
}

JamBaseContents ParseJamBase(const JamFileBytes &f) {
  JamBaseContents out;
  out.header = DecodeJamBaseHeader(f.jhr);
  if (!out.header)
    out.problems.push_back("base header short or without signature");

  // The whole index is read first, deleted entries included, so positions in out.index stay the
  // record numbers that the problem texts name.
  for (std::size_t off = 0; off + kJamIndexRecordSize <= f.jdx.size(); off += kJamIndexRecordSize)
    out.index.push_back({GetLong(f.jdx, off), GetLong(f.jdx, off + 4)});
  if (f.jdx.size() % kJamIndexRecordSize)
    out.problems.push_back("index partial record");

  for (std::size_t i = 0; i < out.index.size(); ++i) {
    const std::uint32_t offset = out.index[i].header_offset;
    if (offset == kNoMessage)
      continue;
    const std::string which = "index " + std::to_string(i);
    // The offset is compared with the file size before it is subtracted, as the difference would
    // otherwise wrap to a huge value and let the entry through.
    if (offset < kJamBaseHeaderSize || offset > f.jhr.size() ||
        f.jhr.size() - offset < kJamFixedHeaderSize) {
      out.problems.push_back(which + ": header offset outside the header file");
      continue;
    }
    const auto fixed = DecodeJamFixedHeader(f.jhr.subspan(offset, kJamFixedHeaderSize));
    if (!fixed) {
      out.problems.push_back(which + ": no message header signature");
      continue;
    }
    JamMessage msg;
    msg.header_offset = offset;
    msg.header = *fixed;
    const std::size_t sub_start = offset + kJamFixedHeaderSize;
    const std::size_t sub_room = f.jhr.size() - sub_start;
    // A length that runs past the file is noted, and decoding goes on with the bytes that are
    // there.
    if (fixed->subfield_len > sub_room)
      out.problems.push_back(which + ": subfields cut");
    bool complete = true;
    msg.subfields = DecodeJamSubfields(
        f.jhr.subspan(sub_start, std::min<std::size_t>(fixed->subfield_len, sub_room)), &complete);
    if (!complete)
      out.problems.push_back(which + ": subfield beyond its area");
    // Added in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits and look
    // as if it fitted.
    const std::uint64_t text_end =
        static_cast<std::uint64_t>(fixed->text_offset) + fixed->text_length;
    if (text_end > f.jdt.size())
      out.problems.push_back(which + ": text beyond the text file");
    // Text that is partly there is kept up to the end of the file: offset 100 and length 50 in a
    // file of 120 bytes give 20 bytes. The condition also keeps n from going below zero.
    if (fixed->text_offset < f.jdt.size()) {
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(text_end, f.jdt.size())) -
          fixed->text_offset;
      msg.text.assign(reinterpret_cast<const char *>(f.jdt.data() + fixed->text_offset), n);
    }
    out.messages.push_back(std::move(msg));
  }
  return out;
}

// The read results are dropped on purpose, so that a base with missing files still yields
// contents, with problems listed. The spans given to ParseJamBase point into these local vectors,
// while the result holds copies and may outlive them.
JamBaseContents ReadJamBase(const std::string &base_path) {
  std::vector<std::uint8_t> jhr, jdt, jdx;
  (void)ReadFileBytesBounded(base_path + kJamHeaderExt, kMaxFileBytes, jhr);
  (void)ReadFileBytesBounded(base_path + kJamTextExt, kMaxFileBytes, jdt);
  (void)ReadFileBytesBounded(base_path + kJamIndexExt, kMaxFileBytes, jdx);
  return ParseJamBase({jhr, jdt, jdx});
}

} // namespace zevano::msgbase
