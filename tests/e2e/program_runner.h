#pragma once
#include <map>
#include <string>
#include <vector>

namespace zevano::e2e {

// How to start one of the programs for a whole-program test.
struct RunOptions {
  std::vector<std::string> args;          // parameters after the program name
  std::map<std::string, std::string> env; // the child's whole environment besides PATH
  std::string cwd;                        // working directory ("" = the test's)
  // Start time for faketime ("2026-03-04 10:00:00"); the clock runs on from there. Empty:
  // the real clock.
  std::string fake_time;
};

struct RunResult {
  int exit_code = -1; // -1 when the program did not end by itself
  std::string output; // standard output and error, as bytes
};

// A started program; Wait collects it.
class RunningProgram {
public:
  RunningProgram(const std::string &exe, const RunOptions &options);
  ~RunningProgram();
  RunningProgram(const RunningProgram &) = delete;
  RunningProgram &operator=(const RunningProgram &) = delete;
  RunResult Wait();
  // Whether it has ended (without collecting its output).
  [[nodiscard]] bool Ended();
  void Signal(int signal) const;

private:
  int pid_ = -1;
  std::string output_path_;
  bool waited_ = false;
  bool ended_ = false;
  int status_ = 0;
};

[[nodiscard]] RunResult RunProgram(const std::string &exe, const RunOptions &options);

// Runs the program on a pseudo-terminal (its standard input, output and error), so that it
// uses colours and cursor control. When signal_after_ms is not 0, the program is sent
// `signal` once that many milliseconds have passed. exit_code is -1 when a signal ended it.
[[nodiscard]] RunResult RunProgramOnTerminal(const std::string &exe, const RunOptions &options,
                                             int signal = 0, int signal_after_ms = 0);

// The built programs.
[[nodiscard]] std::string ZevutilPath();
[[nodiscard]] std::string ZevfixPath();

// Whether faketime can be run; the tests that set the clock need it.
[[nodiscard]] bool HaveFaketime();

} // namespace zevano::e2e
