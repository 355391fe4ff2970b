// The record decoders over arbitrary bytes, and RecordFile over a file of arbitrary length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "memory_file.h"
#include "rafiles/config_ra.h"
#include "rafiles/lastcall.h"
#include "rafiles/messages_ra.h"
#include "rafiles/user_record.h"
#include "records/area_code_change.h"
#include "records/call_record.h"
#include "records/caller_record.h"
#include "records/record_file.h"
#include "testing/temp_dir.h"

using namespace zevano;

namespace {

using fuzz::Require;

// Our own records: decoding whatever the bytes are, then encoding and decoding again, gives
// the same values.
template <class R> void OwnRecord(std::span<const std::uint8_t> data) {
  const R r = R::Decode(data);
  std::vector<std::uint8_t> buf(R::kSize, 0xCC);
  r.Encode(buf);
  Require(R::Decode(buf) == r);
}

// RemoteAccess's records: decoding and encoding back into the same bytes changes none of them.
template <class R> void ForeignRecord(std::span<const std::uint8_t> data) {
  const R r = R::Decode(data); // any length: short input reads as zero-filled
  std::vector<std::uint8_t> buf(R::kSize, 0);
  std::copy_n(data.begin(), std::min(data.size(), R::kSize), buf.begin());
  const std::vector<std::uint8_t> before = buf;
  r.Encode(buf);
  Require(buf == before);
  Require(R::Decode(buf) == r);
}

// A file of these bytes: every whole record is read, by index and by the buffered reader,
// and an append lands on the record boundary.
template <class R>
void FileOf(const std::string &path, std::span<const std::uint8_t> data, std::size_t chunk) {
  fuzz::PutFile(path, std::vector<std::uint8_t>(data.begin(), data.end()));
  records::RecordFile<R> f;
  Require(f.Open(path, platform::Access::kReadWrite, platform::Share::kDenyNone) == 0);
  std::uint64_t count = 0;
  Require(f.Count(count) == 0 && count == data.size() / R::kSize);
  records::RecordReader<R> reader(f, 0, chunk);
  std::uint64_t n = 0;
  R a, b;
  bool have = false;
  while (true) {
    Require(reader.Next(a, have) == 0);
    if (!have)
      break;
    Require(reader.Index() == n);
    Require(f.ReadAt(n, b) == 0 && a == b);
    ++n;
  }
  Require(n == count);
  Require(f.ReadAt(count, b) == platform::dos_error::kDiskRead);
  std::vector<R> tail;
  Require(f.ReadRange(count > 3 ? count - 3 : 0, 10, tail) == 0);
  Require(tail.size() == std::min<std::uint64_t>(count, 3));
  Require(f.Append(a) == 0);
  Require(f.file().Size() == static_cast<std::int64_t>((count + 1) * R::kSize));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static testing::TempDir dir;
  const std::span<const std::uint8_t> in(data, size);

  OwnRecord<records::CallRecord>(in);
  OwnRecord<records::CallerRecord>(in);
  OwnRecord<records::AreaCodeChange>(in);
  ForeignRecord<rafiles::ConfigRa>(in);
  ForeignRecord<rafiles::UserRecord>(in);
  ForeignRecord<rafiles::LastCallRecord>(in);
  ForeignRecord<rafiles::MessagesRaRecord>(in);
  // The same at an odd offset, so that the fields see other bytes.
  if (size > 1) {
    OwnRecord<records::CallRecord>(in.subspan(1));
    ForeignRecord<rafiles::UserRecord>(in.subspan(1));
  }

  if (size >= 4) {
    const std::uint32_t seconds =
        static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
        (static_cast<std::uint32_t>(data[2]) << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
    const std::string d = records::FormatDuration(seconds);
    Require(d.size() == 6);
    (void)rafiles::RaDirWithBackslash(
        std::string_view(reinterpret_cast<const char *>(data), std::min<std::size_t>(size, 70)));
  }

  // The area lookup over the records of these bytes.
  std::vector<rafiles::MessagesRaRecord> areas;
  for (std::size_t off = 0; off + rafiles::kMessagesRaRecordSize <= size;
       off += rafiles::kMessagesRaRecordSize) {
    areas.push_back(rafiles::MessagesRaRecord::Decode(in.subspan(off)));
  }
  if (size >= 2) {
    const auto writemsg = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    for (int version : {202, 250}) {
      const auto found = rafiles::FindAreaRecord(areas, writemsg, version);
      if (found) {
        Require(*found < areas.size());
        const rafiles::MessageArea area = rafiles::ToMessageArea(areas[*found], writemsg);
        Require(area.jam_base.size() <= 60);
      }
    }
  }

  const std::size_t chunk = size ? 1 + data[size - 1] * 7u : 1;
  FileOf<records::CallRecord>(dir / "ZEVANO.CDB", in, chunk);
  FileOf<rafiles::LastCallRecord>(dir / "LASTCALL.BBS", in, chunk * 3);
  return 0;
}
