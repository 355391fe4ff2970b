#include "doorrt/terminal_codes.h"

#include <cstdlib>
#include <string_view>

namespace zevano::doorrt {
namespace {

constexpr char kCtrlV = 0x16;

std::string Number(int n) { return std::to_string(n); }

} // namespace

std::uint8_t WithForeground(std::uint8_t attr, std::uint8_t colour) noexcept {
  std::uint8_t a = static_cast<std::uint8_t>((attr & 0x70) | (colour & 0x0F));
  if (colour >= 16)
    a |= kBlinkBit;
  return a;
}

std::uint8_t WithBackground(std::uint8_t attr, std::uint8_t colour) noexcept {
  return static_cast<std::uint8_t>((attr & 0x8F) | ((colour & 7) << 4));
}

std::string AvatarAttribute(std::uint8_t sent, std::uint8_t wanted) {
  if (sent == wanted)
    return {};
  if ((sent & kBlinkBit) == 0 && wanted == (sent | kBlinkBit))
    return {kCtrlV, 0x02};
  std::string out{kCtrlV, 0x01, static_cast<char>(wanted & 0x7F)};
  if (wanted & kBlinkBit)
    out += {kCtrlV, 0x02};
  return out;
}

std::string AnsiAttribute(std::uint8_t sent, std::uint8_t wanted) {
  if (sent == wanted)
    return {};
  const int old_fg = kAnsiColourOfPc[sent & 7];
  const int new_fg = kAnsiColourOfPc[wanted & 7];
  const int old_bg = kAnsiColourOfPc[(sent >> 4) & 7];
  const int new_bg = kAnsiColourOfPc[(wanted >> 4) & 7];
  const bool old_bold = sent & kIntensityBit;
  const bool new_bold = wanted & kIntensityBit;
  const bool old_blink = sent & kBlinkBit;
  const bool new_blink = wanted & kBlinkBit;

  std::string params;
  bool bold_on;
  bool blink_on;
  bool fg_changed;
  bool bg_changed;
  if ((old_bold && !new_bold) || (old_blink && !new_blink)) {
    // Only a reset turns intensity or blink off; then everything not default is set again.
    params = "0;";
    bold_on = new_bold;
    blink_on = new_blink;
    fg_changed = new_fg != 7;
    bg_changed = new_bg != 0;
  } else {
    bold_on = !old_bold && new_bold;
    blink_on = !old_blink && new_blink;
    fg_changed = old_fg != new_fg;
    bg_changed = old_bg != new_bg;
  }
  if (bold_on)
    params += "1;";
  if (blink_on)
    params += "5;";
  if (fg_changed)
    params += "3" + Number(new_fg) + ";";
  if (bg_changed)
    params += "4" + Number(new_bg) + ";";
  if (!params.empty())
    params.pop_back();
  return "\x1b[" + params + "m";
}

std::string AvatarMove(int from_x, int from_y, int x, int y) {
  if (from_x == x && from_y == y)
    return {};
  if (x == from_x && y == from_y + 1)
    return {kCtrlV, 0x04};
  if (x == from_x && y == from_y - 1)
    return {kCtrlV, 0x03};
  if (y == from_y && x == from_x + 1)
    return {kCtrlV, 0x06};
  if (y == from_y && x == from_x - 1)
    return {kCtrlV, 0x05};
  return {kCtrlV, 0x08, static_cast<char>(y), static_cast<char>(x)};
}

std::string AnsiMove(int from_x, int from_y, int x, int y) {
  if (from_x == x && from_y == y)
    return {};
  // Candidates in order of preference; the shortest wins, the earlier one on a tie.
  std::string best = "\x1b[" + Number(y) + ";" + Number(x) + "H";
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size())
      best = std::move(candidate);
  };
  if (x == 1)
    consider("\x1b[" + Number(y) + "H");
  if (y == 1)
    consider("\x1b[;" + Number(x) + "H");
  if (x == 1 && y == 1)
    consider("\x1b[H");
  if (x == from_x)
    consider("\x1b[" + Number(std::abs(y - from_y)) + (y < from_y ? "A" : "B"));
  if (y == from_y)
    consider("\x1b[" + Number(std::abs(x - from_x)) + (x < from_x ? "D" : "C"));
  return best;
}

void SequenceWatch::Feed(std::string_view bytes) noexcept {
  constexpr char kEsc = '\x1B';
  for (const char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (ch == kEsc) {
      state_ = State::kEscape;
      continue;
    }
    switch (state_) {
    case State::kText:
      break;
    case State::kEscape:
      // ESC [ opens a control sequence; intermediate bytes keep it open; anything else ends it.
      if (ch == '[')
        state_ = State::kControl;
      else if (b < 0x20 || b > 0x2F)
        state_ = State::kText;
      break;
    case State::kControl:
      // Parameter and intermediate bytes 20h-3Fh; a final byte or any other byte ends it.
      if (b < 0x20 || b > 0x3F)
        state_ = State::kText;
      break;
    }
  }
}

} // namespace zevano::doorrt
