#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zevano::doorrt {

class DoorServices;

// Language prompts the colour codes, display files, time watch and sysop keys use.
namespace prompt {
inline constexpr int kLockedOut = 37;
inline constexpr int kMinutes = 40;
inline constexpr int kTimeExceeded = 64;
inline constexpr int kTimeRemaining = 65;
inline constexpr int kInactivityTimeout = 66;
inline constexpr int kInactivityWarning = 67;
inline constexpr int kPagePrompt = 68;
inline constexpr int kChatStart = 69;
inline constexpr int kChatEnd = 71;
inline constexpr int kShellStart = 72;
inline constexpr int kShellEnd = 73;
inline constexpr int kYes = 117;
inline constexpr int kNo = 118;
inline constexpr int kSunday = 251;  // .. 257 Saturday
inline constexpr int kJanuary = 384; // .. 395 December
inline constexpr int kSysopCommand = 473;
inline constexpr int kDateFormatName = 476; // + format 1..4
inline constexpr int kNobody = 489;
inline constexpr int kSexName = 651; // + 0 unknown, 1 male, 2 female
} // namespace prompt

// The built-in English text of a prompt, empty when it has none.
[[nodiscard]] std::string_view PromptDefault(int n) noexcept;
// Prompt n of the caller's language file; its built-in text when the file has none.
[[nodiscard]] std::string Prompt(DoorServices &door, int n);
// How many characters of a prompt's text are the colour codes it starts with ("`f14:`b1:").
[[nodiscard]] std::size_t LeadingCodesLength(std::string_view text) noexcept;
// Prompt n as a word put into other texts (a weekday, a month, "ON "): without the colour codes
// a language file may lead it with; its built-in text when nothing else is left.
[[nodiscard]] std::string PromptWord(DoorServices &door, int n);

} // namespace zevano::doorrt
