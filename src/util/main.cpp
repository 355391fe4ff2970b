#include <string>
#include <vector>

#include "platform/console.h"
#include "util/startup.h"

int main(int argc, char **argv) {
  // The cursor comes back on every way out, signals included.
  zevano::platform::InstallConsoleRestore();
  // A console nobody reads any more must not end a run between a call and its caller's record.
  zevano::platform::KeepRunningWhenOutputCloses();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i]);
  return zevano::util::UtilityMain(args);
}
