// The utility's lenient configuration reader over arbitrary lines and files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "memory_file.h"
#include "records/config.h"
#include "testing/temp_dir.h"

using namespace zevano;

namespace {

using fuzz::Require;

void CheckBounds(const records::UtilityConfig &c) {
  Require(c.statement_from.size() <= records::kUtilityFieldLength);
  Require(c.statement_subject.size() <= records::kUtilityFieldLength);
  Require(c.log_file.size() <= records::kUtilityFieldLength);
  Require(c.statistics_file.size() <= records::kUtilityFieldLength);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);

  records::UtilityConfig by_line;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos)
      end = input.size();
    records::ApplyUtilityConfigLine(input.substr(start, end - start), by_line);
    start = end + 1;
  }
  CheckBounds(by_line);

  static testing::TempDir dir;
  const std::string path = dir / "ZEVANO.CFG";
  fuzz::PutFile(path, input);
  records::UtilityConfig by_file;
  Require(records::ReadUtilityConfigFile(path, by_file) == 0);
  CheckBounds(by_file);
  return 0;
}
