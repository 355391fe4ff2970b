// Feeds arbitrary bytes to the reader of ZEVANO.ABR, the statements left on their way into the
// message base by a run that was stopped; every record read is written back the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "util/statement_intents.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace zevano::util;
  const std::span<const std::uint8_t> in(data, size);
  std::size_t at = 0;
  for (const StatementIntent &intent : DecodeStatementIntents(in)) {
    const std::vector<std::uint8_t> record = EncodeStatementIntent(intent);
    if (record.size() > size - at || !std::equal(record.begin(), record.end(), in.begin() + at))
      std::abort();
    at += record.size();
  }
  return 0;
}
