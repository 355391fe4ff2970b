#include "util/packen_files.h"

#include "platform/clock.h"
#include "platform/dos_error.h"

#include <algorithm>

namespace zevano::util {

void BufferedWriter::WriteDirect(std::span<const std::uint8_t> bytes) {
  platform::Check(file_.Write(bytes), name_);
}

void BufferedWriter::Append(std::string_view text) {
  Append(std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()));
}

void BufferedWriter::Flush() {
  if (used_ == 0)
    return;
  platform::Check(file_.Write(std::span<const std::uint8_t>(buffer_.data(), used_)), name_);
  used_ = 0;
}

void CopyRecords(platform::File &from, std::size_t record_size, std::uint64_t records,
                 const std::string &path, platform::File &to, const std::string &to_path) {
  std::vector<std::uint8_t> buffer(2 * kScanChunkBytes); // whole pages of both files
  std::uint64_t left = records * record_size;
  platform::Check(from.Seek(0), path);
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    platform::Check(from.ReadExact(std::span(buffer.data(), want)), path);
    platform::Check(to.Write(std::span<const std::uint8_t>(buffer.data(), want)), to_path);
    left -= want;
  }
}

void ReplaceByTemporary(const std::string &temp, const std::string &target) {
  platform::Check(platform::ReplaceFile(temp, target), target);
}

void AcquireDatabaseLock(platform::NamedLock &lock, const std::string &path) {
  if (lock.Held())
    return;
  platform::Check(lock.Acquire(path, kDatabaseLockWaitMs), path);
}

} // namespace zevano::util
