#include "doorrt/time_watch.h"

#include "doorrt/door_log.h"
#include "doorrt/dropfile/exit_info.h"
#include "doorrt/prompts.h"
#include "doorrt/session.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "records/le_codec.h"

namespace zevano::doorrt {
namespace {

namespace xi = exit_info_offset;

constexpr std::uint16_t kMinutesLeftWrapped = 60000;

void MoveMinute(std::span<std::uint8_t> xi_bytes, int direction) {
  const auto left = records::GetWord(xi_bytes, xi::kMinutesLeft);
  const auto used = records::GetInt16(xi_bytes, xi::kMinutesUsed);
  records::PutWord(xi_bytes, xi::kMinutesLeft, static_cast<std::uint16_t>(left + direction));
  records::PutInt16(xi_bytes, xi::kMinutesUsed, static_cast<std::int16_t>(used - direction));
}

} // namespace

void TimeWatch::InstallDefaultHooks() {
  time_left_hook = [this](std::uint16_t left) { DefaultTimeWarning(left); };
  inactivity_hook = [this](std::uint16_t idle) { return DefaultIdleWarning(idle); };
}

void TimeWatch::DefaultTimeWarning(std::uint16_t minutes_left) {
  DoorServices &door = session_.door;
  if (minutes_left >= 1 && minutes_left <= 3) {
    door.Write(Prompt(door, prompt::kTimeRemaining) + " " + std::to_string(minutes_left) + " " +
               Prompt(door, prompt::kMinutes) + "!\x07\r\n");
  } else if (minutes_left == 0) {
    door.Write(Prompt(door, prompt::kTimeExceeded) + "\r\n");
    door.WaitOutputSent();
  }
}

bool TimeWatch::DefaultIdleWarning(std::uint16_t idle_minutes) {
  DoorServices &door = session_.door;
  if (idle_minutes == 3) {
    door.Write(Prompt(door, prompt::kInactivityWarning) + "\x07\r\n");
  } else if (idle_minutes == 4) {
    door.Write(Prompt(door, prompt::kInactivityTimeout) + "\x07\r\n");
    door.WaitOutputSent();
    return true;
  }
  return false;
}

void TimeWatch::TickAccounting() {
  const std::uint32_t now = platform::TicksOf(session_.door.Clock().Now());
  // A counter that went back (midnight) adds nothing; the first reading only starts the count.
  if (now > last_tick_ && last_tick_ != 0) {
    const std::uint32_t passed = now - last_tick_;
    idle_ticks_ += passed;
    if (!Frozen())
      minute_ticks_ += passed;
  }
  last_tick_ = now;
}

bool TimeWatch::Frozen() const { return session_.door.ClockFrozen(); }

void TimeWatch::SetFrozen(bool frozen) {
  if (frozen == Frozen())
    return;
  TickAccounting();
  session_.door.SetClockFrozen(frozen);
}

void TimeWatch::PeriodicCheck() {
  DoorServices &door = session_.door;
  TickAccounting();
  if (!door.LocalMode() && !door.Carrier()) {
    WriteLog(door, "Carrier lost.");
    platform::ExitProgram(0);
  }
  while (minute_ticks_ >= kTicksPerMinute) {
    minute_ticks_ -= kTicksPerMinute;
    const auto xi_bytes = door.ExitInfo();
    MoveMinute(xi_bytes, -1);
    const std::uint16_t left = records::GetWord(xi_bytes, xi::kMinutesLeft);
    if (time_left_hook)
      time_left_hook(left);
    session_.status.Draw(session_.status.Shown() + 10);
    if (left == 0 || left > kMinutesLeftWrapped)
      platform::ExitProgram(0);
  }
  session_.status.Refresh(last_tick_);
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
  if (inactivity_hook && inactivity_hook(minutes)) {
    DoorServices &door = session_.door;
    WriteLog(door, "Keyboard inactivity timeout. User disconnected.");
    door.SetDtr(false);
    platform::ExitProgram(0);
  }
}

void TimeWatch::AdjustTime(int n) {
  const int direction = n < 0 ? -1 : 1;
  for (int step = 0; step < (n < 0 ? -n : n); ++step) {
    MoveMinute(session_.door.ExitInfo(), direction);
    PeriodicCheck();
  }
}

void TimeWatch::Pause(std::uint32_t milliseconds) {
  DoorServices &door = session_.door;
  if (!door.DoorStarted()) {
    door.Clock().Sleep(milliseconds);
    return;
  }
  const std::uint32_t ticks = (milliseconds + 27) / 55;
  const std::uint32_t start = platform::TicksOf(door.Clock().Now());
  for (;;) {
    const std::uint32_t elapsed =
        (platform::TicksOf(door.Clock().Now()) + platform::kTicksPerDay - start) %
        platform::kTicksPerDay;
    if (elapsed >= ticks)
      return;
    (void)door.KeyAvailable();
    door.Idle();
  }
}

} // namespace zevano::doorrt
