#include "doorrt/session.h"

#include "doorrt/node_files.h"
#include "doorrt/run_external.h"

namespace zevano::doorrt {

void Session::AfterClearScreen() {
  if (door.DoorStarted())
    ShowNodeMessages(door, codes);
}

void Session::RunCommandLine(std::string_view command) { (void)RunExternal(*this, command); }

} // namespace zevano::doorrt
