#pragma once
#include "util/util_state.h"

namespace zevano::util {

// The work of the command PACKEN: database maintenance, the monthly statements (when WRITEMSG
// is set) and the statistics file. Called after the start-up steps (program directory, RA
// directory, configuration, CONFIG.RA); the shutdown follows when it returns.
void RunPacken(UtilState &state);

} // namespace zevano::util
