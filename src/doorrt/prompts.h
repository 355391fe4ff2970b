#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "doorrt/language.h"

namespace zevano::doorrt {

class RunData;

// Prompt n of the caller's language file; its built-in text when the file has none.
[[nodiscard]] std::string Prompt(RunData &door, int n);
// How many characters of a prompt's text are the colour codes it starts with ("`f14:`b1:").
[[nodiscard]] std::size_t LeadingCodesLength(std::string_view text) noexcept;
// Prompt n as a word put into other texts (a weekday, a month, "ON "): without the colour codes
// a language file may lead it with; its built-in text when nothing else is left.
[[nodiscard]] std::string PromptWord(RunData &door, int n);

} // namespace zevano::doorrt
