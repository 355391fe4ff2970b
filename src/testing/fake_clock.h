#pragma once
#include <cstdint>

#include "platform/clock.h"

namespace zevano::testing {

// A clock that stands still until Sleep or Advance moves it; handed to what the test runs.
class FakeClock final : public platform::Clock {
public:
  explicit FakeClock(platform::DateTime start) : now_(start) {}
  FakeClock(const FakeClock &) = delete;
  FakeClock &operator=(const FakeClock &) = delete;

  platform::DateTime Now() override { return now_; }
  void Sleep(std::uint32_t milliseconds) override {
    slept_ms_ += milliseconds;
    Advance(milliseconds);
  }
  void Set(platform::DateTime t) { now_ = t; }
  // Moves the time on; rolls over at midnight into the next day (weekday too, day+1 only).
  void Advance(std::uint64_t milliseconds);
  [[nodiscard]] std::uint64_t SleptMs() const noexcept { return slept_ms_; }

private:
  platform::DateTime now_;
  std::uint64_t sub_ms_ = 0;
  std::uint64_t slept_ms_ = 0;
};

// A date and time; weekday is computed.
[[nodiscard]] platform::DateTime At(int year, int month, int day, int hour = 12, int minute = 0,
                                    int second = 0);

} // namespace zevano::testing
