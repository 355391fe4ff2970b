#include "doorrt/session.h"

#include "doorrt/node_files.h"

namespace zevano::doorrt {

void Session::AfterClearScreen() {
  if (door.DoorStarted())
    ShowNodeMessages(door, codes);
}

} // namespace zevano::doorrt
