#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/open_retry.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace zevano::platform {
namespace {

using testing::At;
using testing::FakeClock;

// Ticks that passed on the fake clock, from its slept milliseconds (54.9 ms a tick).
std::uint32_t TicksSlept(const FakeClock &clock) {
  return static_cast<std::uint32_t>(clock.SleptMs() * 1193180 / 65536 / 1000);
}

TEST(RetryOnce, RetriesOnlyAFailureAndOnlyOnceAfterThePause) {
  struct Case {
    std::vector<int> results; // what the attempts return, in order
    std::uint32_t ticks;
    int expected;
    int attempts;
    bool waits;
  } cases[] = {
      {{0, 0}, kOpenRetryTicks, 0, 1, false},
      {{dos_error::kAccessDenied, 0}, kOpenRetryTicks, 0, 2, true},
      {{dos_error::kAccessDenied, dos_error::kFileNotFound, 0},
       kOpenRetryTicks,
       dos_error::kFileNotFound,
       2,
       true},
      {{dos_error::kAccessDenied, 0}, kSlowOpenRetryTicks, 0, 2, true},
  };
  for (const Case &c : cases) {
    FakeClock clock(At(1997, 3, 1, 12, 0, 0));
    int attempts = 0;
    const int rc = RetryOnce(
        clock, [&] { return c.results[static_cast<std::size_t>(attempts++)]; }, c.ticks);
    EXPECT_EQ(rc, c.expected) << c.ticks;
    EXPECT_EQ(attempts, c.attempts) << c.ticks;
    if (c.waits) {
      // The pause is the ticks asked for, give or take the tick the wait starts in.
      EXPECT_GE(TicksSlept(clock) + 1, c.ticks);
      EXPECT_LE(TicksSlept(clock), c.ticks + 1);
    } else {
      EXPECT_EQ(clock.SleptMs(), 0u);
    }
  }
}

TEST(OpenWithRetry, OpensWithTheModeAskedForAndReportsTheSecondFailure) {
  FakeClock clock(At(1997, 3, 1, 12, 0, 0));
  const testing::TempDir dir;
  const std::string path = dir / "CALLS.DAT";

  File missing;
  EXPECT_EQ(OpenWithRetry(clock, missing, path, Access::kReadOnly, Share::kDenyNone),
            dos_error::kFileNotFound);
  EXPECT_GT(clock.SleptMs(), 0u);

  testing::WriteFileBytes(path, "x");
  File holder;
  ASSERT_EQ(OpenWithRetry(clock, holder, path, Access::kReadWrite, Share::kDenyAll), 0);
  // The holder's deny-all share mode reached the open: a second open is refused both times.
  File other;
  EXPECT_EQ(OpenWithRetry(clock, other, path, Access::kReadOnly, Share::kDenyNone),
            dos_error::kAccessDenied);
}

} // namespace
} // namespace zevano::platform
