#pragma once
#include <functional>
#include <string>

namespace zevano::platform {

class Console;

// The program's own ends travel as these exceptions to main, so that every open file is closed
// on the way out (destructors) and the exit handling runs once.
struct ProgramExit {
  int code;
};

// A failed file operation that nothing handles: ends with the DOS error number as exit code.
struct RunTimeErrorStop {
  int error;
  std::string what; // the file or operation, for the message
};

[[noreturn]] void ExitProgram(int code);
[[noreturn]] void RunTimeError(int error, std::string what = {});
// Checks a platform result: 0 passes, anything else is a run-time error stop.
inline void Check(int result, const std::string &what = {}) {
  if (result != 0)
    RunTimeError(result, what);
}

// Run-time error number of running out of memory, as DOS programs of the time reported it.
inline constexpr int kHeapOverflow = 203;

// The frame of a program's main: runs body and returns the process exit code, having unwound
// (and so closed every file) on every way out:
// - body returns: its value;
// - ProgramExit: its code;
// - RunTimeErrorStop: on_error is called with it (for the message and log line; it may itself
//   end with ExitProgram), then the error number is the code;
// - out of memory (std::bad_alloc): a run-time error stop with kHeapOverflow.
// Codes outside 0..255 become 255, and a run-time error stop never ends with 0. The console is
// flushed at the end.
[[nodiscard]] int RunGuarded(const std::function<int()> &body,
                             const std::function<void(const RunTimeErrorStop &)> &on_error,
                             Console &console);

} // namespace zevano::platform
