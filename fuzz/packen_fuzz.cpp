// PACKEN over the call database, the caller base and the RemoteAccess user base as it finds
// them: the maintenance (callers gone from USERS.BBS removed, old calls dropped, both files
// rewritten through their temporary copies) and the statistics screen over what it left. The
// statements have their own targets (statement_template, message_writers). Every file, the
// temporary copies too, is a memory file; the console writes nothing.
// Input: a settings byte (bit 0: KEEPLOKAL NEIN, bit 1: a board without RemoteAccess, bits 2-7:
// HALTEZEIT), then USERS.BBS, ZEVANO.USR and ZEVANO.CDB (see SplitParts).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "memory_file.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "records/call_record.h"
#include "records/caller_record.h"
#include "records/file_names.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"
#include "util/packen.h"
#include "util/util_state.h"

using namespace zevano;

namespace {

using fuzz::Require;
using fuzz::SilentConsole;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static testing::FakeClock clock(testing::At(2026, 3, 4, 10, 0, 0));
  static testing::TempDir dir; // the named locks need a real directory
  static SilentConsole console;
  platform::SetConsole(&console);
  if (size < 1)
    return 0;
  const auto [users, callers, calls] = fuzz::SplitParts<3>(data + 1, size - 1);
  const std::string cdb = dir / records::kCallDatabaseFileName;
  const std::string usr = dir / records::kCallerDatabaseFileName;
  fuzz::PutFile(dir / records::kUsersFileName, users);
  fuzz::PutFile(usr, callers);
  fuzz::PutFile(cdb, calls);
  for (const char *temp : {records::kTempCallDatabaseFileName, records::kTempCallerDatabaseFileName,
                           records::kTempStatisticsFileName})
    fuzz::PutFile(dir / temp, std::string_view());
  fuzz::PutFile(dir / "TELEKOM.TXT", std::string_view());

  util::UtilState state(clock, console);
  state.program_dir = state.ra_dir = state.ra_system_dir = state.ra_msgbase_dir = dir.path();
  state.settings.keep_local = !(data[0] & 1);
  state.ra_board = !(data[0] & 2);
  state.settings.keep_days = static_cast<std::uint16_t>(data[0] >> 2);
  state.settings.statistics_file = dir / "TELEKOM.TXT";
  const std::size_t calls_before = calls.size() / records::CallRecord::kSize;
  const std::size_t callers_before = callers.size() / records::CallerRecord::kSize;
  try {
    util::RunPacken(state);
    // No record that was not there before (a file with nothing to drop stays as it was).
    const std::string cdb_after = fuzz::MemoryFiles().Bytes(cdb);
    const std::string usr_after = fuzz::MemoryFiles().Bytes(usr);
    Require(cdb_after.size() / records::CallRecord::kSize <= calls_before);
    Require(usr_after.size() / records::CallerRecord::kSize <= callers_before);
  } catch (const platform::ProgramExit &) {
  } catch (const platform::RunTimeErrorStop &) {
  }
  return 0;
}
