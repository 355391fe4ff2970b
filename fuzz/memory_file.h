#pragma once
// The fuzz targets' inputs as files in memory (testing::MemoryFileSystem, the target's default
// file system from its first file on): the readers open them by their paths as they always
// do, without a file written and reopened for every input.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "testing/memory_file_system.h"

namespace zevano::fuzz {

// The memory files, installed as the default file system once; never destroyed, so that
// opens at the end of the process still find them.
inline testing::MemoryFileSystem &MemoryFiles() {
  static testing::MemoryFileSystem *const files = [] {
    auto *made = new testing::MemoryFileSystem();
    platform::SetDefaultFileSystem(made);
    return made;
  }();
  return *files;
}

inline void PutFile(const std::string &path, std::string_view bytes) {
  MemoryFiles().Put(path, bytes);
}

inline void PutFile(const std::string &path, std::span<const std::uint8_t> bytes) {
  MemoryFiles().Put(path, bytes);
}

} // namespace zevano::fuzz

namespace zevano::fuzz {

// Cuts one input into the files of a target: before each part but the last, two bytes (low
// byte first) say how long it is; a part reaches at most to the end of the input.
template <std::size_t N>
std::array<std::string_view, N> SplitParts(const std::uint8_t *data, std::size_t size) {
  std::array<std::string_view, N> parts{};
  std::string_view rest(reinterpret_cast<const char *>(data), size);
  for (std::size_t i = 0; i + 1 < N; ++i) {
    if (rest.size() < 2)
      return parts;
    const std::size_t n = static_cast<std::uint8_t>(rest[0]) |
                          static_cast<std::size_t>(static_cast<std::uint8_t>(rest[1])) << 8;
    rest.remove_prefix(2);
    parts[i] = rest.substr(0, n);
    rest.remove_prefix(parts[i].size());
  }
  parts[N - 1] = rest;
  return parts;
}

} // namespace zevano::fuzz
