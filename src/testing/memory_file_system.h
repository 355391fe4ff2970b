#pragma once
// Test-only: files held in memory in front of another file system (the disk's), for the fuzz
// targets and tests. The readers open them by their paths as they always do.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace zevano::testing {

// While a path (exactly as the program spells it, letter case ignored) is held here, every
// open of it reads and writes these bytes instead of the disk, without share modes (one process
// owns them); CreateNew of it is refused and Exists sees it; Delete forgets it, and Replace
// from a memory file gives its bytes the other name. Every other path, and WritesRefused of any,
// goes to the file system behind.
class MemoryFileSystem final : public platform::FileSystem {
public:
  explicit MemoryFileSystem(platform::FileSystem &behind = platform::PosixFileSystem::Instance());
  ~MemoryFileSystem() override;
  MemoryFileSystem(const MemoryFileSystem &) = delete;
  MemoryFileSystem &operator=(const MemoryFileSystem &) = delete;

  // Replaces the contents of a memory file, making it one when it is not (and the file's
  // position for later opens).
  void Put(std::string_view path, std::span<const std::uint8_t> bytes);
  void Put(std::string_view path, std::string_view bytes);
  // Forgets every memory file.
  void Clear() noexcept;
  // The current contents of a memory file (empty when it is not one).
  [[nodiscard]] std::string Bytes(std::string_view path) const;

  [[nodiscard]] int Open(platform::File &file, std::string_view path, platform::Access access,
                         platform::Share share, platform::OpenMode mode) override;
  [[nodiscard]] bool Exists(std::string_view path) override;
  [[nodiscard]] bool WritesRefused(std::string_view path) override;
  [[nodiscard]] int Delete(std::string_view path) override;
  [[nodiscard]] int Replace(std::string_view from, std::string_view to) override;

private:
  // The memfd of a memory file; -1 when the path is none.
  [[nodiscard]] int Find(std::string_view path) const;

  platform::FileSystem &behind_;
  // By upper-cased path, each a memfd; an open gets its own descriptor (and so its own
  // position) through /proc/self/fd.
  std::map<std::string, int> files_;
};

} // namespace zevano::testing
