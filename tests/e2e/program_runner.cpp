#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zevano::e2e {
namespace {

std::string TempOutputPath() {
  static std::atomic<int> counter{0};
  const char *tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/zevano-e2e-out-" + std::to_string(::getpid()) +
         "-" + std::to_string(counter++);
}

struct ExecParts {
  std::vector<std::string> argv;
  std::vector<std::string> envv;
  std::vector<char *> cargv;
  std::vector<char *> cenv;
};

// libfaketime is preloaded directly: the faketime wrapper names a semaphore after its process
// id and fails ("sem_open: File exists") when many runs start at once.
constexpr const char *kFaketimeLib = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// The command line and the environment of a run (the clock set through libfaketime).
void BuildExec(const std::string &exe, const RunOptions &options, ExecParts &parts) {
  std::vector<std::string> &argv = parts.argv;
  argv.push_back(exe);
  argv.insert(argv.end(), options.args.begin(), options.args.end());

  std::vector<std::string> &envv = parts.envv;
  const char *path = std::getenv("PATH");
  envv.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
  // A sanitizer build must accept libfaketime preloaded in front of it.
  envv.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
  if (const char *tz = std::getenv("TZ"))
    envv.push_back(std::string("TZ=") + tz);
  if (!options.fake_time.empty()) {
    envv.push_back(std::string("LD_PRELOAD=") + kFaketimeLib);
    // The @ lets the clock run from that moment; without it the clock would stand still.
    envv.push_back("FAKETIME=@" + options.fake_time);
  }
  for (const auto &[k, v] : options.env)
    envv.push_back(k + "=" + v);

  for (auto &a : argv)
    parts.cargv.push_back(a.data());
  parts.cargv.push_back(nullptr);
  for (auto &e : envv)
    parts.cenv.push_back(e.data());
  parts.cenv.push_back(nullptr);
}

} // namespace

RunningProgram::RunningProgram(const std::string &exe, const RunOptions &options)
    : output_path_(TempOutputPath()) {
  ExecParts parts;
  BuildExec(exe, options, parts);
  std::vector<char *> &cargv = parts.cargv;
  std::vector<char *> &cenv = parts.cenv;
  const int out = ::open(output_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out, 1);
    ::dup2(out, 2);
    const int null_in = ::open("/dev/null", O_RDONLY);
    ::dup2(null_in, 0);
    ::close_range(3, ~0U, 0);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0)
      ::_exit(126);
    ::execve(cargv[0], cargv.data(), cenv.data());
    ::_exit(127);
  }
  ::close(out);
}

RunningProgram::~RunningProgram() {
  if (!waited_)
    (void)Wait();
}

RunResult RunningProgram::Wait() {
  RunResult result;
  if (waited_ || pid_ <= 0)
    return result;
  waited_ = true;
  int status = status_;
  if (!ended_)
    ::waitpid(pid_, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(output_path_, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  result.output = ss.str();
  ::unlink(output_path_.c_str());
  return result;
}

bool RunningProgram::Ended() {
  if (!ended_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_)
    ended_ = true;
  return ended_ || pid_ <= 0;
}

void RunningProgram::Signal(int signal) const {
  if (pid_ > 0 && !ended_)
    ::kill(pid_, signal);
}

RunResult RunProgram(const std::string &exe, const RunOptions &options) {
  RunningProgram program(exe, options);
  return program.Wait();
}

RunResult RunProgramOnTerminal(const std::string &exe, const RunOptions &options, int signal,
                               int signal_after_ms) {
  ExecParts parts;
  BuildExec(exe, options, parts);
  parts.envv.push_back("TERM=xterm");
  parts.cenv.clear();
  for (auto &e : parts.envv)
    parts.cenv.push_back(e.data());
  parts.cenv.push_back(nullptr);

  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  RunResult result;
  if (pid < 0)
    return result;
  if (pid == 0) {
    ::close_range(3, ~0U, 0);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0)
      ::_exit(126);
    ::execve(parts.cargv[0], parts.cargv.data(), parts.cenv.data());
    ::_exit(127);
  }
  const auto start = std::chrono::steady_clock::now();
  bool signalled = signal == 0;
  char buf[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    const int ready = ::poll(&p, 1, 20);
    if (ready > 0) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0)
        break; // the child is gone: the terminal hangs up
      result.output.append(buf, static_cast<std::size_t>(n));
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    if (!signalled && ms >= signal_after_ms) {
      ::kill(pid, signal);
      signalled = true;
    }
    if (ms > 30000) { // a hung program fails the test, not the run
      ::kill(pid, SIGKILL);
      break;
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string ZevutilPath() { return ZEVANO_ZEVUTIL_PATH; }
std::string ZevfixPath() { return ZEVANO_ZEVFIX_PATH; }

bool HaveFaketime() { return ::access(kFaketimeLib, R_OK) == 0; }

} // namespace zevano::e2e
