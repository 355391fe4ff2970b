// door_idle_bench SECONDS PROGRAM [ARGS...]: a door that waits for a key must use no measurable
// CPU. Lays out a BBS tree, starts the door (under /usr/bin/time -v when it exists) with the
// caller's line on a pty, leaves it idle for SECONDS, presses Enter and reports the CPU time the
// door used. Exit code 1 when the door did not end with 0 or used 1% of one core or more.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/bbs_fixture.h"
#include "testing/drop_files.h"
#include "testing/temp_dir.h"

namespace {

using namespace zevano;

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double NowSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Reads what the door sends for `seconds`, so that it never waits for room.
void Drain(int fd, double seconds) {
  const double end = NowSeconds() + seconds;
  char buf[4096];
  for (double left = seconds; left > 0; left = end - NowSeconds()) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left * 1000) + 1) > 0 && (p.revents & POLLIN))
      (void)::read(fd, buf, sizeof buf);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: door_idle_bench SECONDS PROGRAM [ARGS...]\n";
    return 2;
  }
  const int seconds = std::atoi(argv[1]);
  char* real = ::realpath(argv[2], nullptr);
  if (!real) {
    std::cerr << "door_idle_bench: no program " << argv[2] << "\n";
    return 2;
  }
  const std::string program = real;
  std::free(real);

  testing::TempDir dir;
  testing::BbsFixture bbs(dir.path());
  bbs.Write();
  const std::string node = dir.MakeDir("NODE1");
  testing::WriteFileBytes(bbs.RaDir() + "ENGLISH.RAL", "PROMPTS=1\r\n");
  testing::WriteLanguageRa(bbs.RaDir() + "LANGUAGE.RA", {{"English", "ENGLISH.RAL", ""}});
  testing::WriteExitInfo(node + "EXITINFO.BBS", testing::MakeExitInfo("Idle Caller"));
  testing::WriteDorInfo(node + "DORINFO1.DEF", 1);
  const std::string time_out = dir.path() + "time.txt";

  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return 2;
  const std::string slave = ::ptsname(master);
  const bool have_time = ::access("/usr/bin/time", X_OK) == 0;

  std::vector<std::string> args;
  if (have_time) args = {"/usr/bin/time", "-v", "-o", time_out};
  args.push_back(program);
  for (int i = 3; i < argc; ++i) args.emplace_back(argv[i]);
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  std::vector<std::string> env;
  for (const auto& [k, v] : bbs.Environment()) env.push_back(k + "=" + v);
  env.push_back("PATH=/usr/bin:/bin");
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int s = ::open(slave.c_str(), O_RDWR);
    ::ioctl(s, TIOCSCTTY, 0);
    ::dup2(s, 0);
    ::dup2(s, 1);
    if (::chdir(node.c_str()) != 0) ::_exit(126);
    ::execve(cargs[0], cargs.data(), cenv.data());
    ::_exit(127);
  }
  // The start and the end are counted in, so the figure is an upper bound of the idle cost.
  Drain(master, 1.0 + seconds);
  (void)::write(master, "\r", 1);
  int status = 0;
  rusage usage{};
  for (;;) {
    if (::wait4(pid, &status, WNOHANG, &usage) == pid) break;
    Drain(master, 0.05);
  }
  const double cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  const double wall = seconds + 1.0;
  std::printf("door idle for %d s: user %.3f s, system %.3f s, CPU %.4f%% of one core, "
              "max RSS %ld KiB, exit %d\n",
              seconds, Seconds(usage.ru_utime), Seconds(usage.ru_stime), 100.0 * cpu / wall,
              usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  if (have_time) {
    std::ifstream in(time_out);
    std::stringstream ss;
    ss << in.rdbuf();
    std::printf("/usr/bin/time -v:\n%s", ss.str().c_str());
  }
  const bool ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return ended && 100.0 * cpu / wall < 1.0 ? 0 : 1;
}
