/*
 * Turns the contents of a language file into numbered prompts and holds the built-in English
 * texts. Parse walks the contents line by line, takes the number before "=" and stores the
 * unescaped rest; Prompt then answers from that map within the prompt count. Prompt does not
 * consult the built-in table: it returns no value for a prompt the file lacks, and a caller gets
 * the fallback by calling DefaultPromptText itself.
 */
#include "doorrt/language.h"

#include <cctype>

namespace zevano::doorrt {
namespace {

// The text views refer to string literals, so the view DefaultPromptText returns stays valid for
// the whole run.
struct DefaultPrompt {
  int number;
  std::string_view text;
};

// The runtime's own texts where the language file has none: the one table of them.
constexpr DefaultPrompt kDefaults[] = {
    {prompt::kLockedOut, "Sorry, but your access to this system has been suspended by the sysop."},
    {prompt::kMinutes, "minutes"},
    {prompt::kTimeExceeded, "Sorry, daily time limit exceeded -- call back tomorrow."},
    {prompt::kTimeRemaining, "WARNING -- Time remaining:"},
    {prompt::kInactivityTimeout, "* User Inactivity Timeout, Disconnecting *"},
    {prompt::kInactivityWarning, "You are about to be disconnected for inactivity!"},
    {prompt::kPagePrompt, "YN= Continue? [Yes/no/=]"},
    {prompt::kChatStart, "Sysop breaking in for a chat:"},
    {prompt::kChatEnd, "Sysop chat mode ended"},
    {prompt::kYes, "ON "},
    {prompt::kNo, "OFF"},
    {prompt::kSunday, "Sunday"},
    {prompt::kSunday + 1, "Monday"},
    {prompt::kSunday + 2, "Tuesday"},
    {prompt::kSunday + 3, "Wednesday"},
    {prompt::kSunday + 4, "Thursday"},
    {prompt::kSunday + 5, "Friday"},
    {prompt::kSunday + 6, "Saturday"},
    {prompt::kJanuary, "Jan"},
    {prompt::kJanuary + 1, "Feb"},
    {prompt::kJanuary + 2, "Mar"},
    {prompt::kJanuary + 3, "Apr"},
    {prompt::kJanuary + 4, "May"},
    {prompt::kJanuary + 5, "Jun"},
    {prompt::kJanuary + 6, "Jul"},
    {prompt::kJanuary + 7, "Aug"},
    {prompt::kJanuary + 8, "Sep"},
    {prompt::kJanuary + 9, "Oct"},
    {prompt::kJanuary + 10, "Nov"},
    {prompt::kJanuary + 11, "Dec"},
    {prompt::kDateFormatName + 1, "DD-MM-YY"},
    {prompt::kDateFormatName + 2, "MM-DD-YY"},
    {prompt::kDateFormatName + 3, "YY-MM-DD"},
    {prompt::kDateFormatName + 4, "DD-Mmm-YY"},
    {prompt::kNobody, "Nobody"},
    {prompt::kSexName, "Unknown"},
    {prompt::kSexName + 1, "Male"},
    {prompt::kSexName + 2, "Female"},
};

// The value 0 to 15 of a hexadecimal digit in either case, or -1, which Unescape uses to recognise
// a malformed escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The length limit applies to the result, not the source: "\x20" takes four characters in the file
// but counts as one byte. A backslash that starts no valid escape is kept as it stands, so "\xZZ"
// comes out unchanged.
std::string Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size() && out.size() < LanguageFile::kMaxText; ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      if (s[i + 1] == '\\') {
        out.push_back('\\');
        ++i;
        continue;
      }
      // Both digits must lie inside the text before they are read; a text ending in "\x4" keeps
      // those three characters.
      if ((s[i + 1] == 'x' || s[i + 1] == 'X') && i + 3 < s.size() && HexDigit(s[i + 2]) >= 0 &&
          HexDigit(s[i + 3]) >= 0) {
        out.push_back(static_cast<char>(HexDigit(s[i + 2]) * 16 + HexDigit(s[i + 3])));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// The number at the start of s, up to `=`; -1 when s is no "number=" entry.
int NumberBeforeEquals(std::string_view s, std::size_t &equals) {
  equals = s.find('=');
  // At most eight digits are accepted, so the value stays below 100,000,000 and cannot overflow an
  // int.
  if (equals == std::string_view::npos || equals == 0 || equals > 8)
    return -1;
  int n = 0;
  for (std::size_t i = 0; i < equals; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i])))
      return -1;
    n = n * 10 + (s[i] - '0');
  }
  return n;
}

// Only s is converted to upper case, so the prefix has to be given in capitals.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(s[i])) != prefix[i])
      return false;
  return true;
}

} // namespace

LanguageFile LanguageFile::Parse(std::string_view contents) {
  LanguageFile f;
  // A larger file is cut at the limit, possibly in the middle of a line; the piece that remains is
  // parsed like any other line.
  if (contents.size() > kMaxFileSize)
    contents = contents.substr(0, kMaxFileSize);
  // -1 means that no valid count was given, which keeps a declared count of 0 distinct: that one
  // hides every prompt.
  int declared = -1;
  int highest = 0;
  bool first_entry = true;
  std::size_t pos = 0;
  while (pos < contents.size()) {
    std::size_t end = contents.find('\n', pos);
    // The last line may end without LF.
    if (end == std::string_view::npos)
      end = contents.size();
    std::string_view line = contents.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (line.empty() || line[0] == ';')
      continue;
    if (line[0] == '\x1a')
      break; // DOS end-of-file mark
    if (first_entry && StartsWithNoCase(line, "PROMPTS=")) {
      first_entry = false;
      int n = 0;
      bool ok = line.size() > 8;
      for (std::size_t i = 8; i < line.size() && ok; ++i) {
        // The size of n is tested before each multiplication, so it reaches 99,999 at most and
        // cannot overflow.
        if (!std::isdigit(static_cast<unsigned char>(line[i])) || n > kMaxPrompts)
          ok = false;
        else
          n = n * 10 + (line[i] - '0');
      }
      if (ok)
        declared = std::min(n, kMaxPrompts);
      continue;
    }
    // Any other entry, even a malformed one, closes the chance for a count line. A later
    // "PROMPTS=" is then skipped as an entry without a number.
    first_entry = false;
    std::size_t equals = 0;
    const int n = NumberBeforeEquals(line, equals);
    if (n < 1 || n > kMaxPrompts)
      continue;
    // A repeated number replaces the earlier text. Prompts above the declared count are stored
    // too; Prompt hides them.
    f.prompts_[n] = Unescape(line.substr(equals + 1));
    highest = std::max(highest, n);
  }
  f.count_ = declared >= 0 ? declared : highest;
  return f;
}

std::optional<std::string> LanguageFile::Prompt(int n) const {
  // The count is checked before the map: with PROMPTS=100 a stored prompt 150 is reported as
  // absent.
  if (n < 1 || n > count_)
    return std::nullopt;
  const auto it = prompts_.find(n);
  if (it == prompts_.end())
    return std::nullopt;
  return it->second;
}

// An empty view is the answer for a number without a built-in text, such as kShellStart.
std::string_view DefaultPromptText(int n) noexcept {
  for (const auto &d : kDefaults)
    if (d.number == n)
      return d.text;
  return {};
}

} // namespace zevano::doorrt
