#pragma once
#include <cstdint>

namespace zevano::platform {

// Local date and time, as DOS's get-date/get-time services give them.
struct DateTime {
  int year = 1980;
  int month = 1; // 1..12
  int day = 1;   // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  int weekday = 2; // 0 = Sunday ... 6 = Saturday
};

// The one source of "now" and of waiting. Components are handed the clock they use; tests
// hand them a fake (testing/fake_clock.h).
class Clock {
public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual DateTime Now() = 0;
  // Sleeps (or, in a fake, advances the time) by the given milliseconds.
  virtual void Sleep(std::uint32_t milliseconds) = 0;
};

// The process's clock: the system clock unless SetClock installed another. Only the programs'
// main hand it to their run, and test and fuzz harnesses ask for it; no component reaches for
// it. nullptr restores the system clock (localtime_r, honouring TZ and faketime).
Clock &CurrentClock();
void SetClock(Clock *clock) noexcept;

// BIOS tick counter: ticks since local midnight at 1193180/65536 per second, wraps at midnight.
inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;
[[nodiscard]] std::uint32_t BiosTicks(Clock &clock);
[[nodiscard]] std::uint32_t TicksOf(const DateTime &t) noexcept;
// Waits until the tick counter of `clock` has advanced by n ticks; sleeps, never spins.
void WaitTicks(Clock &clock, std::uint32_t n);

} // namespace zevano::platform
