#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zevano::host {

// What zevhost tells the door about a caller, as the 11 lines of door32.sys.
enum class Emulation { kAscii = 0, kAnsi = 1, kAvatar = 2 };

struct Door32Fields {
  int comm_type = 2; // 0 local, 1 serial, 2 telnet socket
  int handle = -1;   // the inherited socket descriptor
  long baud = 38400; // what telnet BBSes write for a socket line
  std::string bbs_id;
  int user_record = 1;
  std::string real_name;
  std::string alias;
  int security = 100;
  int minutes_left = 60;
  Emulation emulation = Emulation::kAnsi;
  int node = 1;
};

// The file's text, CR LF after every line (the DOS form every reader takes).
[[nodiscard]] std::string Door32Text(const Door32Fields &fields);

// The longest caller name a BBS user record holds.
inline constexpr std::size_t kMaxCallerName = 35;

// A caller's name fit for a drop file line: printable ASCII only (control bytes, telnet
// bytes and anything above 0x7E go), blanks run together and trimmed, at most kMaxCallerName
// characters. Empty when nothing is left.
[[nodiscard]] std::string CleanCallerName(std::string_view raw);

} // namespace zevano::host
