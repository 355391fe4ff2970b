#include "door/runtime_io.h"

#include "doorrt/runtime.h"
#include "doorrt/runtime_session.h"
#include "doorrt/sysop_keys.h"

namespace zevano::door {

void RuntimeIo::StartDoor() {
  rt_.DetectScreen();
  rt_.InitRuntime();
  doorrt::Session &s = session_.session();
  s.keys.EnableChatKey();
  s.keys.EnableUserEditorKey();
  rt_.SetBackground(0);
  rt_.SetForeground(3);
  rt_.ClearScreen();
  rt_.StartDoor();
}

void RuntimeIo::Write(std::string_view text) { rt_.Write(text); }
void RuntimeIo::SetForeground(std::uint8_t colour) { rt_.SetForeground(colour); }
void RuntimeIo::SetBackground(std::uint8_t colour) { rt_.SetBackground(colour); }
void RuntimeIo::MoveCursor(int column, int row) { rt_.MoveCursor(column, row); }
void RuntimeIo::ClearScreen() { rt_.ClearScreen(); }
void RuntimeIo::RepeatChar(char c, std::uint8_t count) { rt_.RepeatChar(c, count); }
int RuntimeIo::CursorColumn() { return rt_.CursorColumn(); }
int RuntimeIo::CursorRow() { return rt_.CursorRow(); }
int RuntimeIo::LowestTextRow() {
  const doorrt::LocalScreen &screen = rt_.screen();
  for (int row = screen.WindowBottom(); row >= 1; --row)
    if (screen.RowText(row).find_first_not_of(std::string_view(" \0", 2)) != std::string::npos)
      return row;
  return 0;
}
std::uint8_t RuntimeIo::SentAttr() { return rt_.attributes().sent; }
std::uint8_t RuntimeIo::ShowFile(std::string_view name, std::string_view hot_keys) {
  return session_.session().display.ShowFile(name, hot_keys, 0);
}
void RuntimeIo::WaitOutputSent() { rt_.WaitOutputSent(); }
void RuntimeIo::SetDtr(bool raise) { rt_.SetDtr(raise); }

bool RuntimeIo::KeyAvailable() { return rt_.KeyAvailable(); }
char RuntimeIo::GetKey() { return rt_.GetKey(); }
char RuntimeIo::WaitForKey(const KeySet &keys) { return rt_.WaitForKey(keys); }
char RuntimeIo::EditField(std::string &text, int max_length, const KeySet &allowed,
                          const KeySet &exits, char fill) {
  return static_cast<char>(rt_.EditField(text, max_length, allowed, exits, fill));
}
void RuntimeIo::Idle(int timeout_ms) { rt_.IdleWait(timeout_ms); }
platform::Clock &RuntimeIo::Clock() { return rt_.clock(); }

std::string RuntimeIo::UserName() { return rt_.exit_info().UserName(); }
std::string RuntimeIo::PhoneNumber(bool voice) {
  return voice ? rt_.exit_info().VoicePhone() : rt_.exit_info().DataPhone();
}
void RuntimeIo::SetPhoneNumber(bool voice, std::string_view number) {
  if (voice)
    rt_.SetVoicePhone(number);
  else
    rt_.SetDataPhone(number);
}
std::string RuntimeIo::LoginTime() { return rt_.exit_info().LoginTime(); }
std::string RuntimeIo::LoginDate() { return rt_.exit_info().LoginDate(); }
bool RuntimeIo::UserHasFlags(std::string_view flags) {
  return doorrt::UserHasFlags(rt_.exit_info().Flags(), flags);
}
int RuntimeIo::ScreenLength() { return rt_.exit_info().ScreenLength(); }
bool RuntimeIo::UserAnsi() { return rt_.flags().user_ansi; }
bool RuntimeIo::UserAvatar() { return rt_.flags().user_avatar; }
bool RuntimeIo::LocalMode() { return rt_.flags().local_mode; }
std::string RuntimeIo::BbsName() { return rt_.config().BbsName.str(); }
bool RuntimeIo::FromRemoteAccess() {
  return rt_.drop_file_kind() == doorrt::dropfile::DropFileKind::kExitInfo;
}
std::string RuntimeIo::ProgramDir() { return rt_.program_dir(); }
doorrt::dropfile::DropFileKind RuntimeIo::DropFile() { return rt_.drop_file_kind(); }
void RuntimeIo::SaveExitInfo() { rt_.SaveExitInfo(); }
void RuntimeIo::LoadExitInfo() { rt_.LoadExitInfo(); }
void RuntimeIo::WriteLog(std::string_view text) { rt_.WriteLog(text); }
void RuntimeIo::SetUserActivity(std::string_view text) { session_.SetUserActivity(rt_, text); }

void RuntimeIo::SetTimeLeftHook(std::function<void(std::uint16_t)> hook) {
  session_.session().time.SetTimeLeftHook(std::move(hook));
}
void RuntimeIo::SetInactivityHook(std::function<bool(std::uint16_t)> hook) {
  session_.session().time.SetInactivityHook(std::move(hook));
}

void RuntimeIo::FreeArrowKeysForForm() {
  doorrt::Session &s = session_.session();
  // Once per run: the handlers stay where they were moved.
  if (!arrows_freed_) {
    arrows_freed_ = true;
    s.keys.MoveHandler(doorrt::sysop_scan::kUp, doorrt::sysop_scan::kCtrlPgUp);
    s.keys.MoveHandler(doorrt::sysop_scan::kDown, doorrt::sysop_scan::kCtrlPgDn);
  }
  s.status.SetAltHelp("ALT: [C]hat [G]arbage [H]angup [L]ockOut [N]extOn [O]verride [Q]uit to BBS",
                      "     [S]ecurity  [^PgUp]-Inc Time  [^PgDn]-Dec Time  [F1]-[F8]=Extra Stats");
}

} // namespace zevano::door
