#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Helpers of the message base tests: expected bytes spelled out field by field.
namespace zevano::msgbase::test {

inline std::string Word(std::uint16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
inline std::string Long(std::uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
          static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}
inline std::string Byte(std::uint8_t v) { return std::string(1, static_cast<char>(v)); }
// A length byte, the text and zero bytes up to `capacity` characters.
inline std::string Text(std::string_view text, std::size_t capacity) {
  std::string out(1, static_cast<char>(text.size()));
  out += text;
  out.append(capacity - text.size(), '\0');
  return out;
}
inline std::string Zeros(std::size_t n) { return std::string(n, '\0'); }

} // namespace zevano::msgbase::test
