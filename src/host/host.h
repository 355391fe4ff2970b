#pragma once
#include "host/host_options.h"

namespace zevano::host {

// Listens and puts each caller on the door until SIGTERM; the exit code of zevhost.
[[nodiscard]] int RunHost(const HostOptions &options);

} // namespace zevano::host
