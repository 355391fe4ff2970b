// session_probe: a door on the runtime with its session (colour codes, display files, time and
// idle watch, sysop keys, status line, log and node files) that runs the steps named on its
// command line, for whole-door tests of the session.
//
//   show=NAME,HOTKEYS,PAGING   ShowFile, reported as "[show:N]"
//   write=TEXT                 Write (\xHH for any byte)
//   key                        one GetKey, reported as "[key:hh]"
//   poll                       serves keys until "X" is typed or the runtime ends the door
//   mark                       writes "#" (a point to wait for)
#include <string>

#include "doorrt/runtime.h"
#include "doorrt/runtime_session.h"
#include "platform/clock.h"
#include "probe_steps.h"

namespace {

using zevano::doorrt::Runtime;
using zevano::doorrt::Session;
using zevano::e2e::Hex;
using zevano::e2e::Unescape;

void Step(Runtime &rt, Session &s, const std::string &step) {
  const auto eq = step.find('=');
  const std::string name = step.substr(0, eq);
  const std::string arg = eq == std::string::npos ? "" : step.substr(eq + 1);
  if (name == "show") {
    const auto c1 = arg.find(',');
    const auto c2 = arg.find(',', c1 + 1);
    const std::string file = arg.substr(0, c1);
    const std::string hot = arg.substr(c1 + 1, c2 - c1 - 1);
    const int paging = std::stoi(arg.substr(c2 + 1));
    const int result = s.display.ShowFile(file, hot, static_cast<std::uint8_t>(paging));
    rt.Write("[show:" + std::to_string(result) + "]");
  } else if (name == "write") {
    rt.Write(Unescape(arg));
  } else if (name == "key") {
    rt.Write("[key:" + Hex(rt.GetKey()) + "]");
  } else if (name == "poll") {
    for (;;) {
      while (rt.KeyAvailable())
        if (rt.GetKey() == 'X')
          return;
      rt.IdleWait(zevano::doorrt::kIdleWaitMs);
    }
  } else if (name == "mark") {
    rt.Write("#");
  }
}

} // namespace

int main(int argc, char **argv) {
  using namespace zevano;
  doorrt::Runtime rt(doorrt::ProcessEnvironment(platform::CurrentClock()));
  doorrt::RuntimeSession session(rt);
  return rt.Run([&] {
    rt.DetectScreen();
    rt.InitRuntime();
    session.session().keys.EnableChatKey();
    session.session().keys.EnableUserEditorKey();
    rt.SetBackground(0);
    rt.SetForeground(3);
    rt.ClearScreen();
    rt.StartDoor();
    for (int i = 1; i < argc; ++i)
      Step(rt, session.session(), argv[i]);
  });
}
