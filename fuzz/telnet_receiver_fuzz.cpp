// The telnet receiver over any bytes from the caller, fed in pieces the input chooses: no crash,
// and at most one data byte and one three-byte answer for each byte received.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  zevano::platform::TelnetReceiver r;
  std::string keys;
  std::string replies;
  const std::size_t piece = data[0] % 16 + 1; // the first byte sets the size of each read
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    r.Feed(bytes.subspan(at, std::min(piece, bytes.size() - at)), keys, replies);
  if (keys.size() > bytes.size() || replies.size() > bytes.size() * 3)
    __builtin_trap();
  return 0;
}
