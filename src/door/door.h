#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "door/door_state.h"
#include "tariff/zones.h"

namespace zevano::door {

// Whether a command-line parameter, upper-cased, holds the upper-cased word anywhere
// (/test, XTEST and test all hold TEST).
[[nodiscard]] bool HasParameter(std::span<const std::string> params, std::string_view word);

// The stop for a file the door cannot do without: 1 ZEVANO.CFG, 2 a zone list, 3 the holiday
// list. Shows and logs it, waits for a key and ends the program with exit code 255.
[[noreturn]] void FatalFileError(Door &door, int code);

// The door's TimeLeftHook: redraws the clock and warns with 2, 1 and 0 minutes left; leaves the
// cursor and the colours as it found them. Draws nothing while a menu owns the screen.
void DoorTimeLeftHandler(Door &door, std::uint16_t minutes_left);
// The door's InactivityHook: warns at 2 idle minutes, disconnects at 3.
[[nodiscard]] bool DoorInactivityHandler(Door &door, std::uint16_t idle_minutes);

// The closing screen of a normal run.
void ShowEndScreen(Door &door);

// How the door searches its lists: the progress lines when verbose, and a list that cannot be
// opened stops the door.
[[nodiscard]] tariff::ListOptions DoorListOptions(Door &door, bool verbose);
// The zone of the current area code, found without progress lines.
void DetermineDoorZone(Door &door);

// The door's run once the runtime has started it: from the terminal check to the end screen.
// Ends by platform::ExitProgram (or a stop of the runtime); returns only for the normal end,
// with exit code 0.
int RunDoor(Door &door, std::span<const std::string> params);

} // namespace zevano::door
