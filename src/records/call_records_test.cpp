#include <algorithm>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "records/area_code_change.h"
#include "records/call_record.h"
#include "records/caller_record.h"
#include "records/testing/record_bytes_testing.h"

namespace zevano::records {
namespace {

using namespace std::string_view_literals;

using testing::ExpectBytesAt;
using testing::Field;

CallRecord SampleCall() {
  CallRecord r;
  r.UserName = "Hans M\x81ller"sv;
  r.AreaCode = "0211"sv;
  r.CallDate = "07.03"sv;
  r.LogonTime = "23:50"sv;
  r.Duration = ShortText<6>(FormatDuration(20 * 60 + 45));
  r.PeriodName = "Mondschein"sv;
  r.ZoneName = "Region 200"sv;
  r.Units = Real48(22.0);
  r.CallDay = 7;
  r.CallYear = 1997;
  return r;
}

TEST(CallRecord, FieldsAtTheirOffsets) {
  std::array<std::uint8_t, kCallRecordSize> rec{};
  rec.fill(0xEE);
  SampleCall().Encode(rec);
  ExpectBytesAt(rec, 0, Field("Hans M\x81ller"), "UserName");
  ExpectBytesAt(rec, 36, Field("0211"), "AreaCode");
  ExpectBytesAt(rec, 47, Field("07.03"), "CallDate");
  ExpectBytesAt(rec, 53, Field("23:50"), "LogonTime");
  ExpectBytesAt(rec, 59, Field(" 20:45"), "Duration");
  ExpectBytesAt(rec, 66, Field("Mondschein"), "PeriodName");
  ExpectBytesAt(rec, 77, Field("Region 200"), "ZoneName");
  const auto units = Real48(22.0).Bytes();
  ExpectBytesAt(rec, 88, {units.begin(), units.end()}, "Units");
  ExpectBytesAt(rec, 94, {7, 0, 0xCD, 0x07}, "CallDay, CallYear");
  ExpectBytesAt(rec, 98, {'H'}, "RecordMark");
  // Every byte is written: nothing of the old buffer shows through behind short texts.
  for (std::size_t i = 0; i < rec.size(); ++i)
    EXPECT_NE(rec[i], 0xEE) << "byte " << i;
}

TEST(CallRecord, RoundTripAndFullLengthName) {
  CallRecord r = SampleCall();
  r.UserName = ShortText<35>(std::string(35, 'N'));
  std::array<std::uint8_t, kCallRecordSize> rec{};
  r.Encode(rec);
  EXPECT_EQ(rec[0], 35);
  EXPECT_EQ(CallRecord::Decode(rec), r);
  EXPECT_EQ(CallRecord::Decode(rec).UserName.size(), 35u);
}

TEST(CallRecord, LengthBytesOverTheirFieldsAreClamped) {
  std::array<std::uint8_t, kCallRecordSize> rec{};
  rec.fill('x');
  for (std::size_t off : {0, 36, 47, 53, 59, 66, 77})
    rec[off] = 0xFF;
  const CallRecord r = CallRecord::Decode(rec);
  EXPECT_EQ(r.UserName.size(), 35u);
  EXPECT_EQ(r.AreaCode.size(), 10u);
  EXPECT_EQ(r.CallDate.size(), 5u);
  EXPECT_EQ(r.LogonTime.size(), 5u);
  EXPECT_EQ(r.Duration.str(), "xxxxxx");
  EXPECT_EQ(r.PeriodName.size(), 10u);
  // The zone text stops at its field: the Units bytes behind it are not part of it.
  EXPECT_EQ(r.ZoneName.str(), "xxxxxxxxxx");
}

TEST(CallRecord, ShortInputReadsAsZeroFilled) {
  const std::vector<std::uint8_t> head = {4, 'A', 'n', 'n', 'a', 0xFF};
  const CallRecord r = CallRecord::Decode(head);
  EXPECT_EQ(r.UserName.str(), "Anna");
  EXPECT_TRUE(r.AreaCode.empty());
  EXPECT_EQ(r.Units.value(), 0.0);
  EXPECT_EQ(r.RecordMark, 0);
  EXPECT_EQ(CallRecord::Decode({}).UserName.size(), 0u);
}

TEST(FormatDuration, MinutesColonTwoDigitSecondsInSixCharacters) {
  struct Case {
    std::uint32_t seconds;
    const char *text;
  };
  const Case cases[] = {
      {5 * 60 + 7, "  5:07"},   {0, "  0:00"},
      {59, "  0:59"},           {60, "  1:00"},
      {99 * 60 + 59, " 99:59"}, {100 * 60, "100:00"},
      {999 * 60 + 1, "999:01"}, {1000 * 60 + 5, "1000:0"},
      {123456 * 60, "123456"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}

TEST(CallerRecord, FieldsAtTheirOffsetsAndRoundTrip) {
  CallerRecord r;
  r.UserName = "Erika Mustermann"sv;
  r.AreaCode = "02151"sv;
  r.StatementDay = 15;
  r.NetmailZone = 2;
  r.NetmailNet = 2401;
  r.NetmailNode = 0x1234;
  r.NetmailPoint = 7;
  r.FileAttachChoice = 1;
  r.NetmailChoice = 1;
  r.DeletedMark = 0x5A;
  r.LastStatementDate = "01.03.97"sv;
  std::array<std::uint8_t, kCallerRecordSize> rec{};
  rec.fill(0xEE);
  r.Encode(rec);
  ExpectBytesAt(rec, 0, Field("Erika Mustermann"), "UserName");
  ExpectBytesAt(rec, 36, Field("02151"), "AreaCode");
  ExpectBytesAt(rec, 47, {15, 2, 0, 0x61, 0x09, 0x34, 0x12, 7, 0, 1, 1, 0x5A},
                "StatementDay .. DeletedMark");
  ExpectBytesAt(rec, 59, Field("01.03.97"), "LastStatementDate");
  for (std::size_t i = 0; i < rec.size(); ++i)
    EXPECT_NE(rec[i], 0xEE) << "byte " << i;
  EXPECT_EQ(CallerRecord::Decode(rec), r);

  rec[59] = 0xFF; // length byte over ShortText[8], at the very end of the record
  EXPECT_EQ(CallerRecord::Decode(rec).LastStatementDate.str(), "01.03.97");
}

TEST(CallerRecord, NewRecordDefaults) {
  const CallerRecord r;
  EXPECT_EQ(r.StatementDay, 1);
  EXPECT_EQ(r.NetmailZone + r.NetmailNet + r.NetmailNode + r.NetmailPoint, 0);
  EXPECT_EQ(r.FileAttachChoice + r.NetmailChoice + r.DeletedMark, 0);
}

TEST(AreaCodeChange, FieldsAtTheirOffsetsAndRoundTrip) {
  AreaCodeChange c;
  c.UserName = "Hans Mueller"sv;
  c.NewAreaCode = "02151"sv;
  c.LoginDate = "03-07"sv;
  c.LoginTime = "23:50"sv;
  std::array<std::uint8_t, kAreaCodeChangeSize> rec{};
  rec.fill(0xEE);
  c.Encode(rec);
  ExpectBytesAt(rec, 0, Field("Hans Mueller"), "UserName");
  ExpectBytesAt(rec, 36, Field("02151"), "NewAreaCode");
  ExpectBytesAt(rec, 47, Field("03-07"), "LoginDate");
  ExpectBytesAt(rec, 53, Field("23:50"), "LoginTime");
  for (std::size_t i = 0; i < rec.size(); ++i)
    EXPECT_NE(rec[i], 0xEE) << "byte " << i;
  EXPECT_EQ(AreaCodeChange::Decode(rec), c);
  rec[53] = 200;
  EXPECT_EQ(AreaCodeChange::Decode(rec).LoginTime.str(), "23:50");
}

} // namespace
} // namespace zevano::records
