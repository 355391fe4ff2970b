#include "util/packen_names.h"

#include <cstring>

#include <gtest/gtest.h>

#include "records/real48.h"
#include "util/packen_digest.h"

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
  for (std::size_t i = 0; i < name.size() && i < 35; ++i)
    r[1 + i] = static_cast<std::uint8_t>(name[i]);
  return r;
}

TEST(NameTable, ExactNamesNumberedInInsertionOrderThroughGrowth) {
  NameTable t; // starts small: grows many times
  for (std::size_t i = 0; i < 5000; ++i)
    EXPECT_EQ(t.Insert("Gen User " + std::to_string(i)), i);
  EXPECT_EQ(t.size(), 5000u);
  EXPECT_EQ(t.Insert("Gen User 17"), 17u); // known: same number, nothing added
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
  const std::vector<std::string> names = {"",
                                          "A",
                                          "Hans",
                                          "Hans Mei",
                                          "Hans Meier",
                                          "Gen User 000123",
                                          "Sechzehn Zeichen",
                                          std::string(35, 'z'),
                                          std::string("\x94\x81\0x", 4)};
  for (const std::string &name : names) {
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

// The answer does not depend on the order the names come in, only the way to it does: the
// same order, users missing on either side, other orders, names listed twice, long names.
TEST(NamePresence, TellsExactlyWhichListedNamesWereOffered) {
  struct Case {
    const char *what;
    std::vector<std::string> listed, offered;
  };
  std::vector<std::string> many, reversed, with_gaps, shuffled;
  for (int i = 0; i < 300; ++i)
    many.push_back("Gen User " + std::to_string(i));
  reversed.assign(many.rbegin(), many.rend());
  for (int i = 0; i < 300; ++i) {
    if (i % 9 != 4)
      with_gaps.push_back(many[static_cast<std::size_t>(i)]);
    shuffled.push_back(many[static_cast<std::size_t>((i * 7) % 300)]);
  }
  std::vector<std::string> listed_twice = many;
  listed_twice.push_back("Gen User 5"); // offered once, found at its first place
  listed_twice.push_back("Gen User 42");
  std::vector<std::string> with_strangers = many;
  for (int i = 0; i < 300; i += 17)
    with_strangers.insert(with_strangers.begin() + i, "Fremd " + std::to_string(i));
  const std::string long_name(35, 'L');
  const std::vector<Case> cases = {
      {"same order", many, many},
      {"listed names missing from the other file", many, with_gaps},
      {"other names in between", with_gaps, with_strangers},
      {"reversed", many, reversed},
      {"shuffled", with_gaps, shuffled},
      {"listed twice", listed_twice, with_gaps},
      {"letter case and length count", {"Hans", "hans", "Hans ", ""}, {"Hans", ""}},
      {"nothing offered", many, {}},
      {"nothing listed", {}, many},
      {"long names", {long_name, long_name + "x"}, {long_name}},
  };
  for (const Case &c : cases) {
    NamePresence presence(c.listed.size());
    for (const std::string &name : c.listed)
      presence.List(name);
    for (const std::string &name : c.offered)
      presence.Offer(name.substr(0, 35));
    const std::vector<std::uint8_t> found = presence.Finish();
    ASSERT_EQ(found.size(), c.listed.size()) << c.what;
    for (std::size_t i = 0; i < c.listed.size(); ++i) {
      const std::string name = c.listed[i].substr(0, 35);
      bool offered = false;
      for (const std::string &o : c.offered)
        offered = offered || o.substr(0, 35) == name;
      EXPECT_EQ(found[i] != 0, offered) << c.what << ": " << c.listed[i];
    }
  }
}

TEST(Real48Value, TheDoubleOfRecordsReal48) {
  std::vector<std::array<std::uint8_t, 6>> values;
  for (const double v : {0.0, 1.0, -1.0, 2.5, 0.12, 1e-30, -7e30, 123456.0, 0.5, 59.0})
    values.push_back(records::Real48(v).Bytes());
  std::uint64_t seed = 12345;
  for (int i = 0; i < 2000; ++i) {
    std::array<std::uint8_t, 6> b;
    for (auto &byte : b) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      byte = static_cast<std::uint8_t>(seed >> 56);
    }
    if (i % 100 == 0)
      b[0] = 0; // zero, whatever the mantissa
    if (i % 100 == 1)
      b[0] = 1; // the smallest exponent
    if (i % 100 == 2)
      b[0] = 255; // the largest
    values.push_back(b);
  }
  for (const auto &b : values) {
    const double fast = Real48Value(b.data());
    const double slow = records::Real48::FromBytes(b).value();
    EXPECT_EQ(std::memcmp(&fast, &slow, sizeof fast), 0) << fast << " " << slow;
  }
}

} // namespace
} // namespace zevano::util
