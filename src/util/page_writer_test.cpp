#include "util/page_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "testing/temp_dir.h"

namespace zevano::util {
namespace {

// Whatever the pieces and wherever the file began, the file ends up holding the bytes before
// it and every run in order, nothing lost or doubled at the page edges.
TEST(PageWriter, WritesEveryByteInOrderAcrossPageEdges) {
  struct Case {
    std::size_t start;                            // bytes in the file before the writer
    std::vector<std::vector<std::size_t>> writes; // run sizes of each Write
  };
  const std::vector<Case> cases = {
      {0, {{100, 200}, {4000}, {1}, {8192, 5}}},
      {0, {{4096}, {4096, 4096}}},
      // Begun past a page start and given less than the rest of that page.
      {495, {{99}, {99, 99}, {5000}}},
      {262152, {{40}, {}, {3}}},
      {7, {}},
  };
  for (const Case &c : cases) {
    testing::TempDir dir;
    const std::string path = dir / "COPY";
    std::string expected;
    for (std::size_t i = 0; i < c.start; ++i)
      expected += static_cast<char>('a' + i % 26);
    platform::File file;
    ASSERT_EQ(file.Create(path, platform::Access::kReadWrite, platform::Share::kDenyWrite), 0);
    ASSERT_EQ(file.Write(std::span(reinterpret_cast<const std::uint8_t *>(expected.data()),
                                   expected.size())),
              0);
    {
      PageWriter writer(file, path);
      writer.StartAt(c.start);
      std::uint8_t next = 0;
      for (const auto &sizes : c.writes) {
        std::vector<std::vector<std::uint8_t>> bytes;
        std::vector<std::span<const std::uint8_t>> runs;
        for (const std::size_t size : sizes) {
          auto &run = bytes.emplace_back(size);
          for (auto &b : run) {
            b = ++next;
            expected += static_cast<char>(b);
          }
        }
        for (const auto &run : bytes)
          runs.emplace_back(run);
        writer.Write(runs);
      }
      writer.Finish();
    }
    ASSERT_EQ(file.Close(), 0);
    EXPECT_EQ(testing::ReadFileBytes(path), expected) << "start " << c.start;
  }
}

} // namespace
} // namespace zevano::util
