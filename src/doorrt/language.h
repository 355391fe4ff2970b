#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zevano::doorrt {

// A language file (.RAL) of the door runtime: plain text in code page 437 that a sysop edits
// with any editor. Format:
//
//   ; comment lines (and empty lines) are skipped
//   PROMPTS=500              first entry: the number of prompts (1..9999); prompts above it
//                            are ignored. Without it the highest number given counts.
//   65=WARNING -- Time remaining:
//   68=YN= Continue? [Yes/no/=]
//
// A prompt line is its number, "=", and the text exactly as written after "=" (a trailing CR
// is removed; a line ends at LF). Inside the text "\\" is a backslash and "\xHH" the byte with
// the hexadecimal value HH, for control characters and for blanks at either end ("\x20").
// A text may start with a colour code like any other text the door writes. Texts are cut to
// 255 bytes. A prompt the file does not give falls back to the built-in English text.
class LanguageFile {
public:
  static constexpr int kMaxPrompts = 9999;
  static constexpr std::size_t kMaxText = 255;
  static constexpr std::size_t kMaxFileSize = 1 << 20;

  // Parses the file contents; malformed lines are skipped.
  [[nodiscard]] static LanguageFile Parse(std::string_view contents);

  [[nodiscard]] int PromptCount() const noexcept { return count_; }
  [[nodiscard]] std::optional<std::string> Prompt(int n) const;

private:
  int count_ = 0;
  std::map<int, std::string> prompts_;
};

// The prompt numbers the runtime uses.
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

// The built-in English text of prompt n, or empty when there is none.
[[nodiscard]] std::string_view DefaultPromptText(int n) noexcept;

} // namespace zevano::doorrt
