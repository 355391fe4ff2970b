// The runtime's session in a real door process: time running out, the idle disconnect, a lost
// carrier, sysop keys on the local keyboard, display files with hot keys and paging.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

// The sysop's terminal before the door: three Down presses there were for no caller. The door
// drops them and shows its status line at once, also for a drop file without a page (0).
TEST(SessionDoor, TheLocalViewDropsEarlierKeysAndStartsWithItsStatusLine) {
  DoorTree tree;
  tree.exit_info.status_mode = 0;
  SysopTerminal sysop;
  ASSERT_FALSE(sysop.Name().empty());
  sysop.Type("\x1b[B\x1b[B\x1b[B");
  DoorOptions o = Probe(tree, {"mark", "poll"});
  o.env.emplace_back("ZEVANO_LOCAL", sysop.Name());
  DoorProcess door(o);
  ASSERT_TRUE(door.WaitFor("#"));
  EXPECT_TRUE(sysop.WaitFor("Security:")) << ::testing::PrintToString(sysop.Seen());
  door.ReadFor(300);
  door.Send("X");
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(MinutesLeft(tree), tree.exit_info.minutes_left);
}

// Alt-E: the first key typed replaces a field's value, numbers keep their range (minutes at
// most 60000, where the time rules would end the call), and no time left ends the call with a
// word to the caller and a log line.
TEST(SessionDoor, TheUserEditorReplacesValuesWithinTheirRanges) {
  struct Case {
    const char *what;
    std::string keys; // after Alt-E, before Esc
    bool ends;
    int security, minutes;
  };
  const Case cases[] = {
      {"replaced", "\x1b[B\x1b[B200\x1b[B99999", false, 200, 9999},
      {"no time left", "\x1b[B\x1b[B\x1b[B0", true, 150, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DoorTree tree;
    tree.exit_info.user.Security = 150;
    SysopTerminal sysop;
    ASSERT_FALSE(sysop.Name().empty());
    DoorOptions o = Probe(tree, {"mark", "poll"});
    o.env.emplace_back("ZEVANO_LOCAL", sysop.Name());
    DoorProcess door(o);
    ASSERT_TRUE(door.WaitFor("#"));
    sysop.Type("\x1b"
               "e");
    ASSERT_TRUE(sysop.WaitFor("Sysop user editor"));
    sysop.Type(c.keys);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sysop.Type("\x1b");
    if (c.ends) {
      EXPECT_EQ(door.Wait(), 0);
      EXPECT_NE(door.Received().find("Sorry, daily time limit exceeded"), std::string::npos)
          << ::testing::PrintToString(door.Received());
      EXPECT_NE(tree.Log().find("Sysop set the time left to 0 minutes; call ended."),
                std::string::npos)
          << tree.Log();
    } else {
      door.ReadFor(500);
      door.Send("X");
      EXPECT_EQ(door.Wait(), 0);
      EXPECT_EQ(MinutesLeft(tree), c.minutes);
      const std::string xi = testing::ReadFileBytes(tree.ExitInfoPath());
      EXPECT_EQ(static_cast<std::uint8_t>(xi[691]) | static_cast<std::uint8_t>(xi[692]) << 8,
                c.security);
    }
  }
}

// Where each of `texts` begins in the stream: inside an escape sequence or not.
bool AnyInsideASequence(const std::string &stream, const std::vector<std::string> &texts) {
  enum { kText, kEscape, kControl } state = kText;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    for (const std::string &t : texts)
      if (state != kText && stream.compare(i, t.size(), t) == 0)
        return true;
    const auto b = static_cast<unsigned char>(stream[i]);
    if (b == 0x1B)
      state = kEscape;
    else if (state == kEscape)
      state = b == '[' ? kControl : (b >= 0x20 && b <= 0x2F ? kEscape : kText);
    else if (state == kControl && (b < 0x20 || b > 0x3F))
      state = kText;
  }
  return false;
}

// A long screen of colour and cursor sequences with hot keys (so that keys are watched after
// every byte) while the sysop takes three minutes off: the time warnings come between the
// screen's sequences, never inside one.
TEST(SessionDoor, TimeWarningsNeverSplitTheSequencesOfALongScreen) {
  DoorTree tree;
  tree.exit_info.minutes_left = 4;
  std::string screen;
  for (int i = 0; i < 3000; ++i)
    screen +=
        "\x1b[0;1;3" + std::to_string(i % 8) + ";44mA\x1b[" + std::to_string(i % 23 + 1) + ";20H";
  screen += "END-OF-SCREEN";
  testing::WriteFileBytes(tree.bbs.TextDir() + "LONG.ANS", screen);
  SysopTerminal sysop;
  ASSERT_FALSE(sysop.Name().empty());
  DoorOptions o = Probe(tree, {"mark", "key", "show=LONG,x,0", "mark", "poll"});
  o.env.emplace_back("ZEVANO_LOCAL", sysop.Name());
  DoorProcess door(o);
  ASSERT_TRUE(door.WaitFor("#"));
  // The caller stops reading: the door's output fills the line and the door waits there.
  door.Send("k");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  sysop.Type("\x1b[B");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  sysop.Type("\x1b[B");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  sysop.Type("\x1b[B");
  // The sysop's terminal is read too: the door draws the screen there as well.
  bool shown = false;
  for (int i = 0; i < 200 && !shown; ++i) {
    sysop.Drain();
    shown = door.WaitFor("[show:", 100);
  }
  ASSERT_TRUE(shown) << ::testing::PrintToString(
      door.Received().substr(door.Received().size() - 300));
  bool marked = false;
  for (int i = 0; i < 100 && !marked; ++i) {
    sysop.Drain();
    marked = door.WaitFor("#", 100);
  }
  ASSERT_TRUE(marked);
  door.Send("X");
  std::optional<int> code;
  for (int i = 0; i < 100 && !code; ++i) {
    sysop.Drain();
    code = door.Wait(100);
  }
  EXPECT_EQ(code, 0);
  const std::string &got = door.Received();
  // All three warnings came while the screen was being sent.
  const auto end = got.find("END-OF-SCREEN");
  ASSERT_NE(end, std::string::npos);
  for (const char *left : {"3 minutes!", "2 minutes!", "1 minutes!"}) {
    const auto at = got.find(std::string("WARNING -- Time remaining: ") + left);
    EXPECT_LT(at, end) << left;
  }
  EXPECT_FALSE(AnyInsideASequence(got, {"WARNING"})) << ::testing::PrintToString(got);
  EXPECT_EQ(MinutesLeft(tree), 1);
}

// A program of the sysop's lists its descriptors (ls of /proc/self/fd: what the shell running
// it has, straight to its standard output) and writes to standard output and error, then reads
// a line from the sysop. It lies in the node directory, where the door starts its programs, and
// is named relative to it ("./t.sh"): "*C" takes 40 characters and a sysop command 60, however
// long the temporary directory's path is.
constexpr const char *kSysopScript = "./t.sh";
std::string WriteSysopScript(const DoorTree &tree) {
  const std::string path = tree.node_dir + "t.sh";
  testing::WriteFileBytes(path, "#!/bin/sh\n"
                                "ls -l /proc/self/fd\n"
                                "echo \"MODE $(stty -a | grep -o -- '-*icanon' | head -1)\"\n"
                                "echo TOOL-OUT\n"
                                "echo TOOL-ERR >&2\n"
                                "read answer\n"
                                "echo \"TOOL-GOT $answer\"\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// The "N -> target" lines of an ls listing of /proc/self/fd, without the listing's own
// directory, the test clock's memory file and the script being run.
std::vector<std::string> ListedDescriptors(const std::string &text, const std::string &script) {
  std::vector<std::string> fds;
  for (auto at = text.find(" -> "); at != std::string::npos; at = text.find(" -> ", at + 1)) {
    const auto start = text.rfind(' ', at - 1) + 1;
    const auto end = text.find_first_of("\r\n", at);
    const std::string target = text.substr(at + 4, end - at - 4);
    if (target.starts_with("/proc/") || target.starts_with("/dev/shm/faketime") || target == script)
      continue;
    fds.push_back(text.substr(start, at - start) + " " + target);
  }
  return fds;
}

// Every descriptor the program had is the sysop's terminal: 0, 1 and 2, nothing else.
void ExpectOnlyTheSysopsTerminal(const std::string &seen, const std::string &terminal,
                                 const std::string &script) {
  EXPECT_EQ(ListedDescriptors(seen, script),
            (std::vector<std::string>{"0 " + terminal, "1 " + terminal, "2 " + terminal}))
      << ::testing::PrintToString(seen);
}

// Alt-J with a caller on a pty whose standard error is that pty too, and one on a socket: the
// shell has the sysop's terminal for all three descriptors and nothing else, the caller gets
// none of it, and what he types meanwhile is dropped (an "X" would end the probe).
TEST(SessionDoor, TheShellHasOnlyTheSysopsTerminalAndTheCallerSeesNothingOfIt) {
  for (const LineKind kind : {LineKind::kPty, LineKind::kSocket}) {
    SCOPED_TRACE(kind == LineKind::kPty ? "pty" : "socket");
    DoorTree tree;
    SysopTerminal sysop;
    ASSERT_FALSE(sysop.Name().empty());
    const std::string script = WriteSysopScript(tree);
    DoorOptions o = Probe(tree, {"mark", "poll"});
    o.line = kind;
    o.stderr_on_line = true;
    o.env.emplace_back("ZEVANO_LOCAL", sysop.Name());
    o.env.emplace_back("SHELL", kSysopScript);
    DoorProcess door(o);
    ASSERT_TRUE(door.WaitFor("#"));
    sysop.Type("\x1bj"); // Alt-J
    // The caller's side is read meanwhile, as a terminal does: the door waits for its output
    // to be taken before the program starts.
    bool started = false;
    for (int i = 0; i < 50 && !started; ++i) {
      door.ReadFor(50);
      started = sysop.WaitFor("TOOL-ERR", 50);
    }
    ASSERT_TRUE(started) << ::testing::PrintToString(sysop.Seen());
    door.Send("X");
    door.ReadFor(300);
    sysop.Type("hello\n");
    ASSERT_TRUE(sysop.WaitFor("TOOL-GOT hello"));
    ExpectOnlyTheSysopsTerminal(sysop.Seen(), sysop.Name(), script);
    EXPECT_TRUE(sysop.Seen().find("TOOL-OUT") != std::string::npos);
    // The terminal's own modes, not the door's raw ones.
    EXPECT_NE(sysop.Seen().find("MODE icanon"), std::string::npos);
    // The caller's X was dropped: the door goes on until he types another.
    EXPECT_EQ(door.Wait(700), std::nullopt);
    door.Send("X");
    EXPECT_EQ(door.Wait(), 0);
    for (const char *shown : {" -> ", "TOOL", "hello"})
      EXPECT_EQ(door.Received().find(shown), std::string::npos)
          << shown << ::testing::PrintToString(door.Received());
  }
}

// Alt-F1 runs a tool of the sysop's on his terminal; Alt-F2 a door for the caller ("*P") on
// the caller's line, its standard error the door's own; neither inherits another descriptor.
TEST(SessionDoor, SysopCommandsRunWhereTheyAreMeantToRun) {
  DoorTree tree;
  SysopTerminal sysop;
  ASSERT_FALSE(sysop.Name().empty());
  const std::string tool = WriteSysopScript(tree);
  const std::string door_script = tree.node_dir + "d.sh";
  testing::WriteFileBytes(door_script, "#!/bin/sh\n"
                                       "ls -l /proc/self/fd\n"
                                       "echo \"DOOR-OUT port $1\"\n"
                                       "echo DOOR-ERR >&2\n");
  ::chmod(door_script.c_str(), 0755);
  tree.bbs.config.SysopCommands[0] = records::ShortText<60>(kSysopScript);
  tree.bbs.config.SysopCommands[1] = records::ShortText<60>("./d.sh *P");
  DoorOptions o = Probe(tree, {"mark", "poll"});
  o.env.emplace_back("ZEVANO_LOCAL", sysop.Name());
  DoorProcess door(o);
  ASSERT_TRUE(door.WaitFor("#"));
  sysop.Type("\x1b[1;3P"); // Alt-F1
  ASSERT_TRUE(sysop.WaitFor("TOOL-ERR")) << ::testing::PrintToString(sysop.Seen());
  sysop.Type("fine\n");
  ASSERT_TRUE(sysop.WaitFor("TOOL-GOT fine"));
  ExpectOnlyTheSysopsTerminal(sysop.Seen(), sysop.Name(), tool);
  door.ReadFor(300);
  sysop.Type("\x1b[1;3Q"); // Alt-F2
  ASSERT_TRUE(door.WaitFor("DOOR-OUT port 1")) << ::testing::PrintToString(door.Received());
  door.ReadFor(300);
  door.Send("X");
  EXPECT_EQ(door.Wait(), 0);
  const std::string &got = door.Received();
  for (const std::string &shown :
       {std::string("TOOL"), std::string("fine"), std::string("DOOR-ERR"), sysop.Name()})
    EXPECT_EQ(got.find(shown), std::string::npos) << shown << ::testing::PrintToString(got);
  EXPECT_NE(door.Stderr().find("DOOR-ERR"), std::string::npos);
  // The door's descriptors: the caller's pty for input and output, the door's standard error.
  const std::vector<std::string> fds = ListedDescriptors(got, door_script);
  ASSERT_EQ(fds.size(), 3u) << ::testing::PrintToString(got);
  EXPECT_EQ(fds[0], "0 " + door.PtyName());
  EXPECT_EQ(fds[1], "1 " + door.PtyName());
  EXPECT_EQ(fds[2].substr(0, 2), "2 ");
  EXPECT_NE(fds[2], "2 " + door.PtyName());
}

} // namespace
} // namespace zevano::e2e
