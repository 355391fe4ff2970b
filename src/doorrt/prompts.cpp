#include "doorrt/prompts.h"

#include "doorrt/door_services.h"

namespace zevano::doorrt {

std::string Prompt(DoorServices &door, int n) {
  std::string text = door.LanguageText(n);
  if (text.empty())
    text = DefaultPromptText(n);
  return text;
}

std::size_t LeadingCodesLength(std::string_view text) noexcept {
  const auto is_letter = [](char c) {
    const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return (u >= 'A' && u <= 'H') || u == 'L' || u == 'S' || u == 'X' || u == 'Y';
  };
  const auto is_argument = [](char c) {
    return c == '+' || c == ',' || c == '-' || (c >= '0' && c <= '9');
  };
  std::size_t length = 0;
  while (length + 2 < text.size() && text[length] == '`' && is_letter(text[length + 1])) {
    std::size_t end = length + 2;
    while (end < text.size() && is_argument(text[end]))
      ++end;
    if (end >= text.size() || text[end] != ':')
      break;
    length = end + 1;
  }
  return length;
}

std::string PromptWord(DoorServices &door, int n) {
  std::string text = door.LanguageText(n);
  text.erase(0, LeadingCodesLength(text));
  if (text.empty())
    text = DefaultPromptText(n);
  return text;
}

} // namespace zevano::doorrt
