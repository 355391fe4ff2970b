#include "util/packen_names.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace zevano::util {
namespace {

// A record whose first field is the name as a ShortText[35], with `junk` behind its length.
std::array<std::uint8_t, 68> Record(std::string_view name, std::uint8_t junk) {
  std::array<std::uint8_t, 68> r;
  r.fill(junk);
  r[0] = static_cast<std::uint8_t>(name.size());
  for (std::size_t i = 0; i < name.size() && i < 35; ++i) r[1 + i] = static_cast<std::uint8_t>(name[i]);
  return r;
}

TEST(NameTable, ExactNamesNumberedInInsertionOrderThroughGrowth) {
  NameTable t;  // starts small: grows many times
  for (std::size_t i = 0; i < 5000; ++i) EXPECT_EQ(t.Insert("Gen User " + std::to_string(i)), i);
  EXPECT_EQ(t.size(), 5000u);
  EXPECT_EQ(t.Insert("Gen User 17"), 17u);  // known: same number, nothing added
  EXPECT_EQ(t.size(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    const std::string name = "Gen User " + std::to_string(i);
    ASSERT_EQ(t.Find(name), std::optional<std::size_t>(i));
    EXPECT_EQ(t.Name(static_cast<std::size_t>(i)), name);
  }
  // Letter case, length and every byte count.
  EXPECT_FALSE(t.Contains("gen user 17"));
  EXPECT_FALSE(t.Contains("Gen User 17 "));
  EXPECT_FALSE(t.Contains("Gen User 5000"));
  EXPECT_FALSE(t.Contains(""));
  t.Insert("");
  EXPECT_TRUE(t.Contains(""));
  // 35 characters are kept whole; a longer name is one of 35.
  const std::string long_name(35, 'x');
  t.Insert(long_name);
  EXPECT_TRUE(t.Contains(long_name));
  EXPECT_FALSE(t.Contains(long_name.substr(0, 34)));
}

TEST(NameTable, RecordHashIsTheNamesHashWhateverLiesBehindIt) {
  const std::vector<std::string> names = {"",           "A",
                                          "Hans",       "Hans Mei",
                                          "Hans Meier", "Gen User 000123",
                                          "Sechzehn Zeichen", std::string(35, 'z'),
                                          std::string("\x94\x81\0x", 4)};
  for (const std::string& name : names) {
    for (const std::uint8_t junk : {std::uint8_t{0x00}, std::uint8_t{0x20}, std::uint8_t{0xFF}}) {
      EXPECT_EQ(NameTable::RecordHash(Record(name, junk)), NameTable::Hash(name)) << name;
    }
  }
  // A length byte above 35 counts as 35, as RecordName reads it.
  auto r = Record(std::string(35, 'q'), 0x41);
  r[0] = 200;
  EXPECT_EQ(NameTable::RecordHash(r), NameTable::Hash(RecordName(r)));
  NameTable t;
  t.Insert("Hans Meier");
  EXPECT_TRUE(t.Find(RecordName(Record("Hans Meier", 0xFF)),
                     NameTable::RecordHash(Record("Hans Meier", 0xFF))));
}

}  // namespace
}  // namespace zevano::util
