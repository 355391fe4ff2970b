#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zevano::platform {

// The Unicode code point shown for a code page 437 byte (0x00-0x1F as the PC's glyphs,
// except where `control_as_is` keeps the ASCII controls).
[[nodiscard]] char32_t Cp437ToUnicode(std::uint8_t c) noexcept;
// Code page 437 bytes as UTF-8. Controls (CR, LF, BS, BEL, ESC, TAB) pass through unchanged.
[[nodiscard]] std::string Cp437ToUtf8(std::string_view cp437);
[[nodiscard]] std::string Cp437GlyphToUtf8(std::uint8_t c);

}  // namespace zevano::platform
