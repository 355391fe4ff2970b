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
  explicit PageBuffer(std::size_t bytes);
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
