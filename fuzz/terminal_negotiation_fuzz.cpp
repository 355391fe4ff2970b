// What a caller's client answers about its terminal, and what a terminal answers to the door's
// cursor position request, over any bytes: the host's negotiation reader takes the complete
// commands at the start of each read as zevhost does, asks for at most one subnegotiation per
// question, and its finding is a character set or nothing; the door's readers of the host's
// finding and of the position report never crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorrt/charset_probe.h"
#include "host/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);
  const std::size_t piece = data[0] % 32 + 1; // the first byte sets the size of each read
  zevano::host::TerminalNegotiation negotiation;
  std::string pending;
  std::size_t requests = 0;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    pending += bytes.substr(at, piece);
    const std::size_t commands = zevano::host::LeadingCommands(pending);
    if (commands == 0 && !pending.empty() && static_cast<unsigned char>(pending[0]) != 255)
      pending.erase(0, 1); // a data byte: the caller's key
    if (commands == 0)
      continue;
    requests += negotiation.Feed(pending.substr(0, commands)).size();
    pending.erase(0, commands);
  }
  if (requests > 200) // three requests at most, none longer than 60 bytes
    __builtin_trap();
  if (const auto hint = zevano::host::CharsetHint(negotiation.Facts())) {
    if (hint->rfind("utf-8 ", 0) != 0 && hint->rfind("cp437 ", 0) != 0)
      __builtin_trap();
    if (!zevano::doorrt::ParseCharsetHint(*hint))
      __builtin_trap();
  }
  (void)zevano::doorrt::ParseCharsetHint(bytes);
  if (const auto column = zevano::doorrt::ReportedColumn(bytes); column && *column > 9999)
    __builtin_trap();
  return 0;
}
