#pragma once
#include <string>
#include <string_view>

#include "platform/file.h"

namespace zevano::platform {

// Reads a DOS or Linux text file line by line: CR LF or LF ends a line, ^Z ends the file.
class TextReader {
public:
  [[nodiscard]] int Open(std::string_view path, Share share = Share::kDenyWrite);
  // Next line without its line end; false at the end of the file.
  [[nodiscard]] bool ReadLine(std::string &line);
  [[nodiscard]] bool AtEnd();
  // Error of the last read (0 when none).
  [[nodiscard]] int Error() const noexcept { return error_; }
  int Close() noexcept { return file_.Close(); }
  [[nodiscard]] bool IsOpen() const noexcept { return file_.IsOpen(); }

private:
  bool Fill();
  File file_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  int error_ = 0;
};

} // namespace zevano::platform
