#include "host/host_options.h"

#include <charconv>
#include <string_view>

namespace zevano::host {
namespace {

bool Number(const std::string &text, int low, int high, int &out) {
  int value = 0;
  const char *end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || p != end || text.empty() || value < low || value > high)
    return false;
  out = value;
  return true;
}

} // namespace

const char *HostUsage() {
  return "usage: zevhost [options] [-- door arguments]\n"
         "  Puts telnet callers on the door: for each caller it writes door32.sys into a node\n"
         "  directory DIR/NODEn and starts the door there on the caller's socket.\n"
         "  --port N          TCP port to listen on (default 2323; 0 takes a free one)\n"
         "  --bind ADDRESS    address to listen on (default 127.0.0.1, this machine only)\n"
         "  --nodes N         callers at once, nodes 1 to N (default 4, at most 250)\n"
         "  --dir DIR         where the node directories are made (default: current directory)\n"
         "  --name NAME       the caller's name (default: asked for over telnet)\n"
         "  --name-time N     seconds from connecting a caller has to give his name\n"
         "                    (default 60), whatever he sends meanwhile\n"
         "  --security N      security level in door32.sys (default 100)\n"
         "  --minutes N       minutes left in door32.sys (default 60)\n"
         "  --emulation E     ansi, avatar or ascii (default ansi)\n"
         "  --door PROGRAM    the door (default: zevano beside zevhost, else along PATH)\n";
}

std::optional<HostOptions> ParseHostOptions(const std::vector<std::string> &args,
                                            std::string *error) {
  HostOptions o;
  auto fail = [error](const std::string &why) -> std::optional<HostOptions> {
    if (error)
      *error = why;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (a == "--") {
      o.door_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
      break;
    }
    if (a == "-h" || a == "--help") {
      o.help = true;
      continue;
    }
    static constexpr std::string_view kWithValue[] = {
        "--port",     "--bind",    "--nodes",     "--dir",  "--name",
        "--security", "--minutes", "--emulation", "--door", "--name-time"};
    bool known = false;
    for (const std::string_view name : kWithValue)
      known = known || a == name;
    if (!known)
      return fail("unknown argument '" + a + "'");
    if (i + 1 >= args.size())
      return fail(a + " needs a value");
    const std::string &v = args[++i];
    if (a == "--port") {
      if (!Number(v, 0, 65535, o.port))
        return fail("--port: '" + v + "' is not a port (0 to 65535)");
    } else if (a == "--bind") {
      o.bind_address = v;
    } else if (a == "--nodes") {
      if (!Number(v, 1, 250, o.nodes))
        return fail("--nodes: '" + v + "' is not 1 to 250");
    } else if (a == "--dir") {
      if (v.empty())
        return fail("--dir: empty directory name");
      o.node_root = v;
    } else if (a == "--name") {
      o.caller_name = CleanCallerName(v);
      if (o.caller_name.empty())
        return fail("--name: no printable characters in '" + v + "'");
    } else if (a == "--name-time") {
      if (!Number(v, 1, 3600, o.name_seconds))
        return fail("--name-time: '" + v + "' is not 1 to 3600 seconds");
    } else if (a == "--security") {
      if (!Number(v, 0, 65535, o.security))
        return fail("--security: '" + v + "' is not 0 to 65535");
    } else if (a == "--minutes") {
      if (!Number(v, 1, 1440, o.minutes_left))
        return fail("--minutes: '" + v + "' is not 1 to 1440");
    } else if (a == "--emulation") {
      if (v == "ansi")
        o.emulation = Emulation::kAnsi;
      else if (v == "avatar")
        o.emulation = Emulation::kAvatar;
      else if (v == "ascii")
        o.emulation = Emulation::kAscii;
      else
        return fail("--emulation: '" + v + "' is not ansi, avatar or ascii");
    } else if (a == "--door") {
      if (v.empty())
        return fail("--door: empty program name");
      o.door = v;
    }
  }
  return o;
}

} // namespace zevano::host
