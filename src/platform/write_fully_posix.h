#pragma once
// Internal to the platform layer: writing a whole buffer through write(2) or pwrite(2).
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace zevano::platform::posix {

// Writes the n bytes at `data` through `write_some(bytes, count, done)`, one write(2)-like call
// for the `count` bytes behind the `done` already written: again after EINTR, and on behind a
// short write. Returns the bytes written: n, or fewer where a call failed (errno says why) or
// wrote nothing. Async-signal-safe where write_some is.
template <class WriteSome>
std::size_t WriteFully(const void *data, std::size_t n, WriteSome &&write_some) noexcept {
  const auto *p = static_cast<const std::uint8_t *>(data);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = write_some(p + done, n - done, done);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      break;
    done += static_cast<std::size_t>(w);
  }
  return done;
}

// The same through write(2) on `fd`, at its file position.
inline std::size_t WriteFully(int fd, const void *data, std::size_t n) noexcept {
  return WriteFully(data, n, [fd](const std::uint8_t *p, std::size_t count, std::size_t) {
    return ::write(fd, p, count);
  });
}

} // namespace zevano::platform::posix
