#pragma once
#include <string>
#include <string_view>

#include "door/door_io.h"

namespace zevano::doorrt {
class Runtime;
class RuntimeSession;
} // namespace zevano::doorrt

namespace zevano::door {

// The door's DoorIo over the door runtime: its output device and keyboards (Runtime), and the
// display files, time watch, sysop keys, status line and log of its session. The door's code
// talks to DoorIo alone; main builds this and starts the run through it.
class RuntimeIo final : public DoorIo {
public:
  RuntimeIo(doorrt::Runtime &rt, doorrt::RuntimeSession &session) : rt_(rt), session_(session) {}

  // The door's start: the screen, the runtime with the chat and user-editor keys, a cleared
  // screen in cyan on black, then the drop files and the caller's line.
  void StartDoor();

  void Write(std::string_view text) override;
  void SetForeground(std::uint8_t colour) override;
  void SetBackground(std::uint8_t colour) override;
  void MoveCursor(int column, int row) override;
  void ClearScreen() override;
  int LowestTextRow() override;
  void RepeatChar(char c, std::uint8_t count) override;
  int CursorColumn() override;
  int CursorRow() override;
  std::uint8_t SentAttr() override;
  std::uint8_t ShowFile(std::string_view name, std::string_view hot_keys) override;
  void WaitOutputSent() override;
  void SetDtr(bool raise) override;

  bool KeyAvailable() override;
  char GetKey() override;
  char WaitForKey(const KeySet &keys) override;
  char EditField(std::string &text, int max_length, const KeySet &allowed, const KeySet &exits,
                 char fill) override;
  void Idle(int timeout_ms) override;
  platform::Clock &Clock() override;

  std::string UserName() override;
  std::string PhoneNumber(bool voice) override;
  void SetPhoneNumber(bool voice, std::string_view number) override;
  std::string LoginTime() override;
  std::string LoginDate() override;
  bool UserHasFlags(std::string_view flags) override;
  int ScreenLength() override;
  bool UserAnsi() override;
  bool UserAvatar() override;
  bool LocalMode() override;
  std::string BbsName() override;
  bool FromRemoteAccess() override;
  std::string ProgramDir() override;
  doorrt::dropfile::DropFileKind DropFile() override;
  void SaveExitInfo() override;
  void LoadExitInfo() override;
  void WriteLog(std::string_view text) override;
  void SetUserActivity(std::string_view text) override;

  void SetTimeLeftHook(std::function<void(std::uint16_t)> hook) override;
  void SetInactivityHook(std::function<bool(std::uint16_t)> hook) override;
  void FreeArrowKeysForForm() override;

private:
  doorrt::Runtime &rt_;
  doorrt::RuntimeSession &session_;
  bool arrows_freed_ = false;
};

} // namespace zevano::door
