#include "util/packen.h"

#include "util/maintenance.h"
#include "util/statements.h"
#include "util/statistics.h"

namespace zevano::util {

void RunPacken(UtilState& state) {
  MaintainDatabases(state);
  if (state.settings.statement_area != 0) CreateStatements(state);
  WriteStatistics(state);
}

}  // namespace zevano::util
