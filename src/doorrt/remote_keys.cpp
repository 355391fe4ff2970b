#include "doorrt/remote_keys.h"

namespace zevano::doorrt {
namespace {

void Extended(std::string &keys, char scan) {
  keys.push_back('\0');
  keys.push_back(scan);
}

} // namespace

void TranslateRemoteKey(std::uint8_t first, RemoteByteSource &source, std::string &keys) {
  switch (first) {
  case 0x00:
    if (const auto second = source.NextWithin(kExtendedKeyWaitMs)) {
      keys.push_back('\0');
      keys.push_back(static_cast<char>(*second));
    }
    return;
  case 0x01:
    Extended(keys, 's');
    return; // ^A: Ctrl-Left
  case 0x03:
    Extended(keys, 'Q');
    return; // ^C: PgDn
  case 0x06:
    Extended(keys, 't');
    return; // ^F: Ctrl-Right
  case 0x07:
    Extended(keys, 'S');
    return; // ^G: Del
  case 0x12:
    Extended(keys, 'I');
    return; // ^R: PgUp
  case 0x16:
    Extended(keys, 'R');
    return; // ^V: Ins
  case 0x7F:
    Extended(keys, 'S');
    return; // DEL: Del
  case 0x1B:
    break;
  default:
    keys.push_back(static_cast<char>(first));
    return;
  }
  std::optional<std::uint8_t> next;
  for (int i = 0; i < kLoneEscWaits && !next; ++i)
    next = source.NextWithin(kLoneEscWaitMs);
  if (!next) {
    keys.push_back('\x1b');
    return;
  }
  if (*next != '[') {
    keys.push_back('\x1b');
    keys.push_back(static_cast<char>(*next));
    return;
  }
  const std::uint8_t final = source.NextWaiting();
  switch (final) {
  case 'A':
    Extended(keys, 'H');
    return; // up
  case 'B':
    Extended(keys, 'P');
    return; // down
  case 'C':
    Extended(keys, 'M');
    return; // right
  case 'D':
    Extended(keys, 'K');
    return; // left
  case 'H':
    Extended(keys, 'G');
    return; // home
  case 'K':
    Extended(keys, 'O');
    return; // end
  default:
    keys.push_back('\x1b');
    keys.push_back('[');
    keys.push_back(static_cast<char>(final));
    return;
  }
}

} // namespace zevano::doorrt
