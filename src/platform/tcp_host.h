#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zevano::platform {

// What zevhost needs of the system: a TCP listener, one process per caller, and the door
// started in it with the caller's socket inherited (fork and exec, never a shell).

// Listens on address:port (IPv4 or IPv6 text; port 0 takes a free one). Returns the
// descriptor (close-on-exec), or -1 with a reason in `error`.
[[nodiscard]] int ListenTcp(const std::string &address, int port, std::string *error);
// The port a listening descriptor is bound to, or -1.
[[nodiscard]] int ListeningPort(int fd);

struct Caller {
  int fd = -1;      // close-on-exec, never 0, 1 or 2
  std::string peer; // "address:port"
};
// Waits up to timeout_ms for a caller; nothing on timeout, a signal or an error.
[[nodiscard]] std::optional<Caller> AcceptCaller(int listen_fd, int timeout_ms);

// Bytes to the caller; false once the peer is gone.
bool SendToCaller(int fd, std::string_view bytes);
// Waits up to timeout_ms for bytes and appends what came (at most max_bytes) to `out`; with
// `peek` they stay in the socket. Returns the count, 0 on timeout, -1 when the caller hung up.
int ReceiveFromCaller(int fd, std::string &out, std::size_t max_bytes, int timeout_ms,
                      bool peek = false);
void CloseCaller(int fd);

// SIGTERM, SIGINT and SIGHUP only ask the host to stop; SIGPIPE is ignored.
void InstallHostSignals();
[[nodiscard]] bool HostStopRequested() noexcept;

// A process for one caller: its pid in the host, 0 in the new process (with the default
// signal actions), -1 when none could be made.
[[nodiscard]] int StartCallerProcess();
// A process of the host that ended: its pid and exit code (128 + signal when killed).
[[nodiscard]] std::optional<std::pair<int, int>> ReapEndedProcess();
// Asks a caller's process to end (SIGTERM), or ends it (SIGKILL) when `now`.
void EndCallerProcess(int pid, bool now);

// Makes the directory (rwx for user and group) unless it is there; false when it is not a
// directory afterwards.
bool MakeNodeDirectory(const std::string &path);

// In the caller's process: starts argv[0] (a path, or a name looked for along PATH) in the
// directory `directory_fd` is open on, with standard input and output on /dev/null, standard
// error kept, the descriptors of `keep_fds` (the caller's socket, the node's lock) inherited
// under their numbers, umask 007 (the board's files are for its user and group), the variables
// of `set_env` set and those of `unset_env` removed. Returns only when the program could not be
// started, after saying why on standard error.
void ExecDoor(const std::vector<std::string> &argv, int directory_fd,
              const std::vector<int> &keep_fds,
              const std::vector<std::pair<std::string, std::string>> &set_env,
              const std::vector<std::string> &unset_env);
// The directory of the running program itself (not ZEVANO_DIR), ending in '/'; empty when
// unknown.
[[nodiscard]] std::string OwnProgramDirectory();
// Whether path names a file this process may execute.
[[nodiscard]] bool IsExecutable(const std::string &path);

// Ends the caller's process at once (after ExecDoor failed, or when the caller went).
[[noreturn]] void EndThisProcess(int code);

} // namespace zevano::platform
