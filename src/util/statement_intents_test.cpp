#include "util/statement_intents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace zevano::util {
namespace {

StatementIntent Intent(std::string base, std::vector<std::string> recipients) {
  return {"04.03.26", std::move(base), {1, 2, 3, 0xFF}, std::move(recipients)};
}

// The records read back are the whole ones before the first cut short or damaged: a kill in
// the middle of appending one leaves those before it.
TEST(StatementIntentsTest, WholeRecordsUpToTheFirstCutShortOrDamaged) {
  const std::vector<StatementIntent> intents = {
      Intent("HMB /ra/msgbase/ #1", {"Anna Alt", "Bert Bunt"}), Intent("JAM /ra/jam/STMTS", {}),
      Intent("JAM /ra/jam/STMTS", {std::string(35, '\x84')})};
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> ends;
  for (const StatementIntent &intent : intents) {
    const std::vector<std::uint8_t> record = EncodeStatementIntent(intent);
    bytes.insert(bytes.end(), record.begin(), record.end());
    ends.push_back(bytes.size());
  }
  EXPECT_EQ(DecodeStatementIntents(bytes), intents);
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    const std::size_t whole =
        static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin());
    const std::vector<StatementIntent> read =
        DecodeStatementIntents(std::span<const std::uint8_t>(bytes).first(cut));
    ASSERT_EQ(read, std::vector<StatementIntent>(intents.begin(), intents.begin() + whole))
        << cut << " bytes";
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::vector<std::uint8_t> damaged = bytes;
    damaged[at] ^= 0x20;
    const std::size_t record =
        static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), at) - ends.begin());
    ASSERT_EQ(DecodeStatementIntents(damaged),
              std::vector<StatementIntent>(intents.begin(), intents.begin() + record))
        << "byte " << at;
  }
}

// The file is appended to and emptied, and gone after a run that emptied it.
TEST(StatementIntentsTest, FileKeepsItsRecordsUntilEmptiedAndIsRemovedEmpty) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/ZEVANO.ABR";
  {
    StatementIntentFile file;
    ASSERT_EQ(file.Open(path), 0);
    ASSERT_EQ(file.Append(Intent("A", {"Anna"})), 0);
    ASSERT_EQ(file.Append(Intent("B", {"Bert"})), 0);
    ASSERT_EQ(file.Close(), 0);
  }
  StatementIntentFile file;
  ASSERT_EQ(file.Open(path), 0);
  std::vector<StatementIntent> left;
  ASSERT_EQ(file.ReadAll(left), 0);
  EXPECT_EQ(left, (std::vector<StatementIntent>{Intent("A", {"Anna"}), Intent("B", {"Bert"})}));
  ASSERT_EQ(file.Clear(), 0);
  ASSERT_EQ(file.Append(Intent("C", {"Cleo"})), 0);
  ASSERT_EQ(file.Clear(), 0);
  EXPECT_TRUE(file.Empty());
  ASSERT_EQ(file.Close(), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
} // namespace zevano::util
