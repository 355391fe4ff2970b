/*
 * Declares the two halves of the link between a Runtime and a Session. RuntimeServices is the way
 * down, the DoorServices interface through which session code acts on the door; RuntimeSession is
 * the way up, implementing the three interfaces the Runtime calls back on. RuntimeSession owns the
 * services and the session but only refers to the Runtime, so it must be created after the Runtime
 * and destroyed before it. Code that wants to adjust keys, time or display goes through session().
 */
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "doorrt/door_services.h"
#include "doorrt/dropfile/exit_info.h"
#include "doorrt/hooks.h"
#include "doorrt/session.h"

namespace zevano::doorrt {

// A forward declaration is enough because this header uses Runtime only by reference.
class Runtime;

// DoorServices over the running door's Runtime.
class RuntimeServices final : public DoorServices {
public:
  // Just stores the reference, so it can run before the Runtime has started the door.
  explicit RuntimeServices(Runtime &rt) : rt_(rt) {}

  std::span<const std::uint8_t> ExitInfo() override;
  void MoveMinute(int direction) override;
  void SetSecurity(std::uint16_t level) override;
  void SetMinutesLeft(std::uint16_t minutes) override;
  void SetDownloadLimit(std::uint16_t limit) override;
  void ToggleSysopNext() override;
  void SetStatusMode(std::uint8_t page) override;
  void ClearWantsChat() override;
  void SetUserName(std::string_view name) override;
  void SetLocation(std::string_view location) override;
  void SetFlags(const std::array<std::uint8_t, 4> &flags) override;
  std::span<const std::uint8_t> BbsConfig() override;
  std::span<const std::uint8_t> ModemConfig() override;
  std::uint8_t NodeNumber() override;
  std::uint8_t ComPort() override;
  bool LocalMode() override;
  bool DoorStarted() override;
  bool UserAnsi() override;
  bool UserAvatar() override;
  std::string StartDir() override;
  std::string BbsSysDir() override;
  std::string ProgramDir() override;
  std::string LogFileName() override;
  std::string LanguageName() override;
  std::string LanguageTextDir() override;
  std::string LanguageText(int n) override;
  platform::Clock &Clock() override;

  void Write(std::string_view text) override;
  void SendToCaller(std::string_view bytes) override;
  void SetForeground(std::uint8_t colour) override;
  void SetBackground(std::uint8_t colour) override;
  void SetHighIntensity() override;
  void SetLowIntensity() override;
  void SetAttribute(std::uint8_t attr) override;
  std::uint8_t CurrentAttribute() override;
  void ClearScreen() override;
  void ClearToEndOfLine() override;
  void MoveCursor(int column, int row) override;
  int CursorColumn() override;
  int CursorRow() override;
  void RepeatChar(char c, std::uint8_t count) override;
  bool LocalOnlyOutput() override;
  void SetLocalOnlyOutput(bool on) override;
  bool ClockFrozen() override;
  void SetClockFrozen(bool on) override;
  bool StatusLocked() override;
  void SetStatusLocked(bool on) override;

  bool KeyAvailable() override;
  char GetKey() override;
  bool LastKeyRemote() override;
  void PushKeyBack(char c, bool remote) override;
  void FlushKeys() override;
  platform::LocalKey ReadLocalKey() override;
  void Idle() override;

  bool Carrier() override;
  bool OutputSent() override;
  void WaitOutputSent() override;
  void PurgeOutput() override;
  void SetDtr(bool raise) override;
  // keep_line makes no difference in this implementation: the line stays open either way.
  void SuspendLine(bool keep_line) override;
  void ResumeLine() override;
  platform::ChildStdio ChildStdio() override;
  // Each value returned here is to be given back to EndSysopStdio once the child has ended.
  std::optional<platform::ChildStdio> BeginSysopStdio() override;
  void EndSysopStdio(const platform::ChildStdio &stdio) override;
  void DiscardCallerKeys() override;
  bool SysopTerminalPresent() override;

  platform::ScreenCells SaveScreen() override;
  void RestoreScreen(const platform::ScreenCells &cells) override;
  void RedrawScreen(const platform::ScreenCells &cells, int column, int row,
                    std::uint8_t attr) override;
  void ClearLocalScreen() override;
  // Row comes before column here, the reverse of MoveCursor and RedrawScreen; both are ints, so
  // the compiler will not notice a swap.
  void PutLocalText(int row, int column, std::string_view text, std::uint8_t attr) override;
  void SetWindowBottom(int bottom) override;
  void SuspendLocalTerminal() override;
  void ResumeLocalTerminal() override;

  void SaveExitInfo() override;
  void LoadExitInfo() override;
  // index and record are set only when the result is true.
  bool UserOnRecord(std::size_t &index, std::span<std::uint8_t> &record) override;

private:
  // Borrowed, not owned.
  Runtime &rt_;
  // Private copy of the user-on record, handed out as a writable span; zero until the first
  // successful UserOnRecord.
  std::array<std::uint8_t, kUserOnRecordSize> useron_{};
  // Set after the first copy and not cleared again, so the buffer is filled once in the life of
  // this object.
  bool useron_copied_ = false;
};

// The colour codes, display files, time watch, sysop keys, status line, log and node files,
// plugged into a Runtime through its code stage, poll hooks and log hooks for as long as this
// object lives.
class RuntimeSession final : public TextCodeStage, public PollHooks, public LogHooks {
public:
  // Plugs itself into rt at once; from then on rt may call back into this object.
  explicit RuntimeSession(Runtime &rt);
  ~RuntimeSession() override;
  // The Runtime holds this object's address, so a copy would not be the one plugged in, and
  // destroying that copy would unplug the original. Declaring these also keeps the class from
  // being moved.
  RuntimeSession(const RuntimeSession &) = delete;
  RuntimeSession &operator=(const RuntimeSession &) = delete;

  // The reference is valid as long as this object. Changes made through it act on the running
  // door, since the hooks use the same session.
  [[nodiscard]] Session &session() noexcept { return session_; }

  // TextCodeStage
  void BeginChunk(Runtime &rt, std::string_view chunk) override;
  bool SuppressByte(Runtime &rt) override;
  // Adds the text for c to the end of out, which may be nothing while a code is still incomplete.
  void Expand(Runtime &rt, char c, std::string &out) override;
  [[nodiscard]] bool CodesEnabled() const override;
  [[nodiscard]] bool HoldsCode() const override;
  // PollHooks
  void Init(Runtime &rt) override;
  void InstallDefaultHooks(Runtime &rt) override;
  void PeriodicCheck(Runtime &rt) override;
  // Receives scan codes from the local keyboard; the result tells the Runtime what the session
  // made of the key.
  bool LocalExtendedKey(Runtime &rt, std::uint8_t scan) override;
  void IdleWatch(Runtime &rt, bool keys_pending) override;
  void DrawStatusLine(Runtime &rt, int page) override;
  void StatusLineOff(Runtime &rt) override;
  // LogHooks
  void WriteLog(Runtime &rt, std::string_view text) override;
  void SetUserActivity(Runtime &rt, std::string_view text) override;
  void AfterClearScreen(Runtime &rt) override;
  void AtExit(Runtime &rt) override;

private:
  Runtime &rt_;
  // Must stay declared before session_, which is built on it. Members are built in declaration
  // order and destroyed in reverse, so the session has its services for its whole life.
  RuntimeServices services_;
  Session session_;
};

} // namespace zevano::doorrt
