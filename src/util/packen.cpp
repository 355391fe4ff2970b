/*
 * Runs the steps in a fixed order: the digest that the maintenance makes serves the statements and
 * then the statistics, and carries the user base's lock in between.
 */
#include "util/packen.h"

#include "util/maintenance.h"
#include "util/message_area.h"
#include "util/statements.h"
#include "util/statistics.h"

namespace zevano::util {

void RunPacken(UtilState &state) {
  const bool statements = StatementsWanted(state);
  MaintenanceCounts maintained = MaintainDatabases(state, /*hold_callers=*/statements);
  if (statements) {
    CreateStatements(state, std::string(kTemplateName), &maintained.digest);
  }
  maintained.digest.caller_lock.reset(); // given back by the statements, or now
  WriteStatistics(state, &maintained.digest);
}

} // namespace zevano::util
