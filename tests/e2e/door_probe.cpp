// door_probe: a door built on the runtime alone that runs the steps named on its command line,
// so that whole-door tests can check what each runtime operation sends to a real caller.
//
//   fg=N bg=N hi lo        colours              move=X,Y     MoveCursor
//   clear eol              ClearScreen, ClearToEndOfLine
//   repeat=C,N             RepeatChar (C decimal)
//   write=TEXT             Write (\xHH for any byte)
//   keys=N                 N GetKey calls, reported as "[hh hh ...]"
//   line                   ReadLine, reported as "<text>"
//   edit=MAX,TEXT          EditField (letters, digits and blanks; exits Enter and codes 1-6),
//                          reported as "{code:text}"
//   mark                   writes "#" (a point to wait for)
//   wait                   waits for Enter
//   exit=N                 ends with exit code N
//   throw                  a C++ exception
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "doorrt/runtime.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "probe_steps.h"

namespace {

using zevano::doorrt::CharRange;
using zevano::doorrt::Chars;
using zevano::doorrt::Runtime;
using zevano::e2e::Hex;
using zevano::e2e::Unescape;

void Step(Runtime &rt, const std::string &step) {
  const auto eq = step.find('=');
  const std::string name = step.substr(0, eq);
  const std::string arg = eq == std::string::npos ? "" : step.substr(eq + 1);
  const auto comma = arg.find(',');
  auto first = [&] { return std::stoi(arg.substr(0, comma)); };
  auto second = [&] { return std::stoi(arg.substr(comma + 1)); };
  if (name == "fg")
    rt.SetForeground(static_cast<std::uint8_t>(first()));
  else if (name == "bg")
    rt.SetBackground(static_cast<std::uint8_t>(first()));
  else if (name == "hi")
    rt.SetHighIntensity();
  else if (name == "lo")
    rt.SetLowIntensity();
  else if (name == "move")
    rt.MoveCursor(first(), second());
  else if (name == "clear")
    rt.ClearScreen();
  else if (name == "eol")
    rt.ClearToEndOfLine();
  else if (name == "repeat")
    rt.RepeatChar(static_cast<char>(first()), static_cast<std::uint8_t>(second()));
  else if (name == "write")
    rt.Write(Unescape(arg));
  else if (name == "keys") {
    std::string report = "[";
    for (int i = 0, n = first(); i < n; ++i)
      report += (i ? " " : "") + Hex(rt.GetKey());
    rt.Write(report + "]");
  } else if (name == "line") {
    rt.Write("<" + rt.ReadLine() + ">");
  } else if (name == "edit") {
    std::string text = arg.substr(comma + 1);
    auto allowed = CharRange('a', 'z') | CharRange('A', 'Z') | CharRange('0', '9') | Chars(" ");
    const int code = rt.EditField(text, first(), allowed, Chars("\r\x01\x02\x03\x04\x05\x06"), '.');
    rt.Write("{" + std::to_string(code) + ":" + text + "}");
  } else if (name == "mark")
    rt.Write("#");
  else if (name == "wait")
    rt.WaitForKey(Chars("\r"));
  else if (name == "exit")
    zevano::platform::ExitProgram(first());
  else if (name == "throw")
    throw std::runtime_error("probe");
}

} // namespace

int main(int argc, char **argv) {
  using namespace zevano;
  doorrt::Runtime rt(doorrt::ProcessEnvironment(platform::CurrentClock()));
  return rt.Run([&] {
    rt.DetectScreen();
    rt.InitRuntime();
    rt.SetBackground(0);
    rt.SetForeground(3);
    rt.ClearScreen();
    rt.StartDoor();
    for (int i = 1; i < argc; ++i)
      Step(rt, argv[i]);
  });
}
