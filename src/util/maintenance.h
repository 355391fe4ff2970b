#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "platform/clock.h"
#include "util/packen_digest.h"
#include "util/util_state.h"

namespace zevano::util {

// The console progress bar of a walk over a record file: 39 light grey cells of 0xB0, filled
// with 0xB2 in proportion to the records read.
class ProgressBar {
 public:
  static constexpr int kCells = 39;
  // Draws the empty bar and moves the cursor back to its start.
  explicit ProgressBar(std::uint64_t records);
  // After the n-th record (n counts from 1). Called for every record of large files: the
  // record at which the next cell is due is worked out in advance.
  void Advance(std::uint64_t n) {
    if (n >= next_) Draw(n);
  }
  [[nodiscard]] int Drawn() const noexcept { return drawn_; }

 private:
  // Whether another cell is due after the n-th record: while drawn cells <= n * scale - 1.
  [[nodiscard]] bool Due(std::uint64_t n) const noexcept {
    return drawn_ < kCells &&
           static_cast<double>(drawn_) <= static_cast<double>(n) * scale_ - 1.0;
  }
  void Draw(std::uint64_t n);
  void FindNext() noexcept;
  double scale_;
  int drawn_ = 0;
  std::uint64_t next_ = 0;  // the first record after which a cell is due
};

// Day number of a date in the Gregorian calendar; months outside 1..12 are carried into the
// year, days outside the month count on from its first day, so that any stored value ages
// without failing.
[[nodiscard]] std::int64_t DayNumber(std::int64_t year, std::int64_t month, std::int64_t day);

// Age in days of the call stored in `call` (a CallRecord's bytes) on `today`: day from
// CallDay, month from characters 4 and 5 of CallDate, year from CallYear (100 or less is 19xx).
[[nodiscard]] std::int64_t CallAgeInDays(std::span<const std::uint8_t> call,
                                         const platform::DateTime& today);

struct MaintenanceCounts {
  std::uint64_t removed_users = 0;
  std::uint64_t dropped_calls = 0;
  CallDigest digest;  // the call database as the maintenance left it
};

// PACKEN's maintenance: callers no longer in USERS.BBS are removed from ZEVANO.USR (which is
// then packed), and ZEVANO.CDB is replaced by a copy without their calls and without calls
// older than HALTEZEIT. The call database stays locked against SPEICHERN on other nodes for the
// whole step, the user base while it is marked and packed.
MaintenanceCounts MaintainDatabases(UtilState& state);

}  // namespace zevano::util
