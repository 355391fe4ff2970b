/*
 * Drives whole door runs against a fake BBS directory, line, clock and screen, and checks what
 * each run leaves in flags, files, screen rows and log. A case sets up its TestBed first, because
 * the start writes the drop files from those settings; then Start brings the runtime up, or
 * RunDoor also runs a body and yields the exit code. Bodies that get only a Runtime reach the fake
 * line through the shared pointer named running, which must be set before the run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "doorrt/testing/runtime_testing.h"
#include "platform/process.h"

namespace zevano::doorrt {
namespace {

using test::TestBed;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// The test bed of the case that runs, for bodies that act on its fake line.
TestBed *running = nullptr;

TEST(StartDoor, ReadsTheDropFilesAndOpensTheLine) {
  TestBed bed;
  // Ports count from one in the drop file but from zero at the driver, so 2 here must show up as
  // port 1 in opened_ports.
  bed.com_port = 2;
  testing::WriteUserOn(bed.bbs.RaDir() + "USERON.BBS",
                       {{"Test Caller", "tc", 3, "Berlin", 0},
                        {"Other", "o", 4, "Hamburg", 0},
                        {"Test Caller", "tc", 5, "Berlin", 0}},
                       /*extra_bytes=*/100); // a partial record at the end is harmless
  ASSERT_FALSE(bed.Start());
  Runtime &rt = *bed.rt;
  EXPECT_TRUE(rt.flags().door_started);
  EXPECT_TRUE(rt.flags().record_loaded);
  EXPECT_TRUE(rt.flags().config_read);
  EXPECT_FALSE(rt.flags().local_mode);
  EXPECT_TRUE(rt.flags().user_ansi);
  EXPECT_FALSE(rt.flags().user_avatar);
  EXPECT_EQ(rt.com_port(), 2);
  EXPECT_EQ(bed.opened_ports, std::vector<std::uint16_t>{1});
  EXPECT_EQ(rt.node_number(), 5); // the last matching line wins
  EXPECT_EQ(rt.useron_index(), 2u);
  EXPECT_EQ(rt.exit_info_path(), bed.node_dir + "EXITINFO.BBS");
  EXPECT_EQ(rt.bbs_sys_dir(), bed.bbs.RaDir());
  EXPECT_EQ(rt.language_name(), "English");
  EXPECT_EQ(rt.attributes().current, 0x03); // the final ClearScreen
}

TEST(StartDoor, MissingDorInfoAsksForPort65535AndSingleLineUsesTheSystemDirectory) {
  TestBed bed;
  bed.write_dorinfo = false;
  // With MultiLine at 0 the record is looked for in the system directory, so the bed's usual copy
  // is switched off and one is written there by hand.
  bed.bbs.config.MultiLine = 0;
  bed.write_exit_info = false;
  testing::WriteExitInfo(bed.bbs.RaDir() + "EXITINFO.BBS", bed.exit_info);
  ASSERT_FALSE(bed.Start());
  EXPECT_EQ(bed.rt->com_port(), 0);
  // With no port number read, com_port is 0, and 0 minus 1 wraps to 65535 in the unsigned 16-bit
  // port.
  EXPECT_EQ(bed.opened_ports, std::vector<std::uint16_t>{65535});
  EXPECT_EQ(bed.rt->exit_info_path(), bed.bbs.RaDir() + "EXITINFO.BBS");
}

TEST(StartDoor, LocalLogonMakesNoLineCallsAndAnEmptyNameStartsNoDriver) {
  {
    TestBed bed;
    // A baud rate of 0 marks a local logon: no port is opened, line stays null, and the key check
    // in the body must not report a lost carrier.
    bed.exit_info.baud = 0;
    EXPECT_EQ(bed.RunDoor([](Runtime &rt) {
      rt.WriteLine("hello");
      (void)rt.KeyAvailable();
    }),
              0);
    EXPECT_TRUE(bed.rt->flags().local_mode);
    EXPECT_TRUE(bed.opened_ports.empty());
    EXPECT_EQ(bed.line, nullptr);
    EXPECT_EQ(bed.Log().find("Carrier lost."), std::string::npos);
  }
  {
    TestBed bed;
    bed.exit_info.user.Name = records::ShortText<35>("");
    // Without a driver there is no carrier either: the first check ends the run.
    EXPECT_EQ(bed.Start(), 0);
    EXPECT_TRUE(bed.opened_ports.empty());
    EXPECT_NE(bed.Log().find("Carrier lost."), std::string::npos);
  }
}

TEST(StartDoor, BbsDetectionFailures) {
  {
    TestBed bed;
    bed.bbs.write_config = false;
    EXPECT_EQ(bed.Start(), 0);
    EXPECT_EQ(records::TrimRight(bed.ScreenRow(1)), " \xFE No BBS system detected, halting !");
    EXPECT_FALSE(bed.rt->flags().door_started);
  }
  {
    TestBed bed;
    bed.bbs.config.Version = 0x0110;
    EXPECT_EQ(bed.Start(), 0);
    EXPECT_EQ(records::TrimRight(bed.ScreenRow(1)), " \xFE Incompatible Remote Access version");
  }
  {
    TestBed bed; // MODEM.RA missing is only a message
    ASSERT_FALSE(bed.Start());
  }
}

TEST(StartDoor, NoDriverEndsWithItsMessage) {
  TestBed bed;
  bed.line_available = false;
  EXPECT_EQ(bed.Start(), 0);
  EXPECT_NE(bed.rt->screen().RowText(1).find("Unable to initialize fossil driver!!"),
            std::string::npos);
}

TEST(ExitInfo, WriteBackKeepsEveryByteButTheCreationTime) {
  TestBed bed;
  bed.exit_info.file_size = 3000; // bytes beyond the record stay untouched
  // The tail gets a changing pattern, i * 7 modulo 256, so byte 2300 holds 228 and 2301 holds 235;
  // a shifted or zeroed tail would not match.
  for (std::size_t i = 2300; i < 3000; ++i)
    bed.exit_info.raw.emplace_back(i, static_cast<std::uint8_t>(i * 7));
  bed.exit_info.raw.emplace_back(100, 0xAB);
  bed.exit_info.raw.emplace_back(1500, 0xCD);
  bed.WriteFiles();
  const std::string before = ReadFileBytes(bed.node_dir + "EXITINFO.BBS");
  EXPECT_EQ(bed.RunDoor([](Runtime &) {}), 0);
  const std::string after = ReadFileBytes(bed.node_dir + "EXITINFO.BBS");
  ASSERT_EQ(after.size(), 3000u);
  for (std::size_t i = 0; i < after.size(); ++i) {
    // The six skipped bytes are the creation time, a length byte followed by five characters,
    // which the write-back sets anew.
    if (i >= exit_info_offset::kCreationTime && i < exit_info_offset::kCreationTime + 6)
      continue;
    ASSERT_EQ(after[i], before[i]) << "byte " << i;
  }
  // The literal is split because a \x escape takes in every hex digit after it: unsplit, the 1 and
  // 4 of the time would join the 05.
  EXPECT_EQ(after.substr(exit_info_offset::kCreationTime, 6), "\x05"
                                                              "14:03");
  EXPECT_TRUE(bed.rt->flags().record_written);
}

TEST(ExitInfo, TruncatedFileIsReadAsFarAsItGoes) {
  TestBed bed;
  bed.exit_info.file_size = 1000; // ends inside the user record
  bed.WriteFiles();
  const std::string before = ReadFileBytes(bed.node_dir + "EXITINFO.BBS");
  EXPECT_EQ(bed.RunDoor([](Runtime &rt) {
    EXPECT_EQ(rt.exit_info().UserName(), "Test Caller");
    EXPECT_EQ(rt.exit_info().MinutesLeft(), 1); // not in the file: read as 0, made 1
    // What a second read leaves in memory beyond the file is zero too.
    rt.SetStatusMode(0x77); // byte 2263
    // The order matters: 0x77 is first in memory and saved, then the file is replaced by 1500
    // bytes, so a load that left old bytes beyond 1500 alone would still show 0x77 at 2263.
    rt.SaveExitInfo();
    testing::WriteFileBytes(rt.exit_info_path(), std::string(1500, '\x11'));
    rt.LoadExitInfo();
    EXPECT_EQ(rt.exit_info().StatusMode(), 0);
  }),
            0);
  const std::string after = ReadFileBytes(bed.node_dir + "EXITINFO.BBS");
  // The write at the end puts out the full record, so the file of 1500 bytes grows to
  // kExitInfoSize.
  ASSERT_EQ(after.size(), kExitInfoSize);
  EXPECT_EQ(after.substr(0, 1000).substr(0, 200), std::string(200, '\x11'));
  EXPECT_EQ(after.substr(1500, 700), std::string(700, '\0'));
}

TEST(ExitInfo, MinutesLeftZeroBecomesOneAndUserFlagsAreRead) {
  TestBed bed;
  bed.exit_info = testing::MakeExitInfo("Ava Tar", /*avatar=*/true);
  // Set after MakeExitInfo, which replaces the whole record and would wipe an earlier value.
  bed.exit_info.minutes_left = 0;
  ASSERT_FALSE(bed.Start());
  EXPECT_EQ(bed.rt->exit_info().MinutesLeft(), 1);
  EXPECT_TRUE(bed.rt->flags().user_avatar);
}

TEST(ExitInfo, UnreadableFileEndsTheStartAndIsNotWritten) {
  TestBed bed;
  bed.write_exit_info = false;
  EXPECT_EQ(bed.RunDoor([](Runtime &) { FAIL() << "the body must not run"; }), 0);
  EXPECT_FALSE(bed.rt->flags().record_loaded);
  EXPECT_FALSE(testing::PathExists(bed.node_dir + "EXITINFO.BBS"));
  EXPECT_NE(bed.rt->screen().RowText(1).find("\xFE Error opening EXITINFO.BBS! (READ)"),
            std::string::npos);
}

// A file that ends before the caller's name is no drop file: the run says so, on the screen and
// in the log, instead of going on without a caller and ending as "Carrier lost.".
TEST(ExitInfo, FileTooShortForTheCallersNameIsReportedAsDamaged) {
  // 277 is the smallest size that holds the caller's name and 276 is one byte short, so the two
  // sizes test both sides of the limit.
  for (const std::size_t size : {0u, 100u, 276u, 277u}) {
    SCOPED_TRACE(size);
    TestBed bed;
    bed.WriteFiles();
    const std::string path = bed.node_dir + "EXITINFO.BBS";
    const std::string cut = ReadFileBytes(path).substr(0, size);
    WriteFileBytes(path, cut);
    bed.write_exit_info = false; // the start writes the tree again, this file aside
    bool ran = false;
    EXPECT_EQ(bed.RunDoor([&](Runtime &) { ran = true; }), 0);
    const std::string log = bed.Log();
    EXPECT_EQ(log.find("Carrier lost."), std::string::npos) << log;
    const std::string text = "\xFE EXITINFO.BBS is damaged! (" + std::to_string(size) +
                             " bytes, too short for the caller's name)";
    if (size < 277) {
      EXPECT_FALSE(ran);
      EXPECT_FALSE(bed.rt->flags().record_loaded);
      EXPECT_EQ(ReadFileBytes(path), cut); // nothing written over it
      EXPECT_NE(bed.ScreenRow(1).find(text), std::string::npos) << bed.ScreenRow(1);
      EXPECT_NE(log.find(text + "\r\n"), std::string::npos) << log;
    } else {
      EXPECT_TRUE(ran); // the name fits: the rest of the record reads as zero
      EXPECT_EQ(bed.rt->exit_info().UserName(), "Test Caller");
    }
  }
}

// Standard error gets a copy of the local screen only when a start ended before the caller's
// line was reached and no local terminal showed it; a remote run leaves nothing there.
TEST(ExitInfo, OnlyAStartThatEndedBeforeTheLineLeavesAMessageForStandardError) {
  struct Case {
    const char *what;
    std::function<void(TestBed &)> setup;
    std::function<void(Runtime &)> body;
    std::string unseen; // a text among the lines left, or "" for none at all
  };
  // Exit code 3 matters only in the remote case: in the three failing starts the run ends before a
  // body is reached.
  const auto quit = [](Runtime &) { platform::ExitProgram(3); };
  const Case cases[] = {
      {"no BBS", [](TestBed &b) { b.bbs.write_config = false; }, quit,
       " \xFE No BBS system detected, halting !"},
      {"no driver", [](TestBed &b) { b.line_available = false; }, quit,
       "Unable to initialize fossil driver!!"},
      {"damaged drop file",
       [](TestBed &b) {
         // Without this the start would write a complete record over the 50-byte file; 50 is below
         // the 277 bytes the name needs.
         b.write_exit_info = false;
         WriteFileBytes(b.node_dir + "EXITINFO.BBS", std::string(50, '\0'));
       },
       quit, "\xFE EXITINFO.BBS is damaged!"},
      {"remote normal end", [](TestBed &) {}, [](Runtime &rt) { rt.WriteLine("hello"); }, ""},
      {"remote end by exit code", [](TestBed &) {}, quit, ""},
      {"remote carrier lost", [](TestBed &) {},
       [](Runtime &rt) {
         running->line->carrier = false;
         (void)rt.KeyAvailable();
       },
       ""},
      {"caller without a name", [](TestBed &b) { b.exit_info.user.Name = ""; },
       [](Runtime &rt) { (void)rt.KeyAvailable(); }, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TestBed bed;
    // The bodies get only a Runtime, so the pointer must be set before RunDoor; bed lives for one
    // pass, and the next pass sets it anew.
    running = &bed;
    // With a local terminal the screen would have been seen already, and nothing would be left in
    // unseen.
    bed.with_terminal = false;
    c.setup(bed);
    (void)bed.RunDoor(c.body);
    if (c.unseen.empty()) {
      EXPECT_TRUE(bed.unseen.empty()) << ::testing::PrintToString(bed.unseen);
    } else {
      bool found = false;
      for (const std::string &l : bed.unseen)
        found = found || l.find(c.unseen) != std::string::npos;
      EXPECT_TRUE(found) << ::testing::PrintToString(bed.unseen);
    }
  }
}

TEST(ExitInfo, UnwritableFileAtTheEndGivesItsMessagesAndExitCodeZero) {
  TestBed bed;
  const int code = bed.RunDoor([&](Runtime &rt) {
    std::filesystem::remove(rt.exit_info_path());
    std::filesystem::create_directory(rt.exit_info_path()); // cannot be opened for writing
    platform::ExitProgram(255);
  });
  // The body asked for 255, but the failed write turns the exit code into 0.
  EXPECT_EQ(code, 0);
  // The message wraps at column 80 wherever the temporary directory makes it long.
  const std::string message = "Error while opening: " + bed.node_dir + "EXITINFO.BBS (Write)";
  // Rounds up to whole rows: 80 characters give 1 row and 81 give 2.
  const int rows = static_cast<int>((message.size() + 79) / 80);
  std::string shown;
  for (int row = 1; row <= rows; ++row)
    shown += bed.ScreenRow(row);
  EXPECT_EQ(records::TrimRight(shown), message);
  EXPECT_EQ(records::TrimRight(bed.ScreenRow(rows + 1)), "Please check this out and run again.");
  EXPECT_EQ(bed.terminal->beeps, 3);
}

TEST(ExitHandler, EveryWayOutWritesTheRecordBack) {
  struct Case {
    const char *name;
    std::function<void(Runtime &)> body;
    int code;
    // Null means that this way out must leave the log empty.
    const char *log;
  };
  const Case cases[] = {
      {"normal end", [](Runtime &) {}, 0, nullptr},
      {"exit code", [](Runtime &) { platform::ExitProgram(255); }, 255, nullptr},
      {"exception", [](Runtime &) { throw std::runtime_error("boom"); }, 217,
       "Runtime error 217 at 0000:0000 within door, back to the BBS."},
      {"run-time error stop", [](Runtime &) { platform::RunTimeError(101, "X"); }, 101,
       "Runtime error 101 at 0000:0000 within door, back to the BBS."},
      {"carrier lost",
       [](Runtime &rt) {
         // The changed time must reach the file although the run ends by a lost carrier; the last
         // check in the loop looks for the 33.
         rt.SetMinutesLeft(33);
         running->line->HangUpAfter(500);
         (void)rt.GetKey();
       },
       0, "Carrier lost."},
      {"hang-up signal",
       [](Runtime &rt) {
         // This flag belongs to the process and not to the bed, hence the reset after RunDoor;
         // left set, it would reach later runs too.
         platform::SetHangupRequested(true);
         (void)rt.KeyAvailable();
       },
       0, "Carrier lost."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TestBed bed;
    running = &bed;
    bed.exit_info.raw.emplace_back(1972, 1);
    EXPECT_EQ(bed.RunDoor(c.body), c.code);
    platform::SetHangupRequested(false);
    EXPECT_TRUE(bed.rt->flags().record_written);
    EXPECT_TRUE(bed.line->closed);
    const std::string file = ReadFileBytes(bed.node_dir + "EXITINFO.BBS");
    EXPECT_EQ(file[1972], 1);
    const std::string log = bed.Log();
    if (c.log) {
      // The seconds are left out of the text, as the fake clock may have moved on by the time the
      // line is written.
      EXPECT_NE(log.find(std::string("> 21-Dec 14:03:")), std::string::npos) << log;
      EXPECT_NE(log.find(std::string(" RA01 ") + c.log + "\r\n"), std::string::npos) << log;
    } else {
      EXPECT_EQ(log, "");
    }
    // Compared as a string_view, because == on two char pointers compares addresses and not text.
    if (std::string_view(c.name) == "carrier lost") {
      EXPECT_EQ(records::GetWord(
                    std::span(reinterpret_cast<const std::uint8_t *>(file.data()), file.size()),
                    exit_info_offset::kMinutesLeft),
                33);
    }
  }
}

TEST(Language, LogDatesUseTheMonthNameWithoutItsColourCode) {
  TestBed bed;
  // Entry 395 supplies the month of the fake December date; its leading colour code must not reach
  // the log, so the lines read 21-Dez.
  testing::WriteFileBytes(bed.bbs.RaDir() + "ENGLISH.RAL", "PROMPTS=800\r\n395=`f14:Dez\r\n");
  EXPECT_EQ(bed.RunDoor([](Runtime &rt) {
    rt.WriteLog("x");
    platform::RunTimeError(101, "X");
  }),
            101);
  EXPECT_NE(bed.Log().find("> 21-Dez 14:03:27 RA01 x\r\n"), std::string::npos) << bed.Log();
  EXPECT_NE(bed.Log().find("> 21-Dez 14:03:27 RA01 Runtime error 101"), std::string::npos);
}

TEST(Log, WithoutALogFileNameTheLinesGoToNebuLogInTheProgramDirectory) {
  TestBed bed;
  bed.bbs.config.LogFileName = records::ShortText<60>("");
  EXPECT_EQ(bed.RunDoor([](Runtime &rt) { rt.WriteLog("x"); }), 0);
  const std::string path = bed.bbs.ProgramDir() + "NEBU.LOG";
  ASSERT_TRUE(testing::PathExists(path));
  EXPECT_EQ(ReadFileBytes(path), "> 21-Dec 14:03:27 RA01 x\r\n");
}

TEST(Language, ChoiceFallsBackToLanguageOneThenToEnglishRal) {
  {
    TestBed bed;
    // This file defines text 65 alone, so 66 must fall back to the English wording, and the
    // unknown 999 gives an empty string.
    testing::WriteFileBytes(bed.bbs.RaDir() + "DEUTSCH.RAL", "PROMPTS=100\r\n65=Achtung:\r\n");
    testing::WriteLanguageRa(bed.bbs.RaDir() + "LANGUAGE.RA",
                             {{"English", "ENGLISH.RAL", ""}, {"Deutsch", "DEUTSCH.RAL", "T"}},
                             /*extra_bytes=*/17); // an odd size is harmless
    // Languages count from one, so 2 picks the second entry, DEUTSCH.RAL.
    bed.exit_info.user.Language = 2;
    ASSERT_FALSE(bed.Start());
    EXPECT_EQ(bed.rt->language_name(), "Deutsch");
    EXPECT_EQ(bed.rt->LanguageText(65), "Achtung:");
    EXPECT_EQ(bed.rt->LanguageText(66), "* User Inactivity Timeout, Disconnecting *");
    EXPECT_EQ(bed.rt->LanguageText(999), "");
  }
  {
    TestBed bed; // language 3 does not exist: "Trying language 1", which works
    bed.exit_info.user.Language = 3;
    ASSERT_FALSE(bed.Start());
    EXPECT_EQ(bed.rt->language_name(), "English");
    EXPECT_EQ(bed.rt->exit_info().Language(), 3);
  }
  {
    TestBed bed; // no LANGUAGE.RA and no ENGLISH.RAL anywhere
    std::filesystem::remove(bed.bbs.RaDir() + "LANGUAGE.RA");
    std::filesystem::remove(bed.bbs.RaDir() + "ENGLISH.RAL");
    // Start is avoided here because it writes the tree again and would bring the two removed files
    // back; the runtime is made afresh and its start steps are called one by one.
    bed.rt = nullptr;
    bed.Make();
    Runtime &rt = *bed.rt;
    rt.DetectScreen();
    rt.InitRuntime();
    rt.StartDoor();
    EXPECT_EQ(rt.language_name(), "Default");
    // With no language file at all the number becomes 0 and the built-in texts serve, unlike the
    // fallback above, which keeps 3.
    EXPECT_EQ(rt.exit_info().Language(), 0);
    EXPECT_EQ(rt.LanguageText(68), "YN= Continue? [Yes/no/=]");
    EXPECT_NE(bed.Log().find("WARNING: Unable to open any .RAL file. Some text may be suppressed!"),
              std::string::npos);
    EXPECT_GE(bed.clock.SleptMs(), 2000u); // a second after each of the two messages
  }
}

TEST(UserHasFlags, LettersWithDigitsNameTheRequiredFlags) {
  // One byte per letter, A to D, with digit 1 as the lowest bit: 0x01 is A1, 0x80 is B8, and 0x05
  // is D1 and D3.
  const std::array<std::uint8_t, 4> flags = {0x01, 0x80, 0x00, 0x05};
  EXPECT_TRUE(UserHasFlags(flags, "A1"));
  EXPECT_TRUE(UserHasFlags(flags, "a1b8"));
  EXPECT_TRUE(UserHasFlags(flags, "D1 D3"));
  EXPECT_FALSE(UserHasFlags(flags, "D2"));
  EXPECT_FALSE(UserHasFlags(flags, "C1"));
  EXPECT_TRUE(UserHasFlags(flags, "E1 A9 A0 x")); // nothing that names a flag
  EXPECT_TRUE(UserHasFlags(flags, ""));
}

} // namespace
} // namespace zevano::doorrt
