// zevhost: a small telnet host for trying the door, as a Linux BBS starts it.
#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/process.h"

int main(int argc, char **argv) {
  // Its node folders and drop files are not for other local users.
  zevano::platform::KeepNewFilesFromOthers();
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto options = zevano::host::ParseHostOptions(args, &error);
  if (!options) {
    std::fprintf(stderr, "zevhost: %s\n%s", error.c_str(), zevano::host::HostUsage());
    return 2;
  }
  if (options->help) {
    std::fputs(zevano::host::HostUsage(), stdout);
    return 0;
  }
  return zevano::host::RunHost(*options);
}
