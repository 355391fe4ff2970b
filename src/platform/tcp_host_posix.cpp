#include "platform/tcp_host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zevano::platform {
namespace {

// Set from the signal handler and never cleared, so a stop request stays in force however late it
// is polled.
std::atomic<bool> g_stop{false};

void OnStopSignal(int) { g_stop.store(true); }

// The port follows the last colon and IPv6 gets no brackets, so ::1 on port 4000 reads "::1:4000".
std::string PeerText(const sockaddr_storage &addr) {
  char text[INET6_ADDRSTRLEN] = {};
  int port = 0;
  if (addr.ss_family == AF_INET) {
    const auto *a = reinterpret_cast<const sockaddr_in *>(&addr);
    ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto *a = reinterpret_cast<const sockaddr_in6 *>(&addr);
    ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    port = ntohs(a->sin6_port);
  } else {
    return "?";
  }
  return std::string(text) + ":" + std::to_string(port);
}

} // namespace

// Every failure after the socket exists must close it before returning, since the caller gets only
// -1.
int ListenTcp(const std::string &address, int port, std::string *error) {
  sockaddr_storage addr{};
  socklen_t len = 0;
  auto *a4 = reinterpret_cast<sockaddr_in *>(&addr);
  auto *a6 = reinterpret_cast<sockaddr_in6 *>(&addr);
  // Checked before the cast to 16 bits, where 65536 would wrap to 0 and quietly ask for a free
  // port.
  if (port < 0 || port > 65535) {
    if (error)
      *error = "port " + std::to_string(port) + " is out of range";
    return -1;
  }
  // a4 and a6 view the same zeroed storage; whichever parse succeeds sets the family, and that
  // later picks the socket type.
  if (::inet_pton(AF_INET, address.c_str(), &a4->sin_addr) == 1) {
    a4->sin_family = AF_INET;
    a4->sin_port = htons(static_cast<std::uint16_t>(port));
    len = sizeof(sockaddr_in);
  } else if (::inet_pton(AF_INET6, address.c_str(), &a6->sin6_addr) == 1) {
    a6->sin6_family = AF_INET6;
    a6->sin6_port = htons(static_cast<std::uint16_t>(port));
    len = sizeof(sockaddr_in6);
  } else {
    if (error)
      *error = "'" + address + "' is not an IPv4 or IPv6 address";
    return -1;
  }
  const int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error)
      *error = std::strerror(errno);
    return -1;
  }
  // Lets a restarted host bind its port again while old connections still linger in TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(fd, 16) != 0) {
    // errno is read before close, which may overwrite it.
    if (error)
      *error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

// Asks the kernel rather than remembering the request, so a listener opened with port 0 reports
// the port it really got.
int ListeningPort(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
    return -1;
  if (addr.ss_family == AF_INET)
    return ntohs(reinterpret_cast<sockaddr_in *>(&addr)->sin_port);
  if (addr.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port);
  return -1;
}

std::optional<Caller> AcceptCaller(int listen_fd, int timeout_ms) {
  pollfd p{listen_fd, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0)
    return std::nullopt;
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr *>(&addr), &len, SOCK_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  // Standard input, output and error of the door are its own: the socket never takes them.
  if (fd <= 2) {
    // Accept hands out the lowest free number, so with descriptor 1 closed the socket would land
    // on 1; the duplicate gets 3 or higher. A plain duplicate would lose close-on-exec, hence this
    // variant.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    if (moved < 0)
      return std::nullopt;
    fd = moved;
  }
  return Caller{fd, PeerText(addr)};
}

bool SendToCaller(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // May take only part of the bytes, so the loop drops what went and sends the rest.
    // MSG_NOSIGNAL turns a vanished peer into an error return, needed in the caller's process,
    // where SIGPIPE has its default, fatal action again.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// max_bytes must be at least 1: a read of zero bytes returns 0, which counts here as a hangup. One
// call brings at most 512 bytes, so larger amounts take repeated calls.
int ReceiveFromCaller(int fd, std::string &out, std::size_t max_bytes, int timeout_ms, bool peek) {
  pollfd p{fd, POLLIN, 0};
  const int ready = ::poll(&p, 1, timeout_ms);
  if (ready == 0 || (ready < 0 && errno == EINTR))
    return 0;
  if (ready < 0)
    return -1;
  char buf[512];
  const std::size_t want = max_bytes < sizeof buf ? max_bytes : sizeof buf;
  const ssize_t n = ::recv(fd, buf, want, peek ? MSG_PEEK : 0);
  if (n < 0 && (errno == EINTR || errno == EAGAIN))
    return 0;
  // A return of 0 from recv means the peer closed its side; poll reports that as ready too, so a
  // hangup is noticed here and not as a timeout.
  if (n <= 0)
    return -1;
  out.append(buf, static_cast<std::size_t>(n));
  return static_cast<int>(n);
}

void CloseCaller(int fd) {
  if (fd >= 0)
    ::close(fd);
}

void InstallHostSignals() {
  // No SA_RESTART, so a signal breaks a wait in progress and the host gets to look at the stop
  // flag.
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP})
    ::sigaction(sig, &sa, nullptr);
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ::sigaction(SIGPIPE, &ign, nullptr);
}

bool HostStopRequested() noexcept { return g_stop.load(); }

int StartCallerProcess() {
  const pid_t pid = ::fork();
  if (pid != 0)
    return static_cast<int>(pid);
  // Exec resets handlers but keeps ignored signals ignored, so without this the door would inherit
  // the host's ignored SIGPIPE.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
    ::sigaction(sig, &dfl, nullptr);
  return 0;
}

// Never blocks and collects one process per call; call it until it returns nothing, as several
// ends can share one SIGCHLD. A process killed by SIGKILL (9) gives 137.
std::optional<std::pair<int, int>> ReapEndedProcess() {
  int status = 0;
  const pid_t pid = ::waitpid(-1, &status, WNOHANG);
  if (pid <= 0)
    return std::nullopt;
  const int code = WIFEXITED(status)     ? WEXITSTATUS(status)
                   : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                         : -1;
  return std::make_pair(static_cast<int>(pid), code);
}

void EndCallerProcess(int pid, bool now) {
  // The guard matters: kill with 0 reaches the whole process group and -1 every process it may
  // signal, and -1 is what a failed StartCallerProcess returns.
  if (pid > 0)
    ::kill(static_cast<pid_t>(pid), now ? SIGKILL : SIGTERM);
}

bool MakeNodeDirectory(const std::string &path) {
  if (::mkdir(path.c_str(), 0770) != 0 && errno != EEXIST)
    return false;
  // EEXIST also covers files and links, so the type is checked afterwards; lstat does not follow,
  // so a link to a directory is refused.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ExecDoor(const std::vector<std::string> &argv, int directory_fd,
              const std::vector<int> &keep_fds,
              const std::vector<std::pair<std::string, std::string>> &set_env,
              const std::vector<std::string> &unset_env) {
  auto fail = [&](const char *what) {
    std::fprintf(stderr, "zevhost: cannot start %s: %s: %s\n",
                 argv.empty() ? "the door" : argv[0].c_str(), what, std::strerror(errno));
  };
  if (argv.empty() || argv[0].empty()) {
    errno = EINVAL;
    return fail("no program");
  }
  if (directory_fd >= 0 && ::fchdir(directory_fd) != 0)
    return fail("the node folder");
  for (const auto &[name, value] : set_env)
    ::setenv(name.c_str(), value.c_str(), 1);
  for (const auto &name : unset_env)
    ::unsetenv(name.c_str());
  // As zevano-door starts the door: group may write the board's files, others get nothing.
  ::umask(007);
  const int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd < 0)
    return fail("/dev/null");
  ::dup2(null_fd, STDIN_FILENO);
  ::dup2(null_fd, STDOUT_FILENO);
  // Only the kept descriptors go to the door: whatever else the host was given stays behind.
  for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) {
    bool keep = false;
    for (const int k : keep_fds)
      keep = keep || k == fd;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0)
      continue;
    if (!keep)
      ::close(fd);
    else if (::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) != 0)
      return fail("a descriptor for the door");
  }
  ::close_range(1024, ~0U, 0);
  std::vector<char *> args;
  for (const std::string &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  if (argv[0].find('/') != std::string::npos)
    ::execv(args[0], args.data());
  else
    ::execvp(args[0], args.data());
  fail("exec");
}

std::string OwnProgramDirectory() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0)
    return {};
  // readlink adds no terminator, so the length must come from n.
  std::string path(buf, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

bool IsExecutable(const std::string &path) {
  struct stat st {};
  // The regular-file test is needed because directories also carry execute permission, meaning
  // search.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Skips exit handlers and stdio flushing, so buffers copied by fork are not written a second time.
void EndThisProcess(int code) { ::_exit(code); }

} // namespace zevano::platform
