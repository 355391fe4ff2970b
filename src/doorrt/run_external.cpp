#include "doorrt/run_external.h"

#include <span>

#include "doorrt/door_services.h"
#include "doorrt/dropfile/exit_info.h"
#include "doorrt/status_line.h"
#include "doorrt/time_watch.h"
#include "platform/child_process.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "records/file_names.h"
#include "records/le_codec.h"
#include "records/short_text.h"

namespace zevano::doorrt {
namespace {

namespace xi = exit_info_offset;

constexpr std::size_t kReplacementMax = 40;

std::vector<std::string> SplitAtBlanks(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty())
        words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty())
    words.push_back(std::move(word));
  return words;
}

// The caller's USERON.BBS record, with name, handle and location as EXITINFO.BBS has them.
void WriteUserOn(DoorServices &door) {
  std::size_t index = 0;
  std::span<std::uint8_t> record;
  if (!door.UserOnRecord(index, record) || record.size() < kUserOnRecordSize)
    return;
  const auto b = door.ExitInfo();
  records::PutText<35>(record, useron_offset::kName, records::GetText<35>(b, xi::kUserName));
  records::PutText<35>(record, useron_offset::kHandle, records::GetText<35>(b, xi::kHandle));
  records::PutText<25>(record, useron_offset::kLocation, records::GetText<25>(b, xi::kLocation));
  platform::File file;
  if (file.Open(door.BbsSysDir() + records::kUserOnFileName, platform::Access::kReadWrite,
                platform::Share::kDenyNone) != 0)
    return;
  if (file.Seek(static_cast<std::uint64_t>(index) * kUserOnRecordSize) == 0)
    (void)file.Write(record.first(kUserOnRecordSize));
  (void)file.Close();
}

} // namespace

CommandLine ExpandCommandLine(std::string_view line, const CommandValues &values) {
  CommandLine result;
  const auto blank = values.name.find(' ');
  const std::string first = blank == std::string::npos ? values.name : values.name.substr(0, blank);
  const std::string last = blank == std::string::npos ? values.name : values.name.substr(blank + 1);
  std::string out;
  // Whether anything but one "*C" and blanks makes up the line.
  int shells = 0;
  bool other = false;
  const auto add = [&](const std::string &value) {
    out += value.substr(0, kReplacementMax);
    other = true;
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '*' || i + 1 >= line.size()) {
      out += line[i];
      other = other || (line[i] != ' ' && line[i] != '\t');
      continue;
    }
    const char code = line[i + 1];
    ++i;
    switch (code >= 'a' && code <= 'z' ? static_cast<char>(code - 32) : code) {
    case 'B':
      add(values.baud);
      break;
    case 'C':
      out += values.shell.substr(0, kReplacementMax);
      ++shells;
      break;
    case 'F':
      add(first);
      break;
    case 'L':
      add(last);
      break;
    case 'G':
      add(values.ansi);
      break;
    case 'N':
      add(values.node);
      break;
    case 'P':
      add(values.port);
      result.names_port = true;
      break;
    case 'R':
      add(values.record);
      break;
    case 'T':
      add(values.minutes);
      break;
    case 'H':
      result.keep_line = true;
      break;
    case 'M':
      result.use_runner = true;
      break;
    case '#':
      result.clear_chat = true;
      break;
    case '!':
    case '0':
    case '1':
    case 'A':
    case 'D':
      break;
    default:
      out += '*';
      out += code;
      other = true;
      break;
    }
  }
  result.words = SplitAtBlanks(out);
  result.shell_alone = shells == 1 && !other;
  return result;
}

CommandValues CommandValuesOf(RunData &door) {
  const auto b = door.ExitInfo();
  CommandValues v;
  v.baud = std::to_string(records::GetWord(b, xi::kBaudRate));
  const auto shell = platform::GetEnv("SHELL");
  v.shell = shell && !shell->empty() ? *shell : std::string("/bin/sh");
  v.name = records::GetText<35>(b, xi::kUserName).str();
  v.ansi = door.UserAnsi() ? "1" : "0";
  v.node = std::to_string(door.NodeNumber());
  v.port = std::to_string(door.ComPort());
  v.record = std::to_string(records::GetInt16(b, xi::kUserRecordNumber));
  v.minutes = std::to_string(records::GetWord(b, xi::kMinutesLeft));
  return v;
}

ChildConsole SysopCommandConsole(std::string_view command_line) {
  const CommandLine command = ExpandCommandLine(command_line, CommandValues{});
  return command.keep_line || command.names_port ? ChildConsole::kCallerLine
                                                 : ChildConsole::kSysopTerminal;
}

bool RunExternal(DoorServices &door, TimeWatch &time, StatusLine &status,
                 std::string_view command_line, ChildConsole console) {
  const CommandLine command = ExpandCommandLine(command_line, CommandValuesOf(door));
  if (command.words.empty())
    return true;
  if (command.shell_alone)
    console = ChildConsole::kSysopTerminal;
  platform::ChildStdio stdio;
  if (console == ChildConsole::kSysopTerminal) {
    const auto sysop = door.BeginSysopStdio();
    if (!sysop)
      return false;
    stdio = *sysop;
  }
  const bool was_frozen = time.Frozen();
  time.SetFrozen(true);
  door.SaveExitInfo();
  status.Hide();
  WriteUserOn(door);
  door.SuspendLine(command.keep_line);
  door.SuspendLocalTerminal();
  if (console == ChildConsole::kCallerLine)
    stdio = door.ChildStdio();
  (void)platform::RunChildProgram(command.words, door.StartDir(), stdio);
  if (console == ChildConsole::kSysopTerminal)
    door.EndSysopStdio(stdio);
  door.ResumeLocalTerminal();
  door.ResumeLine();
  if (console == ChildConsole::kSysopTerminal)
    door.DiscardCallerKeys();
  door.LoadExitInfo();
  if (command.clear_chat)
    door.ClearWantsChat();
  status.DrawStored();
  time.SetFrozen(was_frozen);
  // The time the program ran is neither charged nor counted as idle.
  time.ResetIdle();
  WriteUserOn(door);
  return true;
}

} // namespace zevano::doorrt
