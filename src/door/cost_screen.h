#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door_state.h"
#include "platform/clock.h"
#include "records/real48.h"

namespace zevano::door {

// ---- the texts of the fields ----
// Units: the integer part ("3").
[[nodiscard]] std::string UnitsText(records::Real48 units);
// Cost: two decimals, at least 3 characters, and " DM " ("0.36 DM ").
[[nodiscard]] std::string CostText(records::Real48 cost);
// Seconds per unit: one decimal and " Sekunden" ("22.5 Sekunden").
[[nodiscard]] std::string RateText(records::Real48 rate);
// Online time: minutes, ":", two-digit seconds, " Minuten" ("3:05 Minuten").
[[nodiscard]] std::string OnlineTimeText(std::int32_t online_seconds);
// A value in fixed-point notation: rounded to `decimals`, padded with blanks to `width`.
[[nodiscard]] std::string Fixed(double value, int decimals, int width);

// What the cost screen reads at `now`: the online time with the surcharge, and the units as
// its next update would show them (never fewer than it showed). The state is left as it is.
struct CostReading {
  std::int32_t online_seconds = 0;
  records::Real48 units;
};
[[nodiscard]] CostReading ReadingAt(const DoorState &st, const platform::DateTime &now);

// Shows the display file `name` and writes every field once, costed up to now.
void ShowCostScreen(Door &door, std::string_view name);
// Writes the online time and parks the cursor at column 1, row 3.
void ShowOnlineTime(Door &door);
// The update of the cost loop: at most once per clock second, it redraws the clock and the
// online time and writes the units, cost, seconds per unit and period only when they changed.
// Returns whether the second was new.
bool UpdateCostScreen(Door &door);
// The key and update loop of the normal run; returns when the caller has typed "-".
void CostLoop(Door &door);

} // namespace zevano::door
