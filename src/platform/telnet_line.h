#pragma once
#include <memory>

#include "platform/line.h"

namespace zevano::platform {

// A telnet connection on top of a raw line (the inherited socket): received commands are
// answered and taken out, 0xFF is doubled on the way out. Carrier and the rest are the raw line's.
[[nodiscard]] std::unique_ptr<Line> MakeTelnetLine(std::unique_ptr<Line> raw);

} // namespace zevano::platform
