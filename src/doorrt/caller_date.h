#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace zevano::doorrt {

class RunData;

// Month names "Jan" .. "Dec" as the caller's language has them (prompts 384-395).
using MonthNames = std::array<std::string, 12>;
[[nodiscard]] MonthNames DefaultMonthNames();
[[nodiscard]] MonthNames MonthNamesOf(RunData &door);
// The same from a prompt source (prompt number to its text in the caller's language).
[[nodiscard]] MonthNames MonthNamesOf(const std::function<std::string(int)> &language_text);

// The date formats of a caller: 1 "DD-MM-YY ", 2 "MM-DD-YY ", 3 "YY-MM-DD ", 4 "DD-Mmm-YY".
// Format 0 stands for the caller's own; a caller's format of 0 or above 4 is format 4.
[[nodiscard]] std::uint8_t ResolveDateFormat(std::uint8_t format,
                                             std::uint8_t callers_format) noexcept;
// A stored "MM-DD-YY" date in a resolved format (1-4); "Invalid  " for a date that is not one.
[[nodiscard]] std::string FormatDate(std::string_view mm_dd_yy, std::uint8_t format,
                                     const MonthNames &months);
// Today as the BBS stores dates: "MM-DD-YY".
[[nodiscard]] std::string StoredDate(const platform::DateTime &t);

} // namespace zevano::doorrt
