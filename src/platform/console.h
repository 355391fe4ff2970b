#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zevano::platform {

// The utility's console. Texts are code page 437; they are shown as UTF-8. Colours become
// ANSI SGR sequences only on a terminal and not with NO_COLOR (set and not empty); cursor
// hiding and showing become ESC [?25l and ESC [?25h, on a terminal only. Line ends (CR LF) are
// written as LF, the Linux text form, in logs and pipes alike. Every control character inside a
// text (ESC, BEL, CR, LF, backspace...) is shown as the PC's glyph for it, so texts taken from
// files can neither send terminal commands nor fake lines: the console's own line ends and
// backspaces come only through WriteLine, EndLine and Back.
class Console {
public:
  virtual ~Console() = default;
  virtual void Write(std::string_view cp437) = 0;
  // PC text colour 0..15 (foreground only; the background is never changed); from 16 up the
  // colour mod 16, blinking.
  virtual void SetColor(int color) = 0;
  virtual void ClearScreen() = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  virtual void Flush() = 0;
  // An error or warning line that the console shows too: it also goes to standard error when
  // standard output is no terminal and standard error is another file (cron mails standard
  // error; a console sent to /dev/null or a file would hide the failure).
  virtual void Alert(std::string_view cp437) = 0;

  void WriteLine(std::string_view cp437 = {}) {
    Write(cp437);
    EndLine();
  }
  void EndLine() { Layout("\r\n"); }
  // Moves the cursor back over n characters.
  void Back(std::size_t n) { Layout(std::string(n, '\b')); }

protected:
  // The console's own cursor movements: CR, LF and backspaces, never from a text.
  virtual void Layout(std::string_view controls) = 0;
};

// The process's console: only the programs' main hand it to their run, and test and fuzz
// harnesses install theirs; no component reaches for it.
Console &CurrentConsole();
// nullptr restores the standard-output console (which then looks again whether standard output
// is a terminal and whether NO_COLOR is set).
void SetConsole(Console *console) noexcept;

// Whether standard output is a terminal (colours and cursor control go only there).
[[nodiscard]] bool StdoutIsTerminal() noexcept;

// Makes every way out of the program show the cursor again (and reset the colours) when the
// standard-output console hid it: a normal exit, an uncaught exception, and SIGINT, SIGTERM,
// SIGHUP and SIGQUIT, after which the process still ends by that signal. Signals that were
// ignored when it is called (nohup, a background job) stay ignored. Call once, early in main.
void InstallConsoleRestore();

// Keeps the program running when its standard output goes nowhere any more (a pipe whose reader
// has ended): what is written there is then dropped, as a DOS console never refused output, so
// that a run does not end half-way through its files. Call once, early in main.
void KeepRunningWhenOutputCloses();

} // namespace zevano::platform
