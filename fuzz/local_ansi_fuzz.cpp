// The local ANSI interpreter over any text: parameters of any size and number, every final
// character, insert mode, a status line below the window. The cursor stays on the screen and
// the rows below the window stay as they were.
#include <cstddef>
#include <cstdint>
#include <string>

#include "doorrt/local_ansi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace zevano::doorrt;
  if (size == 0)
    return 0;
  LocalScreen screen;
  Attributes attrs;
  attrs.sent = data[0];
  bool insert = data[0] & 1;
  const bool status = data[0] & 2;
  if (status) {
    screen.SetWindowBottom(23);
    screen.WriteAt(1, 24, "status line", 0x70);
    screen.WriteAt(1, 25, "second line", 0x70);
  }
  LocalAnsi ansi(screen, attrs, insert);
  for (std::size_t i = 1; i < size; ++i) {
    ansi.Feed(data[i]);
    if (screen.Column() < 1 || screen.Column() > 80 || screen.Row() < 1 ||
        screen.Row() > screen.WindowBottom())
      __builtin_trap();
  }
  if (status && (screen.RowText(24).substr(0, 11) != "status line" ||
                 screen.RowText(25).substr(0, 11) != "second line"))
    __builtin_trap();
  return 0;
}
