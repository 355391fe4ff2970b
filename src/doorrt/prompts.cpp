#include "doorrt/prompts.h"

#include "doorrt/door_services.h"

namespace zevano::doorrt {

std::string_view PromptDefault(int n) noexcept {
  static constexpr std::string_view kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (n >= prompt::kSunday && n < prompt::kSunday + 7)
    return kWeekdays[n - prompt::kSunday];
  if (n >= prompt::kJanuary && n < prompt::kJanuary + 12)
    return kMonths[n - prompt::kJanuary];
  switch (n) {
  case prompt::kLockedOut:
    return "Sorry, but your access to this system has been suspended by the sysop.";
  case prompt::kMinutes:
    return "minutes";
  case prompt::kTimeExceeded:
    return "Sorry, daily time limit exceeded -- call back tomorrow.";
  case prompt::kTimeRemaining:
    return "WARNING -- Time remaining:";
  case prompt::kInactivityTimeout:
    return "* User Inactivity Timeout, Disconnecting *";
  case prompt::kInactivityWarning:
    return "You are about to be disconnected for inactivity!";
  case prompt::kPagePrompt:
    return "YN= Continue? [Yes/no/=]";
  case prompt::kChatStart:
    return "Sysop breaking in for a chat:";
  case prompt::kChatEnd:
    return "Sysop chat mode ended";
  case prompt::kYes:
    return "ON ";
  case prompt::kNo:
    return "OFF";
  case prompt::kDateFormatName + 1:
    return "DD-MM-YY";
  case prompt::kDateFormatName + 2:
    return "MM-DD-YY";
  case prompt::kDateFormatName + 3:
    return "YY-MM-DD";
  case prompt::kDateFormatName + 4:
    return "DD-Mmm-YY";
  case prompt::kNobody:
    return "Nobody";
  case prompt::kSexName:
    return "Unknown";
  case prompt::kSexName + 1:
    return "Male";
  case prompt::kSexName + 2:
    return "Female";
  default:
    return {};
  }
}

std::string Prompt(DoorServices &door, int n) {
  std::string text = door.LanguageText(n);
  if (text.empty())
    text = PromptDefault(n);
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
    text = PromptDefault(n);
  return text;
}

} // namespace zevano::doorrt
