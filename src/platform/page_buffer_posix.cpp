#include "platform/page_buffer.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace zevano::platform {

PageBuffer::PageBuffer(std::size_t bytes) : size_(bytes) {
  if (bytes == 0)
    return;
  void *p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED)
    throw std::bad_alloc();
  data_ = static_cast<std::uint8_t *>(p);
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
