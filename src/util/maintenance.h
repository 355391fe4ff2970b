#pragma once
#include <cstdint>

#include "util/fast_scan.h"
#include "util/packen_digest.h"
#include "util/util_state.h"

namespace zevano::util {

// What PACKEN's maintenance did and left behind.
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
// of the same run (no other program can then change the records between). The maintenance
// steps of a PackenRun (packen.h), run alone.
MaintenanceCounts MaintainDatabases(UtilState &state, bool hold_callers = false);

} // namespace zevano::util
