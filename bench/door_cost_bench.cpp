// door_cost_bench: zevano in its cost loop, updating the caller's cost screen once a second.
// Lays out a BBS tree with the door's files (configuration, zone lists, holiday list and the
// sample cost screen), starts zevano with the caller's line on a pty, leaves it in the cost loop
// for the given seconds (default 60), types "-" and reports the CPU time the door used and the
// bytes its line carried per minute after the first screen. Exit code 1 when the door used 1%
// of one core or more, or did not end with exit code 0.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include "door_bench.h"
#include "testing/bbs_fixture.h"
#include "testing/drop_files.h"
#include "testing/temp_dir.h"

using namespace zevano;
using bench::Drain;
using bench::ReadFile;
using bench::Seconds;

int main(int argc, char **argv) {
  if (argc < 3) {
    std::cerr << "usage: door_cost_bench ZEVANO DISPLAY_DIR [SECONDS]\n";
    return 2;
  }
  char *real = ::realpath(argv[1], nullptr);
  if (!real) {
    std::cerr << "door_cost_bench: no program " << argv[1] << "\n";
    return 2;
  }
  const std::string zevano = real;
  std::free(real);
  const std::string display_dir = argv[2];
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;

  testing::TempDir dir;
  testing::BbsFixture bbs(dir.path());
  const std::string node = bench::WriteBbsWithNode(dir, bbs);
  const std::string prog = bbs.ProgramDir();
  testing::WriteFileBytes(prog + "ZEVANO.CFG", "AUFSCHLAG = 45\r\n");
  testing::WriteFileBytes(prog + "CITY.KST", "0221 Koeln\r\n");
  testing::WriteFileBytes(prog + "REGIO50.KST", "0228 Bonn\r\n");
  testing::WriteFileBytes(prog + "REGIO200.KST", "089 Muenchen\r\n");
  testing::WriteFileBytes(prog + "FEIERTAG.CTL", "2512\r\n");
  testing::WriteFileBytes(prog + "ZEVANO.ANS", ReadFile(display_dir + "/ZEVANO.ANS"));

  // A caller who logged in just now, with a long time limit.
  testing::ExitInfoFixture caller = testing::MakeExitInfo("Cost Caller");
  caller.user.DataPhone = "0221-123456";
  caller.minutes_left = 600;
  const time_t now = ::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  char hm[8], date[12];
  std::strftime(hm, sizeof hm, "%H:%M", &local);
  std::strftime(date, sizeof date, "%m-%d-%y", &local);
  caller.login_time = hm;
  caller.login_date = date;
  testing::WriteExitInfo(node + "EXITINFO.BBS", caller);
  testing::WriteDorInfo(node + "DORINFO1.DEF", 1);

  bench::PtyDoor door;
  if (!bench::StartOnPty({zevano}, bbs.Environment(), node, door))
    return 2;
  // The start, the first screen and the end are counted in the CPU time, so the figure is an
  // upper bound of the loop's cost; the line's bytes are counted after the first two seconds.
  Drain(door.master, 2.0);
  const std::size_t steady = Drain(door.master, seconds);
  (void)::write(door.master, "-", 1);
  int status = 0;
  rusage usage{};
  bench::WaitForEnd(door, status, usage);
  const double cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  const double wall = seconds + 2.0;
  const double percent = 100.0 * cpu / wall;
  std::printf("zevano in its cost loop for %d s: user %.3f s, system %.3f s, CPU %.4f%% of one "
              "core, max RSS %ld KiB, exit %d\n",
              seconds, Seconds(usage.ru_utime), Seconds(usage.ru_stime), percent, usage.ru_maxrss,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::printf("line traffic in steady state: %.0f bytes per minute (%.1f per second)\n",
              60.0 * static_cast<double>(steady) / seconds, static_cast<double>(steady) / seconds);
  const bool ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return ended && percent < 1.0 ? 0 : 1;
}
