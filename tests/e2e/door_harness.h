#pragma once
// Whole-door tests: the door runs as a real process with the caller's line on a pty or a
// socket that the test drives (it types keys and reads what the caller receives), in a fake
// BBS tree written by the fixture tool.
#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/bbs_fixture.h"
#include "testing/drop_files.h"
#include "testing/temp_dir.h"

namespace zevano::e2e {

enum class LineKind {
  kPty,    // the door's standard input and output are a pty (its controlling terminal)
  kSocket, // the door inherits one end of a socket pair as "fd:3"
  kTelnet, // the same socket as a telnet line, "telnet:3"
  kSocketNamedByDropFile, // the socket as descriptor 3, without ZEVANO_LINE: the drop file names it
};

struct DoorOptions {
  std::string program; // the binary
  std::vector<std::string> args;
  std::string work_dir;
  std::vector<std::pair<std::string, std::string>> env;
  LineKind line = LineKind::kPty;
  // The environment is `env` alone, as a host whose door entry sets one replaces the whole
  // (no PATH, HOME, TERM, TZ); the fake clock still reaches the door.
  bool replace_env = false;
  // Standard error is the line too, as BBS packages start native doors; else a file (Stderr()).
  bool stderr_on_line = false;
  // Start time of the door's clock ("1996-12-21 14:03:27", running on); empty: the real one.
  std::string fake_time;
};

// One running door.
class DoorProcess {
public:
  explicit DoorProcess(const DoorOptions &options);
  ~DoorProcess();
  DoorProcess(const DoorProcess &) = delete;
  DoorProcess &operator=(const DoorProcess &) = delete;

  // The caller types.
  void Send(std::string_view bytes);
  // Reads until `needle` is among what the caller received, or timeout_ms passed.
  bool WaitFor(std::string_view needle, int timeout_ms = 5000);
  // Reads for ms milliseconds.
  void ReadFor(int ms);
  [[nodiscard]] const std::string &Received() const noexcept { return received_; }
  std::string TakeReceived();
  // The caller hangs up: the pty master or the socket is closed.
  void HangUp();
  void Signal(int signal_number);
  // Waits for the door to end: its exit code, or 128 + signal; nothing after the timeout.
  std::optional<int> Wait(int timeout_ms = 10000);
  // Reads what is still on its way once the door has ended.
  void DrainAfterEnd();
  // Milliseconds from the hang-up (or the signal) to the end, once Wait has seen it.
  [[nodiscard]] long EndedAfterMs() const noexcept { return ended_after_ms_; }
  [[nodiscard]] const rusage &Usage() const noexcept { return usage_; }
  [[nodiscard]] pid_t Pid() const noexcept { return pid_; }
  // The pty's slave device (kPty), for checks of its terminal modes.
  [[nodiscard]] const std::string &PtyName() const noexcept { return pty_name_; }
  // What the door wrote to standard error (kept in a file).
  [[nodiscard]] std::string Stderr() const;

private:
  void ReadAvailable(int timeout_ms);

  pid_t pid_ = -1;
  int fd_ = -1; // our end of the line
  std::string pty_name_;
  std::string stderr_path_;
  std::string received_;
  bool ended_ = false;
  int status_ = 0;
  long long mark_ms_ = 0;
  long ended_after_ms_ = -1;
  rusage usage_{};
};

// A BBS tree with one node directory holding the drop files.
struct DoorTree {
  testing::TempDir dir;
  testing::BbsFixture bbs{dir.path()};
  std::string node_dir = dir.MakeDir("NODE1");
  testing::ExitInfoFixture exit_info = testing::MakeExitInfo("Test Caller");
  int com_port = 1;

  DoorTree();
  void Write();
  // Options to run `program` in the node directory with RA and ZEVANO_DIR set.
  [[nodiscard]] DoorOptions Options(const std::string &program) const;
  [[nodiscard]] std::string ExitInfoPath() const { return node_dir + "EXITINFO.BBS"; }
  [[nodiscard]] std::string Log() const;
};

// A pty the test opens as the sysop's terminal (ZEVANO_LOCAL): the test types on its master and
// drains what the door draws there.
class SysopTerminal {
public:
  SysopTerminal();
  ~SysopTerminal();
  SysopTerminal(const SysopTerminal &) = delete;
  SysopTerminal &operator=(const SysopTerminal &) = delete;
  [[nodiscard]] const std::string &Name() const { return name_; }
  void Type(std::string_view keys);
  void Drain();
  // Reads until `needle` is among what the door drew there, or timeout_ms passed.
  bool WaitFor(std::string_view needle, int timeout_ms = 5000);
  // Everything drawn there so far.
  [[nodiscard]] const std::string &Seen() const noexcept { return seen_; }

private:
  int master_ = -1;
  std::string name_;
  std::string seen_;
};

// The built programs.
[[nodiscard]] std::string ZevanoPath();
[[nodiscard]] std::string DoorProbePath();
[[nodiscard]] bool HaveProgram(const char *name);

} // namespace zevano::e2e
