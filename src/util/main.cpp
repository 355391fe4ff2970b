#include <string>
#include <vector>

#include "platform/console.h"
#include "util/startup.h"

int main(int argc, char** argv) {
  // The cursor comes back on every way out, signals included.
  zevano::platform::InstallConsoleRestore();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return zevano::util::UtilityMain(args);
}
