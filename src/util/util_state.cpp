#include "util/util_state.h"

#include <span>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/lock_wait.h"
#include "records/text_helpers.h"

namespace zevano::util {

std::string FormatLogLine(int level, int hour, int minute, int second, std::string_view text) {
  std::string line;
  line.reserve(16 + text.size());
  line.push_back(static_cast<char>(32 + level));
  line.push_back(' ');
  line.push_back(hour < 10 ? ' ' : static_cast<char>('0' + hour / 10 % 10));
  line.push_back(static_cast<char>('0' + hour % 10));
  line.push_back(':');
  line += records::TwoDigits(minute);
  line.push_back(':');
  line += records::TwoDigits(second);
  line += "  ";
  line.append(text.substr(0, kMaxLogText));
  line += "\r\n";
  return line;
}

void UtilState::WriteLogRaw(std::string_view line) {
  if (!log.IsOpen())
    return;
  // The log is opened for appending: each line lands whole at the end, also with other runs.
  platform::Check(
      log.Write(std::span(reinterpret_cast<const std::uint8_t *>(line.data()), line.size())),
      log.NativePath());
}

void UtilState::WriteLogLine(int level, std::string_view text) {
  if (!log.IsOpen() || level < 1 || level > log_level)
    return;
  const platform::DateTime now = clock.Now();
  WriteLogRaw(FormatLogLine(level, now.hour, now.minute, now.second, text));
}

void UtilState::CloseLog() noexcept {
  if (log.IsOpen())
    log.Close();
}

void UtilState::FatalStop(std::string_view console_text, std::string_view log_text) {
  ErrorLine(console, console_text);
  WriteLogLine(1, log_text);
  if (const std::string gate = platform::GateProblem(); !gate.empty())
    WriteLogLine(1, gate);
  CloseLog();
  console.SetCursorVisible(true);
  console.Flush();
  platform::ExitProgram(kExitFatal);
}

void WriteColored(platform::Console &con, int color, std::string_view text) {
  con.SetColor(color);
  con.Write(text);
}

void StepLine(platform::Console &con, std::string_view title) {
  std::string line = "\xFE ";
  line += title;
  if (title.size() < kStepTitleWidth)
    line.append(kStepTitleWidth - title.size(), ' ');
  WriteColored(con, kLightBlue, line);
  con.Flush();
}

void StepResult(platform::Console &con, std::string_view text) {
  con.SetColor(kWhite);
  con.WriteLine(text);
  con.Flush();
}

void ErrorLine(platform::Console &con, std::string_view text) {
  con.WriteLine();
  con.SetColor(kLightRed);
  con.WriteLine(text);
  con.Alert(text);
  // A file refused for its lock gate is there: say which gate, so nobody looks for the file.
  if (const std::string gate = platform::GateProblem(); !gate.empty()) {
    con.WriteLine(gate);
    con.Alert(gate);
  }
  con.Flush();
}

void ShutdownDots(platform::Console &con, platform::Clock &clock) {
  WriteColored(con, kLightBlue, "\xFE ZEVUTIL shutting down");
  con.Flush();
  for (int dot = 1; dot <= 15; ++dot) {
    con.Write(".");
    con.Flush();
    platform::WaitTicks(clock, dot % 2 == 1 ? 1 : 2);
  }
  con.WriteLine();
  con.SetColor(kLightGrey);
  con.SetCursorVisible(true);
  con.Flush();
}

std::string CannotOpenText(std::string_view path) {
  std::string text = "Error: Datei ";
  text += path;
  text += " kann nicht geoeffnet werden";
  return text;
}

} // namespace zevano::util
