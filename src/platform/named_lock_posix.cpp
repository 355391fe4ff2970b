#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/lock_wait.h"
#include "platform/paths.h"
#include "platform/share_gate.h"

namespace zevano::platform {
namespace {

// Byte 1 of a named-lock gate is the lock itself; byte 0 guards opening and removing the file.
constexpr off_t kHeldByte = 1;

bool TryHold(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kHeldByte;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

} // namespace

NamedLock::~NamedLock() { Release(); }

// The wait is measured in real time: the holder is another process, whatever clock tests
// have installed in this one.
int NamedLock::Acquire(std::string_view resource_path, std::uint32_t max_wait_ms) {
  Release();
  gate::ClearProblem();
  bool missing_dir = false;
  const std::string path = gate::LockGatePath(resource_path, &missing_dir);
  if (missing_dir)
    return dos_error::kPathNotFound;
  if (path.empty())
    return dos_error::kAccessDenied;
  using Steady = std::chrono::steady_clock;
  const std::uint32_t wait_ms = std::min(max_wait_ms, LockWaitLimitMs());
  const auto deadline = Steady::now() + std::chrono::milliseconds(wait_ms);
  auto pause = std::chrono::milliseconds(5);
  for (;;) {
    const int fd = gate::OpenAndEnter(path);
    if (fd < 0)
      return dos_error::kAccessDenied;
    if (TryHold(fd)) {
      gate::Leave(fd);
      fd_ = fd;
      gate_path_ = path;
      return dos_error::kNone;
    }
    ::close(fd);
    const auto now = Steady::now();
    if (now >= deadline) {
      if (wait_ms > 0)
        gate::SetProblem(path, "seit " + std::to_string(wait_ms / 1000) +
                                   " s von einem anderen Prozess gehalten");
      return dos_error::kAccessDenied;
    }
    std::this_thread::sleep_for(std::min<Steady::duration>(pause, deadline - now));
    if (pause < std::chrono::milliseconds(50))
      pause *= 2;
    gate::RunWaitCheck();
  }
}

void NamedLock::Release() noexcept {
  if (fd_ < 0)
    return;
  // Closing gives the lock back in any case; the file is removed only under the gate.
  gate::Unlock(fd_, kHeldByte, 1);
  if (gate::Enter(fd_))
    gate::RemoveIfUnused(fd_, gate_path_, 1);
  ::close(fd_);
  fd_ = -1;
}

} // namespace zevano::platform
