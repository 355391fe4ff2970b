#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/cp437.h"

namespace zevano::platform {
namespace {

// PC colour numbers to ANSI SGR: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

class StdoutConsole final : public Console {
 public:
  StdoutConsole() {
    terminal_ = ::isatty(STDOUT_FILENO) == 1;
    colors_ = terminal_ && std::getenv("NO_COLOR") == nullptr;
  }
  void Write(std::string_view cp437) override {
    const std::string utf8 = Cp437ToUtf8(cp437);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  }
  void SetColor(int color) override {
    if (!colors_) return;
    color &= 15;
    std::fprintf(stdout, "\x1b[0;%s3%dm", color >= 8 ? "1;" : "", kAnsiOfPc[color & 7]);
  }
  void ClearScreen() override {
    if (terminal_) std::fputs("\x1b[2J\x1b[H", stdout);
  }
  void SetCursorVisible(bool visible) override {
    if (!terminal_) return;
    std::fputs(visible ? "\x1b[?25h" : "\x1b[?25l", stdout);
    std::fflush(stdout);
    hidden_ = !visible;
  }
  void Flush() override { std::fflush(stdout); }
  [[nodiscard]] bool CursorHidden() const { return hidden_; }

 private:
  bool terminal_ = false;
  bool colors_ = false;
  bool hidden_ = false;
};

StdoutConsole& Stdout() {
  static StdoutConsole console;
  return console;
}

Console* g_console = nullptr;

}  // namespace

Console& CurrentConsole() { return g_console ? *g_console : Stdout(); }

void SetConsole(Console* console) noexcept { g_console = console; }

}  // namespace zevano::platform
