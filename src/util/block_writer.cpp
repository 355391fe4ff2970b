#include "util/block_writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/dos_error.h"
#include "platform/exit.h"

namespace zevano::util {

BlockWriter::BlockWriter(platform::File &file, std::string path, bool uncached,
                         std::size_t block_bytes)
    : file_(file), path_(std::move(path)), uncached_(uncached && file.SetDirectWrites(true)),
      own_(block_bytes), buffer_(own_) {}

BlockWriter::BlockWriter(platform::File &file, std::string path, platform::PageBuffer &buffer,
                         bool uncached)
    : file_(file), path_(std::move(path)), uncached_(uncached && file.SetDirectWrites(true)),
      own_(0), buffer_(buffer) {}

BlockWriter::~BlockWriter() { StopUncached(); }

void BlockWriter::StopUncached() noexcept {
  if (uncached_) {
    (void)file_.SetDirectWrites(false);
    uncached_ = false;
  }
}

void BlockWriter::WriteHeld(std::size_t bytes) {
  const std::span<const std::uint8_t> out(buffer_.data(), bytes);
  if (uncached_) {
    if (file_.Write(out) == 0) {
      written_ += bytes;
      return;
    }
    // Refused past the cache (a device with larger blocks, say): the block once more through
    // the cache from where it began; a full disk refuses that too.
    StopUncached();
    platform::Check(file_.Seek(written_), path_);
  }
  platform::Check(file_.Write(out), path_);
  written_ += bytes;
}

void BlockWriter::Append(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::size_t now = std::min(buffer_.size() - held_, bytes.size());
    std::memcpy(buffer_.data() + held_, bytes.data(), now);
    held_ += now;
    bytes = bytes.subspan(now);
    if (held_ == buffer_.size()) {
      WriteHeld(held_);
      held_ = 0;
    }
  }
}

void BlockWriter::AppendFrom(platform::File &from, const std::string &from_path,
                             std::uint64_t bytes) {
  std::uint64_t at = 0;
  while (at < bytes) {
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - held_, bytes - at));
    std::size_t got = 0;
    platform::Check(from.ReadAt(at, std::span(buffer_.data() + held_, want), got), from_path);
    if (got < want) // the records counted must all be there
      platform::Check(platform::dos_error::kDiskRead, from_path);
    held_ += got;
    at += got;
    if (held_ == buffer_.size()) {
      WriteHeld(held_);
      held_ = 0;
    }
  }
}

void BlockWriter::Finish() {
  // The whole blocks as before, the piece behind them through the cache.
  const std::size_t whole = held_ / platform::File::kDirectBlock * platform::File::kDirectBlock;
  if (uncached_ && whole > 0) {
    WriteHeld(whole);
    std::memmove(buffer_.data(), buffer_.data() + whole, held_ - whole);
    held_ -= whole;
  }
  StopUncached();
  if (held_ > 0)
    WriteHeld(held_);
  held_ = 0;
}

} // namespace zevano::util
