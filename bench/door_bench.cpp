#include "door_bench.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/bbs_fixture.h"
#include "testing/drop_files.h"
#include "testing/temp_dir.h"

namespace zevano::bench {

std::string WriteBbsWithNode(const testing::TempDir &dir, testing::BbsFixture &bbs) {
  bbs.Write();
  const std::string node = dir.MakeDir("NODE1");
  testing::WriteFileBytes(bbs.RaDir() + "ENGLISH.RAL", "PROMPTS=1\r\n");
  testing::WriteLanguageRa(bbs.RaDir() + "LANGUAGE.RA", {{"English", "ENGLISH.RAL", ""}});
  return node;
}

double Seconds(const timeval &t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double NowSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::size_t Drain(int fd, double seconds) {
  const double end = NowSeconds() + seconds;
  char buf[4096];
  std::size_t total = 0;
  for (double left = seconds; left > 0; left = end - NowSeconds()) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left * 1000) + 1) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0)
        total += static_cast<std::size_t>(n);
    }
  }
  return total;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool StartOnPty(std::vector<std::string> args,
                const std::vector<std::pair<std::string, std::string>> &env, const std::string &dir,
                PtyDoor &door) {
  door.master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (door.master < 0 || ::grantpt(door.master) != 0 || ::unlockpt(door.master) != 0)
    return false;
  const std::string slave = ::ptsname(door.master);
  std::vector<char *> cargs;
  for (auto &a : args)
    cargs.push_back(a.data());
  cargs.push_back(nullptr);
  std::vector<std::string> vars;
  for (const auto &[k, v] : env)
    vars.push_back(k + "=" + v);
  vars.push_back("PATH=/usr/bin:/bin");
  std::vector<char *> cenv;
  for (auto &e : vars)
    cenv.push_back(e.data());
  cenv.push_back(nullptr);

  door.pid = ::fork();
  if (door.pid < 0)
    return false;
  if (door.pid == 0) {
    ::setsid();
    const int s = ::open(slave.c_str(), O_RDWR);
    ::ioctl(s, TIOCSCTTY, 0);
    ::dup2(s, 0);
    ::dup2(s, 1);
    if (::chdir(dir.c_str()) != 0)
      ::_exit(126);
    ::execve(cargs[0], cargs.data(), cenv.data());
    ::_exit(127);
  }
  return true;
}

void WaitForEnd(const PtyDoor &door, int &status, rusage &usage) {
  for (;;) {
    if (::wait4(door.pid, &status, WNOHANG, &usage) == door.pid)
      break;
    Drain(door.master, 0.05);
  }
}

} // namespace zevano::bench
