#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "util/startup.h"

int main(int argc, char **argv) {
  // By hand, from cron or a node's batch file: the records are not for other local users.
  zevano::platform::KeepNewFilesFromOthers();
  // The cursor comes back on every way out, signals included.
  zevano::platform::InstallConsoleRestore();
  // A console nobody reads any more must not end a run between a call and its caller's record.
  zevano::platform::KeepRunningWhenOutputCloses();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i]);
  // The system clock and the standard-output console: the only place the run takes them from.
  return zevano::util::UtilityMain(args, zevano::platform::CurrentClock(),
                                   zevano::platform::CurrentConsole());
}
