// The utility's readers of the BBS's and its own files: SPEICHERN over LASTCALL.BBS, USERS.BBS,
// ZEVANO.CDB, ZEVANO.USR and NNEWNMBR.TDT; the statement area looked up in MESSAGES.RA; the
// statement template MESSAGE.TPL through its own reader. The console writes nothing.
// Input: a settings byte (bit 0: USENUMBER VOICE, bit 1: RAVERSION 202, bits 2-7: WRITEMSG),
// then LASTCALL.BBS, USERS.BBS, ZEVANO.CDB, ZEVANO.USR, NNEWNMBR.TDT, MESSAGES.RA and
// MESSAGE.TPL (see SplitParts).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "fuzz_support.h"
#include "memory_file.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "records/file_names.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"
#include "util/message_area.h"
#include "util/speichern.h"
#include "util/statement_text.h"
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
  static const bool once = [] {
    platform::SetConsole(&console);
    fuzz::PutFile(dir / records::kCityListFileName, std::string_view("0221\r\n"));
    fuzz::PutFile(dir / records::kRegion50ListFileName, std::string_view("0228\r\n"));
    fuzz::PutFile(dir / records::kRegion200ListFileName, std::string_view("089\r\n"));
    return true;
  }();
  (void)once;
  if (size < 1)
    return 0;
  const auto parts = fuzz::SplitParts<7>(data + 1, size - 1);
  fuzz::PutFile(dir / records::kLastCallFileName, parts[0]);
  fuzz::PutFile(dir / records::kUsersFileName, parts[1]);
  fuzz::PutFile(dir / records::kCallDatabaseFileName, parts[2]);
  fuzz::PutFile(dir / records::kCallerDatabaseFileName, parts[3]);
  fuzz::PutFile(dir / records::kAreaCodeChangesFileName, parts[4]);
  fuzz::PutFile(dir / records::kMessagesRaFileName, parts[5]);
  fuzz::PutFile(dir / records::kStatementTemplateFileName, parts[6]);

  util::UtilState state(clock, console);
  state.program_dir = state.ra_dir = state.ra_system_dir = state.ra_msgbase_dir = dir.path();
  state.settings.use_voice_number = data[0] & 1;
  state.settings.ra_version = data[0] & 2 ? 202 : 250;
  state.settings.statement_area = static_cast<std::uint16_t>(data[0] >> 2);
  try {
    util::RecordLastCalls(state);
    // No record lost; a file that was written to ends on a whole record (a file left alone
    // keeps whatever tail it had).
    for (const auto &[name, before, record] :
         {std::tuple{records::kCallDatabaseFileName, parts[2].size(), records::CallRecord::kSize},
          std::tuple{records::kCallerDatabaseFileName, parts[3].size(),
                     records::CallerRecord::kSize}}) {
      const std::size_t after = fuzz::MemoryFiles().Bytes(dir / name).size();
      Require(after / record >= before / record);
      if (after != before)
        Require(after % record == 0);
    }
  } catch (const platform::ProgramExit &) {
  } catch (const platform::RunTimeErrorStop &) {
  }
  try {
    const rafiles::MessageArea area = util::FindMessageArea(state);
    Require(area.jam_base.size() <= 60);
  } catch (const platform::ProgramExit &) {
  }
  try {
    for (const std::string &line :
         util::ReadStatementTemplate(dir / records::kStatementTemplateFileName, clock))
      Require(line.size() <= util::kTemplateLineLength);
  } catch (const platform::RunTimeErrorStop &) {
  }
  return 0;
}
