// The door's configuration reader over arbitrary ZEVANO.CFG bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "memory_file.h"
#include "platform/exit.h"
#include "platform/text_file.h"
#include "records/config.h"
#include "records/text_helpers.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

using namespace zevano;

namespace {

using fuzz::Require;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static testing::FakeClock clock(testing::At(2024, 10, 2, 12));
  static testing::TempDir dir;
  const std::string path = dir / "ZEVANO.CFG";
  fuzz::PutFile(path, std::string_view(reinterpret_cast<const char *>(data), size));

  // Entry by entry: what comes back is a well-formed key and value.
  platform::TextReader reader;
  Require(reader.Open(path) == 0);
  int line = 0;
  int previous_line = 0;
  std::string key, value;
  for (;;) {
    const records::CtlEntryResult r = records::ReadCtlEntry(reader, line, key, value);
    Require(line >= previous_line);
    previous_line = line;
    if (r != records::CtlEntryResult::kEntry) {
      Require(r == records::CtlEntryResult::kEnd ||
              !records::CtlErrorLines(r, path, line, key).empty());
      break;
    }
    Require(!key.empty() && !value.empty());
    Require(key.size() <= records::kCtlLineLength && value.size() <= records::kCtlLineLength);
    Require(key.find(';') == std::string::npos && value.find(';') == std::string::npos);
    Require(key.find('=') == std::string::npos);
    Require(!records::IsBlank(key.front()) && !records::IsBlank(key.back()));
    Require(!records::IsBlank(value.front()) && !records::IsBlank(value.back()));
    Require(records::UpCaseText(key) == key);
  }
  reader.Close();

  // The whole reader with hooks that do not end the program.
  records::DoorConfig config;
  records::DoorConfigHooks hooks;
  std::size_t written = 0;
  hooks.write = [&written](std::string_view t) { written += t.size(); };
  hooks.fatal_file_error = [](int) { __builtin_trap(); }; // the file is there
  hooks.ctl_error = [](const std::vector<std::string> &lines) { Require(lines.size() == 3); };
  try {
    (void)records::ReadDoorConfig(dir.path(), config, clock, hooks);
  } catch (const platform::RunTimeErrorStop &) {
  }
  return 0;
}
