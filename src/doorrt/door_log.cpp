/*
 * Builds one finished log line and appends it to a log that several nodes share. For the running
 * door a LogTarget is gathered first; path and line are then settled once, and only open, write
 * and close are repeated. Access denied leads to another try, any other error ends the call with
 * false.
 */
#include "doorrt/door_log.h"

#include <span>

#include "doorrt/door_services.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "rafiles/config_ra.h"
#include "records/file_names.h"
#include "records/text_helpers.h"

namespace zevano::doorrt {
namespace {

// How long a log held by another node is waited for: 40 tries, 50 ms apart.
constexpr int kLogAttempts = 40;
// A log that stays held costs 40 x 50 = 2000 ms of sleep before the result is false.
constexpr std::uint32_t kLogRetryMs = 50;

int AppendOnce(const std::string &path, std::string_view line) {
  platform::File file;
  int rc = file.OpenAppend(path, platform::Share::kDenyWrite);
  if (rc == platform::dos_error::kFileNotFound)
    rc = file.CreateNewAppend(path, platform::Share::kDenyWrite);
  if (rc != 0)
    return rc;
  rc = file.Write(std::span(reinterpret_cast<const std::uint8_t *>(line.data()), line.size()));
  // The file is closed even after a failed write, whose error then wins over one from closing.
  const int close_rc = file.Close();
  return rc != 0 ? rc : close_rc;
}

} // namespace

std::string LogPath(const LogTarget &target) {
  if (!target.file_name.empty() && records::Trim(target.file_name).empty())
    return {};
  std::string path =
      records::UpCaseText(target.file_name.empty() ? target.default_name : target.file_name);
  // The search follows the upper-casing, so "*n" matches too: with node 3, "ra*n.log" becomes
  // "RA3.LOG".
  if (const auto at = path.find("*N"); at != std::string::npos)
    path.replace(at, 2, std::to_string(target.node));
  return path;
}

std::string LogLine(const LogTarget &target, const platform::DateTime &t, std::string_view text) {
  std::string line = "> ";
  // With three-letter months, format 4 gives "21-Dec-96" and the cut to six characters drops the
  // year.
  if (target.style == 0)
    line += FormatDate(StoredDate(t), 4, target.months).substr(0, 6) + " ";
  line += records::TimeText(t.hour, t.minute, t.second, 0, true, false) + " ";
  if (target.style == 0)
    line += "RA" + records::TwoDigits(target.node) + " ";
  else
    line += " ";
  line += text;
  line += "\r\n";
  return line;
}

bool WriteLog(platform::Clock &clock, const LogTarget &target, std::string_view text) {
  const std::string path = LogPath(target);
  if (path.empty())
    return false;
  // Taken before the first try, so a delayed line carries the time of the call.
  const std::string line = LogLine(target, clock.Now(), text);
  for (int attempt = 0; attempt < kLogAttempts; ++attempt) {
    const int rc = AppendOnce(path, line);
    if (rc == 0)
      return true;
    // Another node holds the log, or created it between our two tries: wait and try again.
    if (rc != platform::dos_error::kAccessDenied)
      return false;
    clock.Sleep(kLogRetryMs);
  }
  return false;
}

LogTarget LogTargetOf(RunData &door) {
  LogTarget target;
  target.file_name = door.LogFileName();
  target.default_name = door.ProgramDir() + records::kDefaultLogFileName;
  target.node = door.NodeNumber();
  target.style = door.BbsConfig()[rafiles::config_ra_offset::kLogStyle];
  target.months = MonthNamesOf(door);
  return target;
}

bool WriteLog(RunData &door, std::string_view text) {
  return WriteLog(door.Clock(), LogTargetOf(door), text);
}

} // namespace zevano::doorrt
