#pragma once
#include <cstdint>
#include <string_view>

#include "platform/clock.h"
#include "platform/file.h"

namespace zevano::platform {

// Waits in ticks of the PC timer (18.2 a second).
// The pause before the one retry of an open: about 3 seconds, while another node holds the file.
inline constexpr std::uint32_t kOpenRetryTicks = 55;
// About 4 seconds: the retry for files whose writers hold them longer (the call database).
inline constexpr std::uint32_t kSlowOpenRetryTicks = 73;
// Ten seconds.
inline constexpr std::uint32_t kTenSecondTicks = 182;

// Runs `attempt` (0 or a DOS error code); when it fails, waits `retry_ticks` of `clock` and runs
// it once more. Returns the last result.
template <class Attempt>
[[nodiscard]] int RetryOnce(Clock &clock, Attempt attempt,
                            std::uint32_t retry_ticks = kOpenRetryTicks) {
  if (attempt() == 0)
    return 0;
  WaitTicks(clock, retry_ticks);
  return attempt();
}

// Opens `path` with one retry; for File and anything else opened by path, access and share.
template <class FileT>
[[nodiscard]] int OpenWithRetry(Clock &clock, FileT &file, std::string_view path, Access access,
                                Share share, std::uint32_t retry_ticks = kOpenRetryTicks) {
  return RetryOnce(
      clock, [&] { return file.Open(path, access, share); }, retry_ticks);
}

} // namespace zevano::platform
