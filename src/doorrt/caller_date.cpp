#include "doorrt/caller_date.h"

#include "doorrt/door_services.h"
#include "doorrt/prompts.h"
#include "records/text_helpers.h"

namespace zevano::doorrt {
namespace {

constexpr std::string_view kInvalidDate = "Invalid  ";

// A two-character date field as Pascal's Val reads it; false when it is no number.
bool DateField(std::string_view text, std::size_t at, long &value) {
  if (text.size() < at + 2)
    return false;
  return records::ParseNumber(text.substr(at, 2), value);
}

} // namespace

MonthNames DefaultMonthNames() {
  return {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}

MonthNames MonthNamesOf(RunData &door) {
  return MonthNamesOf([&door](int n) { return door.LanguageText(n); });
}

MonthNames MonthNamesOf(const std::function<std::string(int)> &language_text) {
  MonthNames names = DefaultMonthNames();
  for (int i = 0; i < 12; ++i) {
    std::string text = language_text(prompt::kJanuary + i);
    text.erase(0, LeadingCodesLength(text)); // a colour code is no part of the name
    if (!text.empty())
      names[i] = std::move(text);
  }
  return names;
}

std::uint8_t ResolveDateFormat(std::uint8_t format, std::uint8_t callers_format) noexcept {
  if (format == 0)
    format = callers_format;
  if (format == 0 || format > 4)
    format = 4;
  return format;
}

std::string FormatDate(std::string_view mm_dd_yy, std::uint8_t format, const MonthNames &months) {
  long month = 0, day = 0, year = 0;
  if (!DateField(mm_dd_yy, 0, month) || !DateField(mm_dd_yy, 3, day) ||
      !DateField(mm_dd_yy, 6, year) || month < 1 || month > 12 || day < 1 || day > 31 || year < 0 ||
      year >= 100)
    return std::string(kInvalidDate);
  const std::string dd = records::TwoDigits(static_cast<int>(day));
  const std::string mm = records::TwoDigits(static_cast<int>(month));
  const std::string yy = records::TwoDigits(static_cast<int>(year));
  switch (format) {
  case 1:
    return dd + "-" + mm + "-" + yy + " ";
  case 2:
    return mm + "-" + dd + "-" + yy + " ";
  case 3:
    return yy + "-" + mm + "-" + dd + " ";
  default:
    return dd + "-" + months[static_cast<std::size_t>(month - 1)] + "-" + yy;
  }
}

std::string StoredDate(const platform::DateTime &t) {
  return records::TwoDigits(t.month) + "-" + records::TwoDigits(t.day) + "-" +
         records::TwoDigits(t.year % 100);
}

} // namespace zevano::doorrt
