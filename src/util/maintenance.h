#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "platform/clock.h"
#include "util/packen_digest.h"
#include "util/progress_bar.h"
#include "util/util_state.h"

namespace zevano::util {

// Day number of a date in the Gregorian calendar; months outside 1..12 are carried into the
// year, days outside the month count on from its first day, so that any stored value ages
// without failing.
[[nodiscard]] std::int64_t DayNumber(std::int64_t year, std::int64_t month, std::int64_t day);

// Age in days of the call stored in `call` (a CallRecord's bytes) on `today`: day from
// CallDay, month from characters 4 and 5 of CallDate, year from CallYear (100 or less is 19xx).
[[nodiscard]] std::int64_t CallAgeInDays(std::span<const std::uint8_t> call,
                                         const platform::DateTime &today);

struct MaintenanceCounts {
  std::uint64_t removed_users = 0;
  std::uint64_t dropped_calls = 0;
  CallDigest digest; // the call database as the maintenance left it
};

// PACKEN's maintenance: callers no longer in USERS.BBS are removed from ZEVANO.USR (which is
// then packed), and ZEVANO.CDB is replaced by a copy without their calls and without calls
// older than HALTEZEIT. The call database stays locked against SPEICHERN on other nodes for the
// whole step, the user base while it is marked and packed. With `hold_callers` the user
// base's lock stays held in the digest, with the due users found in it, for the statements
// of the same run (no other program can then change the records between).
MaintenanceCounts MaintainDatabases(UtilState &state, bool hold_callers = false);

} // namespace zevano::util
