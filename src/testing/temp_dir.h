#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zevano::testing {

// A fresh directory under $TMPDIR, removed with everything in it at the end of the test.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  // The directory, ending in '/'.
  [[nodiscard]] const std::string &path() const noexcept { return path_; }
  [[nodiscard]] std::string operator/(std::string_view name) const {
    return path_ + std::string(name);
  }
  // Creates a subdirectory (and parents); returns its path ending in '/'.
  std::string MakeDir(std::string_view name) const;

private:
  std::string path_;
};

void WriteFileBytes(const std::string &path, std::string_view bytes);
void WriteFileBytes(const std::string &path, const std::vector<std::uint8_t> &bytes);
[[nodiscard]] std::string ReadFileBytes(const std::string &path);
[[nodiscard]] bool PathExists(const std::string &path);

} // namespace zevano::testing
