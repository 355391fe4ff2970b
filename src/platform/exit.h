#pragma once
#include <string>

namespace zevano::platform {

// The program's own ends travel as these exceptions to main, so that every open file is closed
// on the way out (destructors) and the exit handling runs once.
struct ProgramExit {
  int code;
};

// A failed file operation that nothing handles: ends with the DOS error number as exit code.
struct RunTimeErrorStop {
  int error;
  std::string what;  // the file or operation, for the message
};

[[noreturn]] void ExitProgram(int code);
[[noreturn]] void RunTimeError(int error, std::string what = {});
// Checks a platform result: 0 passes, anything else is a run-time error stop.
inline void Check(int result, const std::string& what = {}) {
  if (result != 0) RunTimeError(result, what);
}

}  // namespace zevano::platform
