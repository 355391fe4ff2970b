#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string_view>
#include <utility>

#include "doorrt/run_external.h"

namespace zevano::doorrt {

class DisplayFiles;
class DoorServices;
class StatusLine;
class TimeWatch;

// The programs the sysop keys start; they work on the whole session, which runs them.
class SysopPrograms {
public:
  virtual ~SysopPrograms() = default;
  virtual void Chat() = 0;
  virtual void EditUser() = 0;
  // False when the program did not run for want of the sysop's terminal.
  virtual bool RunProgram(std::string_view command_line, ChildConsole console) = 0;
};

// Scan codes of the sysop keys (local keyboard only).
namespace sysop_scan {
inline constexpr std::uint8_t kAltQ = 0x10;
inline constexpr std::uint8_t kAltE = 0x12;
inline constexpr std::uint8_t kAltO = 0x18;
inline constexpr std::uint8_t kAltS = 0x1F;
inline constexpr std::uint8_t kAltG = 0x22;
inline constexpr std::uint8_t kAltH = 0x23;
inline constexpr std::uint8_t kAltJ = 0x24;
inline constexpr std::uint8_t kAltL = 0x26;
inline constexpr std::uint8_t kAltC = 0x2E;
inline constexpr std::uint8_t kAltN = 0x31;
inline constexpr std::uint8_t kF1 = 0x3B;
inline constexpr std::uint8_t kF8 = 0x42;
inline constexpr std::uint8_t kF9 = 0x43;
inline constexpr std::uint8_t kF10 = 0x44;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kAltF1 = 0x68;
inline constexpr std::uint8_t kAltF10 = 0x71;
inline constexpr std::uint8_t kCtrlPgDn = 0x76;
inline constexpr std::uint8_t kCtrlPgUp = 0x84;
} // namespace sysop_scan

using SysopKeyHandler = std::function<void()>;

// SysopKeyTable and its handlers. A handler runs inside the key poll, with the hot keys saved
// and emptied; a second handler cannot start while one runs.
class SysopKeys {
public:
  static constexpr std::size_t kTableSize = 151;

  SysopKeys(DoorServices &door, DisplayFiles &display, StatusLine &status, TimeWatch &time,
            SysopPrograms &programs);
  SysopKeys(const SysopKeys &) = delete;
  SysopKeys &operator=(const SysopKeys &) = delete;

  // The handler of a scan code (nullptr: none).
  void SetHandler(std::uint8_t scan, SysopKeyHandler handler) {
    if (scan < kTableSize)
      table_[scan] = std::move(handler);
  }
  // Moves the handler of `from` to `to`; `from` has none afterwards.
  void MoveHandler(std::uint8_t from, std::uint8_t to) {
    if (from >= kTableSize || to >= kTableSize)
      return;
    table_[to] = std::move(table_[from]);
    table_[from] = nullptr;
  }

  // The handlers InitRuntime installs: Alt-G, H, J, L, N, O, Q, S, cursor up and down,
  // Alt-F1 to Alt-F10.
  void InstallDefaults();
  void EnableChatKey();
  void EnableUserEditorKey();
  void SetEnabled(bool on) noexcept { enabled_ = on; }

  // An extended key of the local keyboard: runs its handler, and for F1-F10 shows the status
  // page. True when the key is taken and does not reach the door.
  [[nodiscard]] bool OnLocalExtendedKey(std::uint8_t scan);
  [[nodiscard]] bool HandlerRunning() const noexcept { return running_; }

  // The handlers.
  void LineNoise();
  void HangUp();
  void DosShell();
  void LockOut();
  void SysopNext();
  void PagingOptions();
  void Quit();
  void SecurityLevel();
  void TimeUp();
  void TimeDown();
  void SysopCommand(int n);

private:
  void ApplySecurity(std::uint16_t level);

  DoorServices &door_;
  DisplayFiles &display_;
  StatusLine &status_;
  TimeWatch &time_;
  SysopPrograms &programs_;
  std::array<SysopKeyHandler, kTableSize> table_;
  bool enabled_ = true;
  bool running_ = false;
  std::minstd_rand random_;
};

} // namespace zevano::doorrt
