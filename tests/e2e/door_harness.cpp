/*
 * Starts a door program as a child process and lets a test play its caller over a pty or a socket
 * pair. DoorTree prepares the files on disk and must be written before the door starts; its
 * Options then feed the DoorProcess constructor, which builds the environment, forks and executes
 * the program. From there the parent holds the other end of the line: what it reads gathers in one
 * buffer that the waiting methods search, and reaping the child fixes its status, resource usage
 * and timing for later calls. SysopTerminal gives the test a second, independent pty with its own
 * buffer.
 */
#include "door_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zevano::e2e {
namespace {

constexpr const char *kFaketimeLib = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// Monotonic, so a change of the system's wall clock cannot stretch or cut short a deadline.
long long NowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// The process id separates test processes running at once, the counter separates calls within one:
// "/tmp/zevano-door-stderr-1234-0", then "-1".
std::string TempPath(const char *what) {
  static std::atomic<int> counter{0};
  const char *tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/zevano-door-" + what + "-" +
         std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

std::string FindInPath(const std::string &name) {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry stands for the current directory.
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

} // namespace

bool HaveProgram(const char *name) { return !FindInPath(name).empty(); }

DoorProcess::DoorProcess(const DoorOptions &options) : stderr_path_(TempPath("stderr")) {
  std::vector<std::string> envv;
  // The door does not inherit the test's environment: just PATH, TERM and TZ are handed on here,
  // and with replace_env not even these.
  if (!options.replace_env) {
    const char *path = std::getenv("PATH");
    envv.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
    envv.push_back("TERM=xterm");
    if (const char *tz = std::getenv("TZ"))
      envv.push_back(std::string("TZ=") + tz);
  }
  // Even a host that replaces the environment cannot take this from a sanitizer build: the
  // preloaded clock comes before the sanitizer's runtime.
  envv.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
  if (!options.fake_time.empty()) {
    // Preloaded directly, so that the door itself is the child (signals reach it).
    envv.push_back(std::string("LD_PRELOAD=") + kFaketimeLib);
    // The "@" makes the faked clock start at this time and run on; without it the time would stand
    // still.
    envv.push_back("FAKETIME=@" + options.fake_time);
  }
  for (const auto &[k, v] : options.env)
    envv.push_back(k + "=" + v);
  // kSocketNamedByDropFile also gets descriptor 3 below, but no variable here, so the door has to
  // learn of it from the drop file.
  if (options.line == LineKind::kSocket)
    envv.push_back("ZEVANO_LINE=fd:3");
  if (options.line == LineKind::kTelnet)
    envv.push_back("ZEVANO_LINE=telnet:3");

  std::vector<std::string> argv{options.program};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  std::vector<char *> cargv;
  // These pointers lead into the strings of argv and envv, so neither vector may change from here
  // until execve. Both lists are finished before the fork, which leaves the child little more than
  // system calls to make.
  for (auto &a : argv)
    cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<char *> cenv;
  for (auto &e : envv)
    cenv.push_back(e.data());
  cenv.push_back(nullptr);

  int child_end = -1;
  if (options.line == LineKind::kPty) {
    // Close-on-exec keeps the master out of the door and of other doors started later; a copy held
    // there would keep the line open after HangUp.
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0)
      throw std::runtime_error("no pty");
    pty_name_ = ::ptsname(fd_);
    winsize ws{};
    // Set before the fork, so the door finds 25 rows and 80 columns from its first look.
    ws.ws_row = 25;
    ws.ws_col = 80;
    ::ioctl(fd_, TIOCSWINSZ, &ws);
  } else {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
      throw std::runtime_error("no socket pair");
    fd_ = sv[0];
    child_end = sv[1];
  }
  const int err = ::open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

  pid_ = ::fork();
  if (pid_ == 0) {
    ::setsid();
    if (options.line == LineKind::kPty) {
      const int slave = ::open(pty_name_.c_str(), O_RDWR); // becomes the controlling terminal
      if (slave < 0)
        ::_exit(126);
      ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(slave, 0);
      ::dup2(slave, 1);
      ::dup2(options.stderr_on_line ? slave : err, 2);
    } else {
      // With input and output on the null device, descriptor 3 is the door's way to the caller.
      // The copies made by dup2 lose close-on-exec and so survive execve.
      const int null_fd = ::open("/dev/null", O_RDWR);
      ::dup2(null_fd, 0);
      ::dup2(null_fd, 1);
      ::dup2(child_end, 3);
      ::dup2(options.stderr_on_line ? child_end : err, 2);
    }
    ::close_range(4, ~0U, 0);
    // Failures in the child show up as exit codes from Wait: 126 for a failed setup step, 127 for
    // a failed execve. A relative program path is resolved after this change of directory, and
    // PATH is not searched.
    if (!options.work_dir.empty() && ::chdir(options.work_dir.c_str()) != 0)
      ::_exit(126);
    ::execve(cargv[0], cargv.data(), cenv.data());
    ::_exit(127);
  }
  ::close(err);
  // While the parent held this copy, the end of the door would not close the socket's far side.
  if (child_end >= 0)
    ::close(child_end);
  // Until HangUp or Signal moves the mark, EndedAfterMs counts from the start of the door.
  mark_ms_ = NowMs();
}

DoorProcess::~DoorProcess() {
  // Once reaped, the process id may belong to another process, so it must not be signalled again.
  if (!ended_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0)
    ::close(fd_);
  ::unlink(stderr_path_.c_str());
}

void DoorProcess::Send(std::string_view bytes) {
  // A write may take just part of the bytes: if 300 of 800 go out, the next round sends the
  // remaining 500. An error other than EINTR drops the rest silently.
  while (!bytes.empty() && fd_ >= 0) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void DoorProcess::ReadAvailable(int timeout_ms) {
  if (fd_ < 0)
    return;
  // Makes at most one read of up to 4096 bytes, so callers loop; a timeout or an interrupted poll
  // simply adds nothing.
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0)
    return;
  if (!(p.revents & POLLIN))
    return;
  char buf[4096];
  const ssize_t n = ::read(fd_, buf, sizeof buf);
  if (n > 0)
    received_.append(buf, static_cast<std::size_t>(n));
}

// What the door wrote just before it ended may still be on its way through the pty or the
// socket when the process is reaped: read on until the line has been quiet for a while.
void DoorProcess::DrainAfterEnd() {
  if (fd_ < 0)
    return;
  int quiet = 0;
  // Three rounds in a row without new bytes count as quiet, about 30 ms; the limit of 50 rounds
  // ends the loop even if data keeps coming.
  for (int round = 0; round < 50 && quiet < 3; ++round) {
    const std::size_t before = received_.size();
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
      char buf[4096];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0)
        received_.append(buf, static_cast<std::size_t>(n));
    } else if (p.revents & (POLLHUP | POLLERR)) {
      ::usleep(10000); // the peer is gone; let what it wrote last arrive
    }
    quiet = received_.size() == before ? quiet + 1 : 0;
  }
}

bool DoorProcess::WaitFor(std::string_view needle, int timeout_ms) {
  const long long end = NowMs() + timeout_ms;
  while (received_.find(needle) == std::string::npos) {
    const long long left = end - NowMs();
    if (left <= 0)
      return false;
    const std::size_t before = received_.size();
    ReadAvailable(static_cast<int>(std::min<long long>(left, 50)));
    // A door that has ended will send nothing more, so the search is settled now instead of at the
    // timeout. Wait has already drained the line by then.
    if (received_.size() == before && Wait(0)) {
      ReadAvailable(0);
      return received_.find(needle) != std::string::npos;
    }
  }
  return true;
}

void DoorProcess::ReadFor(int ms) {
  const long long end = NowMs() + ms;
  for (long long left = ms; left > 0; left = end - NowMs())
    ReadAvailable(static_cast<int>(std::min<long long>(left, 50)));
}

std::string DoorProcess::TakeReceived() {
  // Leaves the buffer empty, so a later WaitFor cannot match text from before this call.
  std::string s;
  s.swap(received_);
  return s;
}

void DoorProcess::HangUp() {
  mark_ms_ = NowMs();
  if (fd_ >= 0)
    ::close(fd_);
  // Makes later sends and reads return at once and keeps the destructor from closing the
  // descriptor twice.
  fd_ = -1;
}

void DoorProcess::Signal(int signal_number) {
  mark_ms_ = NowMs();
  ::kill(pid_, signal_number);
}

std::optional<int> DoorProcess::Wait(int timeout_ms) {
  // A timeout of 0 checks once without blocking. After the end has been seen, further calls return
  // the same result from the stored status.
  const long long end = NowMs() + timeout_ms;
  while (!ended_) {
    const pid_t r = ::wait4(pid_, &status_, WNOHANG, &usage_);
    if (r == pid_) {
      ended_ = true;
      ended_after_ms_ = static_cast<long>(NowMs() - mark_ms_);
      DrainAfterEnd();
      break;
    }
    if (NowMs() >= end)
      return std::nullopt;
    // Keep the line drained meanwhile, so that the door never waits for room.
    ReadAvailable(10);
  }
  if (WIFEXITED(status_))
    return WEXITSTATUS(status_);
  // A door killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status_))
    return 128 + WTERMSIG(status_);
  return -1;
}

// With stderr_on_line the file exists but stays empty.
std::string DoorProcess::Stderr() const {
  std::ifstream in(stderr_path_, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

DoorTree::DoorTree() {
  dir.MakeDir("RA/TXT");
  testing::WriteFileBytes(bbs.RaDir() + "ENGLISH.RAL", "PROMPTS=800\r\n");
  testing::WriteLanguageRa(bbs.RaDir() + "LANGUAGE.RA",
                           {{"English", bbs.RaDir() + "ENGLISH.RAL", bbs.TextDir()}});
}

// Changes to bbs, exit_info or com_port reach the disk here, so make them before this call.
void DoorTree::Write() {
  bbs.Write();
  testing::WriteExitInfo(ExitInfoPath(), exit_info);
  testing::WriteDorInfo(node_dir + "DORINFO1.DEF", com_port);
}

DoorOptions DoorTree::Options(const std::string &program) const {
  DoorOptions o;
  o.program = program;
  o.work_dir = node_dir;
  o.env = bbs.Environment();
  return o;
}

std::string DoorTree::Log() const {
  const std::string p = bbs.RaDir() + "RA.LOG";
  return testing::PathExists(p) ? testing::ReadFileBytes(p) : std::string();
}

SysopTerminal::SysopTerminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
    name_ = ::ptsname(master_);
  // Non-blocking, so that the loop in Drain ends when nothing is left to read.
  if (master_ >= 0)
    (void)::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

SysopTerminal::~SysopTerminal() {
  if (master_ >= 0)
    ::close(master_);
}

void SysopTerminal::Type(std::string_view keys) {
  Drain();
  if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("the sysop's keys were not taken");
}

void SysopTerminal::Drain() {
  char buf[4096];
  ssize_t n = 0;
  while ((n = ::read(master_, buf, sizeof buf)) > 0)
    seen_.append(buf, static_cast<std::size_t>(n));
}

bool SysopTerminal::WaitFor(std::string_view needle, int timeout_ms) {
  // Reads and searches before checking the deadline, so even a timeout of 0 looks once at what has
  // already arrived.
  const long long until = NowMs() + timeout_ms;
  for (;;) {
    Drain();
    if (seen_.find(needle) != std::string::npos)
      return true;
    const long long left = until - NowMs();
    if (left <= 0)
      return false;
    pollfd p{master_, POLLIN, 0};
    (void)::poll(&p, 1, static_cast<int>(std::min(left, 100LL)));
  }
}

std::string ZevanoPath() { return ZEVANO_ZEVANO_PATH; }
std::string DoorProbePath() { return ZEVANO_DOOR_PROBE_PATH; }

} // namespace zevano::e2e
