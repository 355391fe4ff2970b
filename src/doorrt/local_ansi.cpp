/*
 * Interprets the byte stream for the local screen, with its ANSI sequences. Feed takes one byte at
 * a time: plain bytes go to the screen, while ESC opens a sequence whose parameters are collected
 * until a final letter hands them to Act. The collecting state is kept between calls, so a
 * sequence may be split over several writes. Colour sequences change the shared attribute that
 * later characters, clears and inserted lines use.
 */
#include "doorrt/local_ansi.h"

#include "doorrt/terminal_codes.h"

namespace zevano::doorrt {

void LocalAnsi::WriteChar(std::uint8_t c) {
  // In insert mode these control bytes do not push the rest of the line to the right.
  const bool control = (c >= 0x07 && c <= 0x0A) || c == 0x0D || c == 0x1B;
  if (insert_ && !control)
    screen_.ShiftRight(attrs_.current);
  screen_.Put(c, attrs_.current);
}

// A parameter of 0 counts as missing, so ESC[0A moves up one row just as ESC[A does.
int LocalAnsi::Param(std::size_t i, int fallback) const {
  if (i >= count_ || params_[i] == 0)
    return fallback;
  return params_[i];
}

void LocalAnsi::Feed(std::uint8_t c) {
  if (!open_) {
    if (c == 0x1B) {
      open_ = true;
      count_ = 0;
      params_.fill(0);
    } else {
      WriteChar(c);
    }
    return;
  }
  if (c == 0x1B) { // a new ESC gives up the sequence being collected and starts another
    count_ = 0;
    params_.fill(0);
    return;
  }
  if (c == '[') {
    count_ = 0;
    params_.fill(0);
    return;
  }
  if (c >= '0' && c <= '9') {
    if (count_ == 0)
      count_ = 1;
    if (count_ > kMaxParams)
      return; // parameters past the 100th are dropped
    // The sum is formed in an int and checked before it is narrowed to eight bits. When it is too
    // large the digit is swallowed, and the bytes that follow are shown as ordinary text.
    const int v = params_[count_ - 1] * 10 + (c - '0');
    if (v > kMaxParamValue) {
      open_ = false; // ends the sequence unprocessed
      return;
    }
    params_[count_ - 1] = static_cast<std::uint8_t>(v);
    return;
  }
  if (c == ';') {
    // A leading ';' stands for an empty first parameter: ESC[;5H goes to row 1, column 5.
    if (count_ == 0)
      count_ = 1;
    // The count may end one above kMaxParams. That value marks the list as full and makes the
    // digit branch drop what follows.
    if (count_ <= kMaxParams)
      ++count_;
    return;
  }
  open_ = false;
  Act(c);
}

void LocalAnsi::Act(std::uint8_t final) {
  const int col = screen_.Column();
  const int row = screen_.Row();
  switch (final) {
  case 'A': {
    const int n = Param(0, 1);
    // A move past the top is ignored, not shortened: from row 3, ESC[5A leaves the cursor where it
    // is.
    if (n < row)
      screen_.GotoXY(col, row - n);
    break;
  }
  case 'B':
    screen_.GotoXY(col, row + Param(0, 1));
    break;
  case 'C':
    screen_.GotoXY(col + Param(0, 1), row);
    break;
  case 'D': {
    const int n = Param(0, 1);
    if (n < col)
      screen_.GotoXY(col - n, row);
    break;
  }
  case 'H':
  case 'f':
    // The sequence gives row then column, GotoXY takes column then row: ESC[5;10H becomes
    // GotoXY(10, 5).
    screen_.GotoXY(Param(1, 1), Param(0, 1));
    break;
  case 'J':
    if (count_ >= 1 && params_[0] == 2)
      screen_.Clear(attrs_.current);
    break;
  case 'K':
    screen_.ClearToEndOfLine(attrs_.current);
    break;
  case 'L':
    screen_.InsertLines(Param(0, 1), attrs_.current);
    break;
  case 'M':
    screen_.DeleteLines(Param(0, 1), attrs_.current);
    break;
  case 'm':
    SelectGraphic();
    break;
  case 's':
    saved_col_ = col;
    saved_row_ = row;
    break;
  case 'u':
    screen_.GotoXY(saved_col_, saved_row_);
    break;
  default:
    break;
  }
}

void LocalAnsi::SelectGraphic() {
  // ESC[m without parameters acts as a single 0, a reset. The upper bound is needed because count_
  // can be one more than the array holds.
  const std::size_t n = count_ == 0 ? 1 : std::min(count_, kMaxParams);
  std::uint8_t a = attrs_.current;
  for (std::size_t i = 0; i < n; ++i) {
    const int p = i < count_ ? params_[i] : 0;
    // Taken afresh for each parameter, since an earlier one in the same sequence may have switched
    // blinking on or off.
    const auto blink = static_cast<std::uint8_t>((a & kBlinkBit) ? 16 : 0);
    switch (p) {
    case 0:
      a = 0x07;
      break;
    case 1:
      a |= kIntensityBit;
      break;
    case 2:
    case 22:
      a &= static_cast<std::uint8_t>(~kIntensityBit);
      break;
    case 4:
      a = WithForeground(a, 1);
      break;
    case 5:
      a |= kBlinkBit;
      break;
    case 7:
      // Reverse video is a fixed black on light grey, whatever the colours were before.
      a = WithBackground(WithForeground(a, 0), 7);
      break;
    case 8:
      a = WithBackground(WithForeground(a, 0), 0);
      break;
    case 24:
      a = WithForeground(a, 7);
      break;
    case 25:
      a = WithForeground(a, attrs_.sent & 0x0F);
      break;
    case 27:
      a = WithBackground(WithForeground(a, 7), 0);
      break;
    default:
      // ANSI and PC number the colours differently (red is 1 in one and 4 in the other), hence the
      // table. A new foreground carries the current intensity and blinking along.
      if (p >= 30 && p <= 37)
        a = WithForeground(
            a, static_cast<std::uint8_t>(kAnsiColourOfPc[p - 30] + (a & kIntensityBit) + blink));
      else if (p >= 40 && p <= 47)
        a = WithBackground(a, kAnsiColourOfPc[p - 40]);
      break;
    }
  }
  attrs_.current = a;
  attrs_.sent = a;
}

} // namespace zevano::doorrt
