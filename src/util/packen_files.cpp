#include "util/packen_files.h"

#include "platform/clock.h"
#include "platform/dos_error.h"

#include <algorithm>

namespace zevano::util {

void ReplaceByTemporary(const std::string &temp, const std::string &target) {
  platform::Check(platform::ReplaceFile(temp, target), target);
}

void AcquireDatabaseLock(platform::NamedLock &lock, const std::string &path) {
  if (lock.Held())
    return;
  platform::Check(lock.Acquire(path), path);
}

} // namespace zevano::util
