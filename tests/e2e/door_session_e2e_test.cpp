// The runtime's session in a real door process: time running out, the idle disconnect, a lost
// carrier, sysop keys on the local keyboard, display files with hot keys and paging.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <optional>
#include <string>
#include <vector>

#include "door_harness.h"

namespace zevano::e2e {
namespace {

// Default start of the faked clock. LostCarrierIsLogged matches its digits in the log, so a change
// here must be repeated there.
constexpr const char *kStart = "1996-12-21 14:03:27";
// Byte offset in EXITINFO.BBS of the caller's remaining minutes, a 16-bit number that MinutesLeft
// reads.
constexpr std::size_t kMinutesLeft = 1293;

std::string SessionProbePath() { return ZEVANO_SESSION_PROBE_PATH; }

DoorOptions Probe(DoorTree &tree, std::vector<std::string> steps, std::string fake_time = kStart) {
  tree.Write();
  DoorOptions o = tree.Options(SessionProbePath());
  o.args = std::move(steps);
  o.fake_time = std::move(fake_time);
  return o;
}

// Reads the file the door left behind, so call it after Wait has seen the end. The low byte comes
// first: 39h 00h gives 57. The file must reach past both bytes, as the indexing is unchecked.
std::uint16_t MinutesLeft(const DoorTree &tree) {
  const std::string xi = testing::ReadFileBytes(tree.ExitInfoPath());
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(xi[kMinutesLeft]) |
                                    static_cast<std::uint8_t>(xi[kMinutesLeft + 1]) << 8);
}

// Resumes one character after each match's start, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t Count(const std::string &text, const std::string &what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

TEST(SessionDoor, CursorDownWithOneMinuteLeftEndsTheCall) {
  DoorTree tree;
  tree.exit_info.baud = 0; // local: the pty is the sysop's terminal
  tree.exit_info.minutes_left = 1;
  DoorProcess door(Probe(tree, {"mark", "poll"}));
  ASSERT_TRUE(door.WaitFor("#"));
  // Cursor down on the sysop's keyboard takes away the only minute left, which brings on the
  // time-out.
  door.Send("\x1b[B");
  // The local screen is rendered word by word: the end of the time-out text.
  EXPECT_TRUE(door.WaitFor("exceeded")) << ::testing::PrintToString(door.Received());
  EXPECT_TRUE(door.WaitFor("tomorrow."));
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(MinutesLeft(tree), 0);
}

TEST(SessionDoor, IdleCallerIsWarnedThenDisconnected) {
  DoorTree tree;
  // Sixty times as fast: four idle minutes pass in four seconds.
  DoorProcess door(Probe(tree, {"mark", "poll"}, std::string(kStart) + " x60"));
  ASSERT_TRUE(door.WaitFor("#"));
  EXPECT_TRUE(door.WaitFor("You are about to be disconnected for inactivity!\x07", 20000));
  EXPECT_TRUE(door.WaitFor("* User Inactivity Timeout, Disconnecting *\x07", 20000));
  EXPECT_EQ(door.Wait(20000), 0);
  EXPECT_NE(tree.Log().find("Keyboard inactivity timeout. User disconnected.\r\n"),
            std::string::npos);
  // An upper bound, not an exact value: at this speed each real second of delay costs the caller
  // another minute.
  EXPECT_LE(MinutesLeft(tree), 57);
}

TEST(SessionDoor, LostCarrierIsLogged) {
  DoorTree tree;
  DoorProcess door(Probe(tree, {"mark", "poll"}));
  ASSERT_TRUE(door.WaitFor("#"));
  door.HangUp();
  EXPECT_EQ(door.Wait(), 0);
  // Matches 14:03:20 to 14:03:29, so with the clock starting at :27 the entry may come up to
  // almost three seconds later.
  EXPECT_NE(tree.Log().find(" 14:03:2"), std::string::npos);
  EXPECT_NE(tree.Log().find("RA01 Carrier lost.\r\n"), std::string::npos);
}

TEST(SessionDoor, AltHInLocalModeGoesBackToTheBbs) {
  DoorTree tree;
  tree.exit_info.baud = 0;
  // The write step behind "poll" would show up in the received text if Alt-H ended only the poll
  // and not the whole run.
  DoorProcess door(Probe(tree, {"mark", "poll", "write=not reached"}));
  ASSERT_TRUE(door.WaitFor("#"));
  // A terminal sends Alt with a letter as ESC followed by that letter.
  door.Send("\x1bh");
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.Received().find("not reached"), std::string::npos);
}

TEST(SessionDoor, RemoteScanCodeIsNoSysopKey) {
  DoorTree tree;
  DoorProcess door(Probe(tree, {"mark", "key", "key", "mark"}));
  ASSERT_TRUE(door.WaitFor("#"));
  // The explicit length keeps the leading NUL, at which a plain C string would end.
  door.Send(std::string("\0\x23", 2)); // 00h and Alt-H's scan code from the caller
  EXPECT_TRUE(door.WaitFor("[key:00][key:23]#"));
  EXPECT_EQ(door.Wait(), 0);
}

TEST(SessionDoor, AltF1ShowsTheHashFilePaged) {
  DoorTree tree;
  tree.exit_info.baud = 0;
  // Three screen lines leave two for text and one for the prompt: "eins" and "zwei" appear, "drei"
  // has to wait for Enter.
  tree.exit_info.user.ScreenLength = 3;
  tree.bbs.config.SysopCommands[0] = records::ShortText<60>("#SYSINFO");
  tree.Write();
  testing::WriteFileBytes(tree.bbs.TextDir() + "SYSINFO.ANS", "eins\r\nzwei\r\ndrei\r\n");
  DoorProcess door(Probe(tree, {"mark", "poll"}));
  ASSERT_TRUE(door.WaitFor("#"));
  door.Send("\x1b[1;3P"); // Alt-F1
  EXPECT_TRUE(door.WaitFor("Continue? [Yes/no/=]"));
  EXPECT_TRUE(door.Received().find("zwei") != std::string::npos);
  EXPECT_EQ(door.Received().find("drei"), std::string::npos);
  door.Send("\r");
  EXPECT_TRUE(door.WaitFor("drei"));
  // Keys typed before the display has ended are flushed with it: "X" until the probe ends.
  std::optional<int> code;
  // An "X" that is flushed is lost, so it is sent again every 100 ms, for about five seconds at
  // most.
  for (int i = 0; i < 50 && !code; ++i) {
    door.Send("X");
    code = door.Wait(100);
  }
  EXPECT_EQ(code, 0);
}

TEST(SessionDoor, HotKeysStopTheDisplayFileMidway) {
  DoorTree tree;
  std::string text;
  // About 249,000 bytes, so that the keys arrive while the door is still sending.
  for (int i = 0; i < 20000; ++i)
    text += "Zeile " + std::to_string(i) + "\r\n";
  tree.Write();
  testing::WriteFileBytes(tree.bbs.TextDir() + "HILFE.ANS", text);
  DoorProcess door(Probe(tree, {"show=HILFE,QqSs,0", "key", "mark"}));
  ASSERT_TRUE(door.WaitFor("Zeile 10\r\n"));
  door.Send("xqab"); // "x" is dropped, "q" stops, "ab" are flushed at the end
  // 113 is the code of "q". "Z" may be typed only after this report, or it could be flushed
  // together with "ab".
  ASSERT_TRUE(door.WaitFor("[show:113]", 10000));
  door.Send("Z");
  EXPECT_TRUE(door.WaitFor("[key:5a]#"));
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.Received().find("Zeile 19999\r\n"), std::string::npos);
}

TEST(SessionDoor, PagingWithEnterAndNonStop) {
  DoorTree tree;
  // Four screen lines make pages of three: L1 to L3, prompt, L4 to L6, prompt. "=" then lets L7 to
  // L12 through without another stop.
  tree.exit_info.user.ScreenLength = 4;
  std::string text;
  for (int i = 1; i <= 12; ++i)
    text += "L" + std::to_string(i) + "\r\n";
  tree.Write();
  testing::WriteFileBytes(tree.bbs.TextDir() + "LIST.ANS", text);
  DoorProcess door(Probe(tree, {"show=LIST,,1", "mark"}));
  ASSERT_TRUE(door.WaitFor("Continue? [Yes/no/=]"));
  EXPECT_EQ(door.Received().find("L4\r\n"), std::string::npos);
  door.Send("\r");
  ASSERT_TRUE(door.WaitFor("L6\r\n"));
  // Collects what follows L6, so that the second prompt is counted and a line sent too early would
  // be noticed.
  door.ReadFor(200);
  EXPECT_EQ(Count(door.Received(), "Continue?"), 2u);
  EXPECT_EQ(door.Received().find("L7\r\n"), std::string::npos);
  door.Send("=");
  EXPECT_TRUE(door.WaitFor("L12\r\n[show:0]#"));
  EXPECT_EQ(Count(door.Received(), "Continue?"), 2u);
  // The prompt is written in white and erased, then the colour before it comes back.
  EXPECT_NE(door.Received().find("\x1b[37mContinue? [Yes/no/=]"), std::string::npos);
  EXPECT_NE(door.Received().find("\x1b[36m\b \b"), std::string::npos)
      << ::testing::PrintToString(door.Received());
  EXPECT_EQ(door.Wait(), 0);
}

TEST(SessionDoor, CallerDataInCommandLinesRunsNoShell) {
  DoorTree tree;
  tree.exit_info.user.Name = records::ShortText<35>("x; touch pwned $(touch pwned2)");
  // The name is put in for *F and *L and split at blanks, so touch gets "made_x;" and "$(touch" as
  // plain file names. A file "pwned" may also appear as an ordinary argument and proves nothing;
  // "pwned2" without the bracket could come only from a shell running the substitution.
  tree.bbs.config.SysopCommands[0] = records::ShortText<60>("/usr/bin/touch made_*F *L");
  tree.exit_info.baud = 0;
  DoorProcess door(Probe(tree, {"mark", "poll"}));
  ASSERT_TRUE(door.WaitFor("#"));
  door.Send("\x1b[1;3P");
  // Gives the command time to run before "X" ends the poll.
  door.ReadFor(500);
  door.Send("X");
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_TRUE(testing::PathExists(tree.node_dir + "made_x;"));
  EXPECT_TRUE(testing::PathExists(tree.node_dir + "$(touch"));
  EXPECT_FALSE(testing::PathExists(tree.node_dir + "pwned2"));
}

TEST(SessionDoor, DosShellRunsOnTheSysopsTerminalNotOnTheCallersLine) {
  DoorTree tree;
  SysopTerminal sysop;
  ASSERT_FALSE(sysop.Name().empty());
  DoorOptions o = Probe(tree, {"mark", "poll"});
  o.env.emplace_back("ZEVANO_LOCAL", sysop.Name());
  o.env.emplace_back("SHELL", "/bin/sh");
  DoorProcess door(o);
  ASSERT_TRUE(door.WaitFor("#"));
  sysop.Type("\x1bj"); // Alt-J
  // The caller types a command at once; the sysop types one once the shell has the terminal.
  door.Send("touch caller_ran; exit\n");
  const std::string sysop_ran = tree.node_dir + "sysop_ran";
  // Keys typed before the shell has the terminal may be lost, so the command is repeated until its
  // file appears. Running touch more than once does no harm.
  for (int i = 0; i < 50 && !testing::PathExists(sysop_ran); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sysop.Type("touch sysop_ran\n");
  }
  sysop.Type("exit\n");
  std::optional<int> code;
  for (int i = 0; i < 50 && !code; ++i) {
    // Empties the sysop's pty, so that the door cannot block on a full buffer while it draws
    // there.
    sysop.Drain();
    door.Send("X");
    code = door.Wait(100);
  }
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(testing::PathExists(sysop_ran));
  EXPECT_FALSE(testing::PathExists(tree.node_dir + "caller_ran"));
}

} // namespace
} // namespace zevano::e2e
