#include "doorrt/dropfile/exit_info_drop_file.h"

#include <gtest/gtest.h>

#include <string>

#include "records/le_codec.h"
#include "records/short_text.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace zevano::doorrt::dropfile {
namespace {

// The reader joins directory and file name without adding a separator, so the directories it gets
// must end in one. `dir` must not be empty, since back() needs a character.
std::string Slash(std::string dir) { return dir.back() == '/' ? dir : dir + "/"; }

// Text fields start with a length byte, then the characters. The record is built at full size and
// cut last, so a small `size` gives a truncated file.
std::string ExitInfoBytes(std::string_view name, std::size_t size = kExitInfoSize) {
  std::string bytes(kExitInfoSize, '\0');
  bytes[exit_info_offset::kUserName] = static_cast<char>(name.size());
  bytes.replace(exit_info_offset::kUserName + 1, name.size(), name);
  bytes[exit_info_offset::kSecurity] = 42;
  bytes[kExitInfoSize - 1] = '\x7E'; // a byte the runtime does not interpret
  return bytes.substr(0, size);
}

std::string UserOnRecord(std::string_view name, std::uint8_t line) {
  std::string rec(kUserOnRecordSize, '\0');
  rec[useron_offset::kName] = static_cast<char>(name.size());
  rec.replace(useron_offset::kName + 1, name.size(), name);
  rec[useron_offset::kLine] = static_cast<char>(line);
  return rec;
}

// EXITINFO.BBS and DORINFO1.DEF come from the node's directory on a multi-line system and from
// the system directory otherwise; USERON.BBS always from the system directory. The caller goes
// back whole, every byte but the creation time as it came.
TEST(ExitInfoDropFile, ReadsTheSessionAndWritesTheCallerBack) {
  for (const bool multi_line : {false, true}) {
    SCOPED_TRACE(multi_line);
    testing::TempDir dir;
    testing::FakeClock clock(testing::At(1996, 12, 21, 14, 3, 27));
    const std::string node = Slash(dir.MakeDir("node"));
    const std::string sys = Slash(dir.MakeDir("sys"));
    const std::string &drop = multi_line ? node : sys;
    testing::WriteFileBytes(drop + "EXITINFO.BBS", ExitInfoBytes("Erika Muster"));
    testing::WriteFileBytes(drop + "DORINFO1.DEF", "BBS\r\nSYSOP\r\n\r\nCOM2:19200\r\n");
    testing::WriteFileBytes(sys + "USERON.BBS",
                            UserOnRecord("Max Muster", 1) + UserOnRecord("Erika Muster", 3));

    ExitInfoDropFile reader(BbsDirs{node, sys, multi_line}, clock);
    EXPECT_EQ(reader.RecordPath(), drop + "EXITINFO.BBS");
    DropFileSession session;
    ASSERT_FALSE(reader.ReadCaller(session).has_value());
    EXPECT_EQ(session.exit_info.UserName(), "Erika Muster");
    EXPECT_EQ(session.exit_info.MinutesLeft(), 1); // none left counts as one
    reader.ReadSession(session);
    EXPECT_EQ(session.com_port, 2);
    EXPECT_EQ(session.node_number, std::optional<std::uint8_t>(3));
    EXPECT_EQ(session.useron_index, std::optional<std::size_t>(1));

    ASSERT_TRUE(reader.WriteBack(session, 14, 5));
    std::string expected = ExitInfoBytes("Erika Muster");
    expected[exit_info_offset::kMinutesLeft] = 1;
    expected.replace(exit_info_offset::kCreationTime, 6,
                     std::string("\x05"
                                 "14:05"));
    EXPECT_EQ(testing::ReadFileBytes(drop + "EXITINFO.BBS"), expected);
  }
}

TEST(ExitInfoDropFile, AMissingOrDamagedRecordStopsTheStart) {
  testing::TempDir dir;
  testing::FakeClock clock(testing::At(1996, 12, 21, 14, 3, 27));
  const std::string sys = Slash(dir.path());
  ExitInfoDropFile reader(BbsDirs{sys, sys, false}, clock);
  DropFileSession session;
  auto failure = reader.ReadCaller(session);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->message, "\xFE Error opening EXITINFO.BBS! (READ)");
  EXPECT_FALSE(failure->log);
  EXPECT_FALSE(reader.WriteBack(session, 14, 5));

  // Too short for the caller's name: nothing of it is taken.
  testing::WriteFileBytes(sys + "EXITINFO.BBS", ExitInfoBytes("Erika Muster", 250));
  failure = reader.ReadCaller(session);
  ASSERT_TRUE(failure.has_value());
  EXPECT_TRUE(failure->log);
  EXPECT_NE(failure->message.find("EXITINFO.BBS is damaged! (250 bytes"), std::string::npos);
  EXPECT_EQ(session.exit_info.UserName(), "");
}

} // namespace
} // namespace zevano::doorrt::dropfile
