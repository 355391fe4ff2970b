#include "testing/bbs_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "testing/temp_dir.h"

namespace zevano::testing {
namespace {

using namespace std::string_view_literals;

TEST(BbsFixture, WritesTheTreeThroughTheEncoders) {
  TempDir dir;
  BbsFixture bbs(dir.path());
  bbs.AddUser("Hans M\x81ller", "D\x81sseldorf", "0211-123456", "0211-654321")
      .AddUser("Erika Mustermann", "Krefeld", "02151/12345", "")
      .AddLastCall("Hans M\x81ller", 28800, "23:50", "00:10")
      .AddLastCall("Sysop", 0, "10:00", "10:05")
      .AddMessageArea(MakeMessageArea(3, 1, rafiles::kAreaAttrJam, "C:\\RA\\JAM\\NET", "Netmail"))
      .AddCall(MakeCall("Hans M\x81ller", "0211", 7, 3, 1997, "23:50", 1245, "Mondschein",
                        "Region 200", 22))
      .AddCaller(MakeCaller("Hans M\x81ller", "0211", "07.03.97"));
  bbs.config.BbsName = "Mailbox am Rhein"sv;
  bbs.callers->front().StatementDay = 15;
  bbs.Write();

  const rafiles::ConfigRa c = ReadConfigRa(bbs.ConfigRaPath());
  EXPECT_EQ(c.Version, 0x0250);
  EXPECT_EQ(c.SystemPath.str(), bbs.RaDir());
  EXPECT_EQ(c.MsgBasePath.str(), bbs.MsgBaseDir());
  EXPECT_EQ(c.TextPath.str(), bbs.TextDir());
  EXPECT_EQ(c.Address, (rafiles::NetAddress{2, 240, 5, 0}));
  EXPECT_EQ(c.BbsName.str(), "Mailbox am Rhein");
  EXPECT_EQ(ReadFileBytes(bbs.ConfigRaPath()).size(), rafiles::kConfigRaSize);

  const auto users = ReadRecordFile<rafiles::UserRecord>(bbs.UsersPath());
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].Name.str(), "Hans M\x81ller");
  EXPECT_EQ(users[0].DataPhone.str(), "0211-123456");
  EXPECT_EQ(users[1].DataPhone.str(), "02151/12345");
  EXPECT_EQ(ReadFileBytes(bbs.UsersPath()).size(), 2 * rafiles::kUserRecordSize);

  const auto calls = ReadRecordFile<rafiles::LastCallRecord>(bbs.LastCallPath());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].Speed, 0);
  EXPECT_EQ(calls[0].LogoffTime.str(), "00:10");

  const auto areas = ReadRecordFile<rafiles::MessagesRaRecord>(bbs.MessagesRaPath());
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_TRUE(areas[0].IsJam());
  EXPECT_TRUE(areas[0].IsNetmail());

  const auto cdb = ReadRecordFile<records::CallRecord>(bbs.CallDbPath());
  ASSERT_EQ(cdb.size(), 1u);
  EXPECT_EQ(cdb[0].CallDate.str(), "07.03");
  EXPECT_EQ(cdb[0].Duration.str(), " 20:45");
  EXPECT_EQ(cdb[0].CallYear, 1997);
  EXPECT_EQ(cdb[0].RecordMark, 'H');
  EXPECT_EQ(ReadRecordFile<records::CallerRecord>(bbs.CallerDbPath())[0].StatementDay, 15);

  // A file without records given is absent, so that the programs' "missing" paths are tested.
  EXPECT_FALSE(PathExists(bbs.AreaChangePath()));
}

TEST(BbsFixture, EmptyAndMissingFilesAreDistinct) {
  TempDir dir;
  BbsFixture bbs(dir / "bbs");
  bbs.users.reset();
  bbs.callers.emplace();
  bbs.write_config = false;
  bbs.Write();
  EXPECT_FALSE(PathExists(bbs.UsersPath()));
  EXPECT_FALSE(PathExists(bbs.ConfigRaPath()));
  EXPECT_TRUE(PathExists(bbs.LastCallPath()));
  EXPECT_TRUE(PathExists(bbs.CallerDbPath()));
  EXPECT_EQ(ReadFileBytes(bbs.CallerDbPath()), "");
  EXPECT_TRUE(PathExists(bbs.ProgramDir()));
  EXPECT_TRUE(PathExists(bbs.TextDir()));
}

TEST(BbsFixture, DosPathsOnAMappedDrive) {
  TempDir dir;
  BbsFixture bbs(dir.path());
  bbs.UseDrive('c');
  bbs.Write();
  const rafiles::ConfigRa c = ReadConfigRa(bbs.ConfigRaPath());
  EXPECT_EQ(c.SystemPath.str(), "C:\\RA\\");
  EXPECT_EQ(c.MsgBasePath.str(), "C:\\RA\\MSGBASE\\");
  EXPECT_EQ(c.LogFileName.str(), "C:\\RA\\RA.LOG");
  const auto env = bbs.Environment();
  ASSERT_EQ(env.size(), 3u);
  EXPECT_EQ(env[0], (std::pair<std::string, std::string>{"RA", "C:\\RA\\"}));
  EXPECT_EQ(env[1].second, bbs.ProgramDir());
  EXPECT_EQ(env[2].first, "ZEVANO_DRIVE_C");
  EXPECT_EQ(env[2].second + "/", dir.path());
}

TEST(BbsFixture, DirectoriesThatDoNotFitConfigRaAreRefused) {
  TempDir dir;
  BbsFixture bbs(dir.path() + std::string(60, 'x'));
  EXPECT_THROW(bbs.Write(), std::runtime_error);
  bbs.UseDrive('D');
  EXPECT_NO_THROW(bbs.Write());
}

TEST(BbsFixture, AppendingKeepsRecordsAlignedAndPatchingKeepsForeignBytes) {
  TempDir dir;
  const std::string usr = dir / "ZEVANO.USR";
  WriteFileBytes(usr, std::string(records::kCallerRecordSize + 10, 'q')); // one and a bit
  WriteRecordFile(usr, std::vector{MakeCaller("Neu", "0211", "01.01.97")}, /*append=*/true);
  const auto callers = ReadRecordFile<records::CallerRecord>(usr);
  ASSERT_EQ(callers.size(), 2u);
  EXPECT_EQ(callers[1].UserName.str(), "Neu");
  EXPECT_EQ(ReadFileBytes(usr).size(), 2 * records::kCallerRecordSize);

  const std::string cfg = dir / "CONFIG.RA";
  WriteFileBytes(cfg, std::string(rafiles::kConfigRaSize, '\x42'));
  rafiles::ConfigRa c = ReadConfigRa(cfg);
  c.Version = 0x0202;
  WriteConfigRa(cfg, c, /*patch=*/true);
  const std::string bytes = ReadFileBytes(cfg);
  EXPECT_EQ(bytes.substr(0, 2), "\x02\x02");
  EXPECT_EQ(bytes.substr(2), std::string(rafiles::kConfigRaSize - 2, '\x42'));

  EXPECT_THROW((void)ReadRecordFile<records::CallRecord>(dir / "NONE.CDB"), std::runtime_error);
}

// ---- the zevfix command ----

class Zevfix : public ::testing::Test {
protected:
  // Runs zevfix with `args` (shell words); returns whether it ended with exit code 0.
  bool Run(const std::string &args) {
    const std::string cmd =
        std::string(ZEVANO_ZEVFIX_PATH) + " " + args + " >" + out_ + " 2>" + err_;
    return std::system(cmd.c_str()) == 0;
  }
  std::string Out() const { return ReadFileBytes(out_); }
  std::string Err() const { return ReadFileBytes(err_); }
  TempDir dir_;
  std::string out_ = dir_ / "out.txt";
  std::string err_ = dir_ / "err.txt";
};

TEST_F(Zevfix, WritesWhatTheDecodersRead) {
  const std::string p = dir_.path();
  ASSERT_TRUE(Run("config-ra " + p + "CONFIG.RA --sysdir 'C:\\RA\\' --msgdir 'C:\\RA\\MSG' " +
                  "--name 'Box am Rhein' --address 2:2401/5.1 --version 0x0202"))
      << Err();
  ASSERT_TRUE(Run("config-ra " + p + "CONFIG.RA --textdir /srv/txt")) << Err(); // patches
  const rafiles::ConfigRa c = ReadConfigRa(p + "CONFIG.RA");
  EXPECT_EQ(c.Version, 0x0202);
  EXPECT_EQ(c.SystemPath.str(), "C:\\RA\\");
  EXPECT_EQ(c.MsgBasePath.str(), "C:\\RA\\MSG");
  EXPECT_EQ(c.TextPath.str(), "/srv/txt");
  EXPECT_EQ(c.Address, (rafiles::NetAddress{2, 2401, 5, 1}));
  EXPECT_EQ(c.BbsName.str(), "Box am Rhein");

  // UTF-8 on the command line is stored as code page 437.
  ASSERT_TRUE(Run("users " + p + "USERS.BBS --user 'Hans Müller|Düsseldorf|0211-1234|' " +
                  "--user 'Erika|Krefeld|02151-9|02151-8|200|A1D8'"))
      << Err();
  ASSERT_TRUE(Run("users " + p + "USERS.BBS --user 'Dritter|||'")) << Err(); // appends
  const auto users = ReadRecordFile<rafiles::UserRecord>(p + "USERS.BBS");
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[0].Name.str(), "Hans M\x81ller");
  EXPECT_EQ(users[0].Location.str(), "D\x81sseldorf");
  EXPECT_EQ(users[1].Security, 200);
  EXPECT_TRUE(users[1].HasFlag('A', 1));
  EXPECT_TRUE(users[1].HasFlag('D', 8));
  EXPECT_EQ(users[2].Name.str(), "Dritter");

  ASSERT_TRUE(Run("lastcall " + p + "LASTCALL.BBS --create --call 'Hans Müller|28800|23:50|00:10'"))
      << Err();
  const auto calls = ReadRecordFile<rafiles::LastCallRecord>(p + "LASTCALL.BBS");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Speed, 28800);

  ASSERT_TRUE(
      Run("messages-ra " + p + "MESSAGES.RA --area '3|1|0x80|C:\\JAM\\NET' --area '5|0|0|'"))
      << Err();
  const auto areas = ReadRecordFile<rafiles::MessagesRaRecord>(p + "MESSAGES.RA");
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].JamBase.str(), "C:\\JAM\\NET");
  EXPECT_TRUE(areas[0].IsJam());
  EXPECT_FALSE(areas[1].IsJam());

  ASSERT_TRUE(Run("area-change " + p + "NNEWNMBR.TDT --change 'Hans Müller|02151|03-07|23:50'"))
      << Err();
  EXPECT_EQ(ReadRecordFile<records::AreaCodeChange>(p + "NNEWNMBR.TDT")[0].NewAreaCode.str(),
            "02151");
}

TEST_F(Zevfix, DumpsRecordedCallsAndCallers) {
  const std::string p = dir_.path();
  ASSERT_TRUE(Run("cdb " + p + "ZEVANO.CDB --call " +
                  "'Hans Müller|0211|07.03.1997|23:50|1245|Mondschein|Region 200|22'"))
      << Err();
  ASSERT_TRUE(Run("dump-cdb " + p + "ZEVANO.CDB")) << Err();
  EXPECT_EQ(Out(), "#1 name=\"Hans Müller\" area=0211 date=07.03 day=7 year=1997 logon=23:50 "
                   "duration=\" 20:45\" period=Mondschein zone=\"Region 200\" units=22\n");
  ASSERT_TRUE(Run("usr " + p +
                  "ZEVANO.USR --caller 'Erika|02151|01.03.97|15' "
                  "--caller 'Alt|0211|01.01.97|1|1'"))
      << Err();
  ASSERT_TRUE(Run("dump-usr " + p + "ZEVANO.USR")) << Err();
  EXPECT_EQ(Out(), "#1 name=Erika area=02151 statementday=15 netmail=0:0/0.0 fileattach=0 "
                   "netmailchoice=0 deleted=0 laststatement=01.03.97\n"
                   "#2 name=Alt area=0211 statementday=1 netmail=0:0/0.0 fileattach=0 "
                   "netmailchoice=0 deleted=1 laststatement=01.01.97\n");
  ASSERT_TRUE(Run("dump-cdb --raw " + p + "ZEVANO.CDB")) << Err();
  EXPECT_NE(Out().find("Hans M\x81ller"), std::string::npos);
}

TEST_F(Zevfix, GeneratesLargeFilesAndRefusesBadUsage) {
  const std::string p = dir_.path();
  ASSERT_TRUE(Run("gen-users " + p + "USERS.BBS 3000")) << Err();
  const auto users = ReadRecordFile<rafiles::UserRecord>(p + "USERS.BBS");
  ASSERT_EQ(users.size(), 3000u);
  EXPECT_EQ(users[2999].Name.str(), "Gen User 003000");
  EXPECT_NE(users[0].DataPhone.view().find('-'), std::string::npos);
  ASSERT_TRUE(Run("gen-cdb " + p + "ZEVANO.CDB 2000 --users 50")) << Err();
  EXPECT_EQ(ReadFileBytes(p + "ZEVANO.CDB").size(), 2000 * records::kCallRecordSize);
  ASSERT_TRUE(Run("gen-usr " + p + "ZEVANO.USR 50")) << Err();
  EXPECT_EQ(ReadRecordFile<records::CallerRecord>(p + "ZEVANO.USR").size(), 50u);

  ASSERT_TRUE(Run("--help"));
  EXPECT_NE(Out().find("dump-cdb"), std::string::npos);
  const char *bad[] = {
      "",
      "frobnicate x",
      "users",
      "users X --user 'only|three|fields'",
      "lastcall X --call 'N|fast|10:00|10:05'",
      "config-ra X --address 2-240-5",
      "config-ra X --version 70000",
      "cdb X --call 'N|0211|7.3.97|10:00|60|Nacht|City|1'",
      "users X --user 'N|L|D|V|10|E1'",
      "gen-users X",
  };
  for (const char *args : bad) {
    EXPECT_FALSE(Run(args)) << args;
    EXPECT_NE(Err().find("zevfix:"), std::string::npos) << args;
  }
  EXPECT_FALSE(PathExists("X"));
  EXPECT_FALSE(Run("dump-cdb " + p + "MISSING.CDB"));
}

TEST_F(Zevfix, TreeLaysOutAnInstallation) {
  const std::string root = dir_ / "bbs";
  ASSERT_TRUE(Run("tree " + root + " --drive C")) << Err();
  EXPECT_EQ(Out(), "RA=C:\\RA\\\nZEVANO_DIR=" + root + "/ZEVANO/\nZEVANO_DRIVE_C=" + root + "\n");
  EXPECT_EQ(ReadConfigRa(root + "/RA/CONFIG.RA").MsgBasePath.str(), "C:\\RA\\MSGBASE\\");
  EXPECT_TRUE(PathExists(root + "/RA/MSGBASE/USERS.BBS"));
}

} // namespace
} // namespace zevano::testing
