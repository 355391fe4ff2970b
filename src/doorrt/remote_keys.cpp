#include "doorrt/remote_keys.h"

#include "platform/local_terminal.h"

namespace zevano::doorrt {
namespace {

namespace sc = platform::scan;

constexpr std::uint8_t kEsc = 0x1B;
// A parameter this large is no key number any more; it stays this large.
constexpr int kParameterCap = 1000;

void Extended(std::string &keys, std::uint8_t scan) {
  keys.push_back('\0');
  keys.push_back(static_cast<char>(scan));
}

bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
// Parameter (0-9 ; < = > ?) and intermediate bytes (blank to /) of a control sequence.
bool IsInner(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }

// The key of a cursor key's final character, as ESC [ and ESC O send it; 0 for none.
std::uint8_t CursorKey(std::uint8_t final) {
  switch (final) {
  case 'A':
    return sc::kUp;
  case 'B':
    return sc::kDown;
  case 'C':
    return sc::kRight;
  case 'D':
    return sc::kLeft;
  case 'H':
    return sc::kHome;
  case 'F':
  case 'K':
    return sc::kEnd;
  default:
    return 0;
  }
}

// The key of ESC [ n ~ (the VT editing keys, rxvt's Home and End among them); 0 for none.
std::uint8_t TildeKey(int n) {
  switch (n) {
  case 1:
  case 7:
    return sc::kHome;
  case 2:
    return sc::kIns;
  case 3:
    return sc::kDel;
  case 4:
  case 8:
    return sc::kEnd;
  case 5:
    return sc::kPgUp;
  case 6:
    return sc::kPgDn;
  default:
    return 0;
  }
}

// What a sequence read so far leaves: its key (0 for none) and, where a byte that belongs to
// no sequence cut it short, that byte, which starts the next key.
struct SequenceEnd {
  std::uint8_t scan = 0;
  std::optional<std::uint8_t> next;
};
SequenceEnd KeyOf(std::uint8_t scan) { return {scan, std::nullopt}; }
SequenceEnd CutBy(std::uint8_t next) { return {0, next}; }

// The rest of ESC [: parameters, then the final character, waiting for each as long as it
// takes. Modifiers (ESC [ 1 ; 5 C) leave the plain key.
SequenceEnd ReadCsi(RemoteByteSource &source) {
  int first_parameter = 0;
  bool in_first = true;
  bool first_byte = true;
  for (;;) {
    const std::uint8_t b = source.NextWaiting();
    if (first_byte && b == '[') { // the Linux console's F1..F5: ESC [ [ A..E
      (void)source.NextWaiting();
      return KeyOf(0);
    }
    first_byte = false;
    if (b >= '0' && b <= '9') {
      if (in_first && first_parameter < kParameterCap)
        first_parameter = first_parameter * 10 + (b - '0');
      continue;
    }
    if (IsInner(b)) {
      in_first = false;
      continue;
    }
    if (!IsFinal(b))
      return CutBy(b);
    if (b == '~')
      return KeyOf(TildeKey(first_parameter));
    if (b == 'Z')
      return KeyOf(sc::kShiftTab);
    return KeyOf(CursorKey(b));
  }
}

// The character after ESC O.
SequenceEnd ReadSs3(RemoteByteSource &source) {
  const std::uint8_t b = source.NextWaiting();
  if (!IsFinal(b))
    return CutBy(b);
  return KeyOf(b == 'K' ? std::uint8_t{0} : CursorKey(b));
}

// One key that starts with ESC; returns the byte that starts the next key, if one cut in.
std::optional<std::uint8_t> TranslateEscape(RemoteByteSource &source, std::string &keys) {
  std::optional<std::uint8_t> next;
  for (int i = 0; i < kLoneEscWaits && !next; ++i)
    next = source.NextWithin(kLoneEscWaitMs);
  if (!next) {
    keys.push_back('\x1b');
    return std::nullopt;
  }
  if (*next != '[' && *next != 'O') {
    keys.push_back('\x1b');
    if (*next == kEsc)
      return next; // Esc pressed twice, or before a cursor key: each is a key of its own
    keys.push_back(static_cast<char>(*next));
    return std::nullopt;
  }
  const SequenceEnd end = *next == '[' ? ReadCsi(source) : ReadSs3(source);
  if (end.scan != 0)
    Extended(keys, end.scan);
  return end.next;
}

// One key that does not start with ESC.
void TranslatePlain(std::uint8_t first, RemoteByteSource &source, std::string &keys) {
  switch (first) {
  case 0x00:
    if (const auto second = source.NextWithin(kExtendedKeyWaitMs)) {
      keys.push_back('\0');
      keys.push_back(static_cast<char>(*second));
    }
    return;
  case 0x01:
    Extended(keys, sc::kCtrlLeft); // ^A
    return;
  case 0x03:
    Extended(keys, sc::kPgDn); // ^C
    return;
  case 0x06:
    Extended(keys, sc::kCtrlRight); // ^F
    return;
  case 0x07:
    Extended(keys, sc::kDel); // ^G
    return;
  case 0x12:
    Extended(keys, sc::kPgUp); // ^R
    return;
  case 0x16:
    Extended(keys, sc::kIns); // ^V
    return;
  case 0x7F:
    Extended(keys, kRuboutScan);
    return;
  default:
    keys.push_back(static_cast<char>(first));
    return;
  }
}

} // namespace

std::optional<std::uint8_t> TranslateRemoteKey(std::uint8_t first, RemoteByteSource &source,
                                               std::string &keys) {
  if (first == kEsc)
    return TranslateEscape(source, keys);
  TranslatePlain(first, source, keys);
  return std::nullopt;
}

} // namespace zevano::doorrt
