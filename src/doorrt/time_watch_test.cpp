#include "doorrt/time_watch.h"

#include <gtest/gtest.h>

#include "doorrt/run_external.h"
#include "doorrt/testing/fake_door_services.h"
#include "platform/exit.h"
#include "testing/temp_dir.h"

namespace zevano::doorrt::test {
namespace {

namespace xi = exit_info_offset;

class TimeWatchTest : public ::testing::Test {
protected:
  FakeSession f;
  testing::TempDir dir;
  TimeWatch &time = f.session.time;
  std::vector<std::uint16_t> left_calls;
  std::vector<std::uint16_t> idle_calls;

  void SetUp() override {
    f.door.log_name = dir / "RA.LOG";
    f.door.bbs_config[rafiles::config_ra_offset::kLogStyle] = 1;
    time.SetTimeLeftHook([this](std::uint16_t left) { left_calls.push_back(left); });
    time.SetInactivityHook([this](std::uint16_t idle) {
      idle_calls.push_back(idle);
      return false;
    });
    time.PeriodicCheck(); // the first reading starts the count
  }
  void Pass(std::uint64_t seconds) { f.clock.Advance(seconds * 1000); }
  std::uint16_t Left() { return records::GetWord(f.door.exit_info, xi::kMinutesLeft); }
  std::int16_t Used() { return records::GetInt16(f.door.exit_info, xi::kMinutesUsed); }
  std::string Log() {
    return testing::PathExists(dir / "RA.LOG") ? testing::ReadFileBytes(dir / "RA.LOG") : "";
  }
  int ExitCode(const std::function<void()> &body) {
    try {
      body();
    } catch (const platform::ProgramExit &e) {
      return e.code;
    }
    return -1;
  }
};

TEST_F(TimeWatchTest, MinutesAreTakenWithTheHook) {
  Pass(59);
  time.PeriodicCheck();
  EXPECT_TRUE(left_calls.empty());
  Pass(2);
  time.PeriodicCheck();
  EXPECT_EQ(left_calls, std::vector<std::uint16_t>{59});
  EXPECT_EQ(Left(), 59);
  EXPECT_EQ(Used(), 1);
  Pass(121);
  time.PeriodicCheck();
  EXPECT_EQ(left_calls, (std::vector<std::uint16_t>{59, 58, 57}));
}

TEST_F(TimeWatchTest, FrozenClockChargesNothing) {
  time.SetFrozen(true);
  Pass(300);
  time.PeriodicCheck();
  time.SetFrozen(false);
  time.PeriodicCheck();
  EXPECT_TRUE(left_calls.empty());
  EXPECT_EQ(Left(), 60);
  // The idle count went on meanwhile.
  EXPECT_GT(time.IdleTicks(), 5 * TimeWatch::kTicksPerMinute);
  Pass(61);
  time.PeriodicCheck();
  EXPECT_EQ(Left(), 59);
}

TEST(TimeWatchMidnight, CounterDropAddsNothing) {
  FakeSession f;
  f.clock.Set(testing::At(1996, 12, 21, 23, 59, 50));
  TimeWatch &time = f.session.time;
  time.PeriodicCheck();
  f.clock.Advance(40'000);
  time.PeriodicCheck();
  EXPECT_EQ(time.MinuteTicks(), 0u);
  EXPECT_EQ(time.IdleTicks(), 0u);
  f.clock.Advance(61'000);
  time.PeriodicCheck();
  EXPECT_EQ(records::GetWord(f.door.exit_info, xi::kMinutesLeft), 59);
}

TEST_F(TimeWatchTest, TimeRunningOutCallsHookWithZeroAndEnds) {
  time.InstallDefaultHooks();
  records::PutWord(f.door.exit_info, xi::kMinutesLeft, 1);
  time.ChargeMinuteNow();
  EXPECT_EQ(ExitCode([&] { time.PeriodicCheck(); }), 0);
  EXPECT_EQ(Left(), 0);
  EXPECT_EQ(f.door.TakeOut(), "Sorry, daily time limit exceeded -- call back tomorrow.\r\n");
  EXPECT_EQ(f.door.waits, 1);
}

TEST_F(TimeWatchTest, WrappedMinutesEnd) {
  records::PutWord(f.door.exit_info, xi::kMinutesLeft, 0);
  time.ChargeMinuteNow();
  EXPECT_EQ(ExitCode([&] { time.PeriodicCheck(); }), 0);
  EXPECT_EQ(left_calls, std::vector<std::uint16_t>{65535});
}

TEST_F(TimeWatchTest, DefaultTimeWarning) {
  time.DefaultTimeWarning(4);
  EXPECT_EQ(f.door.TakeOut(), "");
  time.DefaultTimeWarning(3);
  EXPECT_EQ(f.door.TakeOut(), "WARNING -- Time remaining: 3 minutes![SEND:\x07]\r\n");
  f.door.prompts[65] = "Noch";
  f.door.prompts[40] = "Minuten";
  time.DefaultTimeWarning(1);
  EXPECT_EQ(f.door.TakeOut(), "Noch 1 Minuten![SEND:\x07]\r\n");
}

TEST_F(TimeWatchTest, IdleHookOncePerIdleMinute) {
  Pass(60);
  time.PeriodicCheck();
  time.IdleWatch(false);
  EXPECT_TRUE(idle_calls.empty());
  Pass(1);
  time.PeriodicCheck();
  time.IdleWatch(false);
  EXPECT_EQ(idle_calls, std::vector<std::uint16_t>{1});
  time.IdleWatch(false);
  Pass(61);
  time.PeriodicCheck();
  time.IdleWatch(false);
  EXPECT_EQ(idle_calls, (std::vector<std::uint16_t>{1, 2}));
  // A key starts the count again.
  time.IdleWatch(true);
  Pass(59);
  time.PeriodicCheck();
  time.IdleWatch(false);
  EXPECT_EQ(idle_calls.size(), 2u);
  Pass(3);
  time.PeriodicCheck();
  time.IdleWatch(false);
  EXPECT_EQ(idle_calls, (std::vector<std::uint16_t>{1, 2, 1}));
}

TEST_F(TimeWatchTest, DefaultIdleWarningDisconnectsAtFourMinutes) {
  time.InstallDefaultHooks();
  for (int minute = 1; minute <= 3; ++minute) {
    Pass(61);
    time.PeriodicCheck();
    time.IdleWatch(false);
  }
  EXPECT_EQ(f.door.TakeOut(), "You are about to be disconnected for inactivity![SEND:\x07]\r\n");
  Pass(61);
  time.PeriodicCheck();
  EXPECT_EQ(ExitCode([&] { time.IdleWatch(false); }), 0);
  EXPECT_EQ(f.door.TakeOut(), "* User Inactivity Timeout, Disconnecting *[SEND:\x07]\r\n");
  EXPECT_EQ(f.door.dtr, std::vector<bool>{false});
  EXPECT_EQ(Log(), "> 14:07:31  Keyboard inactivity timeout. User disconnected.\r\n");
}

TEST_F(TimeWatchTest, LostCarrierEndsRemoteCallsOnly) {
  f.door.carrier = false;
  f.door.local_mode = true;
  time.PeriodicCheck();
  f.door.local_mode = false;
  EXPECT_EQ(ExitCode([&] { time.PeriodicCheck(); }), 0);
  EXPECT_EQ(Log(), "> 14:03:27  Carrier lost.\r\n");
}

TEST_F(TimeWatchTest, AdjustTimeMovesMinutesOneByOne) {
  time.AdjustTime(-2);
  EXPECT_EQ(Left(), 58);
  EXPECT_EQ(Used(), 2);
  time.AdjustTime(3);
  EXPECT_EQ(Left(), 61);
  EXPECT_EQ(Used(), -1);
  EXPECT_TRUE(left_calls.empty());
}

TEST_F(TimeWatchTest, PauseServesKeysAndClock) {
  records::PutWord(f.door.exit_info, xi::kMinutesLeft, 5);
  const auto polls = f.door.polls;
  time.Pause(2000);
  EXPECT_GT(f.door.polls, polls + 10);
  f.door.started = false;
  const auto slept = f.clock.SleptMs();
  time.Pause(300);
  EXPECT_EQ(f.clock.SleptMs() - slept, 300u);
}

TEST_F(TimeWatchTest, ExternalProgramTimeIsNotCharged) {
  // The child "runs" for ten minutes.
  f.door.on_suspend = [&] { Pass(600); };
  testing::TempDir cwd;
  f.door.start_dir = cwd.path();
  RunExternal(f.door, f.session.time, f.session.status, "/bin/true");
  time.PeriodicCheck();
  time.IdleWatch(false);
  EXPECT_EQ(Left(), 60);
  EXPECT_TRUE(idle_calls.empty());
  EXPECT_FALSE(time.Frozen());
  EXPECT_EQ(f.door.saves, 1);
  EXPECT_EQ(f.door.loads, 1);
}

} // namespace
} // namespace zevano::doorrt::test
