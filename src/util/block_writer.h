#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/file.h"
#include "platform/page_buffer.h"

namespace zevano::util {

// Writes a new file from its start to its end, collected in a buffer of its own and written a
// megabyte at a time: past the system's file cache where the file system allows it (a copy
// written once and replacing its original need not be copied into the cache and flushed from
// there by Sync again, nor push the board's other files out of it), else through the cache in
// whole pages. The file must be empty and positioned at its start. Every failure is a run-time
// error stop naming the file.
class BlockWriter {
public:
  static constexpr std::size_t kBlockBytes = 1024 * 1024;
  // `uncached` false keeps every write in the cache. `block_bytes` is for the tests: a size
  // that is no multiple of the device's blocks makes it refuse the blocks past the cache.
  BlockWriter(platform::File &file, std::string path, bool uncached = true,
              std::size_t block_bytes = kBlockBytes);
  // With a buffer of the caller's (its size is the block size), for one file after another:
  // memory once taken costs nothing the second time.
  BlockWriter(platform::File &file, std::string path, platform::PageBuffer &buffer,
              bool uncached = true);
  ~BlockWriter();
  BlockWriter(const BlockWriter &) = delete;
  BlockWriter &operator=(const BlockWriter &) = delete;

  void Append(std::span<const std::uint8_t> bytes);
  void Append(std::span<const std::span<const std::uint8_t>> runs) {
    for (const auto &run : runs)
      Append(run);
  }
  // Appends the first `bytes` bytes of `from`, read straight into the buffer.
  void AppendFrom(platform::File &from, const std::string &from_path, std::uint64_t bytes);
  // Writes what is held; the file is then positioned at its end and written through the cache
  // again (for reading it back, and for cutting it there).
  void Finish();
  // Whether the blocks go past the cache (for the tests).
  [[nodiscard]] bool Uncached() const noexcept { return uncached_; }

private:
  // Writes the first `bytes` held bytes at the file's position.
  void WriteHeld(std::size_t bytes);
  void StopUncached() noexcept;

  platform::File &file_;
  std::string path_;
  bool uncached_;
  platform::PageBuffer own_;     // unless the caller's is used
  platform::PageBuffer &buffer_; // its size is the block size
  std::size_t held_ = 0;         // bytes in the buffer
  std::uint64_t written_ = 0;    // bytes of the file written
};

} // namespace zevano::util
