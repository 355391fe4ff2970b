#include "doorrt/time_watch.h"

#include "doorrt/door_log.h"
#include "doorrt/door_services.h"
#include "doorrt/dropfile/exit_info.h"
#include "doorrt/prompts.h"
#include "doorrt/status_line.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "records/le_codec.h"

namespace zevano::doorrt {
namespace {

namespace xi = exit_info_offset;

constexpr std::uint16_t kMinutesLeftWrapped = 60000;

} // namespace

void TimeWatch::InstallDefaultHooks() {
  time_left_hook_ = [this](std::uint16_t left) { DefaultTimeWarning(left); };
  inactivity_hook_ = [this](std::uint16_t idle) { return DefaultIdleWarning(idle); };
}

void TimeWatch::DefaultTimeWarning(std::uint16_t minutes_left) {
  if (minutes_left >= 1 && minutes_left <= 3) {
    output_.Write(Prompt(run_, prompt::kTimeRemaining) + " " + std::to_string(minutes_left) + " " +
                  Prompt(run_, prompt::kMinutes) + "!\x07\r\n");
  } else if (minutes_left == 0) {
    output_.Write(Prompt(run_, prompt::kTimeExceeded) + "\r\n");
    line_.WaitOutputSent();
  }
}

bool TimeWatch::DefaultIdleWarning(std::uint16_t idle_minutes) {
  if (idle_minutes == 3) {
    output_.Write(Prompt(run_, prompt::kInactivityWarning) + "\x07\r\n");
  } else if (idle_minutes == 4) {
    output_.Write(Prompt(run_, prompt::kInactivityTimeout) + "\x07\r\n");
    line_.WaitOutputSent();
    return true;
  }
  return false;
}

void TimeWatch::TickAccounting() {
  const std::uint32_t now = platform::TicksOf(run_.Clock().Now());
  // A counter that went back (midnight) adds nothing; the first reading only starts the count.
  if (now > last_tick_ && last_tick_ != 0) {
    const std::uint32_t passed = now - last_tick_;
    idle_ticks_ += passed;
    if (!Frozen())
      minute_ticks_ += passed;
  }
  last_tick_ = now;
}

bool TimeWatch::Frozen() const { return run_.ClockFrozen(); }

void TimeWatch::SetFrozen(bool frozen) {
  if (frozen == Frozen())
    return;
  TickAccounting();
  run_.SetClockFrozen(frozen);
}

void TimeWatch::PeriodicCheck() {
  TickAccounting();
  if (!run_.LocalMode() && !line_.Carrier()) {
    WriteLog(run_, "Carrier lost.");
    platform::ExitProgram(0);
  }
  while (minute_ticks_ >= kTicksPerMinute) {
    minute_ticks_ -= kTicksPerMinute;
    run_.MoveMinute(-1);
    const std::uint16_t left = records::GetWord(run_.ExitInfo(), xi::kMinutesLeft);
    TellTimeLeft(left);
    status_.Draw(status_.Shown() + 10);
    if (left == 0 || left > kMinutesLeftWrapped)
      platform::ExitProgram(0);
  }
  status_.Refresh(last_tick_);
}

void TimeWatch::ResetIdle() noexcept {
  idle_ticks_ = 0;
  idle_at_last_hook_ = 0;
}

void TimeWatch::IdleWatch(bool key_pending) {
  if (key_pending) {
    ResetIdle();
    return;
  }
  if (!idle_counting_ || idle_ticks_ <= idle_at_last_hook_ + kTicksPerMinute)
    return;
  idle_at_last_hook_ = idle_ticks_;
  const auto minutes = static_cast<std::uint16_t>(idle_ticks_ / kTicksPerMinute);
  if (inactivity_hook_ && inactivity_hook_(minutes)) {
    WriteLog(run_, "Keyboard inactivity timeout. User disconnected.");
    line_.SetDtr(false);
    platform::ExitProgram(0);
  }
}

void TimeWatch::AdjustTime(int n) {
  const int direction = n < 0 ? -1 : 1;
  for (int step = 0; step < (n < 0 ? -n : n); ++step) {
    run_.MoveMinute(direction);
    PeriodicCheck();
  }
}

void TimeWatch::Pause(std::uint32_t milliseconds) {
  if (!run_.DoorStarted()) {
    run_.Clock().Sleep(milliseconds);
    return;
  }
  const std::uint32_t ticks = (milliseconds + 27) / 55;
  const std::uint32_t start = platform::TicksOf(run_.Clock().Now());
  for (;;) {
    const std::uint32_t elapsed =
        (platform::TicksOf(run_.Clock().Now()) + platform::kTicksPerDay - start) %
        platform::kTicksPerDay;
    if (elapsed >= ticks)
      return;
    (void)keyboards_.KeyAvailable();
    keyboards_.Idle();
  }
}

} // namespace zevano::doorrt
