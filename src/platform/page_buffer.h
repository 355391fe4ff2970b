#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace zevano::platform {

// Memory of whole pages taken straight from the system rather than from the heap, aligned for
// File's direct writes, and given back whole when freed: a large buffer used for one step
// leaves no hole in the heap that keeps its pages for the rest of the run. Throws
// std::bad_alloc when the system refuses.
class PageBuffer {
public:
  // The size of the system's large pages for ordinary memory, where it has them.
  static constexpr std::size_t kLargePage = 2 * 1024 * 1024;

  explicit PageBuffer(std::size_t bytes) : PageBuffer(bytes, false) {}
  // `large_pages`: a buffer of whole large pages, aligned to them, asked to be backed by them.
  // A direct write from it hands the device a few long pieces of memory instead of one per
  // small page, which costs the system far less per megabyte; getting the large page costs
  // more than small ones at first, so it pays for large amounts written. Where the system has
  // no large pages, or none to spare, it is an ordinary buffer.
  PageBuffer(std::size_t bytes, bool large_pages);
  ~PageBuffer();
  PageBuffer(PageBuffer &&other) noexcept;
  PageBuffer &operator=(PageBuffer &&other) noexcept;
  PageBuffer(const PageBuffer &) = delete;
  PageBuffer &operator=(const PageBuffer &) = delete;

  [[nodiscard]] std::uint8_t *data() noexcept { return data_; }
  [[nodiscard]] const std::uint8_t *data() const noexcept { return data_; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] std::span<std::uint8_t> span() noexcept { return {data_, size_}; }

private:
  std::uint8_t *data_ = nullptr;
  std::size_t size_ = 0;
};

} // namespace zevano::platform
