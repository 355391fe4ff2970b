#pragma once
#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos_error.h"
#include "platform/file.h"

namespace zevano::records {

// A record type of a fixed-size record file: its size, a decoder and an encoder.
template <class R>
concept FixedSizeRecord = requires(const R &r, std::span<const std::uint8_t> in,
                                   std::span<std::uint8_t> out) {
  { R::kSize } -> std::convertible_to<std::size_t>;
  { R::Decode(in) } -> std::same_as<R>;
  r.Encode(out);
};

// A file of fixed-size records without header or trailer.
//
// Records are addressed by their 0-based index (the record number shown to people is
// index + 1). A trailing piece shorter than one record is not a record: Count leaves it out,
// reads never return it, and a record written at Count() (WriteAt or Append) starts at the
// record boundary, over that piece, so the file stays aligned.
//
// Every operation returns 0 or a DOS error number (platform/dos_error.h); reading at or
// behind the last whole record is error 100, writing behind Count() is error 101.
//
// Records whose struct does not cover every byte (the RemoteAccess ones) are written from a
// zeroed buffer by WriteAt and Append; Update keeps the bytes it does not interpret.
template <FixedSizeRecord R> class RecordFile {
public:
  static constexpr std::size_t kRecordSize = R::kSize;
  using Buffer = std::array<std::uint8_t, kRecordSize>;

  RecordFile() = default;
  RecordFile(RecordFile &&) noexcept = default;
  RecordFile &operator=(RecordFile &&) noexcept = default;
  RecordFile(const RecordFile &) = delete;
  RecordFile &operator=(const RecordFile &) = delete;

  // Opens an existing file; the next record read is index 0.
  [[nodiscard]] int Open(std::string_view path, platform::Access access, platform::Share share) {
    next_ = 0;
    return file_.Open(path, access, share);
  }
  // Creates the file empty (an existing one is truncated).
  [[nodiscard]] int Create(std::string_view path, platform::Access access, platform::Share share) {
    next_ = 0;
    return file_.Create(path, access, share);
  }
  // Creates the file empty only when it does not exist yet (error 5 when it does).
  [[nodiscard]] int CreateNew(std::string_view path, platform::Access access,
                              platform::Share share) {
    next_ = 0;
    return file_.CreateNew(path, access, share);
  }
  int Close() noexcept { return file_.Close(); }
  [[nodiscard]] bool IsOpen() const noexcept { return file_.IsOpen(); }
  [[nodiscard]] platform::File &file() noexcept { return file_; }

  // Number of whole records.
  [[nodiscard]] int Count(std::uint64_t &count) const {
    count = 0;
    if (!file_.IsOpen())
      return platform::dos_error::kFileNotOpen;
    const std::int64_t size = file_.Size();
    if (size < 0)
      return platform::dos_error::kDiskRead;
    count = static_cast<std::uint64_t>(size) / kRecordSize;
    return platform::dos_error::kNone;
  }

  // Index of the record ReadNext reads.
  [[nodiscard]] std::uint64_t NextIndex() const noexcept { return next_; }
  // Makes `index` the next record for ReadNext (any value; reading checks it).
  void SetNextIndex(std::uint64_t index) noexcept { next_ = index; }

  // The raw bytes of record `index`; the next record is index + 1.
  [[nodiscard]] int ReadRawAt(std::uint64_t index, std::span<std::uint8_t, kRecordSize> raw) {
    if (!file_.IsOpen())
      return platform::dos_error::kFileNotOpen;
    if (index > kMaxIndex)
      return platform::dos_error::kDiskRead;
    if (int rc = file_.Seek(index * kRecordSize); rc != 0)
      return rc;
    if (int rc = file_.ReadExact(raw); rc != 0)
      return rc;
    next_ = index + 1;
    return platform::dos_error::kNone;
  }
  [[nodiscard]] int ReadAt(std::uint64_t index, R &out) {
    Buffer raw;
    if (int rc = ReadRawAt(index, raw); rc != 0)
      return rc;
    out = R::Decode(raw);
    return platform::dos_error::kNone;
  }
  [[nodiscard]] int ReadNext(R &out) { return ReadAt(next_, out); }

  // Writes record `index`, which is at most Count() (equal: the file grows by one record).
  [[nodiscard]] int WriteAt(std::uint64_t index, const R &record) {
    Buffer raw{};
    record.Encode(raw);
    return WriteRawAt(index, raw);
  }
  [[nodiscard]] int WriteRawAt(std::uint64_t index,
                               std::span<const std::uint8_t, kRecordSize> raw) {
    std::uint64_t count = 0;
    if (int rc = Count(count); rc != 0)
      return rc;
    if (index > count)
      return platform::dos_error::kDiskWrite;
    return PutRawAt(index, raw);
  }
  // Writes the record behind the last whole record; `index`, when given, receives its index.
  [[nodiscard]] int Append(const R &record, std::uint64_t *index = nullptr) {
    std::uint64_t count = 0;
    if (int rc = Count(count); rc != 0)
      return rc;
    if (int rc = WriteAt(count, record); rc != 0)
      return rc;
    if (index)
      *index = count;
    return platform::dos_error::kNone;
  }

  // Read-modify-write of record `index`: decodes it, lets `change` edit it, and encodes it back
  // into the bytes read, so that bytes the record type does not interpret stay as they were.
  template <class Change> [[nodiscard]] int Update(std::uint64_t index, Change &&change) {
    Buffer raw;
    if (int rc = ReadRawAt(index, raw); rc != 0)
      return rc;
    R record = R::Decode(raw);
    std::forward<Change>(change)(record);
    record.Encode(raw);
    return PutRawAt(index, raw);
  }

  // Reads up to max_count records from index `first` on in one read (fewer at the end of the
  // file, none when `first` is at or behind it) and appends them to `out`.
  [[nodiscard]] int ReadRange(std::uint64_t first, std::uint64_t max_count, std::vector<R> &out) {
    std::uint64_t count = 0;
    if (int rc = Count(count); rc != 0)
      return rc;
    if (first >= count || max_count == 0)
      return platform::dos_error::kNone;
    const std::uint64_t n = std::min(max_count, count - first);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n * kRecordSize));
    if (int rc = file_.Seek(first * kRecordSize); rc != 0)
      return rc;
    std::size_t got = 0;
    if (int rc = file_.Read(bytes, got); rc != 0)
      return rc;
    // The file may have shrunk since Count: keep the whole records that came.
    const std::size_t whole = got / kRecordSize;
    out.reserve(out.size() + whole);
    for (std::size_t i = 0; i < whole; ++i) {
      out.push_back(
          R::Decode(std::span<const std::uint8_t>(bytes).subspan(i * kRecordSize, kRecordSize)));
    }
    next_ = first + whole;
    return platform::dos_error::kNone;
  }

private:
  static constexpr std::uint64_t kMaxIndex = (std::uint64_t{1} << 62) / kRecordSize;

  // Writes record `index`, known to be at most Count(); the next record is index + 1.
  [[nodiscard]] int PutRawAt(std::uint64_t index, std::span<const std::uint8_t, kRecordSize> raw) {
    if (int rc = file_.Seek(index * kRecordSize); rc != 0)
      return rc;
    if (int rc = file_.Write(raw); rc != 0)
      return rc;
    next_ = index + 1;
    return platform::dos_error::kNone;
  }

  platform::File file_;
  std::uint64_t next_ = 0;
};

// Reads a record file sequentially through a large buffer: many records per read call, for
// scanning big files (a user base of 100 MB) quickly. It reads up to the end of the file as it
// finds it; a trailing partial record is ignored. It positions the file itself; the
// RecordFile's own operations seek for themselves, so both may be mixed. The RecordFile must
// outlive the reader and stay where it is.
template <FixedSizeRecord R> class RecordReader {
public:
  static constexpr std::size_t kRecordSize = R::kSize;
  static constexpr std::size_t kDefaultChunkBytes = 64 * 1024;

  // Starts at record index `first`.
  explicit RecordReader(RecordFile<R> &file, std::uint64_t first = 0,
                        std::size_t chunk_bytes = kDefaultChunkBytes)
      : file_(file.file()),
        buffer_(std::max<std::size_t>(1, chunk_bytes / kRecordSize) * kRecordSize), next_(first) {}
  RecordReader(const RecordReader &) = delete;
  RecordReader &operator=(const RecordReader &) = delete;

  // The next whole record's bytes (valid until the next call); `raw` is empty at the end.
  [[nodiscard]] int NextRaw(std::span<const std::uint8_t> &raw) {
    raw = {};
    if (pos_ == filled_) {
      if (int rc = Fill(); rc != 0)
        return rc;
      if (filled_ == 0)
        return platform::dos_error::kNone;
    }
    raw = std::span<const std::uint8_t>(buffer_).subspan(pos_, kRecordSize);
    pos_ += kRecordSize;
    index_ = next_++;
    return platform::dos_error::kNone;
  }
  // The next record decoded; `have` is false at the end.
  [[nodiscard]] int Next(R &out, bool &have) {
    std::span<const std::uint8_t> raw;
    have = false;
    if (int rc = NextRaw(raw); rc != 0)
      return rc;
    if (raw.empty())
      return platform::dos_error::kNone;
    out = R::Decode(raw);
    have = true;
    return platform::dos_error::kNone;
  }
  // Index of the record last returned.
  [[nodiscard]] std::uint64_t Index() const noexcept { return index_; }

private:
  int Fill() {
    pos_ = filled_ = 0;
    if (at_end_)
      return platform::dos_error::kNone;
    // Seek every time: the RecordFile's own operations may have moved the file in between.
    if (int rc = file_.Seek(next_ * kRecordSize); rc != 0)
      return rc;
    std::size_t got = 0;
    if (int rc = file_.Read(buffer_, got); rc != 0)
      return rc;
    // A short read is the end of the file; its partial record, if any, is left out.
    if (got < buffer_.size())
      at_end_ = true;
    filled_ = got / kRecordSize * kRecordSize;
    return platform::dos_error::kNone;
  }

  platform::File &file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0;
  std::size_t filled_ = 0;
  std::uint64_t next_ = 0;
  std::uint64_t index_ = 0;
  bool at_end_ = false;
};

} // namespace zevano::records
