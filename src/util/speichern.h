#pragma once
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "rafiles/lastcall.h"
#include "records/call_record.h"
#include "records/real48.h"
#include "tariff/call_costing.h"
#include "tariff/tariff_table.h"
#include "util/util_state.h"

namespace zevano::util {

// The work of SPEICHERN: costs the last calls of LASTCALL.BBS that are not recorded yet and
// appends them to ZEVANO.CDB; creates the missing CallerRecords in ZEVANO.USR.
//
// Two runs at once (near-simultaneous log-offs on several nodes) must not record a call twice:
// the call database is held under its NamedLock from its opening to its closing, so the second
// run waits and then sees the first run's records in its duplicate check. ZEVANO.USR is held
// under its own lock while it is open. Whoever takes both takes ZEVANO.CDB's first.
void RecordLastCalls(UtilState &state);

// The record of one call of LASTCALL.BBS as it goes into ZEVANO.CDB on `today`: the span from
// logon to logoff (over midnight when the logoff hour is the smaller) plus the surcharge, its
// tariff period and the units it costs in `zone`; a local login (speed 0) costs no units.
// `area_code` is at most 10 characters.
[[nodiscard]] records::CallRecord CostCall(const rafiles::LastCallRecord &call,
                                           std::string_view area_code, tariff::TariffZone zone,
                                           bool holiday_tariff, std::uint16_t surcharge,
                                           const platform::DateTime &today);

// The area code from a caller's two phone numbers, `first` the one USENUMBER prefers: the text
// before the separator in the first, else in the second; else the first five characters of the
// first, else of the second, when it has more than six; else "?????".
[[nodiscard]] std::string AreaCodeFromPhones(std::string_view first, std::string_view second,
                                             char separator);

// "1 Einheit" or "<n> Einheiten", n the whole number of the units.
[[nodiscard]] std::string UnitsText(const records::Real48 &units);

using tariff::TimeField;

} // namespace zevano::util
