#include <cstdio>

#include "doorrt/charset_line.h"
#include "doorrt/charset_probe.h"
#include "doorrt/runtime.h"
#include "platform/cp437.h"
#include "platform/line.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace zevano::doorrt {

RuntimeEnvironment ProcessEnvironment(platform::Clock &clock) {
  RuntimeEnvironment env;
  env.clock = &clock;
  env.program_dir = platform::ProgramDir();
  env.current_dir = platform::CurrentDirectory();
  env.get_env = [](const char *name) { return platform::GetEnv(name); };
  const std::optional<std::string> line_set = platform::GetEnv("ZEVANO_LINE");
  const std::string line = line_set.value_or("stdio");
  const std::optional<std::string> local = platform::GetEnv("ZEVANO_LOCAL");
  const bool line_on_stdio = line.empty() || line == "stdio";
  const std::string charset_name = platform::GetEnv("ZEVANO_CHARSET").value_or("");
  const std::optional<CallerCharset> charset = ParseCallerCharset(charset_name);
  auto open = [charset, charset_name](std::string_view name) -> std::unique_ptr<platform::Line> {
    if (!charset) {
      // A misspelt name must not show the caller a garbled screen: the line stays closed.
      std::fprintf(stderr, "ZEVANO_CHARSET=%s is not known (cp437, utf-8 or auto)\n",
                   charset_name.c_str());
      return nullptr;
    }
    std::unique_ptr<platform::Line> opened = platform::OpenLine(name);
    if (*charset == CallerCharset::kUtf8)
      return MakeUtf8Line(std::move(opened));
    return opened;
  };
  if (charset == CallerCharset::kAuto) {
    env.choose_charset = [&clock](std::unique_ptr<platform::Line> opened, std::string &log_line) {
      return AutoCharsetLine(std::move(opened), platform::GetEnv("ZEVANO_CHARSET_HINT"), log_line,
                             clock);
    };
  }
  env.open_line = [open, line](std::uint16_t) { return open(line); };
  // ZEVANO_LINE, when set, wins over the line a drop file names.
  env.open_named_line = [open, line, line_set](std::string_view name) {
    return open(line_set ? std::string_view(line) : name);
  };
  env.open_local_terminal = [local, line_on_stdio]() -> std::unique_ptr<platform::LocalTerminal> {
    if (local && !local->empty())
      return platform::OpenLocalTerminal(*local);
    // With the caller elsewhere, standard input and output are the sysop's.
    if (!line_on_stdio)
      return platform::OpenLocalTerminal("stdio");
    return nullptr;
  };
  env.open_local_mode_terminal = [local]() -> std::unique_ptr<platform::LocalTerminal> {
    if (local && !local->empty())
      return nullptr; // it was asked for at the start
    return platform::OpenLocalTerminal("stdio");
  };
  // Standard error is decided on now, while descriptor 2 is still the one the door was given.
  // When it is the caller's line (BBS packages give a native door one pty for all three), a
  // UTF-8 screen copy there would land on the caller's screen: it then gets nothing.
  if (!platform::DescriptorReachesLine(platform::kStandardError, line)) {
    env.report_unseen = [](std::string_view line_text) {
      const std::string utf8 = platform::Cp437ToUtf8(line_text) + "\n";
      std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    };
  }
  env.install_signals = true;
  env.change_directory = true;
  return env;
}

} // namespace zevano::doorrt
