#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>

#include "records/real48.h"
#include "records/short_text.h"
#include "records/text_helpers.h"

namespace zevano::records {
namespace {

TEST(ShortText, LengthByteOverFieldIsClamped) {
  std::array<std::uint8_t, 6> field{200, 'a', 'b', 'c', 'd', 'e'};
  EXPECT_EQ(ShortText<5>::Decode(field).str(), "abcde");
  field[0] = 2;
  EXPECT_EQ(ShortText<5>::Decode(field).str(), "ab");
}

TEST(ShortText, EncodeCutsAndZeroFills) {
  std::array<std::uint8_t, 6> field{};
  field.fill(0xAA);
  ShortText<5>("abcdefgh").Encode(field);
  EXPECT_EQ(field, (std::array<std::uint8_t, 6>{5, 'a', 'b', 'c', 'd', 'e'}));
  ShortText<5>("x").Encode(field);
  EXPECT_EQ(field, (std::array<std::uint8_t, 6>{1, 'x', 0, 0, 0, 0}));
}

TEST(Real48, KnownEncodings) {
  struct Case {
    double value;
    std::array<std::uint8_t, 6> bytes;
  };
  const Case cases[] = {
      {0.0, {0, 0, 0, 0, 0, 0}},        {1.0, {0x81, 0, 0, 0, 0, 0}},
      {-1.0, {0x81, 0, 0, 0, 0, 0x80}}, {90.0, {0x87, 0, 0, 0, 0, 0x34}},
      {22.5, {0x85, 0, 0, 0, 0, 0x34}}, {0.5, {0x80, 0, 0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Real48(c.value).Bytes(), c.bytes) << c.value;
    EXPECT_EQ(Real48::FromBytes(c.bytes).value(), c.value) << c.value;
  }
}

TEST(Real48, RoundTripKeepsThirtyNineBits) {
  const double v = 0.12;
  const Real48 r(v);
  EXPECT_NEAR(r.value(), v, std::ldexp(1.0, -41));
  EXPECT_EQ(Real48::FromBytes(r.Bytes()).value(), r.value());
}

TEST(TextHelpers, UpCaseKnowsTheUmlauts) {
  EXPECT_EQ(UpCaseText("m\x81ller \x84\x94\x82\xA4 z"), "M\x9ALLER \x8E\x99\x90\xA5 Z");
  EXPECT_EQ(UpCaseAscii("m\x81ller"), "M\x81LLER");
}

TEST(TextHelpers, TrimRightBlanks) {
  EXPECT_EQ(TrimRight(std::string("ab \t\0\xFF", 6)), "ab");
  EXPECT_EQ(TimeText(9, 5, 3, 7, true, true), "09:05:03.07");
  EXPECT_EQ(TimeText(9, 5, 3, 7, false, true), "09:05.07");
}

TEST(TextHelpers, TwoDigitsAsPrintfWritesThem) {
  for (const int value : {0, 5, 9, 10, 42, 99, 100, 123, 2026, -1, -42, -100}) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "%02d", value);
    EXPECT_EQ(TwoDigits(value), expected) << value;
  }
}

TEST(TextHelpers, PascalNumberConversion) {
  EXPECT_EQ(NumberOrZero("  45"), 45);
  EXPECT_EQ(NumberOrZero("$1F"), 31);
  EXPECT_EQ(NumberOrZero("-3"), -3);
  EXPECT_EQ(NumberOrZero("30 ; SEKUNDEN"), 0);
  EXPECT_EQ(NumberOrZero("45 "), 0);
  EXPECT_EQ(NumberOrZero(""), 0);
}

} // namespace
} // namespace zevano::records
