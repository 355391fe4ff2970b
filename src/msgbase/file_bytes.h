#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace zevano::msgbase {

// Reads a whole file of at most max_bytes (longer files are cut there); 0 or the file error.
[[nodiscard]] int ReadFileBytesBounded(std::string_view path, std::size_t max_bytes,
                                       std::vector<std::uint8_t> &out);

} // namespace zevano::msgbase
