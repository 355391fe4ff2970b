#include <algorithm>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "rafiles/config_ra.h"
#include "rafiles/lastcall.h"
#include "rafiles/messages_ra.h"
#include "rafiles/user_record.h"
#include "records/record_file.h"
#include "records/testing/record_bytes_testing.h"
#include "testing/temp_dir.h"

namespace zevano::rafiles {
namespace {

using namespace std::string_view_literals;

using testing::Field;

// Checks `want` at `off` and marks those bytes as owned by a field.
class ByteMap {
public:
  explicit ByteMap(std::span<const std::uint8_t> rec) : rec_(rec), owned_(rec.size(), false) {}
  void Expect(std::size_t off, const std::vector<std::uint8_t> &want, const std::string &what) {
    testing::ExpectBytesAt(rec_, off, want, what);
  }
  // A field of `size` bytes at `off` (its bytes may change on encoding).
  void Own(std::size_t off, std::size_t size) {
    for (std::size_t i = off; i < off + size; ++i)
      owned_[i] = true;
  }
  // Every byte no field owns still holds `fill`.
  void ExpectOthersAre(std::uint8_t fill) {
    for (std::size_t i = 0; i < rec_.size(); ++i) {
      if (!owned_[i]) {
        ASSERT_EQ(rec_[i], fill) << "foreign byte " << i << " was changed";
      }
    }
  }

private:
  std::span<const std::uint8_t> rec_;
  std::vector<bool> owned_;
};

ConfigRa SampleConfig() {
  ConfigRa c;
  c.Version = 0x0250;
  const char *days[] = {"08:00", "09:00", "10:00", "11:00", "12:00", "13:00", "14:00"};
  for (std::size_t d = 0; d < 7; ++d) {
    c.PagingStart[d] = std::string_view(days[d]);
    c.PagingEnd[d] = ShortText<5>("2" + std::to_string(d) + ":30");
  }
  c.TextPath = "C:\\RA\\TXT\\"sv;
  c.MsgBasePath = "C:\\RA\\MSGBASE\\"sv;
  c.SystemPath = "C:\\RA"sv;
  c.Address = {2, 2401, 5, 0x0102};
  c.BbsName = "Mailbox Am Rhein"sv;
  c.LogFileName = "C:\\RA\\RA.LOG"sv;
  c.DirectVideo = 1;
  c.SnowCheck = 2;
  c.StatusLineFore = 14;
  c.StatusLineBack = 1;
  c.ChatRequestFore = 15;
  c.ChatRequestBack = 4;
  c.MultiLine = 1;
  c.LogStyle = 3;
  for (std::size_t i = 0; i < ConfigRa::kSysopCommandCount; ++i) {
    c.SysopCommands[i] = ShortText<60>("CMD" + std::to_string(i) + ".BAT *N");
  }
  c.NodeFilesDir = "C:\\RA\\NODES\\"sv;
  return c;
}

TEST(ConfigRa, FieldsAtTheirOffsetsAndForeignBytesKept) {
  std::vector<std::uint8_t> block(kConfigRaSize, 0x5A);
  const ConfigRa c = SampleConfig();
  c.Encode(block);
  ByteMap m(block);
  m.Expect(0, {0x50, 0x02}, "version");
  m.Own(0, 2);
  for (std::size_t d = 0; d < 7; ++d) {
    m.Expect(595 + 6 * d, Field(c.PagingStart[d].str()), "paging start " + std::to_string(d));
    m.Expect(637 + 6 * d, Field(c.PagingEnd[d].str()), "paging end " + std::to_string(d));
  }
  m.Own(595, 84);
  m.Expect(812, Field("C:\\RA\\TXT\\"), "text path");
  m.Own(812, 61);
  m.Expect(995, Field("C:\\RA\\MSGBASE\\"), "msgbase path");
  m.Own(995, 61);
  m.Expect(1056, Field("C:\\RA"), "system path");
  m.Own(1056, 61);
  m.Expect(1178, {2, 0, 0x61, 0x09, 5, 0, 2, 1}, "address");
  m.Own(1178, 8);
  m.Expect(1258, Field("Mailbox Am Rhein"), "BBS name");
  m.Own(1258, 31);
  m.Expect(1410, Field("C:\\RA\\RA.LOG"), "log file");
  m.Own(1410, 61);
  m.Expect(1475, {1, 2}, "direct video, snow");
  m.Own(1475, 2);
  m.Expect(1524, {14, 1}, "status line colours");
  m.Own(1524, 2);
  m.Expect(1528, {15, 4}, "chat colours");
  m.Own(1528, 2);
  m.Expect(1538, {1}, "multi-line");
  m.Own(1538, 1);
  m.Expect(1547, {3}, "log style");
  m.Own(1547, 1);
  for (std::size_t i = 0; i < 10; ++i) {
    m.Expect(1552 + 61 * i, Field(c.SysopCommands[i].str()), "sysop command " + std::to_string(i));
  }
  m.Own(1552, 610);
  m.Expect(3027, Field("C:\\RA\\NODES\\"), "node files dir");
  m.Own(3027, 61);
  m.ExpectOthersAre(0x5A);
  EXPECT_EQ(ConfigRa::Decode(block), c);
}

TEST(ConfigRa, LengthBytesOverTheirFieldsAreClamped) {
  std::vector<std::uint8_t> block(kConfigRaSize, 'x');
  for (std::size_t off : {812, 995, 1056, 1258, 1410, 3027})
    block[off] = 0xFF;
  for (std::size_t d = 0; d < 7; ++d)
    block[595 + 6 * d] = block[637 + 6 * d] = 0xFF;
  for (std::size_t i = 0; i < 10; ++i)
    block[1552 + 61 * i] = 0xFF;
  const ConfigRa c = ConfigRa::Decode(block);
  EXPECT_EQ(c.SystemPath.str(), std::string(60, 'x'));
  EXPECT_EQ(c.BbsName.str(), std::string(30, 'x'));
  EXPECT_EQ(c.PagingEnd[6].str(), "xxxxx");
  EXPECT_EQ(c.SysopCommands[9].size(), 60u);
  EXPECT_EQ(c.NodeFilesDir.size(), 60u);
}

TEST(ConfigRa, ShortBlockReadsAsZeroedAndFileShorterThanABlockIsNotRead) {
  std::vector<std::uint8_t> block(kConfigRaSize, 0);
  SampleConfig().Encode(block);
  const ConfigRa head = ConfigRa::Decode(std::span(block).first(1060));
  EXPECT_EQ(head.Version, 0x0250);
  EXPECT_EQ(head.MsgBasePath.str(), "C:\\RA\\MSGBASE\\");
  EXPECT_EQ(head.SystemPath.str(), std::string("C:\\\0\0", 5)); // zeros behind the buffer
  EXPECT_EQ(head.BbsName.size(), 0u);

  // A file of 6330 bytes holds no whole block: reading it is a disk read error.
  testing::TempDir dir;
  const std::string full(block.begin(), block.end());
  for (std::size_t size : {kConfigRaSize - 1, kConfigRaSize, kConfigRaSize + 100}) {
    std::string bytes = full.substr(0, std::min(size, full.size()));
    bytes.resize(size, '\0');
    testing::WriteFileBytes(dir / "CONFIG.RA", bytes);
    records::RecordFile<ConfigRa> f;
    ASSERT_EQ(f.Open(dir / "CONFIG.RA", platform::Access::kReadOnly, platform::Share::kDenyNone),
              0);
    ConfigRa c;
    if (size < kConfigRaSize) {
      EXPECT_EQ(f.ReadAt(0, c), platform::dos_error::kDiskRead) << size;
    } else {
      ASSERT_EQ(f.ReadAt(0, c), 0) << size;
      EXPECT_EQ(c, SampleConfig()) << size;
    }
  }
}

TEST(ConfigRa, DirectoryTextsForTheUtility) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"C:\\RA", "C:\\RA\\"},
      {"C:\\RA\\", "C:\\RA\\"},
      {"", "\\"},
      {"/srv/ra", "/srv/ra/"},
      {"/srv/ra/", "/srv/ra/"},
      {std::string(59, 'd'), std::string(59, 'd') + "\\"},
      {std::string(60, 'd'), std::string(60, 'd')},
  };
  for (const auto &c : cases)
    EXPECT_EQ(RaDirWithBackslash(c.in), c.out) << c.in;
}

UserRecord SampleUser() {
  UserRecord u;
  u.Name = "Hans M\x81ller"sv;
  u.Location = "D\x81sseldorf"sv;
  u.DataPhone = "0211-123456"sv;
  u.VoicePhone = "0211/654321"sv;
  u.Attribute = kAttrAnsi | kAttrClearScreen;
  u.Attribute2 = kAttr2Avatar | kAttr2HotKeys;
  u.Flags = {0x01, 0x80, 0x00, 0xFF};
  u.Security = 0x1234;
  u.MinutesUsedToday = -5;
  u.ScreenLength = 24;
  u.Language = 2;
  u.DateFormat = 3;
  return u;
}

TEST(UserRecord, FieldsAtTheirOffsetsAndForeignBytesKept) {
  std::vector<std::uint8_t> rec(kUserRecordSize, 0xA5);
  SampleUser().Encode(rec);
  ByteMap m(rec);
  m.Expect(0, Field("Hans M\x81ller"), "name");
  m.Own(0, 36);
  m.Expect(36, Field("D\x81sseldorf"), "location");
  m.Own(36, 26);
  m.Expect(387, Field("0211-123456"), "data phone");
  m.Own(387, 16);
  m.Expect(403, Field("0211/654321"), "voice phone");
  m.Own(403, 16);
  m.Expect(434, {0x0A, 0x03, 0x01, 0x80, 0x00, 0xFF}, "attributes, flags");
  m.Own(434, 6);
  m.Expect(450, {0x34, 0x12}, "security");
  m.Own(450, 2);
  m.Expect(480, {0xFB, 0xFF, 24, 0}, "minutes today, screen length");
  m.Own(480, 4);
  m.Expect(915, {2, 3}, "language, date format");
  m.Own(915, 2);
  m.ExpectOthersAre(0xA5);
  EXPECT_EQ(UserRecord::Decode(rec), SampleUser());
}

TEST(UserRecord, InsideTheDropFileRecord) {
  // The door keeps the whole drop-file record and edits the user record inside it.
  std::vector<std::uint8_t> exitinfo(2363, 0x11);
  auto user = std::span(exitinfo).subspan(kExitInfoUserOffset, kUserRecordSize);
  UserRecord u = UserRecord::Decode(user);
  u.DataPhone = "02151-9876"sv;
  u.Encode(user);
  EXPECT_EQ(exitinfo[628], 10);
  EXPECT_EQ(exitinfo[629], '0');
  EXPECT_EQ(exitinfo[627], 0x11);
  EXPECT_EQ(exitinfo[644], 0x11); // the voice phone's length byte over its field stays
  EXPECT_EQ(UserRecord::Decode(user).VoicePhone.str(), std::string(15, '\x11'));
  EXPECT_EQ(exitinfo[2362], 0x11);
}

// Decoding a record of another program and encoding it back must not change a byte, whatever
// the record holds (length bytes over their fields, garbage behind the texts).
template <class R> void ExpectDecodeEncodeKeepsEveryByte(std::uint32_t seed) {
  std::vector<std::uint8_t> rec(R::kSize);
  for (auto &b : rec) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  const std::vector<std::uint8_t> before = rec;
  R::Decode(rec).Encode(rec);
  EXPECT_EQ(rec, before) << "seed " << seed;
}

TEST(RaRecords, DecodeThenEncodeKeepsEveryByte) {
  for (std::uint32_t seed : {1u, 2u, 77u, 4096u}) {
    ExpectDecodeEncodeKeepsEveryByte<ConfigRa>(seed);
    ExpectDecodeEncodeKeepsEveryByte<UserRecord>(seed);
    ExpectDecodeEncodeKeepsEveryByte<LastCallRecord>(seed);
    ExpectDecodeEncodeKeepsEveryByte<MessagesRaRecord>(seed);
  }
}

TEST(UserRecord, FlagsAndLengthBytesOverFields) {
  UserRecord u;
  u.SetFlag('B', 8, true);
  u.SetFlag('a', 1, true);
  u.SetFlag('E', 1, true);
  u.SetFlag('A', 9, true);
  EXPECT_EQ(u.Flags, (std::array<std::uint8_t, 4>{0x01, 0x80, 0, 0}));
  EXPECT_TRUE(u.HasFlag('B', 8));
  EXPECT_FALSE(u.HasFlag('B', 7));
  EXPECT_FALSE(u.HasFlag('Z', 1));
  u.SetFlag('B', 8, false);
  EXPECT_FALSE(u.HasFlag('B', 8));

  std::vector<std::uint8_t> rec(kUserRecordSize, 'p');
  for (std::size_t off : {0, 36, 387, 403})
    rec[off] = 0xFF;
  const UserRecord d = UserRecord::Decode(rec);
  EXPECT_EQ(d.Name.size(), 35u);
  EXPECT_EQ(d.Location.size(), 25u);
  EXPECT_EQ(d.DataPhone.size(), 15u);
  EXPECT_EQ(d.VoicePhone.size(), 15u);
}

TEST(UserRecord, NameComparisonIsExact) {
  std::vector<std::uint8_t> rec(kUserRecordSize, 0);
  UserRecord u;
  u.Name = "Hans Mueller"sv;
  u.Encode(rec);
  EXPECT_TRUE(UserNameEquals(rec, "Hans Mueller"));
  EXPECT_FALSE(UserNameEquals(rec, "hans mueller"));
  EXPECT_FALSE(UserNameEquals(rec, "Hans Muelle"));
  EXPECT_FALSE(UserNameEquals(rec, "Hans Mueller "));
  rec[0] = 0xFF; // clamped to 35 characters: "Hans Mueller" and 23 zero bytes
  EXPECT_FALSE(UserNameEquals(rec, "Hans Mueller"));
  EXPECT_TRUE(UserNameEquals(rec, std::string("Hans Mueller") + std::string(23, '\0')));
  EXPECT_FALSE(UserNameEquals({}, ""));
  std::vector<std::uint8_t> empty(kUserRecordSize, 0);
  EXPECT_TRUE(UserNameEquals(empty, ""));
}

TEST(LastCallRecord, FieldsAtTheirOffsetsAndTruncatedFile) {
  LastCallRecord r;
  r.Name = "Erika Mustermann"sv;
  r.Speed = 28800;
  r.LogonTime = "23:50"sv;
  r.LogoffTime = "00:10"sv;
  std::vector<std::uint8_t> rec(kLastCallRecordSize, 0xC3);
  r.Encode(rec);
  ByteMap m(rec);
  m.Expect(1, Field("Erika Mustermann"), "name");
  m.Own(1, 36);
  m.Expect(99, {0x80, 0x70}, "speed");
  m.Own(99, 2);
  m.Expect(105, Field("23:50"), "logon");
  m.Own(105, 6);
  m.Expect(111, Field("00:10"), "logoff");
  m.Own(111, 6);
  m.ExpectOthersAre(0xC3);
  EXPECT_EQ(LastCallRecord::Decode(rec), r);

  rec[1] = rec[105] = rec[111] = 0xFF;
  const LastCallRecord wild = LastCallRecord::Decode(rec);
  EXPECT_EQ(wild.Name.size(), 35u);
  EXPECT_EQ(wild.LogonTime.size(), 5u);
  EXPECT_EQ(wild.LogoffTime.str(), "00:10");

  // Two and a half records: two calls.
  testing::TempDir dir;
  std::string bytes(reinterpret_cast<const char *>(rec.data()), rec.size());
  testing::WriteFileBytes(dir / "LASTCALL.BBS", bytes + bytes + bytes.substr(0, 59));
  records::RecordFile<LastCallRecord> f;
  ASSERT_EQ(f.Open(dir / "LASTCALL.BBS", platform::Access::kReadOnly, platform::Share::kDenyNone),
            0);
  std::vector<LastCallRecord> calls;
  ASSERT_EQ(f.ReadRange(0, 10, calls), 0);
  EXPECT_EQ(calls.size(), 2u);
}

TEST(MessagesRaRecord, FieldsAtTheirOffsets) {
  MessagesRaRecord r;
  r.AreaNumber = 0x0203;
  r.Name = "Netmail"sv;
  r.Type = kAreaTypeNetmail;
  r.Attribute = kAreaAttrJam | 0x01;
  r.JamBase = "C:\\RA\\JAM\\NETMAIL"sv;
  std::vector<std::uint8_t> rec(kMessagesRaRecordSize, 0x77);
  r.Encode(rec);
  ByteMap m(rec);
  m.Expect(0, {0x03, 0x02}, "area number");
  m.Own(0, 2);
  m.Expect(4, Field("Netmail"), "name");
  m.Own(4, 41);
  m.Expect(45, {1}, "type");
  m.Own(45, 1);
  m.Expect(47, {0x81}, "attributes");
  m.Own(47, 1);
  m.Expect(145, Field("C:\\RA\\JAM\\NETMAIL"), "JAM base");
  m.Own(145, 61);
  m.ExpectOthersAre(0x77);
  const MessagesRaRecord d = MessagesRaRecord::Decode(rec);
  EXPECT_EQ(d, r);
  EXPECT_TRUE(d.IsJam());
  EXPECT_TRUE(d.IsNetmail());
  EXPECT_EQ(ToMessageArea(d, 515), (MessageArea{515, true, "C:\\RA\\JAM\\NETMAIL", true}));
}

TEST(MessagesRaRecord, AreaLookupByVersion) {
  auto area = [](std::uint16_t number, std::uint8_t attr, const char *base) {
    MessagesRaRecord r;
    r.AreaNumber = number;
    r.Attribute = attr;
    r.JamBase = std::string_view(base);
    return r;
  };
  const std::vector<MessagesRaRecord> areas = {area(7, 0, "A"), area(3, kAreaAttrJam, "B"),
                                               area(9, 0, "C"), area(3, 0, "D")};
  struct Case {
    std::uint16_t writemsg;
    int raversion;
    std::optional<std::size_t> index;
  };
  const Case cases[] = {
      {3, 250, 1}, // the first of two records with that number
      {9, 250, 2},
      {4, 250, std::nullopt},
      {0, 250, std::nullopt},
      {3, 202, 2}, // the third record, whatever its own number
      {1, 202, 0},
      {4, 202, 3},
      {5, 202, std::nullopt},
      {0, 202, std::nullopt},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(FindAreaRecord(areas, c.writemsg, c.raversion), c.index)
        << c.writemsg << " under " << c.raversion;
  }
  EXPECT_FALSE(FindAreaRecord({}, 1, 202).has_value());
  // A Hudson area carries no JAM base even when its field holds text.
  EXPECT_EQ(ToMessageArea(areas[0], 1).jam_base, "");
  EXPECT_EQ(ToMessageArea(areas[1], 3).jam_base, "B");
}

} // namespace
} // namespace zevano::rafiles
