// The door as a real process: what a caller on a pty or a socket receives, keys he types,
// hang-ups at any moment, fatal signals, and what a real terminal (tmux) shows.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "door_harness.h"
#include "shell_testing.h"

namespace zevano::e2e {
namespace {

using namespace std::string_literals;

// Given to the door as its fake time; the "14:03" must turn up in the creation time of the record
// written back.
constexpr const char *kStart = "1996-12-21 14:03:27";
// Byte offset of the creation time in the record. The field takes six bytes: the length 5, then
// "hh:mm".
constexpr std::size_t kCreationTime = 1307;

// What a caller's screen gets when the door starts (the ClearScreen of StartDoor).
const std::string kAnsiClear = ":\b \b\x1b[0;36m\x1b[2J\x1b[H";
// The same picture in AVATAR codes: ^V ^A sets attribute 3, which is the cyan that ANSI calls 36,
// and ^L clears the screen.
const std::string kAvatarClear = ":\b \b\x16\x01\x03\x0c"s;

// The probe door greets like a door that waits for Enter and goes back to the BBS.
DoorOptions GreetingDoor(const DoorTree &tree) {
  // The steps run in this order. The doubled backslashes reach the probe as escape text, which it
  // turns into CR LF itself. The last write comes after the wait, so a line end on the wire proves
  // that Enter was taken.
  DoorOptions o = tree.Options(DoorProbePath());
  o.args = {"fg=14", "write=ZEVANO V2.15g\\x0d\\x0a",
            "fg=3",  "write=Hello, Test Caller. Press Enter to return to the BBS.",
            "wait",  "write=\\x0d\\x0a"};
  return o;
}

std::string Greeting(const std::string &clear) {
  // Colour 14 is bold yellow, 1;33 in ANSI. Going back to colour 3 needs the leading 0, because
  // bold can be dropped only by a reset.
  if (clear == kAnsiClear)
    return clear + "\x1b[1;33mZEVANO V2.15g\r\n\x1b[0;36mHello, Test Caller. Press Enter to return "
                   "to the BBS.";
  // AVATAR sends the colour as one attribute byte, 0Eh or 03h, so no reset is needed.
  return clear +
         "\x16\x01\x0eZEVANO V2.15g\r\n\x16\x01\x03Hello, Test Caller. Press Enter to return to the BBS."s;
}

// The record on disk equals the one written by the fixture except the creation time.
void ExpectWrittenBack(const DoorTree &tree, const std::string &before, bool written = true) {
  const std::string after = testing::ReadFileBytes(tree.ExitInfoPath());
  // The sizes are compared first because the slices below rely on them. A failed ASSERT leaves
  // this helper, but not the test that called it.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, kCreationTime), before.substr(0, kCreationTime));
  EXPECT_EQ(after.substr(kCreationTime + 6), before.substr(kCreationTime + 6));
  // Byte 0 of the field is the length 5; with "hh" in bytes 1 and 2 the colon is byte 3.
  if (written) {
    EXPECT_EQ(after[kCreationTime], 5);
    EXPECT_EQ(after[kCreationTime + 3], ':');
  }
}

// Runs the probe through the given steps and returns all bytes the caller received, from the first
// clear to the final "#". That mark is added as the last step, so its arrival shows that the steps
// before it are done.
std::string ProbeRun(DoorTree &tree, std::vector<std::string> steps, std::string_view keys = {},
                     LineKind line = LineKind::kPty) {
  tree.Write();
  DoorOptions o = tree.Options(DoorProbePath());
  o.args = std::move(steps);
  o.args.push_back("mark");
  o.line = line;
  DoorProcess door(o);
  // Wait for the cleared screen before typing. The ANSI form is searched without its first four
  // bytes, the ":\b \b" that both kinds of caller get; a form feed stands for the AVATAR clear.
  EXPECT_TRUE(door.WaitFor(kAnsiClear.substr(4)) || door.WaitFor("\x0c"));
  if (!keys.empty())
    door.Send(keys);
  EXPECT_TRUE(door.WaitFor("#")) << ::testing::PrintToString(door.Received());
  EXPECT_EQ(door.Wait(), 0);
  return door.Received();
}

TEST(DoorStart, AnsiCallerOnAPtyGetsTheExactBytesAndTheRecordGoesBack) {
  DoorTree tree;
  tree.Write();
  const std::string before = testing::ReadFileBytes(tree.ExitInfoPath());
  DoorOptions o = GreetingDoor(tree);
  o.fake_time = kStart;
  DoorProcess door(o);
  // "BBS." ends the greeting, so once it is there the greeting has arrived in full and can be
  // compared exactly.
  ASSERT_TRUE(door.WaitFor("BBS.")) << ::testing::PrintToString(door.Received());
  // Takes the greeting out of the buffer, so that the later check sees just what followed the
  // keys.
  EXPECT_EQ(door.TakeReceived(), Greeting(kAnsiClear));
  // The "x" neither ends the wait nor is echoed; the answer to both keys is a single line end.
  door.Send("x\r");
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.Received(), "\r\n");
  ExpectWrittenBack(tree, before);
  // The literal is split after \x05, since the compiler would read the digits of "14" as part of
  // the hex escape.
  EXPECT_EQ(testing::ReadFileBytes(tree.ExitInfoPath()).substr(kCreationTime, 6), "\x05"
                                                                                  "14:03");
  // A run that ends normally leaves no line in the log.
  EXPECT_EQ(tree.Log(), "");
}

TEST(DoorStart, AvatarCallerOnASocket) {
  DoorTree tree;
  tree.exit_info = testing::MakeExitInfo("Test Caller", /*avatar=*/true);
  tree.Write();
  DoorOptions o = GreetingDoor(tree);
  o.line = LineKind::kSocket;
  DoorProcess door(o);
  ASSERT_TRUE(door.WaitFor("BBS."));
  EXPECT_EQ(door.TakeReceived(), Greeting(kAvatarClear));
  door.Send("\r");
  EXPECT_EQ(door.Wait(), 0);
}

TEST(DoorStart, FailuresBeforeTheLineIsKnownAreReportedOnStandardError) {
  DoorTree tree;
  // Without the configuration file, and below without the environment, there is no BBS to be
  // found. The door then ends with code 0 all the same.
  tree.bbs.write_config = false;
  tree.Write();
  DoorOptions o = tree.Options(ZevanoPath());
  o.env.clear(); // no RA: nothing to find
  DoorProcess door(o);
  EXPECT_EQ(door.Wait(), 0);
  door.ReadFor(50);
  EXPECT_EQ(door.Received(), ""); // the caller gets nothing
  EXPECT_EQ(door.Stderr(), " \xe2\x96\xa0 No BBS system detected, halting !\n");
  // When standard error is the caller's pty too, the caller still gets nothing.
  o.stderr_on_line = true;
  DoorProcess on_line(o);
  // A second descriptor on the terminal end keeps the line from closing when the door exits, so
  // bytes it might have sent can still be read. O_NOCTTY keeps the pty from becoming the test's
  // controlling terminal.
  const int keep = ::open(on_line.PtyName().c_str(), O_RDWR | O_NOCTTY);
  EXPECT_EQ(on_line.Wait(), 0);
  on_line.ReadFor(300);
  if (keep >= 0)
    ::close(keep);
  EXPECT_EQ(on_line.Received(), "");
}

TEST(Output, SequencesForAnAnsiCaller) {
  DoorTree tree;
  // A step that changes nothing sends nothing: the second fg=14 and the repeated move=10,5 leave
  // no trace in the expected bytes.
  const std::string got = ProbeRun(tree, {"fg=14", "fg=14", "fg=7", "bg=1", "hi", "lo", "move=10,5",
                                          "move=10,5", "move=1,1", "move=10,5", "move=10,2",
                                          "move=40,2", "eol", "repeat=196,5", "clear"});
  // Leaving bold needs a reset, and a reset also loses the background, so "lo" sends 0;44 and not
  // just 0. Moves name the row first: column 10, row 5 is 5;10H. A move within one column or row
  // is relative: from row 5 to 2 is 3A, from column 10 to 40 is 30C.
  EXPECT_EQ(got, kAnsiClear +
                     "\x1b[1;33m"
                     "\x1b[0m"
                     "\x1b[44m"
                     "\x1b[1m"
                     "\x1b[0;44m"
                     "\x1b[5;10H"
                     "\x1b[H"
                     "\x1b[5;10H"
                     "\x1b[3A"
                     "\x1b[30C"
                     "\x1b[K" +
                     std::string(5, '\xC4') + kAnsiClear + "#");
}

TEST(Output, SequencesForAnAvatarCaller) {
  DoorTree tree;
  tree.exit_info = testing::MakeExitInfo("Test Caller", /*avatar=*/true);
  // Colour 30 is 14 plus 16 for blinking: the attribute byte 0Eh, then ^V ^B. Returning to 14
  // sends the attribute again, which ends the blinking. One row down is ^V ^D, while the move to
  // column 40, row 12 is ^V ^H with 0Ch and 28h. ^Y repeats a character by count.
  const std::string got = ProbeRun(
      tree,
      {"fg=30", "fg=14", "move=1,2", "move=40,12", "eol", "repeat=196,5", "write=\\x16\\x08\\x05"},
      {}, LineKind::kSocket);
  // The unbalanced ^V ^H at the end is held back: the mark completes it as column 23h.
  EXPECT_EQ(got, kAvatarClear + "\x16\x01\x0e\x16\x02"
                                "\x16\x01\x0e"
                                "\x16\x04"
                                "\x16\x08\x0c\x28"
                                "\x16\x07"
                                "\x19\xc4\x05"
                                "\x16\x08\x05#"s);
}

TEST(Output, PlainCallerNeverMovesUp) {
  DoorTree tree;
  // With no attribute bits set the caller has neither ANSI nor AVATAR.
  tree.exit_info.user.Attribute = 0;
  // Row 3 is reached by two line ends, column 5 by four blanks. The move to row 1 changes the
  // column alone, by three backspaces. After "ab" the cursor is in column 4, and clearing writes
  // 76 blanks up to column 79; column 80 is left out, as a character there could wrap the line.
  const std::string got = ProbeRun(tree, {"fg=14", "move=5,3", "move=2,1", "write=ab", "eol"});
  EXPECT_EQ(got, ":\b \b\x16\x01\x03\x0c"s + "\r\n\r\n    " + "\b\b\b" + "ab" +
                     std::string(80 - 4, ' ') + "#");
}

TEST(Input, RemoteKeysAreTranslated) {
  DoorTree tree;
  // The 35 counts bytes, not keys: 17 special keys of two bytes each, a zero and a scan code, and
  // the final "q". That "q" also shows that the unknown sequence before it left no stray bytes
  // behind.
  const std::string got =
      ProbeRun(tree, {"keys=35"},
               "\x01\x03\x06\x07\x12\x16\x7f\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[K"
               "\x1b[1~\x1b[4~\x1b[15~\x1b[1;5C\x1bOAq");
  // DEL as 00 0e, which the field editor takes for Backspace or Delete; ESC [ 15 ~ is no key.
  EXPECT_NE(
      got.find("[00 73 00 51 00 74 00 53 00 49 00 52 00 0e 00 48 00 50 00 4d 00 4b 00 47 00 4f "
               "00 47 00 4f 00 4d 00 48 71]"),
      std::string::npos)
      << ::testing::PrintToString(got);
}

TEST(Input, LoneEscArrivesAfterAboutATenthOfASecond) {
  DoorTree tree;
  tree.Write();
  DoorOptions o = tree.Options(DoorProbePath());
  o.args = {"keys=2", "mark"};
  DoorProcess door(o);
  // The end of the clear sequence tells that the door has started; typing begins after it.
  ASSERT_TRUE(door.WaitFor("\x1b[H"));
  door.Send("\x1b");
  // Well over the tenth of a second the door waits for the rest of a sequence, so the ESC must
  // have been delivered alone by then.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  door.Send("["); // too late to start a sequence with the ESC
  ASSERT_TRUE(door.WaitFor("#"));
  EXPECT_NE(door.Received().find("[1b 5b]"), std::string::npos);
  EXPECT_EQ(door.Wait(), 0);
}

TEST(Input, LineInputAndFieldEditor) {
  DoorTree tree;
  tree.Write();
  DoorOptions o = tree.Options(DoorProbePath());
  o.args = {"line", "edit=5,abc", "mark"};
  DoorProcess door(o);
  ASSERT_TRUE(door.WaitFor("\x1b[H"));
  door.TakeReceived();
  // The backspace removes the "o", which the echo shows as BS, blank, BS. ^A is ignored without an
  // echo, and Enter ends the line, so the probe reports "hellp".
  door.Send("hello\x08p\x01\r");
  // The field is 5 wide: "abc" and two fill dots, then two backspaces that put the cursor behind
  // the "c".
  ASSERT_TRUE(door.WaitFor(">abc..\b\b"));
  EXPECT_EQ(door.TakeReceived(), "hello\b \bp\r\n<hellp>abc..\b\b");
  door.Send("x\x1b[A");
  ASSERT_TRUE(door.WaitFor("#"));
  // The first character empties the old contents (BS fill BS each), cursor up ends with 1.
  EXPECT_EQ(door.TakeReceived(), "\b.\b\b.\b\b.\bx{1:x}#");
  EXPECT_EQ(door.Wait(), 0);
}

// The caller hangs up at some moment; the door must end within a second, with exit code 0,
// "Carrier lost." in the log once it had started, and the record written back (or, before it
// was read, untouched).
TEST(HangUp, AtAnyMomentTheDoorEndsWithinASecond) {
  enum class How { kClosePty, kCloseSocket, kSighup, kSigterm };
  const struct {
    How how;
    const char *name;
  } kinds[] = {{How::kClosePty, "pty closed"},
               {How::kCloseSocket, "socket closed"},
               {How::kSighup, "SIGHUP"},
               {How::kSigterm, "SIGTERM"}};
  // Four ways of hanging up with six moments each make 24 runs, each with a fresh tree and a new
  // process.
  for (const auto &kind : kinds) {
    for (int delay : {0, 5, 20, 60, 150, -1}) { // -1: once the greeting is there
      SCOPED_TRACE(std::string(kind.name) + " after " + std::to_string(delay) + " ms");
      DoorTree tree;
      tree.Write();
      const std::string before = testing::ReadFileBytes(tree.ExitInfoPath());
      DoorOptions o = GreetingDoor(tree);
      // Only the socket case needs a socket; the two signals are sent to a door on a pty.
      o.line = kind.how == How::kCloseSocket ? LineKind::kSocket : LineKind::kPty;
      DoorProcess door(o);
      bool greeted = false;
      if (delay < 0) {
        greeted = door.WaitFor("BBS.");
        ASSERT_TRUE(greeted);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      }
      switch (kind.how) {
      case How::kClosePty:
      case How::kCloseSocket:
        door.HangUp();
        break;
      case How::kSighup:
        door.Signal(SIGHUP);
        break;
      case How::kSigterm:
        door.Signal(SIGTERM);
        break;
      }
      // The wait is longer than the allowed second, so a slow door fails the time check below with
      // its measured time instead of just giving no exit code.
      const auto code = door.Wait(5000);
      ASSERT_TRUE(code.has_value());
      EXPECT_LT(door.EndedAfterMs(), 1000);
      const std::string after = testing::ReadFileBytes(tree.ExitInfoPath());
      // The creation time is the one field the door changes, so a difference in its six bytes
      // tells whether the record was written back.
      const bool written = after.substr(kCreationTime, 6) != before.substr(kCreationTime, 6);
      ExpectWrittenBack(tree, before, written);
      if (greeted) {
        EXPECT_EQ(*code, 0);
        EXPECT_TRUE(written);
        EXPECT_NE(tree.Log().find(" Carrier lost.\r\n"), std::string::npos) << tree.Log();
      } else {
        // Before its signal handling is in place the door may die of the signal itself; it
        // has then read nothing yet.
        EXPECT_TRUE(*code == 0 || (*code > 128 && !written)) << *code;
      }
    }
  }
}

TEST(FatalSignal, LogsTheRuntimeErrorWritesTheRecordAndRestoresTheTerminal) {
  DoorTree tree;
  tree.Write();
  const std::string before = testing::ReadFileBytes(tree.ExitInfoPath());
  DoorProcess door(GreetingDoor(tree));
  ASSERT_TRUE(door.WaitFor("BBS."));
  // Held open so that the terminal's settings can still be read after the door has ended.
  const int keep = ::open(door.PtyName().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(keep, 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(keep, &raw), 0);
  // While the door runs, keys must arrive singly, so line mode is off.
  EXPECT_FALSE(raw.c_lflag & ICANON);
  door.Signal(SIGSEGV);
  // 216 is the number of the runtime error and shows that the door handled the signal; death by
  // SIGSEGV itself would appear as 128 + 11 = 139.
  EXPECT_EQ(door.Wait(), 216);
  termios after{};
  ASSERT_EQ(::tcgetattr(keep, &after), 0);
  // Line mode is back, so the next program on this terminal gets its input by lines again.
  EXPECT_TRUE(after.c_lflag & ICANON);
  ::close(keep);
  ExpectWrittenBack(tree, before);
  EXPECT_NE(
      tree.Log().find(" RA01 Runtime error 216 at 0000:0000 within door, back to the BBS.\r\n"),
      std::string::npos)
      << tree.Log();
}

TEST(FatalSignal, RuntimeErrorLineDatesInTheCallersLanguage) {
  DoorTree tree;
  // A language file may lead its month names with a colour code; the log shows the name.
  std::string ral = "PROMPTS=800\r\n";
  // Entries 384 to 395 become the month names M11 to M22. Such invented names cannot be mistaken
  // for built-in ones.
  for (int m = 1; m <= 12; ++m)
    ral += std::to_string(383 + m) + "=`f14:M" + std::to_string(m + 10) + "\r\n";
  testing::WriteFileBytes(tree.bbs.RaDir() + "ENGLISH.RAL", ral);
  tree.Write();
  DoorProcess door(GreetingDoor(tree));
  ASSERT_TRUE(door.WaitFor("BBS."));
  door.Signal(SIGSEGV);
  EXPECT_EQ(door.Wait(), 216);
  const std::string log = tree.Log();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // tm_mon counts from 0, so January gives M11 and December M22, matching the entries written
  // above. The comparison covers the separator, the name without its colour code and the blank
  // behind it.
  EXPECT_EQ(log.substr(4, 5), "-M" + std::to_string(local.tm_mon + 11) + " ") << log;
}

TEST(FatalSignal, WithoutALogFileNameTheLineGoesToNebuLog) {
  DoorTree tree;
  // An empty name makes the door fall back to NEBU.LOG in the program directory.
  tree.bbs.config.LogFileName = records::ShortText<60>("");
  tree.Write();
  DoorProcess door(GreetingDoor(tree));
  ASSERT_TRUE(door.WaitFor("BBS."));
  door.Signal(SIGSEGV);
  EXPECT_EQ(door.Wait(), 216);
  const std::string path = tree.bbs.ProgramDir() + "NEBU.LOG";
  ASSERT_TRUE(testing::PathExists(path));
  EXPECT_NE(testing::ReadFileBytes(path).find(" RA01 Runtime error 216 at "), std::string::npos);
}

TEST(FatalSignal, ExceptionsAndExitCodesPassTheExitHandling) {
  // An exception ends with 217 and a log line; a plain exit keeps its own code and logs nothing.
  // In both cases the record must be written back, although no key was pressed.
  for (const auto &[step, code, line] :
       {std::tuple{"throw", 217,
                   " Runtime error 217 at 0000:0000 within door, back to the BBS.\r\n"},
        std::tuple{"exit=255", 255, ""}}) {
    SCOPED_TRACE(step);
    DoorTree tree;
    tree.Write();
    const std::string before = testing::ReadFileBytes(tree.ExitInfoPath());
    DoorOptions o = tree.Options(DoorProbePath());
    o.args = {step};
    DoorProcess door(o);
    EXPECT_EQ(door.Wait(), code);
    ExpectWrittenBack(tree, before);
    // An empty expected text stands for an empty log.
    if (*line)
      EXPECT_NE(tree.Log().find(line), std::string::npos) << tree.Log();
    else
      EXPECT_EQ(tree.Log(), "");
  }
}

// ---- tmux: an independent terminal emulator shows the screen ----

class Tmux {
public:
  // A socket of its own in the temporary directory gives each test a separate tmux server, apart
  // from one the user may be running.
  explicit Tmux(const testing::TempDir &dir) : socket_(dir.path() + "tmux.sock") {}
  // Ends the server together with the shell still sleeping in it, also when an assertion leaves
  // the test early.
  ~Tmux() { ShellOutput(Cmd("kill-server") + " 2>/dev/null"); }
  std::string Cmd(const std::string &args) const {
    // The empty configuration file keeps the user's own tmux settings out of the result.
    return "tmux -S " + ShellQuote(socket_) + " -f /dev/null " + args;
  }
  void Start(const DoorOptions &o, const std::string &rc_file) {
    // Each part is quoted for the shell inside the pane, and the finished command once more for
    // the shell that starts tmux.
    std::string cmd = "cd " + ShellQuote(o.work_dir) + " && env";
    for (const auto &[k, v] : o.env)
      cmd += " " + ShellQuote(k + "=" + v);
    cmd += " " + ShellQuote(o.program);
    for (const auto &a : o.args)
      cmd += " " + ShellQuote(a);
    // The exit code goes to a file because tmux starts the door, not the test. The sleep keeps the
    // pane alive after the door has ended, so its screen can still be captured.
    cmd += "; echo $? > " + ShellQuote(rc_file) + "; sleep 30";
    ShellOutput(Cmd("new-session -d -x 80 -y 25 -s door " + ShellQuote(cmd)));
  }
  std::string Capture() const { return ShellOutput(Cmd("capture-pane -p -t door")); }
  bool WaitForScreen(const std::string &text, int timeout_ms = 5000) const {
    // Looks every 50 ms, at most 100 times with the default. The time the captures take comes on
    // top.
    for (int waited = 0; waited < timeout_ms; waited += 50) {
      if (Capture().find(text) != std::string::npos)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The text is passed without quotes, as tmux key names such as Enter.
  void Keys(const std::string &keys) const { ShellOutput(Cmd("send-keys -t door " + keys)); }

private:
  std::string socket_;
};

std::vector<std::string> Lines(const std::string &screen) {
  std::vector<std::string> lines;
  std::stringstream ss(screen);
  // A line end at the close of the capture adds no empty entry.
  for (std::string l; std::getline(ss, l);)
    lines.push_back(l);
  return lines;
}

std::string ReadRc(const std::string &path, int timeout_ms = 5000) {
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    std::ifstream in(path);
    std::string rc;
    // The shell creates the file before echo fills it, so an empty file is treated like a missing
    // one and read again later. After the time limit the result is empty, which matches no exit
    // code.
    if (in >> rc)
      return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

TEST(Tmux, LocalLogonRendersTheLocalScreenWithCodePage437) {
  if (!HaveProgram("tmux"))
    GTEST_SKIP() << "tmux is not installed";
  DoorTree tree;
  tree.exit_info.baud = 0; // local logon: the terminal is the sysop's screen
  tree.Write();
  DoorOptions o = tree.Options(DoorProbePath());
  // The text is given in code page 437 bytes: C4h is the horizontal line, FEh the box, and 84h,
  // 94h, 81h are the umlauts ä, ö, ü.
  o.args = {"write=ZEVANO \\xc4\\xc4 \\xfe \\x84\\x94\\x81", "move=20,5", "fg=14", "write=Kosten",
            "wait"};
  Tmux tmux(tree.dir);
  const std::string rc = tree.dir.path() + "rc";
  tmux.Start(o, rc);
  ASSERT_TRUE(tmux.WaitForScreen("Kosten")) << tmux.Capture();
  const auto lines = Lines(tmux.Capture());
  ASSERT_GE(lines.size(), 5u);
  // Trailing blanks are cut off before the comparison.
  EXPECT_EQ(lines[0].substr(0, lines[0].find_last_not_of(' ') + 1), "ZEVANO ── ■ äöü");
  // Column 20 of row 5 means 19 blanks in front; with the six letters of "Kosten" that makes the
  // 25 characters compared.
  EXPECT_EQ(lines[4].substr(0, 25), std::string(19, ' ') + "Kosten");
  tmux.Keys("Enter");
  EXPECT_EQ(ReadRc(rc), "0");
  // The exit code read above shows that the door has ended, so the record is final here. The
  // length 5 means that a creation time was written even for a local logon.
  EXPECT_EQ(testing::ReadFileBytes(tree.ExitInfoPath())[kCreationTime], 5);
}

TEST(Tmux, CallersTerminalShowsTheDoorsScreen) {
  if (!HaveProgram("tmux"))
    GTEST_SKIP() << "tmux is not installed";
  DoorTree tree;
  tree.Write();
  DoorOptions o = tree.Options(DoorProbePath());
  // "row three" ends in column 9 and the Y stands in column 60. Clearing from column 11 must
  // remove the Y and leave the words alone.
  o.args = {"write=top line", "move=10,5", "write=X",   "move=1,3", "write=row three",
            "move=60,3",      "write=Y",   "move=11,3", "eol",      "wait"};
  Tmux tmux(tree.dir);
  const std::string rc = tree.dir.path() + "rc";
  tmux.Start(o, rc);
  ASSERT_TRUE(tmux.WaitForScreen("row")) << tmux.Capture();
  const auto lines = Lines(tmux.Capture());
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0].substr(0, 8), "top line");
  EXPECT_EQ(lines[2], "row three"); // ClearToEndOfLine took the Y away
  EXPECT_EQ(lines[4], std::string(9, ' ') + "X");
  tmux.Keys("Enter");
  EXPECT_EQ(ReadRc(rc), "0");
}

} // namespace
} // namespace zevano::e2e
