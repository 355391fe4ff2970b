#pragma once
#include <cstdint>
#include <string>

#include "util/util_state.h"

namespace zevano::util {

// The figures of the statistics screen, taken from the call database.
struct StatisticsFigures {
  std::uint64_t calls = 0;
  double units = 0.0;          // sum of Units over all calls
  std::string first_call_date; // CallDate of the first call, empty without calls
  std::string last_call_date;  // CallDate of the last call
};

// The 20 lines of the ANSI statistics screen, each ended by CR LF. Without calls the average
// is 0.00.
[[nodiscard]] std::string StatisticsText(const StatisticsFigures &figures);

struct CallDigest;

// PACKEN's last step: the statistics file named by TELEKOM, rewritten on every run; nothing
// when TELEKOM is not set. With the digest of this run's maintenance only the calls appended
// since then are read.
void WriteStatistics(UtilState &state, const CallDigest *digest = nullptr);

} // namespace zevano::util
