#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "testing/fake_clock.h"

namespace zevano::platform {
namespace {

using testing::At;
using testing::FakeClock;

DateTime AtCentis(int hour, int minute, int second, int hundredths) {
  DateTime t = At(1996, 6, 1, hour, minute, second);
  t.hundredths = hundredths;
  return t;
}

TEST(BiosTicks, CountFromLocalMidnightAt18Point2PerSecondAndWrap) {
  EXPECT_EQ(TicksOf(AtCentis(0, 0, 0, 0)), 0u);
  EXPECT_EQ(TicksOf(AtCentis(0, 0, 1, 0)), 18u); // 18.2065 ticks per second
  EXPECT_EQ(TicksOf(AtCentis(0, 0, 3, 3)), 55u); // the 55-tick pause is about 3 seconds
  EXPECT_EQ(TicksOf(AtCentis(1, 0, 0, 0)), 65543u);
  EXPECT_EQ(TicksOf(AtCentis(23, 59, 59, 99)), kTicksPerDay - 1);
  // Never decreasing through the day, so that only midnight makes the counter drop.
  std::uint32_t last = 0;
  for (int s = 0; s < 86400; s += 7) {
    const std::uint32_t t = TicksOf(AtCentis(s / 3600, s / 60 % 60, s % 60, 50));
    ASSERT_GE(t, last) << s;
    ASSERT_LT(t, kTicksPerDay);
    last = t;
  }
}

TEST(WaitTicks, EndsAcrossMidnight) {
  FakeClock clock(At(1996, 12, 31, 23, 59, 59));
  WaitTicks(clock, 55);
  const DateTime now = clock.Now();
  EXPECT_EQ(now.year, 1997);
  EXPECT_EQ(now.day, 1);
  // 55 steps of the counter: 54 to 55 tick lengths of 54.9 ms, as the start falls in a tick.
  EXPECT_GE(clock.SleptMs(), 2960u);
  EXPECT_LT(clock.SleptMs(), 3080u);
}

TEST(WaitTicks, WaitsTheTicksAskedForAtAnyTimeOfDay) {
  struct Case {
    int hour, minute, second;
    std::uint32_t ticks;
  } cases[] = {{8, 0, 0, 1}, {12, 30, 0, 18}, {23, 59, 58, 73}, {23, 59, 59, 1}, {0, 0, 0, 55}};
  for (const Case &c : cases) {
    FakeClock clock(At(1997, 3, 1, c.hour, c.minute, c.second));
    const std::uint32_t start = BiosTicks(clock);
    WaitTicks(clock, c.ticks);
    const std::uint32_t passed = (BiosTicks(clock) + kTicksPerDay - start) % kTicksPerDay;
    EXPECT_GE(passed, c.ticks) << c.hour << ":" << c.minute;
    EXPECT_LE(passed, c.ticks + 1) << c.hour << ":" << c.minute;
  }
}

TEST(WaitTicks, WaitsLongerThanADayAndZeroNotAtAll) {
  {
    FakeClock clock(At(1997, 3, 1, 12, 0, 0));
    WaitTicks(clock, kTicksPerDay + 55);
    EXPECT_GE(clock.SleptMs(), 86400u * 1000u + 3000u);
    EXPECT_LT(clock.SleptMs(), 86400u * 1000u + 3100u);
  }
  FakeClock clock(At(1997, 3, 1, 12, 0, 0));
  WaitTicks(clock, 0);
  EXPECT_EQ(clock.SleptMs(), 0u);
}

// Counts how the wait uses the clock, and can set the time back once, as a sysop or the end of
// summer time does.
class WatchedClock final : public Clock {
public:
  explicit WatchedClock(DateTime start) : fake_(start) {}
  DateTime Now() override {
    ++reads_;
    return fake_.Now();
  }
  void Sleep(std::uint32_t ms) override {
    ++sleeps_;
    fake_.Advance(ms);
    slept_ += ms;
    if (set_back_ && slept_ > 1000) {
      DateTime t = fake_.Now();
      t.hour -= 1;
      fake_.Set(t);
      set_back_ = false;
    }
  }
  testing::FakeClock fake_;
  bool set_back_ = false;
  int reads_ = 0;
  int sleeps_ = 0;
  std::uint64_t slept_ = 0;
};

TEST(WaitTicks, SleepsInFewStepsInsteadOfSpinning) {
  WatchedClock clock(At(1997, 3, 1, 12, 0, 0));
  WaitTicks(clock, 55);
  EXPECT_LE(clock.sleeps_, 12);
  EXPECT_LE(clock.reads_, 13);
}

// The short waits of the utility's shutdown dots: one sleep to the tick, or two for two ticks,
// wherever in a tick and in a hundredth they start, and never short of the tick.
TEST(WaitTicks, ShortWaitsSleepOnceToTheTick) {
  for (std::uint32_t offset_ms = 0; offset_ms < 60; offset_ms += 7) {
    for (const std::uint32_t ticks : {1u, 2u}) {
      WatchedClock clock(At(1997, 3, 1, 12, 0, 0));
      clock.fake_.Advance(offset_ms);
      const std::uint32_t start = BiosTicks(clock);
      WaitTicks(clock, ticks);
      EXPECT_EQ((BiosTicks(clock) + kTicksPerDay - start) % kTicksPerDay, ticks) << offset_ms;
      EXPECT_LE(clock.sleeps_, static_cast<int>(ticks)) << offset_ms;
    }
  }
}

TEST(WaitTicks, EndsWhenTheClockIsSetBack) {
  WatchedClock clock(At(1997, 10, 26, 3, 0, 0));
  clock.set_back_ = true;
  WaitTicks(clock, 55);
  EXPECT_LT(clock.slept_, 4000u); // not an hour and three seconds
}

} // namespace
} // namespace zevano::platform
