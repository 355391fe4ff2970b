#pragma once
#include "util/util_state.h"

namespace zevano::util {

// The work of SPEICHERN: costs the last calls of LASTCALL.BBS that are not recorded yet and
// appends them to ZEVANO.CDB; creates the missing CallerRecords in ZEVANO.USR.
void RecordLastCalls(UtilState& state);

}  // namespace zevano::util
