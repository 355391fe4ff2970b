#pragma once
#include <cstdint>
#include <functional>
#include <utility>

namespace zevano::doorrt {

class CallerLine;
class Keyboards;
class OutputDevice;
class RunData;
class StatusLine;

// The door clock and the idle watch, run from every key poll: BIOS ticks are charged to the
// caller minute by minute, the carrier is watched, and a caller who stops typing is noticed.
class TimeWatch {
public:
  static constexpr std::uint32_t kTicksPerMinute = 1092;

  // Called after each minute taken off, with the minutes left.
  using TimeLeftHook = std::function<void(std::uint16_t minutes_left)>;
  // Called once per idle minute; true disconnects the caller.
  using InactivityHook = std::function<bool(std::uint16_t idle_minutes)>;

  TimeWatch(RunData &run, OutputDevice &output, Keyboards &keyboards, CallerLine &line,
            StatusLine &status)
      : run_(run), output_(output), keyboards_(keyboards), line_(line), status_(status) {}
  TimeWatch(const TimeWatch &) = delete;
  TimeWatch &operator=(const TimeWatch &) = delete;

  void SetTimeLeftHook(TimeLeftHook hook) { time_left_hook_ = std::move(hook); }
  void SetInactivityHook(InactivityHook hook) { inactivity_hook_ = std::move(hook); }
  // Runs the time-left hook, if one is set.
  void TellTimeLeft(std::uint16_t minutes_left) {
    if (time_left_hook_)
      time_left_hook_(minutes_left);
  }
  // The runtime's own time and idle warnings.
  void InstallDefaultHooks();
  void DefaultTimeWarning(std::uint16_t minutes_left);
  [[nodiscard]] bool DefaultIdleWarning(std::uint16_t idle_minutes);

  // Ticks, carrier, minutes, status refresh: the start of every key poll.
  void PeriodicCheck();
  // The end of every key poll: a pending key starts the idle count again.
  void IdleWatch(bool key_pending);
  void ResetIdle() noexcept;
  void TickAccounting();

  // Moves minutes between minutes left and minutes used (positive n gives time).
  void AdjustTime(int n);
  // Waits, serving keys and the clock meanwhile.
  void Pause(std::uint32_t milliseconds);
  // Makes the next periodic check take a minute off.
  void ChargeMinuteNow() noexcept { minute_ticks_ = kTicksPerMinute; }

  // The clock stands while an external program, the chat or the user editor runs. Ticks up to
  // the change are accounted under the old state.
  void SetFrozen(bool frozen);
  [[nodiscard]] bool Frozen() const;
  void SetIdleCounting(bool on) noexcept { idle_counting_ = on; }

  [[nodiscard]] std::uint32_t MinuteTicks() const noexcept { return minute_ticks_; }
  [[nodiscard]] std::uint32_t IdleTicks() const noexcept { return idle_ticks_; }

private:
  RunData &run_;
  OutputDevice &output_;
  Keyboards &keyboards_;
  CallerLine &line_;
  StatusLine &status_;
  TimeLeftHook time_left_hook_;
  InactivityHook inactivity_hook_;
  std::uint32_t last_tick_ = 0;
  std::uint32_t minute_ticks_ = 0;
  std::uint32_t idle_ticks_ = 0;
  std::uint32_t idle_at_last_hook_ = 0;
  bool idle_counting_ = true;
};

} // namespace zevano::doorrt
