// zevano: the door. For now the runtime's own: it starts from the BBS's drop files, greets the
// caller, waits for Enter and goes back to the BBS.
#include "doorrt/runtime.h"

int main() {
  using namespace zevano;
  doorrt::Runtime rt(doorrt::ProcessEnvironment());
  return rt.Run([&rt] {
    rt.DetectScreen();
    rt.InitRuntime();
    rt.SetBackground(0);
    rt.SetForeground(3);
    rt.ClearScreen();
    rt.StartDoor();
    rt.SetForeground(14);
    rt.WriteLine("ZEVANO V2.15g");
    rt.SetForeground(3);
    rt.Write("Hello, " + rt.exit_info().UserName() + ". Press Enter to return to the BBS.");
    rt.WaitForKey(doorrt::Chars("\r"));
    rt.WriteLine();
  });
}
