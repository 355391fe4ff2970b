/*
 * Decides between code page 437 and UTF-8 for one caller and wraps the line to match. A usable
 * hint from the host settles it without a word to the terminal; otherwise the probe writes a
 * two-byte character and reads back where the cursor stands. The probe must run on the bare line,
 * since the UTF-8 wrapper would translate its two bytes as two separate characters. The reason
 * found on either path ends up in the log line.
 */
#include "doorrt/charset_probe.h"

#include <algorithm>

namespace zevano::doorrt {
namespace {

// The carriage return fixes the starting column at 1. C3 A4 is one character in UTF-8 and two in
// code page 437, and ESC [ 6 n asks for the cursor position.
constexpr std::string_view kProbe = "\r\xC3\xA4\x1b[6n";
// Blanks over the probe's character, also where a terminal without ANSI showed the request.
constexpr std::string_view kProbeErase = "\r       \r";
constexpr int kProbeStepMs = 50;
constexpr std::size_t kReasonLimit = 60;

// Text from outside (a client's LANG) as it may stand in the log.
std::string Printable(std::string_view text) {
  std::string out;
  // Bytes from 80h up become '?' whether char is signed or not: as negative values they fail the
  // first test, as positive ones the second.
  for (char c : text.substr(0, kReasonLimit))
    out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  return out;
}

} // namespace

std::optional<CharsetChoice> ParseCharsetHint(std::string_view hint) {
  const std::size_t blank = hint.find(' ');
  const std::string_view name = hint.substr(0, blank);
  // Without a blank, blank + 1 would wrap round to 0 and give the name as its own reason.
  const std::string_view reason = blank == std::string_view::npos ? "" : hint.substr(blank + 1);
  CharsetChoice choice;
  if (name == "utf-8")
    choice.charset = CallerCharset::kUtf8;
  else if (name == "cp437")
    choice.charset = CallerCharset::kCp437;
  else
    return std::nullopt;
  choice.reason = "zevhost: " + Printable(reason);
  return choice;
}

std::optional<int> ReportedColumn(std::string_view bytes) {
  // The last ESC [ counts, so keys typed before the report do no harm.
  const std::size_t start = bytes.rfind("\x1b[");
  if (start == std::string_view::npos)
    return std::nullopt;
  const std::string_view report = bytes.substr(start + 2);
  const std::size_t semicolon = report.find(';');
  const std::size_t end = report.find('R');
  // An R before the semicolon would make the column's length below wrap round.
  if (semicolon == std::string_view::npos || end == std::string_view::npos || end < semicolon)
    return std::nullopt;
  const std::string_view row = report.substr(0, semicolon);
  const std::string_view column = report.substr(semicolon + 1, end - semicolon - 1);
  // One to four digits only, so std::stoi can neither fail nor overflow.
  auto digits = [](std::string_view s) {
    return !s.empty() && s.size() <= 4 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(row) || !digits(column))
    return std::nullopt;
  return std::stoi(std::string(column));
}

CharsetChoice ProbeCallerCharset(platform::Line &line, platform::Clock &clock) {
  line.Send(kProbe);
  std::string received;
  std::optional<int> column;
  // Counts steps rather than time: at most 20 waits of 50 ms each.
  for (int waited = 0; !column && waited < kProbeWaitMs; waited += kProbeStepMs) {
    platform::WaitReadable({line.PollDescriptor()}, kProbeStepMs, clock);
    while (const auto b = line.ReadByte()) {
      // Keys typed meanwhile are dropped with the answer; a flood ends the probe.
      if (received.size() < 64)
        received.push_back(static_cast<char>(*b));
      // Only an R can end a report. A typed R finds no valid report and reading goes on; after a
      // real one, later bytes stay in the line.
      if (*b == 'R' && (column = ReportedColumn(received)))
        break;
    }
  }
  line.Send(kProbeErase);
  CharsetChoice choice;
  if (!column) {
    choice.reason = "no answer to the cursor position request within a second";
    return choice;
  }
  // Any column but 2 counts as code page 437, which leaves the line untranslated.
  choice.charset = *column == 2 ? CallerCharset::kUtf8 : CallerCharset::kCp437;
  choice.reason = "cursor in column " + std::to_string(*column) + " after a character of two bytes";
  return choice;
}

std::unique_ptr<platform::Line> AutoCharsetLine(std::unique_ptr<platform::Line> line,
                                                const std::optional<std::string> &hint,
                                                std::string &log_line, platform::Clock &clock) {
  if (!line)
    return line;
  std::optional<CharsetChoice> choice;
  if (hint)
    choice = ParseCharsetHint(*hint);
  // Reached without a hint and also with one that names no known character set.
  if (!choice)
    choice = ProbeCallerCharset(*line, clock);
  const bool utf8 = choice->charset == CallerCharset::kUtf8;
  log_line = std::string("Caller's character set: ") + (utf8 ? "UTF-8" : "CP437") + " (" +
             choice->reason + ")";
  return utf8 ? MakeUtf8Line(std::move(line)) : std::move(line);
}

} // namespace zevano::doorrt
