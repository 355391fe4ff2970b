#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zevano::doorrt {

class DoorServices;
class RunData;
class StatusLine;
class TimeWatch;

// What the "*" codes of a command line stand for.
struct CommandValues {
  std::string baud;    // *B
  std::string shell;   // *C: the command interpreter
  std::string name;    // *F first name, *L the rest
  std::string ansi;    // *G "1" or "0"
  std::string node;    // *N
  std::string port;    // *P
  std::string record;  // *R
  std::string minutes; // *T
};

// A command line with its codes replaced, split at blanks into the program and its arguments.
struct CommandLine {
  std::vector<std::string> words;
  bool keep_line = false;   // *H: the caller's line stays open for the program
  bool use_runner = false;  // *M: a registered program runner would run it
  bool clear_chat = false;  // *#: the caller's chat request is cleared afterwards
  bool names_port = false;  // *P: the program is told the caller's port
  bool shell_alone = false; // the line is "*C" and nothing else: an interactive shell
};

// Replaces the "*" codes (each replacement at most 40 characters) and splits the result at
// blanks. What the values hold can only ever become arguments: no shell sees the line.
[[nodiscard]] CommandLine ExpandCommandLine(std::string_view line, const CommandValues &values);
[[nodiscard]] CommandValues CommandValuesOf(RunData &run);

// Whose terminal a program runs on: the caller's line (a door or a bulletin run for him), or
// the sysop's own terminal (the DOS shell, the sysop's tools), which the caller never reaches.
enum class ChildConsole { kCallerLine, kSysopTerminal };

// A sysop command (Alt-F1..F10) is the sysop's tool unless its line hands the program the
// caller's line: "*H" keeps the line open for it, "*P" tells it the caller's port, as a door's
// command line does.
[[nodiscard]] ChildConsole SysopCommandConsole(std::string_view command_line);

// Runs a program with the door clock frozen: EXITINFO.BBS and USERON.BBS are written before
// and read back after, the caller's line and the local terminal are let go meanwhile. A bare
// "*C" (an interactive shell) always runs on the sysop's terminal. A program for the sysop's
// terminal does not run when there is no such terminal, and what the caller types meanwhile is
// dropped. False when the program did not run for want of that terminal.
bool RunExternal(DoorServices &door, TimeWatch &time, StatusLine &status,
                 std::string_view command_line, ChildConsole console = ChildConsole::kCallerLine);

} // namespace zevano::doorrt
