// The netmail address field of the door's settings menu over arbitrary text: parsing never
// fails badly, and an address it accepts reads back the same once formatted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/net_address.h"

using namespace zevano;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  door::NetAddress a;
  if (!door::ParseNetAddress(text, a))
    return 0;
  door::NetAddress again;
  if (!door::ParseNetAddress(door::FormatNetAddress(a.zone, a.net, a.node, a.point), again) ||
      !(again == a))
    std::abort();
  return 0;
}
