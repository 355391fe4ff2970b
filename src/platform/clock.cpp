#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace zevano::platform {
namespace {

class SystemClock final : public Clock {
 public:
  DateTime Now() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    tm local{};
    localtime_r(&secs, &local);
    DateTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.hundredths = static_cast<int>(ts.tv_nsec / 10'000'000);
    t.weekday = local.tm_wday;
    return t;
  }
  void Sleep(std::uint32_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

SystemClock g_system_clock;
Clock* g_clock = &g_system_clock;

}  // namespace

Clock& CurrentClock() { return *g_clock; }

void SetClock(Clock* clock) noexcept { g_clock = clock ? clock : &g_system_clock; }

std::uint32_t TicksOf(const DateTime& t) noexcept {
  const std::uint64_t centis =
      ((static_cast<std::uint64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
  // ticks = seconds * 1193180 / 65536
  return static_cast<std::uint32_t>((centis * 1193180ULL) / (65536ULL * 100ULL)) % kTicksPerDay;
}

std::uint32_t BiosTicks() { return TicksOf(CurrentClock().Now()); }

void WaitTicks(std::uint32_t n) {
  // Ticks are counted step by step, each step modulo a day, so that the wait ends across
  // midnight, for waits longer than a day, and when the clock is set back (a drop counts as
  // a long step forward: the wait ends early rather than hanging).
  std::uint32_t last = BiosTicks();
  std::uint64_t passed = 0;
  while (passed < n) {
    const std::uint64_t left = n - passed;
    // Sleep through all but the last tick at once; then look again every few milliseconds,
    // so that the wait ends close to the tick without spinning.
    const std::uint64_t ms = left > 1 ? ((left - 1) * 65536ULL * 1000ULL) / 1193180ULL : 5;
    CurrentClock().Sleep(static_cast<std::uint32_t>(ms > 0 ? (ms < 3600000 ? ms : 3600000) : 1));
    const std::uint32_t now = BiosTicks();
    passed += (now + kTicksPerDay - last) % kTicksPerDay;
    last = now;
  }
}

}  // namespace zevano::platform
