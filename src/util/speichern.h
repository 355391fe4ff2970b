#pragma once
#include <string>
#include <string_view>

#include "records/real48.h"
#include "util/util_state.h"

namespace zevano::util {

// The work of SPEICHERN: costs the last calls of LASTCALL.BBS that are not recorded yet and
// appends them to ZEVANO.CDB; creates the missing CallerRecords in ZEVANO.USR.
//
// Two runs at once (near-simultaneous log-offs on several nodes) must not record a call twice:
// the call database is held under its NamedLock from its opening to its closing, so the second
// run waits and then sees the first run's records in its duplicate check. ZEVANO.USR is held
// under its own lock while it is open. Whoever takes both takes ZEVANO.CDB's first.
void RecordLastCalls(UtilState& state);

// The area code from a caller's two phone numbers, `first` the one USENUMBER prefers: the text
// before the separator in the first, else in the second; else the first five characters of the
// first, else of the second, when it has more than six; else "?????".
[[nodiscard]] std::string AreaCodeFromPhones(std::string_view first, std::string_view second,
                                             char separator);

// "1 Einheit" or "<n> Einheiten", n the whole number of the units.
[[nodiscard]] std::string UnitsText(const records::Real48& units);

// The hour or minute field of an "hh:mm" text: characters at `pos` and `pos`+1 as a decimal
// number; 0 when they are no number or lie outside 0..99.
[[nodiscard]] std::uint16_t TimeField(std::string_view time_text, std::size_t pos);

}  // namespace zevano::util
