#include "doorrt/chat.h"

#include "doorrt/door_services.h"
#include "doorrt/dropfile/exit_info.h"
#include "doorrt/prompts.h"
#include "doorrt/remote_keys.h"
#include "doorrt/status_line.h"
#include "doorrt/time_watch.h"
#include "platform/clock.h"
#include "platform/open_retry.h"

namespace zevano::doorrt {
namespace {

constexpr int kEmsiSends = 3;
constexpr std::uint32_t kEmsiWaitTicks = platform::kTenSecondTicks;
constexpr std::size_t kEmsiKeep = 64;
constexpr int kSplitRow = 12;
constexpr int kLastColumn = 79;
constexpr char kEsc = '\x1B';
constexpr std::uint32_t kEndShownMs = 1000; // how long the end of the chat stays readable

struct Pane {
  int top;
  int bottom;
  int column = 1;
  int row;
  Pane(int t, int b) : top(t), bottom(b), row(t) {}
};

void NextLine(DoorServices &door, Pane &pane) {
  pane.column = 1;
  if (++pane.row > pane.bottom) {
    for (int r = pane.top; r <= pane.bottom; ++r) {
      door.MoveCursor(1, r);
      door.ClearToEndOfLine();
    }
    pane.row = pane.top;
  }
}

} // namespace

bool EmsiExchange(DoorServices &door, std::string_view request) {
  for (int send = 0; send < kEmsiSends; ++send) {
    door.SendToCaller(std::string(request) + "\r");
    std::string received;
    const std::uint32_t start = platform::TicksOf(door.Clock().Now());
    for (;;) {
      const std::uint32_t waited =
          (platform::TicksOf(door.Clock().Now()) + platform::kTicksPerDay - start) %
          platform::kTicksPerDay;
      if (waited >= kEmsiWaitTicks)
        break;
      if (!door.KeyAvailable()) {
        door.Idle();
        continue;
      }
      const char c = door.GetKey();
      if (!door.LastKeyRemote())
        continue;
      received += c;
      if (received.size() > kEmsiKeep)
        received.erase(0, received.size() - kEmsiKeep);
      if (received.find(kEmsiAck) != std::string::npos)
        return true;
      if (received.find(kEmsiNak) != std::string::npos)
        break;
    }
  }
  return false;
}

void SysopChat(DoorServices &door, TimeWatch &time, StatusLine &status) {
  const bool was_frozen = time.Frozen();
  time.SetFrozen(true);
  const bool emsi = door.ExitInfo()[exit_info_offset::kEmsiSession] != 0;
  // What the caller sees now comes back when the chat ends.
  const platform::ScreenCells screen = door.SaveScreen();
  const int column = door.CursorColumn();
  const int row = door.CursorRow();
  const std::uint8_t attr = door.CurrentAttribute();
  // The chat's own screen, its first row telling the caller what is happening.
  door.ClearScreen();
  door.Write(Prompt(door, prompt::kChatStart));
  if (emsi)
    (void)EmsiExchange(door, kEmsiChatStart);
  const int bottom = status.Shown() == StatusLine::kOff ? 25 : 23;
  door.MoveCursor(1, kSplitRow);
  door.Write(std::string(34, '\xC4') + " NebuChat " + std::string(35, '\xC4'));
  Pane sysop(2, kSplitRow - 1);
  Pane caller(kSplitRow + 1, bottom);
  for (;;) {
    char c = door.GetKey();
    const bool remote = door.LastKeyRemote();
    // An extended key is read whole and dropped; the caller's DEL, the Backspace of today's
    // terminals, rubs out as Backspace does (the cursor is always at the end of the line).
    if (c == '\0') {
      if (static_cast<std::uint8_t>(door.GetKey()) != kRuboutScan)
        continue;
      c = '\b';
    }
    if (!remote && c == kEsc)
      break;
    Pane &pane = remote ? caller : sysop;
    door.MoveCursor(pane.column, pane.row);
    if (c == '\r') {
      NextLine(door, pane);
    } else if (c == '\b') {
      if (pane.column > 1) {
        --pane.column;
        door.MoveCursor(pane.column, pane.row);
        door.Write(" ");
      }
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      // What is typed is shown as typed: a backtick is doubled so that it starts no code.
      door.Write(c == '`' ? std::string("``") : std::string(1, c));
      if (++pane.column > kLastColumn)
        NextLine(door, pane);
    }
  }

  if (emsi)
    (void)EmsiExchange(door, kEmsiChatEnd);
  // The end is told on the chat's screen; then the caller's screen comes back whole.
  door.MoveCursor(1, 1);
  door.ClearToEndOfLine();
  door.Write(Prompt(door, prompt::kChatEnd));
  time.Pause(kEndShownMs);
  door.RedrawScreen(screen, column, row, attr);
  time.SetFrozen(was_frozen);
}

} // namespace zevano::doorrt
