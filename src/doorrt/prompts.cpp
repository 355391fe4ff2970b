#include "doorrt/prompts.h"

#include "doorrt/colour_codes.h"
#include "doorrt/door_services.h"

namespace zevano::doorrt {

std::string Prompt(RunData &door, int n) {
  std::string text = door.LanguageText(n);
  if (text.empty())
    text = DefaultPromptText(n);
  return text;
}

std::size_t LeadingCodesLength(std::string_view text) noexcept {
  std::size_t length = 0;
  while (const std::size_t code = backtick_code::CodeLength(text.substr(length)))
    length += code;
  return length;
}

std::string PromptWord(RunData &door, int n) {
  std::string text = door.LanguageText(n);
  text.erase(0, LeadingCodesLength(text));
  if (text.empty())
    text = DefaultPromptText(n);
  return text;
}

} // namespace zevano::doorrt
