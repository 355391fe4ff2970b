// door_idle_bench SECONDS PROGRAM [ARGS...]: a door that waits for a key must use no measurable
// CPU. Lays out a BBS tree, starts the door (under /usr/bin/time -v when it exists) with the
// caller's line on a pty, leaves it idle for SECONDS, presses Enter and reports the CPU time the
// door used. Exit code 1 when the door did not end with 0 or used 1% of one core or more.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "door_bench.h"
#include "testing/bbs_fixture.h"
#include "testing/drop_files.h"
#include "testing/temp_dir.h"

using namespace zevano;
using bench::Drain;
using bench::Seconds;

int main(int argc, char **argv) {
  if (argc < 3) {
    std::cerr << "usage: door_idle_bench SECONDS PROGRAM [ARGS...]\n";
    return 2;
  }
  const int seconds = std::atoi(argv[1]);
  char *real = ::realpath(argv[2], nullptr);
  if (!real) {
    std::cerr << "door_idle_bench: no program " << argv[2] << "\n";
    return 2;
  }
  const std::string program = real;
  std::free(real);

  testing::TempDir dir;
  testing::BbsFixture bbs(dir.path());
  const std::string node = bench::WriteBbsWithNode(dir, bbs);
  testing::WriteExitInfo(node + "EXITINFO.BBS", testing::MakeExitInfo("Idle Caller"));
  testing::WriteDorInfo(node + "DORINFO1.DEF", 1);
  const std::string time_out = dir.path() + "time.txt";

  const bool have_time = ::access("/usr/bin/time", X_OK) == 0;
  std::vector<std::string> args;
  if (have_time)
    args = {"/usr/bin/time", "-v", "-o", time_out};
  args.push_back(program);
  for (int i = 3; i < argc; ++i)
    args.emplace_back(argv[i]);
  bench::PtyDoor door;
  if (!bench::StartOnPty(args, bbs.Environment(), node, door))
    return 2;
  // The start and the end are counted in, so the figure is an upper bound of the idle cost.
  Drain(door.master, 1.0 + seconds);
  (void)::write(door.master, "\r", 1);
  int status = 0;
  rusage usage{};
  bench::WaitForEnd(door, status, usage);
  const double cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  const double wall = seconds + 1.0;
  std::printf("door idle for %d s: user %.3f s, system %.3f s, CPU %.4f%% of one core, "
              "max RSS %ld KiB, exit %d\n",
              seconds, Seconds(usage.ru_utime), Seconds(usage.ru_stime), 100.0 * cpu / wall,
              usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  if (have_time) {
    std::printf("/usr/bin/time -v:\n%s", bench::ReadFile(time_out).c_str());
  }
  const bool ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return ended && 100.0 * cpu / wall < 1.0 ? 0 : 1;
}
