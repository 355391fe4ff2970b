// zevano: the door. RemoteAccess starts it for a caller who is online; it shows the live cost
// of the call and the caller's settings, and goes back to the BBS. See zevano(1).
#include <string>
#include <vector>

#include "door/door.h"
#include "door/runtime_io.h"
#include "doorrt/runtime.h"
#include "doorrt/runtime_session.h"
#include "platform/clock.h"
#include "platform/process.h"

int main(int argc, char **argv) {
  using namespace zevano;
  // However the BBS starts the door: its logs and records are not for other local users.
  platform::KeepNewFilesFromOthers();
  const std::vector<std::string> params(argv + 1, argv + argc);
  doorrt::Runtime rt(doorrt::ProcessEnvironment(platform::CurrentClock()));
  // The session, the door's runtime view and its state live until the exit handling is done:
  // the door's hooks stay installed to the end.
  doorrt::RuntimeSession session(rt);
  door::RuntimeIo io(rt, session);
  door::Door door{io, {}};
  return rt.Run([&] {
    io.StartDoor();
    door::RunDoor(door, params);
  });
}
