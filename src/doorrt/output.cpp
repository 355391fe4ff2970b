// The output device: chunks, the AVATAR stage, the code stage, the caller and the local
// screen; attributes and cursor moves for ANSI, AVATAR and plain callers.
#include <algorithm>

#include "doorrt/runtime.h"
#include "doorrt/terminal_codes.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace zevano::doorrt {
namespace {

constexpr std::uint32_t kDrainLimitMs = 60000; // longest wait for the caller's buffer to drain
constexpr std::uint32_t kDrainPollMs = 10;
// Used twice per break by PurgeOutput: the line is held in break for this long and then left idle
// for as long.
constexpr std::uint32_t kBreakMs = 250;
constexpr int kLocalKeyWaitMs = 200;

} // namespace

// Decides for SendToCaller whether bytes are queued at all: the door must have started, output
// must be neither local-only nor in local mode, and a line must exist. Carrier is not asked here;
// FlushSend checks it.
bool Runtime::Sending() const noexcept {
  return flags_.door_started && !flags_.local_only && !flags_.local_mode && line_ != nullptr;
}

// Queues bytes for the caller; they leave with the next FlushSend, or at once when 4096 bytes have
// gathered. The sequence tracker is fed before the check, so it also sees bytes that are not sent.
void Runtime::SendToCaller(std::string_view bytes) {
  sent_sequence_.Feed(bytes);
  if (!Sending())
    return;
  send_buffer_.append(bytes);
  if (send_buffer_.size() >= 4096)
    FlushSend();
}

void Runtime::FlushSend() {
  if (send_buffer_.empty())
    return;
  if (line_ && line_->Carrier())
    line_->Send(send_buffer_);
  send_buffer_.clear(); // without carrier the characters are silently not sent
}

// Shows the cells and cursor on the local terminal and sounds the bells gathered since the last
// call. Without a terminal the bells are still taken, so they don't pile up and all sound once a
// terminal is back.
void Runtime::RenderLocal() {
  if (!terminal_) {
    (void)screen_.TakeBells();
    return;
  }
  terminal_->Render(screen_.Cells(), screen_.Column(), screen_.Row());
  for (int bells = screen_.TakeBells(); bells > 0; --bells)
    terminal_->Beep();
}

// Puts a kept screen back both locally and at the caller. Only the rows of the current text window
// are drawn, so a status line below it stays. The caller's bytes are collected in one string,
// while at_column, at_row and sent model the caller's cursor and colour after that string.
void Runtime::RedrawScreen(const platform::ScreenCells &cells, int column, int row,
                           std::uint8_t attr) {
  const int bottom = screen_.WindowBottom();
  auto cell = [&cells](int c, int r) -> const platform::ScreenCell & {
    return cells[static_cast<std::size_t>((r - 1) * LocalScreen::kColumns + c - 1)];
  };
  // WriteAt stores the raw glyph without moving the cursor, so a kept byte such as 16h appears
  // locally as a character and does not act as a control code.
  for (int r = 1; r <= bottom; ++r)
    for (int c = 1; c <= LocalScreen::kColumns; ++c)
      screen_.WriteAt(c, r, std::string(1, static_cast<char>(cell(c, r).ch)), cell(c, r).attr);
  column = std::clamp(column, 1, LocalScreen::kColumns);
  row = std::clamp(row, 1, bottom);
  screen_.GotoXY(column, row);
  attrs_.current = attr;
  const bool avatar = flags_.user_avatar;
  // A plain terminal cannot be drawn on by place: it keeps what it has.
  if (!flags_.door_started || flags_.local_only || !(avatar || flags_.user_ansi)) {
    RenderLocal();
    return;
  }
  // Bytes queued earlier must reach the caller before the clear that begins the redraw.
  FlushSend();
  // Cleared as ClearScreen clears: blanks on black in attribute 3.
  std::string out =
      avatar ? std::string{'\x16', '\x01', '\x03', '\x0c'} : std::string("\x1b[0;36m\x1b[2J\x1b[H");
  // These start values describe the caller right after the clear: colour 03h, cursor at the top
  // left. They must match the sequence above, or the first move and colour code would be worked
  // out from a wrong state.
  std::uint8_t sent = 0x03;
  int at_column = 1, at_row = 1;
  auto move = [&](int c, int r) {
    out += avatar ? AvatarMove(at_column, at_row, c, r) : AnsiMove(at_column, at_row, c, r);
    at_column = c;
    at_row = r;
  };
  auto set = [&](std::uint8_t a) {
    out += avatar ? AvatarAttribute(sent, a) : AnsiAttribute(sent, a);
    sent = a;
  };
  for (int r = 1; r <= bottom; ++r) {
    // Blanks on black at the end of a row are what the clear left there already.
    int last = LocalScreen::kColumns;
    // The mask 70h picks the background: a blank in 17h gives 10h and must be drawn, while one in
    // 03h gives 0 and can be dropped. A zero byte counts as a blank.
    while (last > 0 && (cell(last, r).ch == ' ' || cell(last, r).ch == 0) &&
           (cell(last, r).attr & 0x70) == 0)
      --last;
    // The last column of the last row would scroll many terminals.
    if (r == bottom)
      last = std::min(last, LocalScreen::kColumns - 1);
    if (last == 0)
      continue;
    move(1, r);
    for (int c = 1; c <= last; ++c) {
      set(cell(c, r).attr);
      const std::uint8_t ch = cell(c, r).ch;
      // Control characters would act on the caller's terminal: they are shown as blanks.
      out += static_cast<char>(ch < 0x20 || ch == 0x7F ? ' ' : ch);
    }
    at_column = last + 1;
    // After the last column the terminal's cursor may have wrapped: the next move is absolute.
    if (last == LocalScreen::kColumns)
      at_column = at_row = 0;
  }
  move(column, row);
  set(attr);
  if (avatar)
    avatar_insert_ = false;
  // The colour set last in the string is now the caller's colour, so a following SendAttribute
  // with the same value sends nothing.
  attrs_.sent = attr;
  SendToCaller(out);
  FlushSend();
  RenderLocal();
}

// Gives the local terminal up until ReclaimLocalTerminal. The flag is set only when a terminal was
// really closed, so a run without one does not gain one later.
void Runtime::ReleaseLocalTerminal() {
  if (!terminal_)
    return;
  terminal_->Close();
  terminal_.reset();
  terminal_released_ = true;
}

void Runtime::ReclaimLocalTerminal() {
  if (!terminal_released_)
    return;
  terminal_released_ = false;
  if (env_.open_local_terminal)
    terminal_ = env_.open_local_terminal();
  // In local mode the second opener is tried when the first is absent or gives no terminal.
  if (!terminal_ && flags_.local_mode && env_.open_local_mode_terminal)
    terminal_ = env_.open_local_mode_terminal();
  RenderLocal();
}

// Sends text through the whole output path in pieces of at most kOutputChunk bytes, then flushes
// and renders once at the end.
void Runtime::Write(std::string_view text) {
  if (!routed_) {
    // Before StartDoor routes the output, texts reach the local screen only.
    ansi_.Feed(text);
    RenderLocal();
    return;
  }
  // The body runs at least once, so even an empty text reaches the code stage's BeginChunk.
  do {
    const std::size_t n = std::min(text.size(), kOutputChunk);
    ProcessChunk(text.substr(0, n));
    text.remove_prefix(n);
  } while (!text.empty());
  FlushSend();
  RenderLocal();
}

void Runtime::WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Write(line);
}

// Takes each byte first past the code stage's suppression and then through the AVATAR stage. Plain
// bytes go on to EmitText; a completed command is carried out locally and passed on unexpanded. An
// unfinished command stays in avatar_ across chunks and across calls of Write.
void Runtime::ProcessChunk(std::string_view chunk) {
  stage_->BeginChunk(*this, chunk);
  for (char ch : chunk) {
    if (stage_->SuppressByte(*this))
      continue;
    const auto b = static_cast<std::uint8_t>(ch);
    switch (avatar_.Feed(b)) {
    case AvatarStage::Step::kPass:
      EmitText(ch);
      break;
    case AvatarStage::Step::kHeld:
      break;
    case AvatarStage::Step::kCommand: {
      // Copy first: the local action may write through the device again.
      const auto cmd = avatar_.Command();
      const std::string bytes(cmd.begin(), cmd.end());
      avatar_.Clear();
      // The local action comes before the command is sent, because for a clear ExecuteAvatar
      // itself sends attribute 3 first: the caller then receives 16h 01h 03h 0Ch in that order.
      ExecuteAvatar(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
      SendToCaller(bytes);
      break;
    }
    // The held ^V turned out to begin no command, so it is given out as text, followed by the byte
    // that showed it.
    case AvatarStage::Step::kNotCommand:
      avatar_.Clear();
      EmitText(static_cast<char>(kAvatarCommand));
      EmitText(ch);
      break;
    }
  }
}

// The code stage may turn one character into none, one or many. Caller and local screen get the
// same expansion, which keeps the two in step.
void Runtime::EmitText(char c) {
  std::string out;
  stage_->Expand(*this, c, out);
  if (out.empty())
    return;
  SendToCaller(out);
  ansi_.Feed(out);
}

// Carries out one complete AVATAR command on the local screen. It relies on AvatarStage having
// gathered all parameters, since the indexes are not checked here. Attribute commands set both
// current and sent, because ProcessChunk passes the same command on to the caller.
void Runtime::ExecuteAvatar(std::span<const std::uint8_t> cmd) {
  LocalScreen &s = screen_;
  const std::uint8_t first = cmd[0];
  if (first == kAvatarClear) {
    SendToCaller(std::string{'\x16', '\x01', '\x03'});
    attrs_.current = attrs_.sent = 0x03;
    avatar_insert_ = false;
    s.Clear(attrs_.current);
    return;
  }
  if (first == kAvatarRepeat) {
    for (int i = 0; i < cmd[2]; ++i)
      ansi_.WriteChar(cmd[1]);
    return;
  }
  const std::uint8_t op = cmd[1];
  // Insert mode ends with any ^V command except the one that starts it (09h) and the pattern
  // repeat (19h).
  if (op != 0x09 && op != 0x19)
    avatar_insert_ = false;
  const int col = s.Column();
  const int row = s.Row();
  switch (op) {
  case 0x01:
    // Bit 7 is dropped, so 9Eh becomes 1Eh; blinking is switched on only by command 02h. The fill
    // command 0Dh below keeps the bit.
    attrs_.current = attrs_.sent = static_cast<std::uint8_t>(cmd[2] & 0x7F);
    break;
  case 0x02:
    attrs_.current |= kBlinkBit;
    attrs_.sent = attrs_.current;
    break;
  case 0x03:
    s.GotoXY(col, row - 1);
    break;
  case 0x04:
    s.GotoXY(col, row + 1);
    break;
  case 0x05:
    s.GotoXY(col - 1, row);
    break;
  case 0x06:
    s.GotoXY(col + 1, row);
    break;
  case 0x07:
    s.ClearToEndOfLine(attrs_.current);
    break;
  case 0x08:
    // The command gives the row first: 16h 08h 05h 0Ah goes to row 5, column 10. GotoXY clips
    // whatever lies outside the window.
    s.GotoXY(cmd[3], cmd[2]);
    break;
  case 0x09:
    avatar_insert_ = true;
    break;
  case 0x0A:
  case 0x0B:
    s.ScrollRect(op == 0x0A, cmd[2], cmd[3], cmd[4], cmd[5], cmd[6], attrs_.current);
    break;
  case 0x0C:
    attrs_.current = attrs_.sent = static_cast<std::uint8_t>(cmd[2] & 0x7F);
    s.FillRect(cmd[3], cmd[4], ' ', attrs_.current);
    break;
  case 0x0D:
    attrs_.current = attrs_.sent = cmd[2];
    s.FillRect(cmd[4], cmd[5], cmd[3], attrs_.current);
    break;
  case 0x0E:
    s.DeleteChar(attrs_.current);
    break;
  case 0x19: {
    // The pattern's length comes first and its count follows the pattern: in 16h 19h 02h 'a' 'b'
    // 03h, k is 2 and the count is cmd[5], so "ab" is written three times.
    const std::size_t k = cmd[2];
    const std::uint8_t times = cmd[3 + k];
    for (int t = 0; t < times; ++t)
      for (std::size_t i = 0; i < k; ++i)
        ansi_.WriteChar(cmd[3 + i]);
    break;
  }
  default:
    break;
  }
}

// ---- attributes ----

void Runtime::SetForeground(std::uint8_t colour) {
  attrs_.current = WithForeground(attrs_.current, colour);
  SendAttribute();
}

void Runtime::SetBackground(std::uint8_t colour) {
  attrs_.current = WithBackground(attrs_.current, colour);
  SendAttribute();
}

void Runtime::SetHighIntensity() {
  attrs_.current |= kIntensityBit;
  SendAttribute();
}

void Runtime::SetLowIntensity() {
  attrs_.current &= static_cast<std::uint8_t>(~kIntensityBit);
  SendAttribute();
}

void Runtime::SetAttribute(std::uint8_t attr) {
  attrs_.current = attr;
  SendAttribute();
}

// Records a colour the caller already has, without sending anything; later changes are worked out
// from it.
void Runtime::AssumeAttributeShown(std::uint8_t attr) noexcept {
  attrs_.current = attr;
  attrs_.sent = attr;
}

// Brings the caller's colour up to the current one by sending only the difference. AVATAR is
// preferred when the caller has both. A plain caller gets no bytes, but its sent value is still
// updated.
void Runtime::SendAttribute() {
  if (attrs_.sent == attrs_.current)
    return;
  // Before the start and while output is local only, nothing goes to the caller and the
  // caller's attribute stays what it was.
  if (!flags_.door_started || flags_.local_only)
    return;
  if (flags_.user_avatar) {
    SendToCaller(AvatarAttribute(attrs_.sent, attrs_.current));
    avatar_insert_ = false;
  } else if (flags_.user_ansi) {
    SendToCaller(AnsiAttribute(attrs_.sent, attrs_.current));
  }
  attrs_.sent = attrs_.current;
  FlushSend();
}

// ---- screen operations ----

void Runtime::MoveCursor(int column, int row) {
  // Clamping comes first, so a request beyond the window is compared and sent as the place the
  // cursor can really reach.
  column = std::clamp(column, 1, LocalScreen::kColumns);
  row = std::clamp(row, 1, screen_.WindowBottom());
  if (!flags_.door_started || flags_.local_only) {
    screen_.GotoXY(column, row);
    RenderLocal();
    return;
  }
  const int from_col = screen_.Column();
  const int from_row = screen_.Row();
  if (column == from_col && row == from_row)
    return;
  if (flags_.user_avatar) {
    avatar_insert_ = false;
    SendToCaller(AvatarMove(from_col, from_row, column, row));
  } else if (flags_.user_ansi) {
    SendToCaller(AnsiMove(from_col, from_row, column, row));
  } else {
    // A plain terminal: line ends down to the row, then spaces or backspaces; never upwards.
    std::string moves;
    int c = from_col;
    // A target above the cursor adds no line ends, so the row stays: from column 5, row 3 to
    // column 2, row 1 only three backspaces go out. Write moves the local cursor along, hence the
    // return before GotoXY.
    for (int r = from_row; r < row; ++r) {
      moves += "\r\n";
      c = 1;
    }
    if (c < column)
      moves.append(static_cast<std::size_t>(column - c), ' ');
    if (c > column)
      moves.append(static_cast<std::size_t>(c - column), '\b');
    Write(moves);
    return;
  }
  screen_.GotoXY(column, row);
  FlushSend();
  RenderLocal();
}

// Clears both screens, sets both to attribute 3 and then calls the log's hook. In the local-only
// branch the current attribute is kept and the hook is not called.
void Runtime::ClearScreen() {
  if (!flags_.door_started || flags_.local_only) {
    screen_.Clear(attrs_.current);
    RenderLocal();
    return;
  }
  FlushSend();
  Write(":\b \b");
  attrs_.current = attrs_.sent = 0x03;
  screen_.Clear(attrs_.current);
  if (flags_.user_ansi && !flags_.user_avatar)
    SendToCaller("\x1b[0;36m\x1b[2J\x1b[H");
  else
    SendToCaller(std::string{'\x16', '\x01', '\x03', '\x0c'});
  FlushSend();
  RenderLocal();
  // Comes last, when the cleared screen and the reset attributes agree on both sides, since the
  // hook may write output of its own.
  log_->AfterClearScreen(*this);
}

void Runtime::ClearToEndOfLine() {
  screen_.ClearToEndOfLine(attrs_.current);
  if (!flags_.door_started || flags_.local_only) {
    RenderLocal();
    return;
  }
  if (flags_.user_avatar) {
    SendToCaller(std::string{'\x16', '\x07'});
  } else if (flags_.user_ansi) {
    SendToCaller("\x1b[K");
  } else {
    // One blank fewer than the line has room for, so the cursor stops in column 80 and does not
    // wrap: from column 4 that is 76 blanks. Unlike the other callers' cursors, a plain caller's
    // cursor moves.
    const int n = LocalScreen::kColumns - screen_.Column();
    if (n > 0)
      Write(std::string(static_cast<std::size_t>(n), ' '));
  }
  FlushSend();
  RenderLocal();
}

// The repeat code is three bytes long, so it is used from three characters on. It goes through
// Write, where ExecuteAvatar repeats the character locally.
void Runtime::RepeatChar(char c, std::uint8_t count) {
  if (flags_.user_avatar && count >= 3) {
    Write(std::string{static_cast<char>(kAvatarRepeat), c, static_cast<char>(count)});
    return;
  }
  Write(std::string(count, c));
}

// ---- the local screen ----

void Runtime::WriteLocalAt(int column, int row, std::string_view text, std::uint8_t attr) {
  // Changes only the cells; they become visible with the next RenderLocal.
  screen_.WriteAt(column, row, text, attr);
}

void Runtime::ClearLocalScreen() { screen_.Clear(attrs_.current); }

void Runtime::SetWindowBottom(int bottom) { screen_.SetWindowBottom(bottom); }

int Runtime::LocalTerminalDescriptor() const {
  return terminal_ ? terminal_->PollDescriptor() : -1;
}

// Renders first so that the question is visible, then blocks until a key arrives or no terminal is
// left. Each wait lasts at most 200 ms, or less when the terminal reports a shorter pending time.
platform::LocalKey Runtime::ReadLocalKeyWaiting() {
  RenderLocal();
  for (;;) {
    // Without a local keyboard nobody can answer: the question counts as cancelled.
    if (!terminal_)
      return {0x1B, 0};
    if (const auto key = terminal_->ReadKey())
      return *key;
    const int pending = terminal_->PendingMs();
    platform::WaitReadable({terminal_->PollDescriptor()},
                           pending >= 0 ? std::min(pending, kLocalKeyWaitMs) : kLocalKeyWaitMs,
                           clock_);
  }
}

// ---- the line ----

bool Runtime::OutputSent() {
  // With no line or no carrier there is nothing left to wait for, so the output counts as sent.
  return flags_.local_mode || !line_ || !line_->Carrier() || line_->OutputEmpty();
}

int Runtime::CallerLineDescriptor() const {
  if (flags_.local_mode || !line_)
    return -1;
  return line_->PollDescriptor();
}

// Flushes first so that queued bytes are waited for too, then polls every 10 ms for up to 60
// seconds. Lost carrier ends the wait early.
void Runtime::WaitOutputSent() {
  if (flags_.local_mode || !line_)
    return;
  FlushSend();
  for (std::uint32_t waited = 0; waited < kDrainLimitMs; waited += kDrainPollMs) {
    if (line_->OutputEmpty() || !line_->Carrier())
      return;
    clock_.Sleep(kDrainPollMs);
  }
}

// Drops the bytes not yet handed over as well as those the line still holds. The runtime's own
// buffer is emptied even when there is no line.
void Runtime::PurgeOutput() {
  send_buffer_.clear();
  if (flags_.local_mode || !line_)
    return;
  line_->PurgeOutput();
  if (modem_config_[kModemBreakOnPurge] != 0) {
    line_->SetBreak(true);
    clock_.Sleep(kBreakMs);
    line_->SetBreak(false);
    clock_.Sleep(kBreakMs);
  }
}

void Runtime::SetDtr(bool raise) {
  if (flags_.local_mode || !line_)
    return;
  // Queued bytes go to the line before DTR changes, since a modem commonly hangs up when DTR
  // drops.
  FlushSend();
  line_->SetDtr(raise);
}

bool Runtime::Carrier() { return !flags_.local_mode && line_ && line_->Carrier(); }

} // namespace zevano::doorrt
