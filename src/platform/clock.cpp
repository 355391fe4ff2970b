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
    // The local time of a second is worked out once: it is asked for many times a second
    // (a timestamp for every message and log line).
    thread_local time_t cached_secs = -1;
    thread_local tm local{};
    if (ts.tv_sec != cached_secs) {
      const time_t secs = ts.tv_sec;
      localtime_r(&secs, &local);
      cached_secs = secs;
    }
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
Clock *g_clock = &g_system_clock;

} // namespace

Clock &CurrentClock() { return *g_clock; }

void SetClock(Clock *clock) noexcept { g_clock = clock ? clock : &g_system_clock; }

std::uint32_t TicksOf(const DateTime &t) noexcept {
  const std::uint64_t centis =
      ((static_cast<std::uint64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
  // ticks = seconds * 1193180 / 65536
  return static_cast<std::uint32_t>((centis * 1193180ULL) / (65536ULL * 100ULL)) % kTicksPerDay;
}

std::uint32_t BiosTicks(Clock &clock) { return TicksOf(clock.Now()); }

namespace {

// Milliseconds from `t` to the start of the tick `ahead` ticks after the one `t` lies in (at
// least 1). The clock's hundredth may be partly gone, so the wait ends at that tick or just
// after its start.
std::uint64_t MsToTick(const DateTime &t, std::uint64_t ahead) {
  const std::uint64_t centis =
      ((static_cast<std::uint64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
  const std::uint64_t tick = centis * 1193180ULL / (65536ULL * 100ULL);
  const std::uint64_t start = ((tick + ahead) * 65536ULL * 100ULL + 1193180ULL - 1) / 1193180ULL;
  return start > centis ? (start - centis) * 10 : 1;
}

} // namespace

void WaitTicks(Clock &clock, std::uint32_t n) {
  // Ticks are counted step by step, each step modulo a day, so that the wait ends across
  // midnight, for waits longer than a day, and when the clock is set back (a drop counts as
  // a long step forward: the wait ends early rather than hanging).
  DateTime t = clock.Now();
  std::uint32_t last = TicksOf(t);
  std::uint64_t passed = 0;
  while (passed < n) {
    // Sleep to where the last tick waited for starts, in one go (at most an hour at a time):
    // every sleep costs its wake-up, so there are few of them.
    const std::uint64_t ms = MsToTick(t, n - passed);
    clock.Sleep(static_cast<std::uint32_t>(ms < 3600000 ? ms : 3600000));
    t = clock.Now();
    const std::uint32_t now = TicksOf(t);
    passed += (now + kTicksPerDay - last) % kTicksPerDay;
    last = now;
  }
}

} // namespace zevano::platform
