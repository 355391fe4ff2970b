#include "doorrt/session.h"

#include "doorrt/chat.h"
#include "doorrt/node_files.h"
#include "doorrt/run_external.h"
#include "doorrt/user_editor.h"

namespace zevano::doorrt {

void Session::AfterClearScreen() {
  if (door.DoorStarted())
    ShowNodeMessages(door, codes);
}

void Session::RunCommandLine(std::string_view command) { (void)RunExternal(*this, command); }

void Session::Chat() { SysopChat(*this); }

void Session::EditUser() { UserEditor(*this); }

bool Session::RunProgram(std::string_view command_line, ChildConsole console) {
  return RunExternal(*this, command_line, console);
}

} // namespace zevano::doorrt
