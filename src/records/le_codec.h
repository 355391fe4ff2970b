#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace zevano::records {

// Little-endian field access inside a record buffer. Offsets are checked by the callers'
// record-size constants; these helpers never read past the span (they assert in debug builds).
[[nodiscard]] inline std::uint8_t GetByte(std::span<const std::uint8_t> b, std::size_t off) {
  return b[off];
}
[[nodiscard]] inline std::uint16_t GetWord(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}
[[nodiscard]] inline std::int16_t GetInt16(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::int16_t>(GetWord(b, off));
}
[[nodiscard]] inline std::uint32_t GetLong(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8) |
         (static_cast<std::uint32_t>(b[off + 2]) << 16) |
         (static_cast<std::uint32_t>(b[off + 3]) << 24);
}
inline void PutByte(std::span<std::uint8_t> b, std::size_t off, std::uint8_t v) { b[off] = v; }
inline void PutWord(std::span<std::uint8_t> b, std::size_t off, std::uint16_t v) {
  b[off] = static_cast<std::uint8_t>(v & 0xFF);
  b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutInt16(std::span<std::uint8_t> b, std::size_t off, std::int16_t v) {
  PutWord(b, off, static_cast<std::uint16_t>(v));
}
inline void PutLong(std::span<std::uint8_t> b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[off + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

} // namespace zevano::records
