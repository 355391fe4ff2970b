#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zevano::doorrt {

class Session;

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
  bool keep_line = false;  // *H: the caller's line stays open for the program
  bool use_runner = false; // *M: a registered program runner would run it
  bool clear_chat = false; // *#: the caller's chat request is cleared afterwards
};

// Replaces the "*" codes (each replacement at most 40 characters) and splits the result at
// blanks. What the values hold can only ever become arguments: no shell sees the line.
[[nodiscard]] CommandLine ExpandCommandLine(std::string_view line, const CommandValues &values);
[[nodiscard]] CommandValues CommandValuesOf(Session &session);

// Whose terminal a program runs on: the caller's line (doors, sysop commands, ^X command
// lines), or the sysop's own terminal (the DOS shell, which the caller must never reach).
enum class ChildConsole { kCallerLine, kSysopTerminal };

// Runs a program with the door clock frozen: EXITINFO.BBS and USERON.BBS are written before
// and read back after, the caller's line and the local terminal are let go meanwhile. A
// program for the sysop's terminal does not run when there is no such terminal.
void RunExternal(Session &session, std::string_view command_line,
                 ChildConsole console = ChildConsole::kCallerLine);

} // namespace zevano::doorrt
