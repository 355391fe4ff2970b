#include "doorrt/colour_codes.h"

#include <algorithm>

#include "doorrt/display_file.h"
#include "doorrt/door_services.h"
#include "doorrt/dropfile/exit_info.h"
#include "doorrt/prompts.h"
#include "doorrt/text_macros.h"
#include "doorrt/time_watch.h"
#include "records/text_helpers.h"

namespace zevano::doorrt {
namespace {

using backtick_code::IsArgumentChar;
using backtick_code::IsCodeChar;
using backtick_code::IsCodeLetter;
using backtick_code::kBacktick;
using backtick_code::Upper;

constexpr int kPromptDigits = 3;
constexpr std::size_t kHexDigits = 2;

long Argument(std::string_view text) { return records::NumberOrZero(text); }

bool IsRelative(std::string_view text) noexcept {
  return !text.empty() && (text[0] == '+' || text[0] == '-');
}

// An absolute or relative position, kept within 1..255 (the cursor operations take bytes).
int Position(std::string_view text, int current) {
  long value = Argument(text);
  if (IsRelative(text))
    value += current;
  return static_cast<int>(std::clamp(value, 1L, 255L));
}

std::uint8_t LowByte(long value) noexcept { return static_cast<std::uint8_t>(value & 0xFF); }

std::uint8_t HexValue(std::string_view digits) noexcept {
  unsigned value = 0;
  for (const char c : digits) {
    if (c >= '0' && c <= '9')
      value = value * 16 + static_cast<unsigned>(c - '0');
    else if (c >= 'A' && c <= 'F')
      value = value * 16 + static_cast<unsigned>(c - 'A' + 10);
  }
  return static_cast<std::uint8_t>(value & 0xFF);
}

} // namespace

void CodeInterpreter::BeginChunk(std::string_view chunk) {
  if (!backtick_codes_ || !state_.code.empty() || chunk.size() < 3 || chunk[0] != kBacktick ||
      Upper(chunk[1]) != 'C' || chunk[2] != ':')
    return;
  const std::size_t length = CentringText(chunk).size();
  const int column = length > 80 ? 1 : 41 - static_cast<int>(length / 2);
  door_.MoveCursor(column, door_.CursorRow());
}

std::string CodeInterpreter::CentringText(std::string_view text) {
  std::string out;
  const bool macros = control_codes_ && outside_ == 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == kBacktick && backtick_codes_) {
      if (i + 1 < text.size() && text[i + 1] == kBacktick) {
        out += kBacktick;
        i += 2;
        continue;
      }
      ++i;
      while (i < text.size() && IsCodeChar(text[i]) && text[i] != kBacktick && text[i] != ':')
        ++i;
      if (i < text.size() && text[i] == ':')
        ++i;
      continue;
    }
    if (macros && (c == '\x06' || c == '\x0B') && i + 1 < text.size()) {
      const char sel = text[i + 1];
      i += 2;
      if (c == '\x06') {
        out += FMacroText(door_, sel);
      } else if (sel == '[') {
        i = std::min(text.size(), i + kHexDigits);
      } else if (sel == ']') {
        const std::string_view digits = text.substr(i, kPromptDigits);
        i = std::min(text.size(), i + kPromptDigits);
        out += Prompt(door_, static_cast<int>(Argument(digits)));
      } else if (sel == '!') {
        const auto bar = text.find('|', i);
        i = bar == std::string_view::npos ? text.size() : bar + 1;
      } else {
        out += KMacroText(door_, sel);
      }
      continue;
    }
    out += c;
    ++i;
  }
  if (const auto lf = out.find('\n'); lf != std::string::npos)
    out.resize(lf);
  if (const auto cr = out.find('\r'); cr != std::string::npos)
    out.resize(cr);
  return out;
}

std::string CodeInterpreter::Feed(char c) { return Step(state_, c); }

std::string CodeInterpreter::PlainThrough(State &st, std::string_view text) {
  std::string out;
  for (const char c : text)
    out += ControlStage(st, c);
  return out;
}

std::string CodeInterpreter::Step(State &st, char c) {
  if (!backtick_codes_ || (c != kBacktick && st.code.empty()))
    return ControlStage(st, c);
  if (!IsCodeChar(c)) {
    std::string plain = std::move(st.code);
    st.code.clear();
    plain += c;
    return PlainThrough(st, plain);
  }
  // Where the character would stand in the code decides whether it fits there.
  const std::size_t position = st.code.size();
  const bool fits = position == 0   ? c == kBacktick
                    : position == 1 ? (IsCodeLetter(c) || c == kBacktick)
                                    : (IsArgumentChar(c));
  if (!fits) {
    std::string plain = std::move(st.code);
    st.code.clear();
    plain += c;
    return PlainThrough(st, plain);
  }
  if (position == 1 && c == kBacktick) {
    st.code.clear();
    return ControlStage(st, kBacktick);
  }
  if (c == ':') {
    const std::string code = st.code.substr(1);
    st.code.clear();
    Act(code);
    return {};
  }
  if (st.code.size() < kCodeMax)
    st.code += c; // an overlong code loses its extra characters
  return {};
}

void CodeInterpreter::Act(std::string_view code) {
  DoorServices &door = door_;
  const char letter = Upper(code[0]);
  const std::string_view args = code.substr(1);
  switch (letter) {
  case 'F':
    door.SetForeground(LowByte(Argument(args)));
    break;
  case 'B':
    door.SetBackground(LowByte(Argument(args)));
    break;
  case 'A':
    if (door.UserAnsi() || door.UserAvatar())
      door.SetAttribute(LowByte(Argument(args)));
    break;
  case 'H':
    door.SetHighIntensity();
    break;
  case 'L':
    door.SetLowIntensity();
    break;
  case 'E':
    door.ClearToEndOfLine();
    break;
  case 'S':
    door.ClearScreen();
    break;
  case 'C':
    break; // centring acts only at the start of a write (BeginChunk)
  case 'X':
    door.MoveCursor(Position(args, door.CursorColumn()), door.CursorRow());
    break;
  case 'Y':
    door.MoveCursor(door.CursorColumn(), Position(args, door.CursorRow()));
    break;
  case 'G':
  case 'D': {
    // Without a comma the second number is missing: the code does nothing.
    const auto comma = args.find(',');
    if (comma == std::string_view::npos)
      break;
    const std::string_view first = args.substr(0, comma);
    const std::string_view second = args.substr(comma + 1);
    if (letter == 'G') {
      const int column = Position(first, door.CursorColumn());
      const int row = Position(second, door.CursorRow());
      door.MoveCursor(column, row);
    } else {
      const long count = std::clamp(Argument(second), 0L, 255L);
      door.RepeatChar(static_cast<char>(LowByte(Argument(first))),
                      static_cast<std::uint8_t>(count));
    }
    break;
  }
  default:
    break;
  }
}

std::string CodeInterpreter::ControlStage(State &st, char c) {
  if (!control_codes_)
    return std::string(1, c);
  DoorServices &door = door_;
  switch (st.pending) {
  case Pending::kFileName:
  case Pending::kCommandLine:
    if (c == '|') {
      const Pending what = st.pending;
      const std::string name = std::move(st.collected);
      st.collected.clear();
      st.pending = Pending::kNone;
      WithOwnState([&] {
        if (what == Pending::kFileName)
          display_.ShowFromCode(name);
        else
          RunCommandLine(name);
      });
    } else if (st.collected.size() < kNameMax) {
      st.collected += c;
    } else {
      // No name is that long: the code is dropped and the text goes on.
      st.collected.clear();
      st.pending = Pending::kNone;
    }
    return {};
  case Pending::kAttribute:
    st.collected += Upper(c);
    if (st.collected.size() == kHexDigits) {
      const std::uint8_t attr = HexValue(st.collected);
      st.collected.clear();
      st.pending = Pending::kNone;
      door.SetAttribute(attr);
    }
    return {};
  case Pending::kPrompt:
    st.collected += c;
    if (st.collected.size() == kPromptDigits) {
      const long n = Argument(st.collected);
      st.collected.clear();
      st.pending = Pending::kNone;
      ShowPrompt(static_cast<int>(n));
    }
    return {};
  case Pending::kKMacro:
    st.pending = Pending::kNone;
    switch (c) {
    case '[':
      st.pending = Pending::kAttribute;
      return {};
    case ']':
      st.pending = Pending::kPrompt;
      return {};
    case '!':
      st.pending = Pending::kFileName;
      return {};
    case '\\':
      door.ClearToEndOfLine();
      return {};
    case 'X':
      if (!door.LocalMode())
        door.SetDtr(false);
      return {};
    default:
      return KMacroText(door, c);
    }
  case Pending::kFMacro:
    st.pending = Pending::kNone;
    return FMacroText(door, c);
  case Pending::kNone:
    break;
  }
  switch (c) {
  case '\x01': // ^A: wait for Enter
    for (char key; (key = door.GetKey()) != '\r';)
      if (key == '\0')
        (void)door.GetKey();
    return {};
  case '\x06': // ^F
    if (outside_ == 0)
      st.pending = Pending::kFMacro;
    return {};
  case '\x07':
    door.SendToCaller("\x07");
    return {};
  case '\x0B': // ^K
    if (outside_ == 0)
      st.pending = Pending::kKMacro;
    return {};
  case '\x0C':
    door.ClearScreen();
    return {};
  case '\x17':
    time_.Pause(1000);
    return {};
  case '\x18': // ^X
    if (outside_ == 0 && door.BbsConfig()[bbs_config_field::kCommandLineCodes] != 0)
      st.pending = Pending::kCommandLine;
    return {};
  case '\x1A':
    return {};
  default:
    return std::string(1, c);
  }
}

void CodeInterpreter::ShowPrompt(int n) {
  if (prompt_nesting_ >= kPromptNestingMax || n < 0)
    return;
  const std::string text = Prompt(door_, n);
  ++prompt_nesting_;
  try {
    WithOwnState([&] {
      door_.Write(text);
      // An unfinished code at the end of the prompt is shown as it stands.
      if (!state_.code.empty()) {
        const std::string rest = std::move(state_.code);
        state_.code.clear();
        backtick_codes_ = false;
        door_.Write(rest);
        backtick_codes_ = true;
      }
    });
  } catch (...) {
    --prompt_nesting_;
    throw;
  }
  --prompt_nesting_;
}

void CodeInterpreter::RunCommandLine(const std::string &command) {
  DoorServices &door = door_;
  const platform::ScreenCells screen = door.SaveScreen();
  door.ClearScreen();
  commands_.RunCommandLine(command);
  door.RestoreScreen(screen);
}

} // namespace zevano::doorrt
