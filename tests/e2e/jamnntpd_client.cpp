#include "jamnntpd_client.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "testing/temp_dir.h"

namespace zevano::e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kIoTimeout = std::chrono::seconds(10);
constexpr std::size_t kMaxReply = 4u << 20;

} // namespace

namespace {

// Whether the kernel runs the binary at all: an installed jamnntpd may be an i386 build, and a
// kernel without 32-bit support refuses it with ENOEXEC. The child reports a failed exec through a
// close-on-exec pipe; a successful one closes the pipe and is ended at once.
bool Executable(const char *path) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    return false;
  const pid_t pid = fork();
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (pid == 0) {
    close(report[0]);
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    char *const argv[] = {const_cast<char *>(path), nullptr};
    execv(path, argv);
    const int err = errno;
    (void)!write(report[1], &err, sizeof err);
    _exit(127);
  }
  close(report[1]);
  int err = 0;
  ssize_t got;
  do {
    got = read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got <= 0)
    kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return got <= 0;
}

} // namespace

std::optional<std::string> FindJamnntpd() {
  // The build tree's copy first: a packaged amd64 build would miscount messages.
  for (const char *p : {ZEVANO_JAMNNTPD_PATH, "/usr/sbin/jamnntpd", "/usr/bin/jamnntpd",
                        "/usr/local/sbin/jamnntpd"})
    if (std::filesystem::exists(p) && Executable(p))
      return std::string(p);
  return std::nullopt;
}

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

void WriteJamnntpdConfig(const std::string &dir, const std::string &groups) {
  testing::WriteFileBytes(dir + "jamnntpd.allow", "127.0.0.1 * -\n");
  testing::WriteFileBytes(dir + "jamnntpd.groups", groups);
  testing::WriteFileBytes(dir + "jamnntpd.users", "sysop geheim * * \"Sysop\"\n");
  testing::WriteFileBytes(dir + "jamnntpd.xlat", "read * unknown-8bit\npost * \"\"\n");
}

std::string JamnntpdLog(const std::string &dir) {
  return testing::ReadFileBytes(dir + "jamnntpd.out") +
         testing::ReadFileBytes(dir + "jamnntpd.log");
}

NntpClient::~NntpClient() {
  if (fd_ >= 0)
    close(fd_);
}

bool NntpClient::Connect(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0)
    return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

std::string NntpClient::Line() {
  const auto deadline = Clock::now() + kIoTimeout;
  for (;;) {
    const auto eol = buffer_.find("\r\n");
    if (eol != std::string::npos) {
      std::string line = buffer_.substr(0, eol);
      buffer_.erase(0, eol + 2);
      return line;
    }
    if (!Fill(deadline))
      return {};
  }
}

std::optional<std::vector<std::string>> NntpClient::Block() {
  std::vector<std::string> lines;
  std::size_t total = 0;
  const auto deadline = Clock::now() + kIoTimeout;
  while (Clock::now() < deadline && total < kMaxReply) {
    const auto eol = buffer_.find("\r\n");
    if (eol == std::string::npos) {
      if (!Fill(deadline))
        return std::nullopt;
      continue;
    }
    std::string line = buffer_.substr(0, eol);
    buffer_.erase(0, eol + 2);
    if (line == ".")
      return lines;
    if (line.rfind("..", 0) == 0)
      line.erase(0, 1);
    total += line.size();
    lines.push_back(std::move(line));
  }
  return std::nullopt;
}

std::string NntpClient::Command(const std::string &command) {
  const std::string out = command + "\r\n";
  if (send(fd_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
    return {};
  return Line();
}

bool NntpClient::Fill(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0 || buffer_.size() > kMaxReply)
    return false;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
    return false;
  char chunk[4096];
  const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
  if (n <= 0)
    return false;
  buffer_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

bool JamNntpServer::Start(const std::string &exe, const std::string &dir) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = FreePort();
    if (port_ <= 0)
      return false;
    const std::string port = std::to_string(port_);
    const std::string out = dir + "jamnntpd.out";
    std::vector<std::string> args = {exe,
                                     "-port",
                                     port,
                                     "-groups",
                                     dir + "jamnntpd.groups",
                                     "-allow",
                                     dir + "jamnntpd.allow",
                                     "-users",
                                     dir + "jamnntpd.users",
                                     "-xlat",
                                     dir + "jamnntpd.xlat",
                                     "-logfile",
                                     dir + "jamnntpd.log",
                                     "-noecholog",
                                     "-noencode",
                                     "-max",
                                     "2"};
    pid_ = fork();
    if (pid_ < 0)
      return false;
    if (pid_ == 0) {
      setpgid(0, 0);
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      std::vector<char *> argv;
      for (std::string &a : args)
        argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      NntpClient probe;
      if (probe.Connect(port_)) {
        probe.Command("QUIT");
        return true;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) { // ended: the port was taken after all
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
  }
  return false;
}

void JamNntpServer::Stop() {
  if (pid_ <= 0)
    return;
  kill(-pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
}

std::vector<std::string> ShownLines(const std::string &text) {
  std::vector<std::string> lines(1);
  for (const char c : text) {
    if (c == '\r')
      lines.emplace_back();
    else if (c != '\n')
      lines.back() += c;
  }
  while (!lines.empty() && lines.back().empty())
    lines.pop_back();
  return lines;
}

} // namespace zevano::e2e
