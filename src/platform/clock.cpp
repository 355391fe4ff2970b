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
  const std::uint32_t start = BiosTicks();
  for (;;) {
    const std::uint32_t now = BiosTicks();
    const std::uint32_t elapsed = (now + kTicksPerDay - start) % kTicksPerDay;
    if (elapsed >= n) return;
    const std::uint32_t left = n - elapsed;
    // One tick is about 54.9 ms; sleep for what is left, at least one millisecond.
    std::uint32_t ms = static_cast<std::uint32_t>((static_cast<std::uint64_t>(left) * 65536ULL * 1000ULL) / 1193180ULL);
    CurrentClock().Sleep(ms ? ms : 1);
  }
}

}  // namespace zevano::platform
