#include <array>

#include "platform/cp437.h"
#include "platform/local_terminal.h"

namespace zevano::platform {
namespace scan {

std::uint8_t AltLetter(char letter) noexcept {
  // Scan codes of the letter keys, A to Z, on the PC keyboard.
  static constexpr std::uint8_t kLetters[26] = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (letter >= 'a' && letter <= 'z')
    letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z')
    return 0;
  return kLetters[letter - 'A'];
}

} // namespace scan
namespace {

// Longest escape sequence looked at; anything longer is not a key.
constexpr std::size_t kMaxSequence = 16;

enum class Parse { kKey, kNothing, kIncomplete };
struct Result {
  Parse parse = Parse::kNothing;
  std::size_t used = 0;
  LocalKey key{};
};

Result KeyOf(std::size_t used, std::uint8_t scan_code) {
  if (scan_code == 0)
    return {Parse::kNothing, used, {}};
  return {Parse::kKey, used, LocalKey{0, scan_code}};
}

// Modifier parameter of xterm: 1 + (1 shift, 2 alt, 4 ctrl).
struct Mods {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};
Mods ModsOf(int m) {
  Mods r;
  if (m >= 2) {
    const int bits = m - 1;
    r.shift = bits & 1;
    r.alt = bits & 2;
    r.ctrl = bits & 4;
  }
  return r;
}

// Function key n (1..12) with modifiers.
std::uint8_t FunctionKey(int n, Mods m) {
  if (n >= 1 && n <= 10) {
    const auto i = static_cast<std::uint8_t>(n - 1);
    if (m.alt)
      return static_cast<std::uint8_t>(scan::kAltF1 + i);
    if (m.ctrl)
      return static_cast<std::uint8_t>(scan::kCtrlF1 + i);
    if (m.shift)
      return static_cast<std::uint8_t>(scan::kShiftF1 + i);
    return static_cast<std::uint8_t>(scan::kF1 + i);
  }
  if (n == 11)
    return m.alt ? 0x8B : m.ctrl ? 0x89 : m.shift ? 0x87 : scan::kF11;
  if (n == 12)
    return m.alt ? 0x8C : m.ctrl ? 0x8A : m.shift ? 0x88 : scan::kF12;
  return 0;
}

// Cursor-block keys by their xterm final letter (A B C D H F).
std::uint8_t CursorKey(char final, Mods m) {
  switch (final) {
  case 'A':
    return m.ctrl ? 0x8D : m.alt ? 0x98 : scan::kUp;
  case 'B':
    return m.ctrl ? 0x91 : m.alt ? 0xA0 : scan::kDown;
  case 'C':
    return m.ctrl ? scan::kCtrlRight : m.alt ? 0x9D : scan::kRight;
  case 'D':
    return m.ctrl ? scan::kCtrlLeft : m.alt ? 0x9B : scan::kLeft;
  case 'H':
    return m.ctrl ? scan::kCtrlHome : m.alt ? 0x97 : scan::kHome;
  case 'F':
    return m.ctrl ? scan::kCtrlEnd : m.alt ? 0x9F : scan::kEnd;
  default:
    return 0;
  }
}

// VT220 keys "ESC [ n ~".
std::uint8_t TildeKey(int n, Mods m) {
  switch (n) {
  case 1:
  case 7:
    return CursorKey('H', m);
  case 4:
  case 8:
    return CursorKey('F', m);
  case 2:
    return m.ctrl ? 0x92 : m.alt ? 0xA2 : scan::kIns;
  case 3:
    return m.ctrl ? 0x93 : m.alt ? 0xA3 : scan::kDel;
  case 5:
    return m.ctrl ? scan::kCtrlPgUp : m.alt ? 0x99 : scan::kPgUp;
  case 6:
    return m.ctrl ? scan::kCtrlPgDn : m.alt ? 0xA1 : scan::kPgDn;
  case 11:
  case 12:
  case 13:
  case 14:
  case 15:
    return FunctionKey(n - 10, m);
  case 17:
  case 18:
  case 19:
  case 20:
  case 21:
    return FunctionKey(n - 11, m);
  case 23:
  case 24:
    return FunctionKey(n - 12, m);
  default:
    return 0;
  }
}

// Parses "ESC [ ..." from position 0 of s.
Result ParseCsi(std::string_view s, bool alt) {
  // s[0] = ESC, s[1] = '['
  if (s.size() < 3)
    return {Parse::kIncomplete, 0, {}};
  if (s[2] == '[') { // Linux console F1..F5: ESC [ [ A..E
    if (s.size() < 4)
      return {Parse::kIncomplete, 0, {}};
    const char c = s[3];
    Mods m;
    m.alt = alt;
    if (c >= 'A' && c <= 'E')
      return KeyOf(4, FunctionKey(c - 'A' + 1, m));
    return {Parse::kNothing, 4, {}};
  }
  std::array<int, 4> params{};
  std::size_t count = 0;
  bool digits = false;
  for (std::size_t i = 2; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      if (count == 0)
        count = 1;
      if (count <= params.size() && params[count - 1] < 1000)
        params[count - 1] = params[count - 1] * 10 + (c - '0');
      digits = true;
      continue;
    }
    if (c == ';') {
      if (count == 0)
        count = 1;
      ++count;
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x40 || static_cast<unsigned char>(c) > 0x7E)
      return {Parse::kNothing, i + 1, {}}; // not a key sequence
    Mods m = ModsOf(count >= 2 ? params[1] : 1);
    m.alt = m.alt || alt;
    const std::size_t used = i + 1;
    switch (c) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F':
      return KeyOf(used, CursorKey(c, m));
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return KeyOf(used, FunctionKey(c - 'P' + 1, m));
    case 'Z':
      return KeyOf(used, scan::kShiftTab);
    case '~':
      return KeyOf(used, digits ? TildeKey(params[0], m) : 0);
    default:
      return {Parse::kNothing, used, {}};
    }
  }
  if (s.size() >= kMaxSequence)
    return {Parse::kNothing, s.size(), {}};
  return {Parse::kIncomplete, 0, {}};
}

// Parses "ESC O x" (SS3) from position 0 of s.
Result ParseSs3(std::string_view s, bool alt) {
  if (s.size() < 3)
    return {Parse::kIncomplete, 0, {}};
  Mods m;
  m.alt = alt;
  const char c = s[2];
  switch (c) {
  case 'P':
  case 'Q':
  case 'R':
  case 'S':
    return KeyOf(3, FunctionKey(c - 'P' + 1, m));
  case 'A':
  case 'B':
  case 'C':
  case 'D':
  case 'H':
  case 'F':
    return KeyOf(3, CursorKey(c, m));
  default:
    return {Parse::kNothing, 3, {}};
  }
}

// Code page 437 byte for a Unicode code point; 0 when there is none.
std::uint8_t Cp437Of(char32_t cp) {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> t{};
    for (int i = 0; i < 256; ++i)
      t[i] = Cp437ToUnicode(static_cast<std::uint8_t>(i));
    return t;
  }();
  for (int i = 0x80; i < 256; ++i)
    if (table[i] == cp)
      return static_cast<std::uint8_t>(i);
  return 0;
}

// A UTF-8 character at the start of s (s[0] >= 0x80).
Result ParseUtf8(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  std::size_t len = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    len = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4;
    cp = lead & 0x07;
  } else {
    return {Parse::kKey, 1, LocalKey{lead, 0}}; // not UTF-8: taken as a code page 437 byte
  }
  for (std::size_t i = 1; i < len; ++i) {
    if (i >= s.size())
      return {Parse::kIncomplete, 0, {}};
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80)
      return {Parse::kNothing, i, {}};
    cp = (cp << 6) | (c & 0x3F);
  }
  const std::uint8_t b = Cp437Of(cp);
  if (b == 0)
    return {Parse::kNothing, len, {}};
  return {Parse::kKey, len, LocalKey{b, 0}};
}

Result ParseOne(std::string_view s) {
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == 0x1B) {
    if (s.size() < 2)
      return {Parse::kIncomplete, 0, {}};
    const char n = s[1];
    if (n == '[')
      return ParseCsi(s, false);
    if (n == 'O')
      return ParseSs3(s, false);
    if (n == 0x1B) {
      // ESC before a key sequence: the key with Alt (how some terminals send Alt-F1).
      if (s.size() < 3)
        return {Parse::kIncomplete, 0, {}};
      Result r;
      if (s[2] == '[')
        r = ParseCsi(s.substr(1), true);
      else if (s[2] == 'O')
        r = ParseSs3(s.substr(1), true);
      else
        return {Parse::kKey, 1, LocalKey{0x1B, 0}};
      if (r.parse != Parse::kIncomplete)
        r.used += 1;
      return r;
    }
    if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z'))
      return KeyOf(2, scan::AltLetter(n));
    if (n >= '1' && n <= '9')
      return KeyOf(2, static_cast<std::uint8_t>(scan::kAlt1 + (n - '1')));
    if (n == '0')
      return KeyOf(2, static_cast<std::uint8_t>(scan::kAlt1 + 9));
    return {Parse::kKey, 1, LocalKey{0x1B, 0}};
  }
  if (c == 0x7F)
    return {Parse::kKey, 1, LocalKey{0x08, 0}}; // the Backspace key of Linux
  if (c == 0x00)
    return {Parse::kKey, 1, LocalKey{0, 0x03}}; // Ctrl-@: the PC's extended NUL
  if (c >= 0x80)
    return ParseUtf8(s);
  return {Parse::kKey, 1, LocalKey{c, 0}};
}

} // namespace

void KeyDecoder::Feed(std::string_view bytes, std::uint64_t now_ms) {
  if (bytes.empty())
    return;
  buf_.append(bytes);
  last_ms_ = now_ms;
}

std::optional<LocalKey> KeyDecoder::Next(std::uint64_t now_ms) {
  while (!buf_.empty()) {
    Result r = ParseOne(buf_);
    if (r.parse == Parse::kIncomplete) {
      if (now_ms < last_ms_ + static_cast<std::uint64_t>(timeout_ms_))
        return std::nullopt;
      // Nothing more came: an ESC stands alone (ESC O is Alt-O); a broken UTF-8 byte is dropped.
      if (buf_[0] == 0x1B) {
        if (buf_.size() == 2 && buf_[1] == 'O') {
          buf_.erase(0, 2);
          return LocalKey{0, scan::AltLetter('O')};
        }
        buf_.erase(0, 1);
        return LocalKey{0x1B, 0};
      }
      buf_.erase(0, 1);
      continue;
    }
    buf_.erase(0, r.used == 0 ? 1 : r.used);
    if (r.parse == Parse::kKey)
      return r.key;
  }
  return std::nullopt;
}

int KeyDecoder::PendingMs(std::uint64_t now_ms) const {
  if (buf_.empty())
    return -1;
  if (ParseOne(buf_).parse != Parse::kIncomplete)
    return 0; // a whole key is waiting
  const std::uint64_t due = last_ms_ + static_cast<std::uint64_t>(timeout_ms_);
  return now_ms >= due ? 0 : static_cast<int>(due - now_ms);
}

} // namespace zevano::platform
