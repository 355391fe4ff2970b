#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zevano::platform {

// The Unicode code point shown for a code page 437 byte (0x00-0x1F as the PC's glyphs).
[[nodiscard]] char32_t Cp437ToUnicode(std::uint8_t c) noexcept;
// The code page 437 byte for a character: ASCII as itself, the others from the upper half of the
// code page (never a control's glyph); nothing when the code page lacks it.
[[nodiscard]] std::optional<std::uint8_t> UnicodeToCp437(char32_t c) noexcept;
// Code page 437 bytes as UTF-8. Controls (NUL, CR, LF, BS, BEL, ESC, TAB) pass through
// unchanged; the other bytes below 20h are shown as their PC glyphs.
[[nodiscard]] std::string Cp437ToUtf8(std::string_view cp437);
// A text written in UTF-8 as code page 437, when it is valid UTF-8 and code page 437 has every
// character of it; nothing otherwise (the text is then taken to be code page 437 already).
[[nodiscard]] std::optional<std::string> Utf8ToCp437(std::string_view utf8);
// One byte as the character the PC screen shows for it (every control a glyph, NUL a blank).
[[nodiscard]] std::string Cp437GlyphToUtf8(std::uint8_t c);

} // namespace zevano::platform
