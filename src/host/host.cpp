#include "host/host.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/door32.h"
#include "host/node_table.h"
#include "host/telnet.h"
#include "platform/node_folder.h"
#include "platform/paths.h"
#include "platform/tcp_host.h"
#include "records/version.h"

namespace zevano::host {
namespace {

constexpr int kAcceptWaitMs = 250;
constexpr int kNameTries = 3;
// How long the client's answers to the negotiation are waited for before the door starts.
constexpr int kAnswerWaitMs = 2000;
// Doors get this long to end after SIGTERM before they are killed.
constexpr int kStopGraceMs = 15000;

// A client's text as it may stand in the log.
std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text)
    out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  return out;
}

// printf-style, checked by the compiler. One write per line: the processes of several callers
// log at once.
__attribute__((format(printf, 1, 2))) void Log(const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string line = "zevhost: ";
  line.append(text, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)));
  line.push_back('\n');
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

// A client that has answered nothing by then (or nothing of the terminal questions after the
// line's set-up) is no telnet client that will.
constexpr int kSilentClientMs = 300;

// Asks the client about its terminal and takes its answers (to the line's set-up too) out of
// the socket, so that neither the name prompt nor the door gets them; keys typed meanwhile
// stay. Returns what they tell of the character set, for the door.
std::optional<std::string> NegotiateTerminal(int fd, int node) {
  TerminalNegotiation negotiation;
  int answers = 0;
  bool heard = false;
  int waited_after_setup = 0; // since the line's set-up was answered
  for (int waited = 0; waited < kAnswerWaitMs; waited += 100) {
    if (answers >= kExpectedAnswers &&
        (negotiation.Done() || waited_after_setup >= kSilentClientMs))
      break;
    if (!heard && waited >= kSilentClientMs)
      break;
    if (answers >= kExpectedAnswers)
      waited_after_setup += 100;
    std::string peeked;
    const int n = platform::ReceiveFromCaller(fd, peeked, 512, 100, true);
    if (n < 0)
      break;
    if (n == 0)
      continue;
    heard = true;
    int got = 0;
    const std::size_t commands = LeadingCommands(peeked, &got);
    if (commands == 0) {
      if (static_cast<unsigned char>(peeked[0]) != kIac)
        break;  // the caller's keys
      continue; // a command still coming
    }
    std::string taken;
    if (platform::ReceiveFromCaller(fd, taken, commands, 100) != static_cast<int>(commands))
      break;
    answers += got;
    const std::string reply = negotiation.Feed(taken);
    if (!reply.empty() && !platform::SendToCaller(fd, reply))
      break;
  }
  const TerminalFacts &facts = negotiation.Facts();
  const std::optional<std::string> hint = CharsetHint(facts);
  Log("node %d: terminal %s, LANG %s: %s", node,
      facts.ttype.empty() ? "not named" : Printable(facts.ttype).c_str(),
      facts.lang ? Printable(*facts.lang).c_str() : "not sent",
      hint ? Printable(*hint).c_str() : "the door asks the terminal for its character set");
  return hint;
}

// The caller's name, typed at a prompt; empty when the caller went, gave none, or was not done
// by the deadline (whatever he sends meanwhile: a trickle of bytes must not hold the node).
std::string AskName(int fd, std::chrono::steady_clock::time_point deadline) {
  const auto left_ms = [deadline] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
  };
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    if (!platform::SendToCaller(fd, "\r\nYour name: "))
      return {};
    TelnetLineEditor editor(kMaxCallerName);
    while (!editor.Line()) {
      std::string byte;
      const int wait = left_ms();
      if (wait == 0 || platform::ReceiveFromCaller(fd, byte, 1, wait) <= 0)
        return {};
      std::string echo;
      editor.Feed(byte, echo);
      if (!echo.empty() && !platform::SendToCaller(fd, echo))
        return {};
    }
    // The NUL or LF of the caller's Enter, when it follows at once.
    std::string partner;
    if (editor.AfterCr() && platform::ReceiveFromCaller(fd, partner, 1, 300, true) == 1 &&
        (partner[0] == '\0' || partner[0] == '\n')) {
      partner.clear();
      (void)platform::ReceiveFromCaller(fd, partner, 1, 100);
    }
    const std::string name = CleanCallerName(*editor.Line());
    if (!name.empty())
      return name;
  }
  return {};
}

// "2.15g" of "ZEVANO V2.15g".
std::string_view ProgramVersionNumber() {
  std::string_view v = records::kProgramVersion;
  const std::size_t at = v.rfind(' ');
  return at == std::string_view::npos ? v : v.substr(at + 2);
}

std::string DoorProgram(const HostOptions &o) {
  if (!o.door.empty())
    return o.door;
  const std::string beside = platform::OwnProgramDirectory() + "zevano";
  return platform::IsExecutable(beside) ? beside : "zevano";
}

std::string NodeDirectory(const HostOptions &o, int node) {
  std::string root = o.node_root;
  if (root.back() != '/')
    root.push_back('/');
  return root + "NODE" + std::to_string(node);
}

// What the door gets set: its drop file, and the character set found out per caller unless
// the sysop chose one for every caller (ZEVANO_CHARSET in the host's environment).
std::vector<std::pair<std::string, std::string>>
DoorEnvironment(const std::string &drop, const std::optional<std::string> &charset_hint) {
  std::vector<std::pair<std::string, std::string>> env{{"ZEVANO_DROPFILE", drop}};
  const std::optional<std::string> chosen = platform::GetEnv("ZEVANO_CHARSET");
  if (!chosen || chosen->empty())
    env.emplace_back("ZEVANO_CHARSET", "auto");
  // Empty when the client told nothing: a finding in the host's own environment is no caller's.
  env.emplace_back("ZEVANO_CHARSET_HINT", charset_hint.value_or(""));
  return env;
}

// In the caller's own process, holding the node's folder: sets the line up, learns the name,
// writes door32.sys and becomes the door, which keeps holding the folder.
[[noreturn]] void RunCaller(const HostOptions &o, const platform::Caller &caller, int node,
                            const platform::NodeClaim &claim) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.name_seconds);
  if (!platform::SendToCaller(caller.fd,
                              std::string(NegotiationBytes()) + std::string(TerminalQuestions())))
    platform::EndThisProcess(0);
  const std::optional<std::string> charset_hint = NegotiateTerminal(caller.fd, node);
  std::string name = o.caller_name;
  if (name.empty()) {
    (void)platform::SendToCaller(caller.fd, "\r\nzevhost: node " + std::to_string(node) + "\r\n");
    name = AskName(caller.fd, deadline);
    if (name.empty()) {
      Log("node %d: %s gave no name, hung up (%d s from connecting for it)", node,
          caller.peer.c_str(), o.name_seconds);
      platform::EndThisProcess(0);
    }
    (void)platform::SendToCaller(caller.fd, "\r\n");
  }
  const std::string dir = NodeDirectory(o, node);
  Door32Fields f;
  f.handle = caller.fd;
  f.bbs_id = "zevhost " + std::string(ProgramVersionNumber());
  f.real_name = name;
  f.alias = name;
  f.security = o.security;
  f.minutes_left = o.minutes_left;
  f.emulation = o.emulation;
  f.node = node;
  const std::string drop = dir + "/door32.sys";
  if (!platform::WriteFreshFileAt(claim.dir_fd, "door32.sys", Door32Text(f))) {
    Log("node %d: cannot write %s", node, drop.c_str());
    (void)platform::SendToCaller(caller.fd, "The door cannot be started, sorry.\r\n");
    platform::EndThisProcess(1);
  }
  Log("node %d: %s from %s, starting the door", node, name.c_str(), caller.peer.c_str());
  std::vector<std::string> argv{DoorProgram(o)};
  argv.insert(argv.end(), o.door_args.begin(), o.door_args.end());
  // door32.sys names the line; a ZEVANO_LINE of the host's own environment would override it.
  platform::ExecDoor(argv, claim.dir_fd, {caller.fd, claim.lock_fd},
                     DoorEnvironment(drop, charset_hint), {"ZEVANO_LINE"});
  (void)platform::SendToCaller(caller.fd, "The door cannot be started, sorry.\r\n");
  platform::EndThisProcess(127);
}

// A caller's process that ended gives its node back; the node's folder is tidied.
void ReapDoors(const HostOptions &o, NodeTable &nodes) {
  while (const auto ended = platform::ReapEndedProcess()) {
    if (const auto node = nodes.ReleasePid(ended->first)) {
      Log("node %d: the door ended with exit code %d", *node, ended->second);
      platform::TidyNodeFolder(NodeDirectory(o, *node));
    }
  }
}

// The lowest free node whose folder this host can hold: a folder that is no plain folder of
// ours is skipped with a log line, one where a door still runs (started before this host, which
// does not know its process) is skipped too.
std::optional<int> TakeNode(const HostOptions &o, NodeTable &nodes, platform::NodeClaim &claim) {
  return nodes.Take([&](int node) {
    const std::string dir = NodeDirectory(o, node);
    claim = platform::ClaimNodeFolder(dir);
    if (claim.state == platform::NodeClaim::State::kRefused)
      Log("node %d: %s %s, node skipped", node, dir.c_str(), claim.problem.c_str());
    else if (claim.state == platform::NodeClaim::State::kBusy)
      Log("node %d: a door still runs in %s, node skipped", node, dir.c_str());
    return claim.state == platform::NodeClaim::State::kHeld;
  });
}

} // namespace

int RunHost(const HostOptions &o) {
  platform::InstallHostSignals();
  std::string error;
  const int listener = platform::ListenTcp(o.bind_address, o.port, &error);
  if (listener < 0) {
    Log("cannot listen on %s port %d: %s", o.bind_address.c_str(), o.port, error.c_str());
    return 1;
  }
  if (!platform::MakeNodeDirectory(o.node_root)) {
    Log("%s is not a directory", o.node_root.c_str());
    platform::CloseCaller(listener);
    return 1;
  }
  Log("listening on %s port %d, %d nodes in %s, door %s", o.bind_address.c_str(),
      platform::ListeningPort(listener), o.nodes, o.node_root.c_str(), DoorProgram(o).c_str());
  NodeTable nodes(o.nodes);
  // Folders left by callers of an earlier run whose doors have ended since.
  for (int node = 1; node <= o.nodes; ++node)
    platform::TidyNodeFolder(NodeDirectory(o, node));
  while (!platform::HostStopRequested()) {
    ReapDoors(o, nodes);
    const auto caller = platform::AcceptCaller(listener, kAcceptWaitMs);
    if (!caller)
      continue;
    ReapDoors(o, nodes); // a node given back while we waited
    platform::NodeClaim claim;
    const auto node = TakeNode(o, nodes, claim);
    if (!node) {
      Log("%s: every node is busy, caller turned away", caller->peer.c_str());
      (void)platform::SendToCaller(caller->fd,
                                   "\r\nEvery node is busy; please call again later.\r\n");
      platform::CloseCaller(caller->fd);
      continue;
    }
    Log("node %d: call from %s", *node, caller->peer.c_str());
    const int pid = platform::StartCallerProcess();
    if (pid == 0) {
      platform::CloseCaller(listener);
      RunCaller(o, *caller, *node, claim);
    }
    // The caller's process holds the folder now; without one it is free again.
    platform::CloseNodeClaim(claim);
    if (pid < 0) {
      Log("node %d: no process for the caller", *node);
      nodes.Release(*node);
      platform::TidyNodeFolder(NodeDirectory(o, *node));
    } else {
      nodes.Assign(*node, pid);
    }
    platform::CloseCaller(caller->fd);
  }
  platform::CloseCaller(listener);
  Log("stopping: %zu doors still running", nodes.Pids().size());
  for (const int pid : nodes.Pids())
    platform::EndCallerProcess(pid, false);
  for (int waited = 0; !nodes.Empty() && waited < kStopGraceMs; waited += 100) {
    ReapDoors(o, nodes);
    if (!nodes.Empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (const int pid : nodes.Pids()) {
    Log("a door (process %d) did not end, killed", pid);
    platform::EndCallerProcess(pid, true);
  }
  for (int waited = 0; !nodes.Empty() && waited < kStopGraceMs; waited += 50) {
    ReapDoors(o, nodes);
    if (!nodes.Empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Log("stopped");
  return 0;
}

} // namespace zevano::host
