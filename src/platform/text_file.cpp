#include "platform/text_file.h"

#include <array>
#include <cstdint>

namespace zevano::platform {

int TextReader::Open(std::string_view path, Share share) {
  buffer_.clear();
  pos_ = 0;
  eof_ = false;
  error_ = 0;
  return file_.Open(path, Access::kReadOnly, share);
}

bool TextReader::Fill() {
  if (eof_)
    return false;
  std::array<std::uint8_t, 8192> chunk{};
  std::size_t got = 0;
  error_ = file_.Read(chunk, got);
  if (error_ != 0 || got == 0) {
    eof_ = true;
    return false;
  }
  buffer_.erase(0, pos_);
  pos_ = 0;
  buffer_.append(reinterpret_cast<const char *>(chunk.data()), got);
  return true;
}

bool TextReader::AtEnd() {
  if (pos_ >= buffer_.size() && !Fill())
    return true;
  return buffer_[pos_] == '\x1a';
}

bool TextReader::ReadLine(std::string &line) {
  line.clear();
  if (AtEnd())
    return false;
  for (;;) {
    while (pos_ < buffer_.size()) {
      const char c = buffer_[pos_];
      if (c == '\x1a') { // end-of-file mark: the rest is not read
        eof_ = true;
        buffer_.resize(pos_);
        return true;
      }
      ++pos_;
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r')
          line.pop_back();
        return true;
      }
      line.push_back(c);
    }
    if (!Fill()) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      return true;
    }
  }
}

} // namespace zevano::platform
