#pragma once
#include <cstdint>
#include <string>

namespace zevano::e2e {

// A small tmpfs mounted over a directory of a fixture, for runs on a full or a read-only disk.
// The directory's files are kept (copied onto the new file system). The mount lives in a mount
// namespace of this test process alone (and of the programs it starts), so that nothing is left
// mounted when a test ends early. Needs root; Mounted() tells whether it worked.
class SmallDisk {
public:
  SmallDisk(std::string dir, std::uint64_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk &) = delete;
  SmallDisk &operator=(const SmallDisk &) = delete;

  [[nodiscard]] bool Mounted() const noexcept { return mounted_; }
  // Fills the file system with a filler file until only `free_bytes` (whole pages) are left.
  void Fill(std::uint64_t free_bytes = 0);
  // Deletes the filler again.
  void Free();
  // Makes the file system read-only (or writable again).
  [[nodiscard]] bool ReadOnly(bool on);

private:
  std::string dir_;
  std::uint64_t bytes_;
  bool mounted_ = false;
};

} // namespace zevano::e2e
