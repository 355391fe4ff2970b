#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/file.h"

namespace zevano::util {

// Writes a file in whole pages: a write that ends inside a page makes the file system take that
// page up again at the next write. The bytes handed over are written straight from where they
// lie, up to the last whole page; the piece of a page left over waits for the next Write.
// Every failure is a run-time error stop naming the file.
class PageWriter {
public:
  static constexpr std::size_t kPage = 4096;
  PageWriter(platform::File &file, std::string path);

  // The file holds `bytes` bytes written past this writer, and is positioned at their end.
  void StartAt(std::uint64_t bytes) noexcept { written_ = bytes; }
  // Writes what was carried, then `runs` one after the other, up to the last whole page.
  void Write(std::span<const std::span<const std::uint8_t>> runs) { Put(runs, false); }
  // Writes all that is carried.
  void Finish() { Put({}, true); }

private:
  void Put(std::span<const std::span<const std::uint8_t>> runs, bool last);

  platform::File &file_;
  std::string path_;
  std::array<std::vector<std::uint8_t>, 2> carried_;
  std::size_t carry_in_ = 0;  // which of the two holds the bytes carried
  std::size_t carry_ = 0;     // how many
  std::uint64_t written_ = 0; // bytes of the file written
  std::vector<std::span<const std::uint8_t>> pieces_;
};

} // namespace zevano::util
