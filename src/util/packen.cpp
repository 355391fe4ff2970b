#include "util/packen.h"

#include "util/maintenance.h"
#include "util/message_area.h"
#include "util/statements.h"
#include "util/statistics.h"

namespace zevano::util {

void RunPacken(UtilState &state) {
  MaintenanceCounts maintained = MaintainDatabases(state);
  if (StatementsWanted(state)) {
    CreateStatements(state, std::string(kTemplateName), &maintained.digest);
  }
  WriteStatistics(state, &maintained.digest);
}

} // namespace zevano::util
