#include "util/packen.h"

#include "util/maintenance.h"
#include "util/statements.h"
#include "util/statistics.h"

namespace zevano::util {

void RunPacken(UtilState& state) {
  MaintenanceCounts maintained = MaintainDatabases(state);
  if (state.settings.statement_area != 0) {
    CreateStatements(state, std::string(kTemplateName), &maintained.digest);
  }
  WriteStatistics(state, &maintained.digest);
}

}  // namespace zevano::util
