#pragma once
#include "door/door_state.h"

namespace zevano::door {

// Whether the door records the run's call itself: a BBS that started it from EXITINFO.BBS
// keeps a last-caller file for SPEICHERN; the others (DOOR32.SYS, DOOR.SYS, DORINFO1.DEF alone)
// keep none.
[[nodiscard]] bool RecordsOwnCall(DoorIo &io);

// Records the run's call when it is pending, and clears it, so that it is recorded once
// whichever way the run ends: one CallRecord in ZEVANO.CDB whose duration and units are the
// cost screen's last reading when the caller left it (else its reading now), in the area
// code and zone of the cost screen, its period and date as SPEICHERN gives them; a
// CallerRecord in ZEVANO.USR when the caller has none; a local login (0 units) only while
// KEEPLOKAL allows it. A hang-up noticed while it waits for a record file does not cut it
// short. A file that fails is a run-time error stop.
void RecordOwnCall(Door &door);

// The same on the way out of a stop (hang-up, time used up, a fatal stop): a failure is logged
// and goes no further, so that the stop under way stays the run's end.
void RecordOwnCallOnStop(Door &door) noexcept;

} // namespace zevano::door
