#include "util/packen_files.h"

#include "platform/clock.h"
#include "platform/dos_error.h"

namespace zevano::util {

int OpenWithRetry(platform::File& file, std::string_view path, platform::Access access,
                  platform::Share share, std::uint32_t retry_ticks) {
  if (file.Open(path, access, share) == 0) return 0;
  platform::WaitTicks(retry_ticks);
  return file.Open(path, access, share);
}

void OpenOrCreate(platform::File& file, const std::string& path, platform::Access access,
                  platform::Share share, std::uint32_t retry_ticks) {
  const int rc = OpenWithRetry(file, path, access, share, retry_ticks);
  if (rc == 0) return;
  if (platform::FileExists(path)) platform::RunTimeError(rc, path);
  // Created empty, then opened in the mode asked for.
  platform::File created;
  platform::Check(created.CreateNew(path, platform::Access::kReadWrite, platform::Share::kDenyNone),
                  path);
  created.Close();
  platform::Check(file.Open(path, access, share), path);
}

void BufferedWriter::Append(std::span<const std::uint8_t> bytes) {
  if (buffer_.size() + bytes.size() > kChunkBytes) Flush();
  if (bytes.size() >= kChunkBytes) {
    platform::Check(file_.Write(bytes), name_);
    return;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void BufferedWriter::Append(std::string_view text) {
  Append(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void BufferedWriter::Flush() {
  if (buffer_.empty()) return;
  platform::Check(file_.Write(buffer_), name_);
  buffer_.clear();
}

void ReplaceByTemporary(const std::string& temp, const std::string& target) {
  platform::Check(platform::ReplaceFile(temp, target), target);
}

void AcquireDatabaseLock(platform::NamedLock& lock, const std::string& path) {
  if (lock.Held()) return;
  platform::Check(lock.Acquire(path, kDatabaseLockWaitMs), path);
}

}  // namespace zevano::util
