#pragma once
// jamnntpd, an NNTP server that serves JAM bases with its own JAM library (Debian's jamnntpd 1.3,
// built into the build tree by scripts/build-jamnntpd.sh with its fix for 64-bit Linux), run on
// 127.0.0.1 on a free port with the test's own configuration, and a line-oriented NNTP client to
// read articles back through it.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zevano::e2e {

// The build tree's jamnntpd or else an installed one, if this kernel can run it.
std::optional<std::string> FindJamnntpd();

// Why a test that needs jamnntpd skips when FindJamnntpd finds none.
inline constexpr const char *kNoJamnntpd =
    "jamnntpd not found: the build tree has none (cmake runs scripts/build-jamnntpd.sh, which "
    "needs the Debian source archive, dpkg-dev and make) and no installed one runs on this kernel";

// A port on 127.0.0.1 that nothing listens on at the moment.
int FreePort();

// Writes jamnntpd.allow (127.0.0.1 only), jamnntpd.users (sysop, password geheim), jamnntpd.xlat
// (no character translation: the bytes of the base arrive unchanged) and jamnntpd.groups with
// the given lines into dir (ending in '/').
void WriteJamnntpdConfig(const std::string &dir, const std::string &groups);

// What the server wrote to its output and its log file in dir, for failure messages.
std::string JamnntpdLog(const std::string &dir);

// A line-oriented NNTP connection with bounded waits.
class NntpClient {
public:
  NntpClient() = default;
  NntpClient(const NntpClient &) = delete;
  NntpClient &operator=(const NntpClient &) = delete;
  ~NntpClient();
  bool Connect(int port);
  // One reply line without its CR LF; empty on timeout or end of connection.
  std::string Line();
  // The lines of a multi-line reply up to the "." line, dot-stuffing undone.
  std::optional<std::vector<std::string>> Block();
  // Sends one command line and returns the status line of the reply.
  std::string Command(const std::string &command);

private:
  bool Fill(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  std::string buffer_;
};

// jamnntpd with the configuration files in dir, stopped (and collected) on destruction.
class JamNntpServer {
public:
  JamNntpServer() = default;
  JamNntpServer(const JamNntpServer &) = delete;
  JamNntpServer &operator=(const JamNntpServer &) = delete;
  ~JamNntpServer() { Stop(); }
  // Starts the server on a free port and waits until it takes connections.
  bool Start(const std::string &exe, const std::string &dir);
  void Stop();
  [[nodiscard]] int Port() const noexcept { return port_; }

private:
  pid_t pid_ = -1;
  int port_ = -1;
};

// The lines of a stored text as a reader shows them: CR ends a line, LF is no character; empty
// lines at the end dropped.
std::vector<std::string> ShownLines(const std::string &text);

} // namespace zevano::e2e
