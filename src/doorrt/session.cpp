#include "doorrt/session.h"

#include "doorrt/chat.h"
#include "doorrt/node_files.h"
#include "doorrt/run_external.h"
#include "doorrt/user_editor.h"

namespace zevano::doorrt {

void Session::AfterClearScreen() {
  if (door_.DoorStarted())
    ShowNodeMessages(door_, codes);
}

void Session::RunCommandLine(std::string_view command) {
  (void)RunExternal(door_, time, status, command);
}

void Session::Chat() { SysopChat(door_, time, status); }

void Session::EditUser() { UserEditor(door_, codes, time, status); }

bool Session::RunProgram(std::string_view command_line, ChildConsole console) {
  return RunExternal(door_, time, status, command_line, console);
}

} // namespace zevano::doorrt
