#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "doorrt/caller_date.h"
#include "platform/clock.h"

namespace zevano::doorrt {

class RunData;

// Where and how the door's lines go into the BBS's system log.
struct LogTarget {
  std::string file_name;    // LogFileName; may hold "*N" for the node number
  std::string default_name; // used when file_name is empty: ProgramDir + "NEBU.LOG"
  std::uint8_t node = 1;
  std::uint8_t style = 0; // CONFIG.RA log-style byte: 0 adds the date and "RAnn"
  MonthNames months = DefaultMonthNames();
};

// The log file a target names: upper-cased, the first "*N" replaced by the node number;
// nothing for a name of blanks (no log is written then).
[[nodiscard]] std::string LogPath(const LogTarget &target);
// One log line with its CR LF, as written at time t.
[[nodiscard]] std::string LogLine(const LogTarget &target, const platform::DateTime &t,
                                  std::string_view text);

// Appends one line to the log. The line goes to the end of the file in a single write, so
// that lines of several nodes never mix; while another node holds the log the write is retried
// for a while; the file is created only when it does not exist. Failures are silent.
// Returns whether the line was written.
bool WriteLog(platform::Clock &clock, const LogTarget &target, std::string_view text);
// The runtime's WriteLog: the target from CONFIG.RA, the node and the caller's language.
bool WriteLog(RunData &door, std::string_view text);
[[nodiscard]] LogTarget LogTargetOf(RunData &door);

} // namespace zevano::doorrt
