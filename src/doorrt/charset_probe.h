#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "doorrt/charset_line.h"
#include "platform/line.h"

namespace zevano::doorrt {

// The character set chosen for one caller, and why (for the log).
struct CharsetChoice {
  CallerCharset charset = CallerCharset::kCp437;
  std::string reason;
};

// What the host learnt in its telnet negotiation (ZEVANO_CHARSET_HINT, as zevhost sets it):
// "utf-8" or "cp437", a blank, the reason. Nothing for any other text.
[[nodiscard]] std::optional<CharsetChoice> ParseCharsetHint(std::string_view hint);

// The column of a cursor position report (ESC [ row ; column R) among the received bytes.
[[nodiscard]] std::optional<int> ReportedColumn(std::string_view bytes);

// How long the terminal has to answer the probe.
inline constexpr int kProbeWaitMs = 1000;

// Asks the terminal itself, before the first screen: one UTF-8 character (two bytes) at the
// start of a line, then the cursor position. A UTF-8 terminal stands in column 2, a code page
// 437 one in column 3; without an answer within a second it is code page 437 (an AVATAR or a
// plain terminal). What the probe wrote is blanked again. `clock` times the wait.
[[nodiscard]] CharsetChoice ProbeCallerCharset(platform::Line &line, platform::Clock &clock);

// The caller's line for ZEVANO_CHARSET=auto: the host's finding when it has one, else the
// probe; the line translated for a UTF-8 terminal. `log_line` says what was chosen and why.
[[nodiscard]] std::unique_ptr<platform::Line>
AutoCharsetLine(std::unique_ptr<platform::Line> line, const std::optional<std::string> &hint,
                std::string &log_line, platform::Clock &clock);

} // namespace zevano::doorrt
