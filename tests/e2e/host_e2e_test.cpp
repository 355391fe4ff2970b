// zevhost with real callers: raw sockets that answer the telnet negotiation as a client does,
// against a probe door that tells what it was given; and Debian's telnet client in tmux
// calling the door zevano on the sample installation.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "records/version.h"
#include "shell_testing.h"
#include "testing/temp_dir.h"

namespace zevano::e2e {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Polls until check() holds or timeout_ms passed (generous: CI machines are slow).
template <typename Check> bool Eventually(Check check, int timeout_ms = 15000) {
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    if (check())
      return true;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return check();
}

// zevhost running with its standard error in a log file.
class Host {
public:
  Host(const std::vector<std::string> &args, const std::string &log,
       const std::vector<std::string> &env = {})
      : log_(log) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 2);
      for (const auto &e : env)
        ::putenv(const_cast<char *>(e.c_str()));
      std::vector<char *> argv{const_cast<char *>(ZEVANO_ZEVHOST_PATH)};
      for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Host() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  [[nodiscard]] std::string Log() const { return ReadFile(log_); }
  // The port from "listening on ADDRESS port N", once it is logged.
  [[nodiscard]] int Port() const {
    int port = -1;
    Eventually([&] {
      const std::string log = Log();
      const std::size_t at = log.find(" port ");
      if (at == std::string::npos || log.find(", ", at) == std::string::npos)
        return false;
      port = std::stoi(log.substr(at + 6));
      return true;
    });
    return port;
  }
  bool LogHas(const std::string &text) const {
    return Eventually([&] { return Log().find(text) != std::string::npos; });
  }
  void Terminate() const { ::kill(pid_, SIGTERM); }
  // kill -9: its doors go on without it.
  void Kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = 128 + SIGKILL;
  }
  // Its exit code, or nothing while it runs after timeout_ms.
  std::optional<int> Wait(int timeout_ms = 30000) {
    Eventually(
        [&] {
          int status = 0;
          if (::waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          return status_.has_value();
        },
        timeout_ms);
    return status_;
  }

private:
  std::string log_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A caller on a raw TCP socket.
class Caller {
public:
  explicit Caller(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  }
  ~Caller() { HangUp(); }
  Caller(const Caller &) = delete;
  Caller &operator=(const Caller &) = delete;

  [[nodiscard]] bool Connected() const { return connected_; }
  [[nodiscard]] int Fd() const { return fd_; }
  void Send(const std::string &bytes) const {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Reads until `text` came (true), the host hung up or timeout_ms passed.
  bool WaitFor(const std::string &text, int timeout_ms = 15000) {
    for (int waited = 0; waited < timeout_ms && !closed_; waited += 50) {
      if (received_.find(text) != std::string::npos)
        return true;
      Read(50);
    }
    return received_.find(text) != std::string::npos;
  }
  // Reads until the host hangs up.
  bool WaitForHangUp(int timeout_ms = 15000) {
    for (int waited = 0; waited < timeout_ms && !closed_; waited += 50)
      Read(50);
    return closed_;
  }
  [[nodiscard]] const std::string &Received() const { return received_; }
  void HangUp() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

private:
  void Read(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
      return;
    char buf[1024];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0)
      closed_ = true;
    else
      received_.append(buf, static_cast<std::size_t>(n));
  }
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string received_;
};

// What a telnet client sends back to WILL ECHO, WILL SGA, DO SGA, WILL BINARY, DO BINARY.
const std::string kAnswers = "\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x03\xFF\xFD\x00\xFF\xFB\x00"s;
const std::string kNegotiation =
    "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00\xFF\xFE\x22"s;

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) {
    if (!l.empty() && l.back() == '\r')
      l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// Two callers at once on nodes 1 and 2, each with its own door32.sys and its socket as the
// only descriptor beyond standard input, output and error; a third is turned away; a node
// is free again once its door ended; SIGTERM ends the doors and the host.
TEST(Zevhost, CallersGetNodesDropFilesAndTheirSocket) {
  testing::TempDir dir;
  const mode_t mask = ::umask(022);
  const std::string nodes = dir / "nodes";
  Host host({"--port", "0", "--nodes", "2", "--dir", nodes, "--name", "Hans  Meier", "--door",
             ZEVANO_HOST_PROBE_PATH, "--", "KURZ"},
            dir / "host.log", {"ZEVANO_LINE=stdio"});
  ::umask(mask);
  const int port = host.Port();
  ASSERT_GT(port, 0) << host.Log();

  Caller one(port);
  ASSERT_TRUE(one.Connected());
  ASSERT_TRUE(one.WaitFor(kNegotiation)) << ::testing::PrintToString(one.Received());
  EXPECT_EQ(one.Received().rfind(kNegotiation, 0), 0u);
  // The answers and a key in one packet: the door gets the key, not the answers.
  one.Send(kAnswers + "x");
  ASSERT_TRUE(one.WaitFor("probe: node 1 for Hans Meier\r\n")) << one.Received();
  EXPECT_TRUE(one.WaitFor("first: 120\r\n")) << one.Received();

  Caller two(port);
  ASSERT_TRUE(two.WaitFor(kNegotiation));
  two.Send(kAnswers);
  ASSERT_TRUE(two.WaitFor("probe: node 2 for Hans Meier\r\n")) << two.Received();

  Caller three(port);
  EXPECT_TRUE(three.WaitFor("Every node is busy")) << three.Received();
  EXPECT_TRUE(three.WaitForHangUp());

  for (const std::string node : {"1", "2"}) {
    const auto drop = Lines(ReadFile(nodes + "/NODE" + node + "/door32.sys"));
    ASSERT_EQ(drop.size(), 11u);
    EXPECT_EQ(drop[0], "2");
    EXPECT_EQ(drop[2], "38400");
    EXPECT_EQ(drop[3], "zevhost " + std::string(records::kProgramVersion.substr(8)));
    EXPECT_EQ(drop[5], "Hans Meier");
    EXPECT_EQ(drop[6], "Hans Meier");
    EXPECT_EQ(drop[7], "100");
    EXPECT_EQ(drop[8], "60");
    EXPECT_EQ(drop[9], "1");
    EXPECT_EQ(drop[10], node);
    const std::string probe = ReadFile(nodes + "/NODE" + node + "/probe.txt");
    // The socket and the node's lock, which the door holds for as long as it runs.
    EXPECT_NE(probe.find("fds 0 1 2 "), std::string::npos) << probe;
    const std::string lock = "\nfile " + nodes + "/NODE" + node + "/zevhost.lock\nsocket";
    EXPECT_NE(probe.find(lock), std::string::npos) << probe;
    EXPECT_EQ(probe.find("\nfile "), probe.rfind("\nfile ")) << "more than the lock:\n" << probe;
    EXPECT_NE(probe.find("socket yes\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("arg KURZ\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("ZEVANO_DROPFILE " + nodes + "/NODE" + node + "/door32.sys\n"),
              std::string::npos)
        << probe;
    EXPECT_NE(probe.find("ZEVANO_LINE unset\n"), std::string::npos) << probe;
    // As zevano-door starts it, whatever umask zevhost was started with (here 0022).
    EXPECT_NE(probe.find("umask 0007\n"), std::string::npos) << probe;
  }

  // Node 1's caller types 'q': its door ends with 3, and node 1 is the next caller's.
  one.Send("q");
  EXPECT_TRUE(one.WaitForHangUp());
  EXPECT_TRUE(host.LogHas("node 1: the door ended with exit code 3")) << host.Log();
  Caller four(port);
  ASSERT_TRUE(four.WaitFor(kNegotiation));
  four.Send(kAnswers);
  EXPECT_TRUE(four.WaitFor("probe: node 1 for Hans Meier\r\n")) << four.Received();

  host.Terminate();
  EXPECT_EQ(host.Wait(), 0) << host.Log();
  EXPECT_TRUE(two.WaitForHangUp());
  EXPECT_TRUE(four.WaitForHangUp());
  const std::string log = host.Log();
  EXPECT_NE(log.find("node 1: call from 127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find("node 2: Hans Meier from 127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find("every node is busy"), std::string::npos) << log;
  EXPECT_NE(log.find("stopped"), std::string::npos) << log;
}

// Without --name the caller is asked: typed keys are echoed, rubbed out, cleaned, and the
// NUL of the caller's CR NUL never reaches the door; a caller who gives no name is let go.
TEST(Zevhost, TheCallersNameAskedOverTelnet) {
  testing::TempDir dir;
  const std::string nodes = dir / "nodes";
  Host host({"--port", "0", "--dir", nodes, "--door", ZEVANO_HOST_PROBE_PATH}, dir / "host.log");
  const int port = host.Port();
  ASSERT_GT(port, 0) << host.Log();

  Caller eva(port);
  ASSERT_TRUE(eva.WaitFor("Your name: ")) << ::testing::PrintToString(eva.Received());
  eva.Send(kAnswers + "Evx\x7f"
                      "a  \x1b[1mLehmann\r\0"s);
  ASSERT_TRUE(eva.WaitFor("probe: node 1 for Eva [1mLehmann\r\n")) << eva.Received();
  EXPECT_NE(eva.Received().find("Evx\b \ba  [1mLehmann\r\n"), std::string::npos)
      << ::testing::PrintToString(eva.Received());
  eva.Send("y");
  EXPECT_TRUE(eva.WaitFor("first: 121\r\n")) << eva.Received();

  Caller nobody(port);
  ASSERT_TRUE(nobody.WaitFor("Your name: "));
  nobody.Send(kAnswers + "\r\n  \r\n\x01\r\n");
  EXPECT_TRUE(nobody.WaitForHangUp()) << nobody.Received();
  EXPECT_TRUE(host.LogHas("node 2: 127.0.0.1:")) << host.Log();
  EXPECT_TRUE(host.LogHas("gave no name, hung up")) << host.Log();
  host.Terminate();
  EXPECT_EQ(host.Wait(), 0) << host.Log();
}

// Things a sysop may get wrong end zevhost at once with a message and exit code 2 or 1.
TEST(Zevhost, RefusesWhatItCannotDo) {
  testing::TempDir dir;
  const struct {
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {{"--port", "99999"}, 2, "--port"},
      {{"--bind", "localhost", "--port", "0"}, 1, "'localhost' is not an IPv4 or IPv6 address"},
      {{"--port", "0", "--dir", dir / "no/such/dir"}, 1, "is not a directory"},
  };
  for (const auto &c : cases) {
    Host host(c.args, dir / "host.log");
    EXPECT_EQ(host.Wait(), c.code) << c.args[1];
    EXPECT_NE(host.Log().find(c.message), std::string::npos) << host.Log();
  }
}

bool Have(const std::string &program) {
  int status = 0;
  Shell("command -v " + program, &status);
  return status == 0;
}

// A terminal of its own (tmux, 80 x 25) running one command.
class Terminal {
public:
  Terminal(const std::string &dir, const std::string &command) : socket_(dir + "tmux.sock") {
    Shell(Tmux("new-session -d -x 80 -y 25 -s t " + ShellQuote(command + "; sleep 60")));
  }
  ~Terminal() { Shell(Tmux("kill-server")); }
  Terminal(const Terminal &) = delete;
  Terminal &operator=(const Terminal &) = delete;
  [[nodiscard]] std::string Screen() const { return Shell(Tmux("capture-pane -p -t t")); }
  // The screen once one of the texts is on it, or the last one after the timeout.
  [[nodiscard]] std::string WaitFor(const std::vector<std::string> &texts) const {
    std::string screen;
    Eventually(
        [&] {
          screen = Screen();
          for (const auto &t : texts)
            if (screen.find(t) != std::string::npos)
              return true;
          return false;
        },
        20000);
    return screen;
  }
  void Keys(const std::string &keys) const { Shell(Tmux("send-keys -t t " + keys)); }

private:
  [[nodiscard]] std::string Tmux(const std::string &args) const {
    return "tmux -S " + ShellQuote(socket_) + " -f /dev/null " + args;
  }
  std::string socket_;
};

// A node folder planted by another local user is skipped with a log line and nothing is
// written through it: the caller gets the next node whose folder is a plain one of ours.
TEST(Zevhost, PlantedNodeFoldersAreSkipped) {
  testing::TempDir dir;
  const std::string nodes = dir / "nodes";
  const std::string elsewhere = dir / "elsewhere";
  Shell("mkdir -p " + ShellQuote(nodes) + " " + ShellQuote(elsewhere));
  const struct {
    std::string plant; // shell command that plants NODE1
    std::string logged;
  } cases[] = {
      {"ln -s " + ShellQuote(elsewhere) + " " + ShellQuote(nodes + "/NODE1"),
       "NODE1 is a symbolic link, node skipped"},
      {"echo planted >" + ShellQuote(nodes + "/NODE1"), "NODE1 is not a folder, node skipped"},
      {"mkdir -m 0777 " + ShellQuote(nodes + "/NODE1"),
       "NODE1 may be written by everybody, node skipped"},
      {"mkdir " + ShellQuote(nodes + "/NODE1") + " && ln -s " + ShellQuote(elsewhere + "/lock") +
           " " + ShellQuote(nodes + "/NODE1/zevhost.lock"),
       "NODE1 zevhost.lock is no plain file of ours, node skipped"},
  };
  int run = 0;
  for (const auto &c : cases) {
    Shell("rm -rf " + ShellQuote(nodes + "/NODE1") + " && " + c.plant);
    Host host({"--port", "0", "--nodes", "2", "--dir", nodes, "--name", "Hans Meier", "--door",
               ZEVANO_HOST_PROBE_PATH},
              dir / ("host" + std::to_string(++run) + ".log"));
    const int port = host.Port();
    ASSERT_GT(port, 0) << host.Log();
    Caller caller(port);
    caller.Send(kAnswers);
    EXPECT_TRUE(caller.WaitFor("probe: node 2 for Hans Meier\r\n")) << c.plant << "\n"
                                                                    << host.Log();
    EXPECT_TRUE(host.LogHas("node 1: " + nodes + "/" + c.logged)) << host.Log();
    host.Terminate();
    EXPECT_EQ(host.Wait(), 0);
    EXPECT_EQ(Shell("ls -A " + ShellQuote(elsewhere)), "") << c.plant;
  }
  EXPECT_EQ(ReadFile(nodes + "/NODE1/zevhost.lock"), "");
}

// The name prompt ends 60 s (here --name-time 2) after the caller connected, whatever he sends
// meanwhile; his node is the next caller's.
TEST(Zevhost, TheNamePromptHasAnOverallDeadline) {
  testing::TempDir dir;
  const std::string nodes = dir / "nodes";
  Host host({"--port", "0", "--nodes", "1", "--dir", nodes, "--name-time", "2", "--door",
             ZEVANO_HOST_PROBE_PATH},
            dir / "host.log");
  const int port = host.Port();
  ASSERT_GT(port, 0) << host.Log();
  Caller slow(port);
  slow.Send(kAnswers);
  const auto start = std::chrono::steady_clock::now();
  bool hung_up = false;
  for (int i = 0; i < 40 && !hung_up; ++i) { // a NUL every 250 ms, for up to 10 s
    (void)::send(slow.Fd(), "\0", 1, MSG_NOSIGNAL);
    hung_up = slow.WaitForHangUp(250);
  }
  EXPECT_TRUE(hung_up) << slow.Received();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  EXPECT_TRUE(host.LogHas("gave no name, hung up (2 s from connecting for it)")) << host.Log();
  EXPECT_TRUE(host.LogHas("node 1: the door ended")) << host.Log();
  Caller next(port);
  EXPECT_TRUE(next.WaitFor("zevhost: node 1")) << next.Received();
  host.Terminate();
  EXPECT_EQ(host.Wait(), 0);
}

// The door holds its node: after zevhost was killed with -9 and started again, a node whose
// door still runs is skipped; once that door ended it is handed out again. Callers who left
// leave no node folders behind.
TEST(Zevhost, ADoorHoldsItsNodeAcrossARestartAndLeftNodesAreTidied) {
  testing::TempDir dir;
  const std::string nodes = dir / "nodes";
  const std::vector<std::string> args = {
      "--port", "0",      "--nodes",    "3",      "--dir",
      nodes,    "--name", "Hans Meier", "--door", ZEVANO_HOST_PROBE_PATH};
  auto first = std::make_unique<Host>(args, dir / "first.log");
  int port = first->Port();
  ASSERT_GT(port, 0) << first->Log();
  Caller one(port);
  one.Send(kAnswers);
  ASSERT_TRUE(one.WaitFor("probe: node 1 for Hans Meier\r\n")) << first->Log();
  first->Kill();
  first.reset();

  Host second(args, dir / "second.log");
  port = second.Port();
  ASSERT_GT(port, 0) << second.Log();
  Caller two(port);
  two.Send(kAnswers);
  EXPECT_TRUE(two.WaitFor("probe: node 2 for Hans Meier\r\n")) << second.Log();
  EXPECT_TRUE(second.LogHas("node 1: a door still runs in " + nodes + "/NODE1, node skipped"));
  EXPECT_EQ(Lines(ReadFile(nodes + "/NODE1/door32.sys")).size(), 11u);
  one.Send("q"); // the first host's door ends
  EXPECT_TRUE(one.WaitForHangUp());
  Caller three(port);
  three.Send(kAnswers);
  EXPECT_TRUE(three.WaitFor("probe: node 1 for Hans Meier\r\n")) << second.Log();

  // A flood of callers who hang up at once; then the callers on the doors leave.
  std::vector<std::unique_ptr<Caller>> flood;
  for (int i = 0; i < 30; ++i)
    flood.push_back(std::make_unique<Caller>(port));
  flood.clear();
  two.Send("q");
  three.Send("q");
  EXPECT_TRUE(two.WaitForHangUp());
  EXPECT_TRUE(three.WaitForHangUp());
  EXPECT_TRUE(Eventually([&] {
    // What the probe door left (probe.txt) stays; door32.sys and the lock go.
    return Shell("cd " + ShellQuote(nodes) + " && find . -name door32.sys -o -name zevhost.lock")
        .empty();
  })) << Shell("ls -lR " + ShellQuote(nodes));
  second.Terminate();
  EXPECT_EQ(second.Wait(), 0);
}

// zevano-door, the door's command line for a BBS: the door runs in the node directory with
// ZEVANO_DROPFILE naming the drop file, the board's zevano.env read first and what it sets
// exported (TZ too: the tariff runs on German time), and of its words
// only KURZ, LOGOFF and TEST in any letter case (a path with "test" in it never selects a
// variant).
TEST(ZevanoDoor, StartsTheDoorInTheNodeDirectory) {
  testing::TempDir dir;
  const std::string bin = dir / "bin/";
  const std::string node = dir / "srv/test/NODE1";
  Shell("mkdir -p " + ShellQuote(bin) + " " + ShellQuote(node) + " && cp " +
        ShellQuote(ZEVANO_HOST_SAMPLE_DIR "/../packaging/zevano-door") + " " + ShellQuote(bin) +
        " && touch " + ShellQuote(node + "/door32.sys"));
  {
    std::ofstream door(bin + "zevano");
    door << "#!/bin/sh\necho \"$(pwd)|$ZEVANO_DROPFILE|$*|${ZEVANO_DIR:-}|$(umask)|${TZ:-}\"\n";
    std::ofstream env(dir / "zevano.env");
    env << "ZEVANO_DIR=/srv/board/\nTZ=Europe/Berlin\n";
  }
  Shell("chmod 755 " + ShellQuote(bin + "zevano"));
  const std::string wrapper = "env -u TZ " + ShellQuote(bin + "zevano-door");
  const std::string env = ShellQuote(dir / "zevano.env");
  const struct {
    std::string args;
    std::string shown;
    int exit_code;
  } cases[] = {
      {ShellQuote(node) + " KURZ " + ShellQuote(node) + " x", node + "|" + node + "|KURZ||0007|",
       0},
      {"-e " + env + " " + ShellQuote(node + "/door32.sys") + " LOGOFF TEST",
       node + "|" + node + "/door32.sys|LOGOFF TEST|/srv/board/|0007|Europe/Berlin", 0},
      {ShellQuote(node) + " kurz /Logoff /srv/test", node + "|" + node + "|KURZ LOGOFF||0007|", 0},
      {ShellQuote(node + "/DOOR.SYS"), "neither a drop file nor a node directory", 2},
      {"-e " + ShellQuote(dir / "none.env") + " " + ShellQuote(node), "none.env: no such file", 2},
      {"", "usage: zevano-door", 2},
  };
  for (const auto &c : cases) {
    int status = 0;
    const std::string shown = Shell(wrapper + " " + c.args, &status);
    EXPECT_NE(shown.find(c.shown), std::string::npos) << c.args << "\n" << shown;
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << c.args;
  }
  // Started from a relative drop file name in the directory above, as a BBS may pass it.
  int status = 0;
  const std::string shown = Shell("cd " + ShellQuote(dir / "srv/test") + " && ZEVANO_ENV=" + env +
                                      " " + wrapper + " NODE1/door32.sys",
                                  &status);
  EXPECT_EQ(shown, node + "|" + node + "/door32.sys||/srv/board/|0007|Europe/Berlin\n");
}

// The sample installation as sample/run-telnet-demo.sh lays it out, its callers recorded so
// that Hans Meier's area code is known to the door; env gets what env.sh exports.
void MakeSample(const std::string &out, std::vector<std::string> &env) {
  int status = 0;
  const std::string made = Shell(ShellQuote(ZEVANO_HOST_SAMPLE_DIR "/make-sample.sh") + " " +
                                     ShellQuote(out) + " " + ShellQuote(ZEVANO_HOST_ZEVFIX_PATH),
                                 &status);
  ASSERT_EQ(status, 0) << made;
  const std::string recorded =
      Shell(". " + ShellQuote(out + "/env.sh") + " && cd \"$ZEVANO_DIR\" && " +
                ShellQuote(ZEVANO_HOST_ZEVUTIL_PATH) + " SPEICHERN",
            &status);
  ASSERT_EQ(status, 0) << recorded;
  for (const auto &line : Lines(ReadFile(out + "/env.sh"))) {
    const std::size_t eq = line.find('=');
    if (line.rfind("export ", 0) != 0 || eq == std::string::npos)
      continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '\'')
      value = value.substr(1, value.size() - 2);
    env.push_back(line.substr(7, eq - 7) + "=" + value);
  }
  ASSERT_EQ(env.size(), 3u);
}

// Sixty callers at once on the sample installation: the doors meet at the board's log and
// records, and a door that waits for them still serves its caller, whose socket is open: each
// one sees the cost screen and ends the door, and no door took a busy lock for a hang-up.
TEST(ZevhostCrowd, SixtyDoorsStartedAtOnceServeEveryCaller) {
  constexpr int kCallers = 60;
  testing::TempDir dir;
  const std::string out = dir / "board";
  std::vector<std::string> env;
  ASSERT_NO_FATAL_FAILURE(MakeSample(out, env));
  Host host({"--port", "0", "--nodes", std::to_string(kCallers), "--dir", out + "/nodes", "--name",
             "Hans Meier", "--door", ZEVANO_HOST_ZEVANO_PATH},
            dir / "host.log", env);
  const int port = host.Port();
  ASSERT_GT(port, 0) << host.Log();

  std::vector<std::unique_ptr<Caller>> callers;
  for (int i = 0; i < kCallers; ++i)
    callers.push_back(std::make_unique<Caller>(port));
  for (auto &c : callers) {
    ASSERT_TRUE(c->WaitFor(kNegotiation)) << c->Received();
    c->Send(kAnswers);
  }
  int served = 0;
  for (auto &c : callers) {
    if (c->WaitFor("0221", 60000))
      ++served;
    c->Send("-");
  }
  for (auto &c : callers)
    EXPECT_TRUE(c->WaitForHangUp(60000));
  EXPECT_EQ(served, kCallers);
  const std::string board_log = ReadFile(out + "/ZEVANO/ZEVANO.LOG");
  EXPECT_EQ(board_log.find("Carrier lost."), std::string::npos) << board_log;
  for (int node = 1; node <= kCallers; ++node)
    EXPECT_TRUE(host.LogHas("node " + std::to_string(node) + ": the door ended with exit code 0"))
        << node << "\n"
        << host.Log();
  host.Terminate();
  EXPECT_EQ(host.Wait(), 0) << host.Log();
}

// Debian's telnet client calls the door through zevhost on the sample installation, as
// sample/run-telnet-demo.sh sets it up: the caller types a name, sees the cost screen, and
// ends the door with "-"; the connection is closed then.
TEST(ZevhostTelnet, ATelnetCallerSeesTheCostScreen) {
  if (!Have("tmux") || !Have("telnet"))
    GTEST_SKIP() << "tmux or telnet missing (scripts/setup.sh installs them)";
  testing::TempDir dir;
  const std::string out = dir / "telnet-demo";
  std::vector<std::string> env;
  ASSERT_NO_FATAL_FAILURE(MakeSample(out, env));
  Host host({"--port", "0", "--dir", out + "/nodes", "--door", ZEVANO_HOST_ZEVANO_PATH},
            dir / "host.log", env);
  const int port = host.Port();
  ASSERT_GT(port, 0) << host.Log();

  Terminal caller(dir.path(), "telnet 127.0.0.1 " + std::to_string(port));
  std::string screen = caller.WaitFor({"Your name:"});
  ASSERT_NE(screen.find("Your name:"), std::string::npos) << screen;
  caller.Keys("'Hans Meier' Enter");
  // The zone written behind its label on the cost screen: "Tarifzone" alone is also in the
  // loading lines before it ("Durchsuche Tarifzonenfile"). tmux is a UTF-8 terminal, which the
  // door finds out by itself: the frame stands whole and each value in its column.
  screen = caller.WaitFor({"Tarifzone ............ City", "Connection closed"});
  ASSERT_NE(screen.find("Tarifzone ............ City"), std::string::npos) << screen << host.Log();
  EXPECT_NE(screen.find("\u2551  Vorwahl .............. 0221"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\u2554\u2550\u2550"), std::string::npos) << screen;
  caller.Keys("-");
  EXPECT_TRUE(host.LogHas("node 1: the door ended with exit code 0")) << host.Log();
  // What Debian's telnet tells of its terminal decides nothing: the door asked the terminal.
  EXPECT_TRUE(host.LogHas("the door asks the terminal for its character set")) << host.Log();
  EXPECT_NE(Shell("cat " + ShellQuote(out) + "/*/*.LOG")
                .find("Caller's character set: UTF-8 (cursor in column 2"),
            std::string::npos);
  screen = caller.WaitFor({"Connection closed"});
  EXPECT_NE(screen.find("Connection closed by foreign host."), std::string::npos) << screen;
  host.Terminate();
  EXPECT_EQ(host.Wait(), 0) << host.Log();
}

// One zevhost, two callers whose telnet clients tell nothing of their terminals: a UTF-8
// terminal emulator and a code page 437 one (pyte), each answering the door's cursor position
// request as it would. Both see the same screen, frames and umlauts whole.
TEST(ZevhostTelnet, AUtf8AndACp437TerminalSeeTheSameScreen) {
  if (Shell("/usr/bin/python3 -c 'import pyte; print(\"pyte-ok\")' 2>&1").find("pyte-ok") ==
      std::string::npos)
    GTEST_SKIP() << "python3-pyte missing (scripts/setup.sh installs it)";
  testing::TempDir dir;
  const std::string out = dir / "board";
  std::vector<std::string> env;
  ASSERT_NO_FATAL_FAILURE(MakeSample(out, env));
  Host host({"--port", "0", "--dir", out + "/nodes", "--door", ZEVANO_HOST_ZEVANO_PATH},
            dir / "host.log", env);
  const int port = host.Port();
  ASSERT_GT(port, 0) << host.Log();
  int status = 0;
  const std::string shown =
      Shell("/usr/bin/python3 " + ShellQuote(ZEVANO_HOST_SOURCE_DIR "/charset_callers.py") + " " +
                std::to_string(port) + " 'Hans Meier'",
            &status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown << host.Log();
  EXPECT_NE(shown.find("\u2554\u2550\u2550\u2550"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\u2551  Vorwahl .............. 0221"), std::string::npos) << shown;
  const std::string log = Shell("cat " + ShellQuote(out) + "/*/*.LOG");
  EXPECT_NE(log.find("Caller's character set: UTF-8 (cursor in column 2"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Caller's character set: CP437 (cursor in column 3"), std::string::npos)
      << log;
  host.Terminate();
  EXPECT_EQ(host.Wait(), 0) << host.Log();
}

} // namespace
} // namespace zevano::e2e
