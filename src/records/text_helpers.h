#pragma once
#include <string>
#include <string_view>

namespace zevano::records {

// The 0xDE text that marks a configuration path as not set.
inline constexpr std::string_view kNoFileMarker = "\xDE";

// Upper-cases a to z and the code page 437 letters ü é ä å ç æ ö ñ; all else unchanged.
[[nodiscard]] char UpCaseChar(char c) noexcept;
[[nodiscard]] std::string UpCaseText(std::string_view text);
// Upper-cases a to z only (the utility's rule).
[[nodiscard]] std::string UpCaseAscii(std::string_view text);
// Without trailing blanks: space, tab, character 0 and character 255.
[[nodiscard]] std::string TrimRight(std::string_view text);
[[nodiscard]] std::string TrimLeft(std::string_view text);
[[nodiscard]] std::string Trim(std::string_view text);
[[nodiscard]] bool IsBlank(char c) noexcept;
// "hh:mm", with ":ss" and/or ".hh" when asked; every number with a leading zero.
[[nodiscard]] std::string TimeText(int hour, int minute, int second, int hundredths,
                                   bool with_seconds, bool with_hundredths);
// Two digits with a leading zero (values 0..99; larger ones in full).
[[nodiscard]] std::string TwoDigits(int value);
// The standard decimal conversion of Pascal's Val: leading blanks, optional sign, digits or
// "$" and hex digits; anything not consumed makes the whole value invalid (nullopt -> 0).
[[nodiscard]] bool ParseNumber(std::string_view text, long &value) noexcept;
[[nodiscard]] long NumberOrZero(std::string_view text) noexcept;

} // namespace zevano::records
