// Messages written by the JAM writer, read back through jamnntpd, an NNTP server that serves JAM
// bases with its own JAM library (Debian package jamnntpd, its i386 build). The server runs on
// 127.0.0.1 on a free port with configuration files of the test's own and is stopped at the end.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "msgbase/jam_format.h"
#include "msgbase/jam_message_base.h"
#include "platform/file.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace zevano::msgbase {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kIoTimeout = std::chrono::seconds(10);
constexpr std::size_t kMaxReply = 4u << 20;

std::optional<std::string> FindJamnntpd() {
  for (const char* p : {"/usr/sbin/jamnntpd", "/usr/bin/jamnntpd", "/usr/local/sbin/jamnntpd"})
    if (std::filesystem::exists(p)) return std::string(p);
  return std::nullopt;
}

// A port on 127.0.0.1 that nothing listens on at the moment.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

// A line-oriented NNTP connection with bounded waits.
class NntpClient {
 public:
  ~NntpClient() {
    if (fd_ >= 0) close(fd_);
  }
  bool Connect(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd_);
      fd_ = -1;
      return false;
    }
    return true;
  }
  // One reply line without its CR LF; empty on timeout or end of connection.
  std::string Line() {
    const auto deadline = Clock::now() + kIoTimeout;
    for (;;) {
      const auto eol = buffer_.find("\r\n");
      if (eol != std::string::npos) {
        std::string line = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 2);
        return line;
      }
      if (!Fill(deadline)) return {};
    }
  }
  // The lines of a multi-line reply up to the "." line, dot-stuffing undone.
  std::optional<std::vector<std::string>> Block() {
    std::vector<std::string> lines;
    std::size_t total = 0;
    const auto deadline = Clock::now() + kIoTimeout;
    while (Clock::now() < deadline && total < kMaxReply) {
      const auto eol = buffer_.find("\r\n");
      if (eol == std::string::npos) {
        if (!Fill(deadline)) return std::nullopt;
        continue;
      }
      std::string line = buffer_.substr(0, eol);
      buffer_.erase(0, eol + 2);
      if (line == ".") return lines;
      if (line.rfind("..", 0) == 0) line.erase(0, 1);
      total += line.size();
      lines.push_back(std::move(line));
    }
    return std::nullopt;
  }
  std::string Command(const std::string& command) {
    const std::string out = command + "\r\n";
    if (send(fd_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
      return {};
    return Line();
  }

 private:
  bool Fill(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || buffer_.size() > kMaxReply) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[4096];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string buffer_;
};

// jamnntpd with the test's configuration, stopped (and collected) on destruction.
class JamNntpServer {
 public:
  ~JamNntpServer() { Stop(); }
  // Starts the server on a free port and waits until it takes connections.
  bool Start(const std::string& exe, const std::string& dir) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = FreePort();
      if (port_ <= 0) return false;
      const std::string port = std::to_string(port_);
      const std::string out = dir + "server.out";
      std::vector<std::string> args = {exe,       "-port",   port,
                                       "-groups", dir + "jamnntpd.groups",
                                       "-allow",  dir + "jamnntpd.allow",
                                       "-users",  dir + "jamnntpd.users",
                                       "-xlat",   dir + "jamnntpd.xlat",
                                       "-logfile", dir + "jamnntpd.log",
                                       "-noecholog", "-noencode", "-max", "2"};
      pid_ = fork();
      if (pid_ < 0) return false;
      if (pid_ == 0) {
        setpgid(0, 0);
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
          dup2(fd, 1);
          dup2(fd, 2);
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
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
        if (waitpid(pid_, &status, WNOHANG) == pid_) {  // ended: the port was taken after all
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      Stop();
    }
    return false;
  }
  void Stop() {
    if (pid_ <= 0) return;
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
  [[nodiscard]] int Port() const noexcept { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = -1;
};

struct Article {
  std::map<std::string, std::string> headers;
  std::vector<std::string> body;
};

std::optional<Article> FetchArticle(NntpClient& nntp, int number) {
  const std::string status = nntp.Command("ARTICLE " + std::to_string(number));
  if (status.rfind("220 ", 0) != 0) return std::nullopt;
  auto lines = nntp.Block();
  if (!lines) return std::nullopt;
  Article a;
  std::size_t i = 0;
  for (; i < lines->size() && !(*lines)[i].empty(); ++i) {
    const std::string& h = (*lines)[i];
    const auto colon = h.find(": ");
    if (colon != std::string::npos) a.headers[h.substr(0, colon)] = h.substr(colon + 2);
  }
  // format=flowed: a line ending in a space goes on in the next one; a leading space was added.
  std::string pending;
  for (++i; i < lines->size(); ++i) {
    std::string line = (*lines)[i];
    if (!line.empty() && line[0] == ' ') line.erase(0, 1);
    pending += line;
    if (!line.empty() && line.back() == ' ' && line != "-- ") continue;
    a.body.push_back(pending);
    pending.clear();
  }
  if (!pending.empty()) a.body.push_back(pending);
  while (!a.body.empty() && a.body.back().empty()) a.body.pop_back();
  return a;
}

// The lines of a stored text as a reader shows them: CR ends a line, LF is no character.
std::vector<std::string> ShownLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (const char c : text) {
    if (c == '\r')
      lines.emplace_back();
    else if (c != '\n')
      lines.back() += c;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

const std::string kPid = "\x01PID: ZEVANO V2.15g\r";

OutgoingMessage Statement(std::string to, std::string body) {
  OutgoingMessage m;
  m.from = "ZEVANO V2.15g";
  m.to = std::move(to);
  m.subject = "Deine Telefonkosten";
  m.text = kPid + body;
  m.origin = m.destination = {2, 2454, 100, 0};
  return m;
}

// A statement of the usual kind: greeting, listing with box lines, totals. Umlauts in CP437.
std::string StatementBody(int calls) {
  std::string s = "Hallo J\x94rg,\r\nhier ist Deine Telefonkostenabrechnung f\x81r M\x84rz.\r\n\r\n";
  s += "\xDA" + std::string(76, '\xC4') + "\xBF\r\n";
  s += "\xB3 Nr.   Vorwahl         Datum    Logon Minuten Tarif        Zone        Einh.\xB3\r\n";
  s += "\xC0" + std::string(76, '\xC4') + "\xD9\r\n";
  for (int i = 1; i <= calls; ++i) {
    std::string n = std::to_string(i);
    s += std::string(5 - n.size(), ' ').substr(1) + n +
         "   0221            15.03    14:30 003:12  Nachmittag   Fern           2\r\n";
  }
  s += std::string(79, '\xC4') + "\r\n";
  s += "  Einheiten Gesamt: 2        Kosten Gesamt: 0.24 DM\r\n\r\nGr\x81\xE1" "e\r\n";
  return s;
}

class JamReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = FindJamnntpd();
    if (!exe_)
      GTEST_SKIP() << "jamnntpd is not installed (apt-get install jamnntpd:i386)";
    testing::WriteFileBytes(dir_ / "jamnntpd.allow", "127.0.0.1 * -\n");
    testing::WriteFileBytes(dir_ / "jamnntpd.groups",
                            "$STATEMENTS A 2:2454/100 " + dir_ / "stmts" + "\n" +
                                "!NETMAIL A 2:2454/100 " + dir_ / "netmail" + "\n");
    testing::WriteFileBytes(dir_ / "jamnntpd.users", "sysop geheim * * \"Sysop\"\n");
    // No character translation: the bytes of the base arrive unchanged.
    testing::WriteFileBytes(dir_ / "jamnntpd.xlat", "read * unknown-8bit\npost * \"\"\n");
  }
  std::string ServerLog() const {
    return testing::ReadFileBytes(dir_ / "server.out") + testing::ReadFileBytes(dir_ / "jamnntpd.log");
  }

  std::optional<std::string> exe_;
  testing::TempDir dir_;
  testing::TempDir temp_;
};

TEST_F(JamReaderTest, LocalStatementsReadBackThroughJamnntpd) {
  const OutgoingMessage first = Statement("J\x94rg B\x94hm", StatementBody(1));
  const OutgoingMessage second = Statement("Hans Mueller", "Kurz.\r\n");
  // Long enough to pass through the temporary file.
  const OutgoingMessage third = Statement("Sysop", StatementBody(80));
  ASSERT_GT(third.text.size(), 4000u);
  {
    testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
    for (const OutgoingMessage* m : {&first, &second, &third}) {
      const PostResult r = WriteJamMessage(dir_ / "stmts", *m, temp_.path());
      ASSERT_TRUE(r.ok()) << DescribeFailure(r);
    }
  }
  JamNntpServer server;
  ASSERT_TRUE(server.Start(*exe_, dir_.path())) << ServerLog();
  NntpClient nntp;
  ASSERT_TRUE(nntp.Connect(server.Port()));
  ASSERT_EQ(nntp.Line().substr(0, 3), "200");
  EXPECT_EQ(nntp.Command("GROUP STATEMENTS").substr(0, 12), "211 3 1 3 ST");

  int number = 1;
  for (const OutgoingMessage* m : {&first, &second, &third}) {
    SCOPED_TRACE(m->to);
    const auto article = FetchArticle(nntp, number++);
    ASSERT_TRUE(article) << ServerLog();
    EXPECT_EQ(article->headers.at("X-JAM-From"), m->from);
    EXPECT_EQ(article->headers.at("X-JAM-To"), m->to);
    EXPECT_EQ(article->headers.at("Subject"), m->subject);
    EXPECT_EQ(article->headers.at("X-JAM-Attributes"), "Local Private TypeLocal");
    // Written 14:30 local time, counted as JAM does without a time zone.
    EXPECT_EQ(article->headers.at("Date"), "Fri, 15 Mar 2024 14:30:00 GMT");
    EXPECT_EQ(article->body, ShownLines(m->text));
  }
  // The umlaut bytes arrive as they were written.
  const auto article = FetchArticle(nntp, 1);
  ASSERT_TRUE(article);
  EXPECT_EQ(article->body.at(1), "Hallo J\x94rg,");
  EXPECT_EQ(nntp.Command("QUIT").substr(0, 3), "205");
}

TEST_F(JamReaderTest, NetmailStatementCarriesBothAddresses) {
  OutgoingMessage m = Statement("Sysop", "Hallo Sysop, Deine Kosten: 0.24 DM\r\n");
  m.netmail = true;
  {
    testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
    ASSERT_TRUE(WriteJamMessage(dir_ / "netmail", m, temp_.path()).ok());
  }
  JamNntpServer server;
  ASSERT_TRUE(server.Start(*exe_, dir_.path())) << ServerLog();
  NntpClient nntp;
  ASSERT_TRUE(nntp.Connect(server.Port()));
  ASSERT_EQ(nntp.Line().substr(0, 3), "200");
  // Netmail is shown only to its sender or recipient.
  EXPECT_EQ(nntp.Command("AUTHINFO USER sysop").substr(0, 3), "381");
  EXPECT_EQ(nntp.Command("AUTHINFO PASS geheim").substr(0, 3), "281");
  EXPECT_EQ(nntp.Command("GROUP NETMAIL").substr(0, 9), "211 1 1 1");
  const auto article = FetchArticle(nntp, 1);
  ASSERT_TRUE(article) << ServerLog();
  EXPECT_EQ(article->headers.at("X-JAM-From"), "ZEVANO V2.15g <2:2454/100>");
  EXPECT_EQ(article->headers.at("X-JAM-To"), "Sysop <2:2454/100>");
  EXPECT_EQ(article->headers.at("Subject"), "Deine Telefonkosten");
  EXPECT_EQ(article->headers.at("X-JAM-Attributes"), "Local Private Sent TypeNet");
  EXPECT_EQ(article->body, ShownLines(m.text));
  nntp.Command("QUIT");
}

TEST_F(JamReaderTest, BaseWithoutLastReadFileIsRefusedByTheReader) {
  // Why every base gets its .jlr file: without it the reader does not open the base.
  {
    testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
    ASSERT_TRUE(WriteJamMessage(dir_ / "stmts", Statement("Hans Mueller", "x\r\n")).ok());
  }
  ASSERT_EQ(platform::DeleteFile(dir_ / "stmts.jlr"), 0);
  JamNntpServer server;
  ASSERT_TRUE(server.Start(*exe_, dir_.path())) << ServerLog();
  {
    NntpClient nntp;
    ASSERT_TRUE(nntp.Connect(server.Port()));
    ASSERT_EQ(nntp.Line().substr(0, 3), "200");
    EXPECT_NE(nntp.Command("GROUP STATEMENTS").substr(0, 3), "211");
    nntp.Command("QUIT");
  }
  // The next message puts the file back, and the base is readable again.
  {
    testing::FakeClock clock(testing::At(2024, 3, 15, 14, 31, 0));
    ASSERT_TRUE(WriteJamMessage(dir_ / "stmts", Statement("Hans Mueller", "y\r\n")).ok());
  }
  NntpClient nntp;
  ASSERT_TRUE(nntp.Connect(server.Port()));
  ASSERT_EQ(nntp.Line().substr(0, 3), "200");
  EXPECT_EQ(nntp.Command("GROUP STATEMENTS").substr(0, 9), "211 2 1 2");
  nntp.Command("QUIT");
}

}  // namespace
}  // namespace zevano::msgbase
