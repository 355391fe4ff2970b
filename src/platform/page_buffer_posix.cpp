#include "platform/page_buffer.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace zevano::platform {

PageBuffer::PageBuffer(std::size_t bytes, bool large_pages) : size_(bytes) {
  if (bytes == 0)
    return;
  const bool large = large_pages && bytes % kLargePage == 0;
  // For large pages, room to align the buffer to one; the rest is given back at once.
  const std::size_t mapped = large ? bytes + kLargePage : bytes;
  void *p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED)
    throw std::bad_alloc();
  auto *at = static_cast<std::uint8_t *>(p);
  if (large) {
    const std::size_t head =
        (kLargePage - reinterpret_cast<std::uintptr_t>(at) % kLargePage) % kLargePage;
    if (head > 0)
      ::munmap(at, head);
    if (const std::size_t tail = kLargePage - head; tail > 0)
      ::munmap(at + head + bytes, tail);
    at += head;
#ifdef MADV_HUGEPAGE
    (void)::madvise(at, bytes, MADV_HUGEPAGE); // only a request: refused, the buffer is as good
#endif
  }
  data_ = at;
}

PageBuffer::~PageBuffer() {
  if (data_ != nullptr)
    ::munmap(data_, size_);
}

PageBuffer::PageBuffer(PageBuffer &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageBuffer &PageBuffer::operator=(PageBuffer &&other) noexcept {
  if (this != &other) {
    if (data_ != nullptr)
      ::munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

} // namespace zevano::platform
