#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/door32.h"

namespace zevano::host {

struct HostOptions {
  std::string bind_address = "127.0.0.1";
  int port = 2323;
  int nodes = 4;
  std::string node_root = "."; // NODE1, NODE2, ... are made here
  std::string caller_name;     // empty: the caller is asked
  int name_seconds = 60;       // from connecting to the end of the name, whatever he sends
  int security = 100;
  int minutes_left = 60;
  Emulation emulation = Emulation::kAnsi;
  std::string door; // empty: zevano beside zevhost, else along PATH
  std::vector<std::string> door_args;
  bool help = false;
};

// The command line (without the program name); nothing, with the reason in `error`, when it
// is wrong.
[[nodiscard]] std::optional<HostOptions> ParseHostOptions(const std::vector<std::string> &args,
                                                          std::string *error);
[[nodiscard]] const char *HostUsage();

} // namespace zevano::host
