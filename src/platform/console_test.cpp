#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/console.h"

namespace zevano::platform {
namespace {

struct ChildRun {
  std::string out; // what reached standard output
  int exit_code = -1;
  int signal = 0; // the signal that ended the child, if one did
};

enum class Out { kPipe, kTerminal };

// An exception leaving body ends the child through std::terminate, as it would end a program,
// instead of travelling up into the test framework's copy in the child.
[[noreturn]] void ChildMain(const std::function<int()> &body) noexcept { std::exit(body()); }

// Runs body in a child whose standard output is a pipe or a pseudo-terminal, with NO_COLOR as
// given (nullptr: unset), and collects its output.
ChildRun RunConsoleChild(Out where, const char *no_color, const std::function<int()> &body) {
  std::fflush(stdout);
  int read_fd = -1;
  int write_fd = -1;
  std::string slave;
  if (where == Out::kTerminal) {
    read_fd = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (read_fd < 0 || ::grantpt(read_fd) != 0 || ::unlockpt(read_fd) != 0)
      return {};
    slave = ::ptsname(read_fd);
  } else {
    int p[2];
    if (::pipe(p) != 0)
      return {};
    read_fd = p[0];
    write_fd = p[1];
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = where == Out::kTerminal ? ::open(slave.c_str(), O_RDWR | O_NOCTTY) : write_fd;
    ::dup2(out, STDOUT_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDERR_FILENO); // the uncaught exception's report is not ours to see
    ::close_range(3, ~0U, 0);
    if (no_color)
      ::setenv("NO_COLOR", no_color, 1);
    else
      ::unsetenv("NO_COLOR");
    SetConsole(nullptr); // look at the new standard output
    ChildMain(body);
  }
  if (write_fd >= 0)
    ::close(write_fd);
  ChildRun run;
  char buf[4096];
  for (;;) {
    pollfd p{read_fd, POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0)
      break;
    const ssize_t n = ::read(read_fd, buf, sizeof buf);
    if (n <= 0)
      break; // EOF on the pipe, EIO on the terminal once the child is gone
    run.out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(read_fd);
  int st = 0;
  ::waitpid(pid, &st, 0);
  if (WIFEXITED(st))
    run.exit_code = WEXITSTATUS(st);
  if (WIFSIGNALED(st))
    run.signal = WTERMSIG(st);
  return run;
}

bool Has(const std::string &s, const std::string &part) {
  return s.find(part) != std::string::npos;
}

int ShowAStepLine() {
  Console &c = CurrentConsole();
  c.SetCursorVisible(false);
  c.ClearScreen();
  c.SetColor(9);
  c.Write("\xFE Suche Programmpfad");
  c.SetColor(15);
  c.WriteLine("OK");
  c.SetColor(12 + 16);
  c.Write("\xC4\x84");
  c.SetColor(4);
  c.Write("x");
  c.EndLine();
  c.Write("y");
  c.Back(1);
  c.SetCursorVisible(true);
  c.Flush();
  return StdoutIsTerminal() ? 7 : 0;
}

TEST(Console, PlainUtf8TextWhenNotATerminal) {
  const ChildRun run = RunConsoleChild(Out::kPipe, nullptr, ShowAStepLine);
  EXPECT_EQ(run.exit_code, 0); // not a terminal
  EXPECT_EQ(run.out, "\u25A0 Suche ProgrammpfadOK\n\u2500\u00E4x\ny\b");
}

TEST(Console, ColoursAndCursorOnATerminal) {
  const ChildRun run = RunConsoleChild(Out::kTerminal, nullptr, ShowAStepLine);
  EXPECT_EQ(run.exit_code, 7);
  const std::string &out = run.out;
  EXPECT_TRUE(Has(out, "\x1b[?25l\x1b[2J\x1b[H"));
  EXPECT_TRUE(Has(out, "\x1b[0;1;34m\u25A0 Suche Programmpfad\x1b[0;1;37mOK\r\n")) << out;
  EXPECT_TRUE(Has(out, "\x1b[0;1;5;31m\u2500\u00E4\x1b[0;31mx")); // 28: light red, blinking
  EXPECT_TRUE(Has(out, "\x1b[?25h"));
}

TEST(Console, NoColorKeepsTheCursorControlButDropsColours) {
  const ChildRun run = RunConsoleChild(Out::kTerminal, "1", ShowAStepLine);
  EXPECT_TRUE(Has(run.out, "\x1b[?25l"));
  EXPECT_FALSE(Has(run.out, "m\u25A0"));
  EXPECT_FALSE(Has(run.out, "\x1b[0;"));
  // An empty NO_COLOR does not count.
  const ChildRun empty = RunConsoleChild(Out::kTerminal, "", ShowAStepLine);
  EXPECT_TRUE(Has(empty.out, "\x1b[0;1;34m"));
}

// Texts from the BBS's files (a caller's name, a path) must not reach the terminal as commands
// nor fake console lines: every control character is shown as the PC's glyph for it, on a
// terminal and in a pipe alike; the console's own line ends and backspaces still work.
int WriteANameWithControls() {
  Console &c = CurrentConsole();
  c.Write("Evil\x1b]0;pwned\x07\x1b[2Jname\r\n\xFE Fake OK\x08\x09\x0C\x7F\x01");
  c.Back(2);
  c.WriteLine("!");
  c.Flush();
  return 0;
}

TEST(Console, EveryControlCharacterInATextIsShownAsItsGlyph) {
  for (const Out where : {Out::kPipe, Out::kTerminal}) {
    const ChildRun run = RunConsoleChild(where, nullptr, WriteANameWithControls);
    EXPECT_EQ(run.exit_code, 0);
    const std::string shown = "Evil\u2190]0;pwned\u2022\u2190[2Jname\u266A\u25D9\u25A0 Fake "
                              "OK\u25D8\u25CB\u2640\u2302\u263A\b\b!";
    EXPECT_TRUE(Has(run.out, shown + (where == Out::kPipe ? "\n" : "\r\n"))) << run.out;
    const std::string text = run.out.substr(0, run.out.find("\b"));
    for (const char control : {'\x1b', '\x07', '\r', '\n', '\x08', '\x09', '\x0C', '\x7F'})
      EXPECT_FALSE(Has(text, std::string(1, control))) << int(control) << run.out;
  }
}

int HideCursorThenDieBy(int sig) {
  InstallConsoleRestore();
  CurrentConsole().SetColor(11);
  CurrentConsole().SetCursorVisible(false);
  ::raise(sig);
  return 99; // only when the signal did not end the process
}

TEST(Console, CursorShownAgainOnSignalsAndTheSignalStillEndsTheProcess) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    const ChildRun run =
        RunConsoleChild(Out::kTerminal, nullptr, [sig] { return HideCursorThenDieBy(sig); });
    EXPECT_EQ(run.signal, sig);
    const auto hidden = run.out.rfind("\x1b[?25l");
    const auto shown = run.out.rfind("\x1b[?25h");
    ASSERT_NE(shown, std::string::npos) << sig;
    EXPECT_GT(shown, hidden) << sig;
    EXPECT_TRUE(Has(run.out.substr(hidden), "\x1b[0m")) << sig; // colours back to normal
  }
}

TEST(Console, CursorShownAgainOnExitAndUncaughtException) {
  const ChildRun exited = RunConsoleChild(Out::kTerminal, nullptr, [] {
    InstallConsoleRestore();
    CurrentConsole().SetCursorVisible(false);
    std::exit(3);
    return 0;
  });
  EXPECT_EQ(exited.exit_code, 3);
  EXPECT_GT(exited.out.rfind("\x1b[?25h"), exited.out.rfind("\x1b[?25l"));

  const ChildRun thrown = RunConsoleChild(Out::kTerminal, nullptr, []() -> int {
    InstallConsoleRestore();
    CurrentConsole().SetCursorVisible(false);
    throw 42;
  });
  EXPECT_EQ(thrown.signal, SIGABRT);
  EXPECT_GT(thrown.out.rfind("\x1b[?25h"), thrown.out.rfind("\x1b[?25l"));
}

TEST(Console, IgnoredSignalsStayIgnoredAndNothingIsWrittenWhenTheCursorWasNotHidden) {
  const ChildRun ignored = RunConsoleChild(Out::kTerminal, nullptr, [] {
    std::signal(SIGHUP, SIG_IGN);
    InstallConsoleRestore();
    ::raise(SIGHUP);
    return 5;
  });
  EXPECT_EQ(ignored.exit_code, 5);
  const ChildRun piped =
      RunConsoleChild(Out::kPipe, nullptr, [] { return HideCursorThenDieBy(SIGTERM); });
  EXPECT_EQ(piped.signal, SIGTERM);
  EXPECT_EQ(piped.out, "");
}

} // namespace
} // namespace zevano::platform
