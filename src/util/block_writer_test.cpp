#include "util/block_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/page_buffer.h"
#include "testing/temp_dir.h"

namespace zevano::util {
namespace {

std::span<const std::uint8_t> Bytes(const std::string &s) {
  return {reinterpret_cast<const std::uint8_t *>(s.data()), s.size()};
}

// Whatever the sizes of the pieces, past the cache or through it, from its own buffer or from
// a caller's in large pages (blocks of two megabytes), the file holds every byte in order,
// nothing lost or doubled at the block edges, and it is positioned at its end.
TEST(BlockWriter, WritesEveryByteInOrderAcrossBlockEdges) {
  constexpr std::size_t kBlock = BlockWriter::kBlockBytes;
  struct Case {
    std::size_t prefix;               // bytes taken from another file first (AppendFrom)
    std::vector<std::size_t> appends; // then the sizes of each Append
  };
  const std::vector<Case> cases = {
      {0, {}},
      {0, {1}},
      {0, {99, 99, 4000, 8192, 5}},
      {0, {kBlock}},
      {0, {kBlock - 1, 1, 4096}},
      {0, {3 * kBlock + 4095}},
      {495, {99, 99, 5000}},
      {kBlock + 7, {kBlock, 3}},
      {2 * kBlock, {}},
  };
  platform::PageBuffer large(platform::PageBuffer::kLargePage, /*large_pages=*/true);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.data()) % platform::PageBuffer::kLargePage, 0u);
  for (const int mode : {0, 1, 2}) { // past the cache, through it, from the large buffer
    const bool uncached = mode != 1;
    for (const Case &c : cases) {
      testing::TempDir dir;
      std::string source;
      for (std::size_t i = 0; i < c.prefix; ++i)
        source += static_cast<char>('a' + i % 26);
      testing::WriteFileBytes(dir / "SOURCE", source + "tail not copied");
      platform::File from;
      ASSERT_EQ(from.Open(dir / "SOURCE", platform::Access::kReadOnly, platform::Share::kDenyNone),
                0);
      std::string expected = source;
      const std::string path = dir / "COPY";
      platform::File file;
      ASSERT_EQ(file.Create(path, platform::Access::kReadWrite, platform::Share::kDenyWrite), 0);
      {
        std::unique_ptr<BlockWriter> made =
            mode == 2 ? std::make_unique<BlockWriter>(file, path, large)
                      : std::make_unique<BlockWriter>(file, path, uncached);
        BlockWriter &writer = *made;
        if (!uncached) {
          EXPECT_FALSE(writer.Uncached());
        }
        writer.AppendFrom(from, dir / "SOURCE", c.prefix);
        std::uint8_t next = 0;
        for (const std::size_t size : c.appends) {
          std::string piece(size, '\0');
          for (char &b : piece)
            b = static_cast<char>(++next);
          expected += piece;
          writer.Append(Bytes(piece));
        }
        writer.Finish();
      }
      EXPECT_EQ(file.Position(), static_cast<std::int64_t>(expected.size()));
      // Cached again: a few bytes read back anywhere, as the maintenance reads a record.
      if (expected.size() > 4) {
        std::array<std::uint8_t, 3> three{};
        std::size_t got = 0;
        ASSERT_EQ(file.ReadAt(1, three, got), 0);
        EXPECT_EQ(got, 3u);
        EXPECT_EQ(std::string(three.begin(), three.end()), expected.substr(1, 3));
      }
      ASSERT_EQ(file.Close(), 0);
      EXPECT_EQ(testing::ReadFileBytes(path), expected)
          << "prefix " << c.prefix << " mode " << mode;
    }
  }
}

// A block the device refuses past the cache (here: a length that is no multiple of its
// blocks) is written through the cache from where it began, and so is the rest.
TEST(BlockWriter, BlockRefusedPastTheCacheGoesThroughIt) {
  testing::TempDir dir;
  const std::string path = dir / "COPY";
  platform::File file;
  ASSERT_EQ(file.Create(path, platform::Access::kReadWrite, platform::Share::kDenyWrite), 0);
  std::string expected;
  for (std::size_t i = 0; i < 3 * 4096 + 4000; ++i)
    expected += static_cast<char>('A' + i % 23);
  {
    BlockWriter writer(file, path, true, 4096 + 100);
    writer.Append(Bytes(expected));
    EXPECT_FALSE(writer.Uncached());
    writer.Finish();
  }
  EXPECT_EQ(file.Position(), static_cast<std::int64_t>(expected.size()));
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(testing::ReadFileBytes(path), expected);
}

} // namespace
} // namespace zevano::util
