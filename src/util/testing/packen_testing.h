#pragma once
// Helpers of the PACKEN unit tests: a program directory and RemoteAccess directories in a
// temporary directory, a UtilState pointing at them, and record files written through the
// records' own encoders.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/testing/recording_console.h"
#include "rafiles/messages_ra.h"
#include "rafiles/user_record.h"
#include "records/call_record.h"
#include "records/caller_record.h"
#include "records/record_file.h"
#include "testing/temp_dir.h"
#include "util/util_state.h"

namespace zevano::util::test {

// Writes the records through their encoders, all at once.
template <records::FixedSizeRecord R>
void WriteRecords(const std::string &path, const std::vector<R> &rows) {
  std::vector<std::uint8_t> bytes(rows.size() * R::kSize);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].Encode(std::span<std::uint8_t>(bytes).subspan(i * R::kSize, R::kSize));
  }
  testing::WriteFileBytes(path, bytes);
}

template <records::FixedSizeRecord R> std::vector<R> ReadRecords(const std::string &path) {
  records::RecordFile<R> file;
  if (file.Open(path, platform::Access::kReadOnly, platform::Share::kDenyNone) != 0)
    throw std::runtime_error("cannot open " + path);
  std::uint64_t count = 0;
  (void)file.Count(count);
  std::vector<R> rows;
  if (file.ReadRange(0, count, rows) != 0)
    throw std::runtime_error("cannot read " + path);
  return rows;
}

inline records::CallRecord Call(std::string_view name, int day, int month, int year,
                                double units = 2, std::string_view area_code = "0761") {
  records::CallRecord c;
  c.UserName = decltype(c.UserName)(name);
  c.AreaCode = decltype(c.AreaCode)(area_code);
  std::string date = (day < 10 ? "0" : "") + std::to_string(day) + "." + (month < 10 ? "0" : "") +
                     std::to_string(month);
  c.CallDate = decltype(c.CallDate)(date);
  c.LogonTime = decltype(c.LogonTime)("20:15");
  c.Duration = decltype(c.Duration)(records::FormatDuration(185));
  c.PeriodName = decltype(c.PeriodName)("Freizeit");
  c.ZoneName = decltype(c.ZoneName)("Region 50");
  c.Units = records::Real48(units);
  c.CallDay = static_cast<std::uint16_t>(day);
  c.CallYear = static_cast<std::uint16_t>(year);
  return c;
}

inline records::CallerRecord Caller(std::string_view name, std::uint8_t statement_day = 1,
                                    std::string_view last_statement = "01.01.26",
                                    std::string_view area_code = "0761") {
  records::CallerRecord c;
  c.UserName = decltype(c.UserName)(name);
  c.AreaCode = decltype(c.AreaCode)(area_code);
  c.StatementDay = statement_day;
  c.LastStatementDate = decltype(c.LastStatementDate)(last_statement);
  return c;
}

inline rafiles::UserRecord RaUser(std::string_view name) {
  rafiles::UserRecord u;
  u.Name = decltype(u.Name)(name);
  return u;
}

// Installs a recording console for its lifetime.
class ConsoleCapture {
public:
  explicit ConsoleCapture(bool colors = false) : console_(colors) {
    platform::SetConsole(&console_);
  }
  ~ConsoleCapture() { platform::SetConsole(nullptr); }
  ConsoleCapture(const ConsoleCapture &) = delete;
  ConsoleCapture &operator=(const ConsoleCapture &) = delete;
  platform::test::RecordingConsole &operator*() { return console_; }
  platform::test::RecordingConsole *operator->() { return &console_; }

private:
  platform::test::RecordingConsole console_;
};

// A BBS in a temporary directory: prog/ (program directory, also the current directory's stand
// in for MESSAGE.TPL through its absolute name), ra/ (RA, MESSAGES.RA) and ra/msgbase/
// (USERS.BBS, the Hudson base). The state's log is open at level 5.
class PackenTree {
public:
  PackenTree(platform::Clock &clock, platform::Console &console) : state(clock, console) {
    prog = dir.MakeDir("prog");
    ra = dir.MakeDir("ra");
    msg = dir.MakeDir("ra/msgbase");
    state.program_dir = prog;
    state.ra_dir = ra;
    state.ra_system_dir = ra;
    state.ra_msgbase_dir = msg;
    state.bbs_name = "ZEVANO Testbox";
    state.ra_address = {2, 240, 5, 0};
    state.log_level = 5;
    if (state.log.Create(LogPath(), platform::Access::kWriteOnly, platform::Share::kDenyNone) != 0)
      throw std::runtime_error("cannot create the log");
  }
  [[nodiscard]] std::string LogPath() const { return dir / "ZEVUTIL.LOG"; }
  [[nodiscard]] std::string Log() const { return testing::ReadFileBytes(LogPath()); }
  [[nodiscard]] std::string CallDb() const { return prog + "ZEVANO.CDB"; }
  [[nodiscard]] std::string CallerDb() const { return prog + "ZEVANO.USR"; }
  void Users(const std::vector<std::string> &names) const {
    std::vector<rafiles::UserRecord> rows;
    for (const auto &n : names)
      rows.push_back(RaUser(n));
    WriteRecords(msg + "USERS.BBS", rows);
  }
  void Callers(const std::vector<records::CallerRecord> &rows) const {
    WriteRecords(CallerDb(), rows);
  }
  void Calls(const std::vector<records::CallRecord> &rows) const { WriteRecords(CallDb(), rows); }
  void Areas(const std::vector<rafiles::MessagesRaRecord> &rows) const {
    WriteRecords(ra + "MESSAGES.RA", rows);
  }
  [[nodiscard]] std::vector<records::CallRecord> CallRows() const {
    return ReadRecords<records::CallRecord>(CallDb());
  }
  [[nodiscard]] std::vector<records::CallerRecord> CallerRows() const {
    return ReadRecords<records::CallerRecord>(CallerDb());
  }

  testing::TempDir dir;
  std::string prog, ra, msg;
  UtilState state;
};

inline rafiles::MessagesRaRecord Area(std::uint16_t number, bool jam, bool netmail = false,
                                      std::string_view jam_base = {}) {
  rafiles::MessagesRaRecord a;
  a.AreaNumber = number;
  a.Type = netmail ? rafiles::kAreaTypeNetmail : 0;
  a.Attribute = jam ? rafiles::kAreaAttrJam : 0;
  a.JamBase = decltype(a.JamBase)(jam_base);
  return a;
}

// Counts how often `needle` occurs in `text`.
inline std::size_t Occurrences(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size()))
    ++n;
  return n;
}

} // namespace zevano::util::test
