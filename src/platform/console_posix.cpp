#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/console.h"
#include "platform/cp437.h"

namespace zevano::platform {
namespace {

// PC colour numbers to ANSI SGR: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr char kShowCursor[] = "\x1b[?25h";
constexpr char kResetColors[] = "\x1b[0m";

// What the terminal must be given back; read by the signal handler. Process-wide by necessity:
// a signal handler and atexit cannot be handed the run's console, and there is one terminal.
volatile std::sig_atomic_t g_cursor_hidden = 0;
volatile std::sig_atomic_t g_colors_changed = 0;

// Async-signal-safe: only write(2) on flags.
void RestoreTerminal() noexcept {
  if (g_colors_changed) {
    (void)!::write(STDOUT_FILENO, kResetColors, sizeof kResetColors - 1);
    g_colors_changed = 0;
  }
  if (g_cursor_hidden) {
    (void)!::write(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1);
    g_cursor_hidden = 0;
  }
}

bool NoColorRequested() {
  const char *v = std::getenv("NO_COLOR");
  return v != nullptr && *v != '\0';
}

// The text as UTF-8, with every control character shown as the PC's glyph for it: names and
// paths come from the BBS's files, and must neither reach the terminal as commands nor break
// or overwrite console lines.
std::string ShownText(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + 8);
  std::size_t plain = 0; // start of the run not yet converted
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(cp437[i]);
    if (c >= 0x20 && c != 0x7F)
      continue;
    out += Cp437ToUtf8(cp437.substr(plain, i - plain));
    out += Cp437GlyphToUtf8(c);
    plain = i + 1;
  }
  out += Cp437ToUtf8(cp437.substr(plain));
  return out;
}

// Whether two descriptors are one file (a journal stream or a log both are sent to): a line
// there twice would only repeat itself. A closed standard error gets nothing.
bool SameFile(int a, int b) {
  struct stat sa {
  }, sb{};
  if (::fstat(b, &sb) != 0)
    return true;
  return ::fstat(a, &sa) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

class StdoutConsole final : public Console {
public:
  StdoutConsole() { Detect(); }
  void Detect() {
    terminal_ = ::isatty(STDOUT_FILENO) == 1;
    colors_ = terminal_ && !NoColorRequested();
    alerts_ = !terminal_ && !SameFile(STDOUT_FILENO, STDERR_FILENO);
  }
  void Write(std::string_view cp437) override {
    if (cp437.empty())
      return;
    const std::string utf8 = ShownText(cp437);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  }
  void SetColor(int color) override {
    if (!colors_)
      return;
    const bool blink = color >= 16;
    color &= 15;
    std::fprintf(stdout, "\x1b[0;%s%s3%dm", color >= 8 ? "1;" : "", blink ? "5;" : "",
                 kAnsiOfPc[color & 7]);
    g_colors_changed = 1;
  }
  void ClearScreen() override {
    if (!terminal_)
      return;
    std::fputs("\x1b[2J\x1b[H", stdout);
  }
  void SetCursorVisible(bool visible) override {
    if (!terminal_)
      return;
    std::fputs(visible ? kShowCursor : "\x1b[?25l", stdout);
    std::fflush(stdout);
    g_cursor_hidden = visible ? 0 : 1;
  }
  void Flush() override { std::fflush(stdout); }
  void Alert(std::string_view cp437) override {
    if (!alerts_)
      return;
    const std::string line = "zevutil: " + ShownText(cp437) + "\n";
    std::fflush(stdout);
    (void)!::write(STDERR_FILENO, line.data(), line.size());
  }
  [[nodiscard]] bool Terminal() const noexcept { return terminal_; }

protected:
  // CR LF becomes LF, the Linux line end.
  void Layout(std::string_view controls) override {
    std::string out;
    out.reserve(controls.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
      if (controls[i] == '\r' && i + 1 < controls.size() && controls[i + 1] == '\n')
        continue;
      out.push_back(controls[i]);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
  }

private:
  bool terminal_ = false;
  bool colors_ = false;
  bool alerts_ = false;
};

StdoutConsole &Stdout() {
  static StdoutConsole console;
  return console;
}

Console *g_console = nullptr;

constexpr int kRestoredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RestoreAndResignal(int sig) {
  RestoreTerminal();
  // SA_RESETHAND has put the default action back; the signal is delivered again on return.
  ::raise(sig);
}

void RestoreAtExit() {
  std::fflush(stdout);
  RestoreTerminal();
}

std::terminate_handler g_previous_terminate = nullptr;

void RestoreAndTerminate() {
  std::fflush(stdout);
  RestoreTerminal();
  if (g_previous_terminate)
    g_previous_terminate();
  std::abort();
}

} // namespace

Console &CurrentConsole() { return g_console ? *g_console : Stdout(); }

void SetConsole(Console *console) noexcept {
  g_console = console;
  if (!console)
    Stdout().Detect();
}

bool StdoutIsTerminal() noexcept { return ::isatty(STDOUT_FILENO) == 1; }

void InstallConsoleRestore() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  for (int sig : kRestoredSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
      continue;
    struct sigaction sa {};
    sa.sa_handler = RestoreAndResignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &sa, nullptr);
  }
  std::atexit(RestoreAtExit);
  g_previous_terminate = std::set_terminate(RestoreAndTerminate);
}

void KeepRunningWhenOutputCloses() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

} // namespace zevano::platform
