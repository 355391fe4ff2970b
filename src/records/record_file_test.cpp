#include "records/record_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/call_record.h"
#include "records/le_codec.h"
#include "testing/temp_dir.h"

namespace zevano::records {
namespace {

using namespace std::string_view_literals;

using platform::Access;
using platform::Share;
namespace dos_error = platform::dos_error;

// A 5-byte record that interprets only its first word; bytes 2..4 are someone else's.
struct TinyRecord {
  static constexpr std::size_t kSize = 5;
  std::uint16_t value = 0;
  static TinyRecord Decode(std::span<const std::uint8_t> in) { return {GetWord(in, 0)}; }
  void Encode(std::span<std::uint8_t> out) const { PutWord(out, 0, value); }
};

std::string TinyBytes(std::initializer_list<std::uint16_t> values, std::string_view tail = {}) {
  std::string s;
  for (auto v : values) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
    s += "abc";
  }
  return s + std::string(tail);
}

std::vector<std::uint16_t> ReadAllValues(RecordFile<TinyRecord> &f) {
  std::vector<std::uint16_t> values;
  TinyRecord r;
  f.SetNextIndex(0);
  while (f.ReadNext(r) == 0)
    values.push_back(r.value);
  return values;
}

class RecordFileTest : public ::testing::Test {
protected:
  testing::TempDir dir_;
  std::string path_ = dir_ / "TINY.DAT";
};

TEST_F(RecordFileTest, TrailingPartialRecordIsNeverRead) {
  testing::WriteFileBytes(path_, TinyBytes({1, 2, 3}, "\x04\x00z"));
  RecordFile<TinyRecord> f;
  ASSERT_EQ(f.Open(path_, Access::kReadOnly, Share::kDenyNone), 0);
  std::uint64_t count = 0;
  ASSERT_EQ(f.Count(count), 0);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(ReadAllValues(f), (std::vector<std::uint16_t>{1, 2, 3}));
  TinyRecord r;
  EXPECT_EQ(f.ReadAt(3, r), dos_error::kDiskRead);
  EXPECT_EQ(f.ReadAt(1u << 30, r), dos_error::kDiskRead);
  EXPECT_EQ(f.ReadAt(~std::uint64_t{0}, r), dos_error::kDiskRead);
  ASSERT_EQ(f.ReadAt(1, r), 0);
  EXPECT_EQ(r.value, 2);
  EXPECT_EQ(f.NextIndex(), 2u);
}

TEST_F(RecordFileTest, AppendStartsAtTheRecordBoundaryOverAPartialTail) {
  testing::WriteFileBytes(path_, TinyBytes({1, 2}, "\x09\x09"));
  RecordFile<TinyRecord> f;
  ASSERT_EQ(f.Open(path_, Access::kReadWrite, Share::kDenyNone), 0);
  std::uint64_t index = 99;
  ASSERT_EQ(f.Append(TinyRecord{7}, &index), 0);
  EXPECT_EQ(index, 2u);
  ASSERT_EQ(f.Append(TinyRecord{8}), 0);
  ASSERT_EQ(f.Close(), 0);
  // Appended records are whole and aligned; new records carry zeros in the bytes they leave.
  std::string want = TinyBytes({1, 2});
  want += std::string("\x07\x00\x00\x00\x00\x08\x00\x00\x00\x00", 10);
  EXPECT_EQ(testing::ReadFileBytes(path_), want);
}

TEST_F(RecordFileTest, WriteInPlaceAndRefuseHoles) {
  RecordFile<TinyRecord> f;
  ASSERT_EQ(f.Create(path_, Access::kReadWrite, Share::kDenyNone), 0);
  EXPECT_EQ(f.WriteAt(1, TinyRecord{5}), dos_error::kDiskWrite); // would leave a hole
  ASSERT_EQ(f.WriteAt(0, TinyRecord{5}), 0);
  ASSERT_EQ(f.WriteAt(1, TinyRecord{6}), 0);
  ASSERT_EQ(f.WriteAt(0, TinyRecord{4}), 0);
  EXPECT_EQ(ReadAllValues(f), (std::vector<std::uint16_t>{4, 6}));
  std::uint64_t count = 0;
  ASSERT_EQ(f.Count(count), 0);
  EXPECT_EQ(count, 2u);
}

TEST_F(RecordFileTest, UpdateKeepsTheBytesTheRecordDoesNotInterpret) {
  testing::WriteFileBytes(path_, TinyBytes({1, 2, 3}));
  RecordFile<TinyRecord> f;
  ASSERT_EQ(f.Open(path_, Access::kReadWrite, Share::kDenyNone), 0);
  ASSERT_EQ(f.Update(1, [](TinyRecord &r) { r.value = 0x4142; }), 0);
  EXPECT_EQ(f.Update(3, [](TinyRecord &r) { r.value = 9; }), dos_error::kDiskRead);
  ASSERT_EQ(f.Close(), 0);
  EXPECT_EQ(testing::ReadFileBytes(path_), TinyBytes({1, 0x4142, 3}));
}

TEST_F(RecordFileTest, FailuresAreErrorNumbers) {
  RecordFile<TinyRecord> f;
  TinyRecord r;
  std::uint64_t count = 7;
  EXPECT_EQ(f.Count(count), dos_error::kFileNotOpen);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(f.ReadNext(r), dos_error::kFileNotOpen);
  EXPECT_EQ(f.Append(r), dos_error::kFileNotOpen);
  EXPECT_EQ(f.Open(dir_ / "MISSING.DAT", Access::kReadOnly, Share::kDenyNone),
            dos_error::kFileNotFound);
  testing::WriteFileBytes(path_, TinyBytes({1}));
  ASSERT_EQ(f.Open(path_, Access::kReadOnly, Share::kDenyNone), 0);
  EXPECT_NE(f.Append(TinyRecord{2}), 0); // read-only
  EXPECT_EQ(ReadAllValues(f), (std::vector<std::uint16_t>{1}));
}

TEST_F(RecordFileTest, ReadRangeTakesWhatThereIs) {
  std::string bytes;
  for (std::uint16_t v = 0; v < 25; ++v)
    bytes += TinyBytes({v});
  testing::WriteFileBytes(path_, bytes + "\x01");
  RecordFile<TinyRecord> f;
  ASSERT_EQ(f.Open(path_, Access::kReadOnly, Share::kDenyNone), 0);
  std::vector<TinyRecord> last;
  ASSERT_EQ(f.ReadRange(15, 10, last), 0);
  ASSERT_EQ(last.size(), 10u);
  EXPECT_EQ(last.front().value, 15);
  EXPECT_EQ(last.back().value, 24);
  EXPECT_EQ(f.NextIndex(), 25u);
  std::vector<TinyRecord> more;
  ASSERT_EQ(f.ReadRange(20, 100, more), 0);
  EXPECT_EQ(more.size(), 5u);
  more.clear();
  ASSERT_EQ(f.ReadRange(25, 10, more), 0);
  EXPECT_TRUE(more.empty());
}

TEST_F(RecordFileTest, ReaderReturnsEveryWholeRecordWhateverTheChunk) {
  struct Case {
    int records;
    std::size_t chunk_bytes;
    std::uint64_t first;
    const char *tail;
  };
  const Case cases[] = {
      {0, 64 * 1024, 0, ""},
      {0, 64 * 1024, 0, "\x01\x02"},
      {1, 1, 0, ""},
      {12, 10, 0, "xy"},
      {12, 12, 0, ""},
      {12, 60, 0, "x"},
      {12, 64 * 1024, 5, ""},
      {12, 15, 11, "abcd"},
      {12, 15, 12, "abcd"},
      {3, 5, 40, ""},
      {20000, 64 * 1024, 0, "abc"},
  };
  for (const auto &c : cases) {
    std::string bytes;
    for (int v = 0; v < c.records; ++v)
      bytes += TinyBytes({static_cast<std::uint16_t>(v)});
    testing::WriteFileBytes(path_, bytes + c.tail);
    RecordFile<TinyRecord> f;
    ASSERT_EQ(f.Open(path_, Access::kReadOnly, Share::kDenyNone), 0);
    RecordReader<TinyRecord> reader(f, c.first, c.chunk_bytes);
    std::vector<std::uint16_t> got;
    TinyRecord r;
    bool have = false;
    while (true) {
      ASSERT_EQ(reader.Next(r, have), 0);
      if (!have)
        break;
      EXPECT_EQ(reader.Index(), r.value);
      got.push_back(r.value);
    }
    std::vector<std::uint16_t> want;
    for (std::uint64_t v = c.first; v < static_cast<std::uint64_t>(c.records); ++v)
      want.push_back(static_cast<std::uint16_t>(v));
    EXPECT_EQ(got, want) << c.records << " records, chunk " << c.chunk_bytes << ", from "
                         << c.first;
    ASSERT_EQ(reader.Next(r, have), 0); // stays at the end
    EXPECT_FALSE(have);
  }
}

TEST_F(RecordFileTest, ReaderAndRecordOperationsMix) {
  std::string bytes;
  for (std::uint16_t v = 0; v < 10; ++v)
    bytes += TinyBytes({v});
  testing::WriteFileBytes(path_, bytes);
  RecordFile<TinyRecord> f;
  ASSERT_EQ(f.Open(path_, Access::kReadWrite, Share::kDenyNone), 0);
  RecordReader<TinyRecord> reader(f, 0, 3 * TinyRecord::kSize);
  TinyRecord r;
  bool have = false;
  std::vector<std::uint16_t> got;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(reader.Next(r, have), 0);
    got.push_back(r.value);
  }
  // Operations on the file between chunks must not shift what the reader returns next.
  ASSERT_EQ(f.ReadAt(8, r), 0);
  ASSERT_EQ(f.Append(TinyRecord{10}), 0);
  while (reader.Next(r, have) == 0 && have)
    got.push_back(r.value);
  EXPECT_EQ(got, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(RecordFileTest, CallRecordsThroughTheFile) {
  RecordFile<CallRecord> f;
  ASSERT_EQ(f.Create(path_, Access::kReadWrite, Share::kDenyNone), 0);
  CallRecord a;
  a.UserName = "Anna"sv;
  a.Duration = ShortText<6>(FormatDuration(307));
  CallRecord b = a;
  b.UserName = "anna"sv;
  ASSERT_EQ(f.Append(a), 0);
  ASSERT_EQ(f.Append(b), 0);
  EXPECT_EQ(f.file().Size(), static_cast<std::int64_t>(2 * kCallRecordSize));
  CallRecord r;
  ASSERT_EQ(f.ReadAt(1, r), 0);
  EXPECT_EQ(r, b);
  EXPECT_NE(r.UserName, a.UserName);
}

} // namespace
} // namespace zevano::records
