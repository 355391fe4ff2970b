#include "doorrt/sysop_keys.h"

#include <optional>

#include "doorrt/display_file.h"
#include "doorrt/door_log.h"
#include "doorrt/door_services.h"
#include "doorrt/dropfile/exit_info.h"
#include "doorrt/prompts.h"
#include "doorrt/status_line.h"
#include "doorrt/sysop_files.h"
#include "doorrt/time_watch.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "rafiles/config_ra.h"
#include "records/file_names.h"
#include "records/le_codec.h"
#include "records/short_text.h"
#include "records/text_helpers.h"

namespace zevano::doorrt {
namespace {

namespace xi = exit_info_offset;

constexpr int kNoiseCharacters = 51;
constexpr char kEsc = '\x1B';
constexpr std::uint32_t kReturnShownMs = 1000; // how long the shell's return prompt is shown

// Line noise leaves out what would start a code: ^A ^F ^K ^L ^Q ^S ^V ^W ^X ^Y ^Z and the
// backtick.
bool NoiseSkipped(int c) {
  switch (c) {
  case 1:
  case 6:
  case 11:
  case 12:
  case 17:
  case 19:
  case 22:
  case 23:
  case 24:
  case 25:
  case 26:
  case 96:
    return true;
  default:
    return false;
  }
}

// While the status line is off, the rows the sysop keys ask on belong to the door: they are
// put back afterwards.
class StatusRows {
public:
  StatusRows(LocalSide &screen, StatusLine &status) : screen_(screen), status_(status) {
    if (status_.Shown() == StatusLine::kOff)
      saved_ = screen_.SaveScreen();
  }
  ~StatusRows() {
    if (saved_)
      screen_.RestoreScreen(*saved_);
    else
      status_.Draw(status_.Shown() + StatusLine::kOff);
  }
  StatusRows(const StatusRows &) = delete;
  StatusRows &operator=(const StatusRows &) = delete;

private:
  LocalSide &screen_;
  StatusLine &status_;
  std::optional<platform::ScreenCells> saved_;
};

} // namespace

SysopKeys::SysopKeys(DoorServices &door, DisplayFiles &display, StatusLine &status, TimeWatch &time,
                     SysopPrograms &programs)
    : door_(door), display_(display), status_(status), time_(time), programs_(programs),
      random_(platform::TicksOf(door.Clock().Now()) + 1) {}

void SysopKeys::InstallDefaults() {
  table_ = {};
  table_[sysop_scan::kAltG] = [this] { LineNoise(); };
  table_[sysop_scan::kAltH] = [this] { HangUp(); };
  table_[sysop_scan::kAltJ] = [this] { DosShell(); };
  table_[sysop_scan::kAltL] = [this] { LockOut(); };
  table_[sysop_scan::kAltN] = [this] { SysopNext(); };
  table_[sysop_scan::kAltO] = [this] { PagingOptions(); };
  table_[sysop_scan::kAltQ] = [this] { Quit(); };
  table_[sysop_scan::kAltS] = [this] { SecurityLevel(); };
  table_[sysop_scan::kUp] = [this] { TimeUp(); };
  table_[sysop_scan::kDown] = [this] { TimeDown(); };
  for (int n = 1; n <= 10; ++n)
    table_[sysop_scan::kAltF1 + n - 1] = [this, n] { SysopCommand(n); };
}

void SysopKeys::EnableChatKey() {
  table_[sysop_scan::kAltC] = [this] { programs_.Chat(); };
}

void SysopKeys::EnableUserEditorKey() {
  table_[sysop_scan::kAltE] = [this] { programs_.EditUser(); };
}

bool SysopKeys::OnLocalExtendedKey(std::uint8_t scan) {
  bool taken = false;
  if (enabled_ && scan < kTableSize && table_[scan] && !running_) {
    // Handlers run with the hot keys put aside, and never two at a time.
    struct Running {
      SysopKeys &keys;
      std::string hot_keys;
      explicit Running(SysopKeys &k) : keys(k), hot_keys(k.display_.HotKeys()) {
        keys.running_ = true;
        keys.display_.SetHotKeys({});
      }
      ~Running() {
        keys.display_.SetHotKeys(std::move(hot_keys));
        keys.running_ = false;
      }
      Running(const Running &) = delete;
      Running &operator=(const Running &) = delete;
    } running(*this);
    const SysopKeyHandler handler = table_[scan]; // the handler may change the table_
    handler();
    taken = true;
  }
  if (scan >= sysop_scan::kF1 && scan <= sysop_scan::kF10) {
    if (!status_.Locked())
      status_.Draw(scan - sysop_scan::kF1 + 1 + 10);
    return true;
  }
  return taken;
}

void SysopKeys::LineNoise() {
  std::uniform_int_distribution<int> draw(0, 254);
  std::string noise;
  while (static_cast<int>(noise.size()) < kNoiseCharacters) {
    int c = draw(random_);
    for (int again = 0; again < 2 && c > 32; ++again)
      c = draw(random_);
    if (NoiseSkipped(c))
      continue;
    noise += static_cast<char>(c);
  }
  door_.Write(noise);
}

void SysopKeys::HangUp() {
  if (door_.LocalMode())
    platform::ExitProgram(0);
  door_.SetDtr(false);
}

void SysopKeys::DosShell() {
  DoorServices &door = door_;
  if (!door.SysopTerminalPresent()) {
    // The shell never runs where the caller could reach it.
    status_.ShowQuestion("No local terminal: the DOS shell is not available.", "");
    return;
  }
  const bool local_only = door.LocalOnlyOutput();
  door.SetLocalOnlyOutput(false);
  // The screen as it is before the shell's texts: both sides get it back afterwards.
  const platform::ScreenCells screen = door.SaveScreen();
  const int column = door.CursorColumn();
  const int row = door.CursorRow();
  const std::uint8_t attr = door.CurrentAttribute();
  door.Write("\r\n" + Prompt(door, prompt::kShellStart) + "\r\n");
  status_.Hide();
  door.ClearLocalScreen();
  const bool runner = door.BbsConfig()[bbs_config_field::kShellRunner] != 0;
  (void)programs_.RunProgram(runner ? "*C*M" : "*C", ChildConsole::kSysopTerminal);
  // The return is told, then the caller's screen comes back whole, without either prompt.
  door.Write("\r\n" + Prompt(door, prompt::kShellEnd) + "\r\n");
  time_.Pause(kReturnShownMs);
  door.RedrawScreen(screen, column, row, attr);
  door.SetLocalOnlyOutput(local_only);
}

void SysopKeys::LockOut() {
  DoorServices &door = door_;
  door.SetSecurity(0);
  if (!door.LocalMode())
    door.PurgeOutput();
  display_.SetHotKeys({});
  door.Write("`a255:`a7:");
  door.ClearScreen();
  if (display_.ShowFile("LockOut", {}, 0) == DisplayFiles::kNotFound)
    door.Write(Prompt(door, prompt::kLockedOut) + "\r\n");
  WriteLog(door, "User disconnected after lockout message.");
  door.WaitOutputSent();
  time_.AdjustTime(-static_cast<int>(records::GetWord(door.ExitInfo(), xi::kMinutesLeft)));
  door.SetDtr(false);
  platform::ExitProgram(0);
}

void SysopKeys::SysopNext() {
  door_.ToggleSysopNext();
  if (!status_.Locked())
    status_.Draw(11);
}

void SysopKeys::PagingOptions() {
  if (status_.Locked())
    return;
  DoorServices &door = door_;
  StatusRows rows(door_, status_);
  status_.ShowQuestion("Paging options: Paging Hours/Off/oN. (H/O/N)", "");
  for (;;) {
    const platform::LocalKey key = door.ReadLocalKey();
    if (key.Extended())
      continue;
    const char c = records::UpCaseChar(static_cast<char>(key.ch));
    if (c == kEsc)
      break;
    std::optional<PagingState> state;
    if (c == 'H')
      state = PagingState::kByHours;
    if (c == 'O')
      state = PagingState::kOff;
    if (c == 'N')
      state = PagingState::kOn;
    if (state) {
      (void)WritePagingState(door.BbsSysDir() + records::kPageStatFileName, *state);
      break;
    }
  }
}

void SysopKeys::Quit() { platform::ExitProgram(0); }

void SysopKeys::ApplySecurity(std::uint16_t level) {
  DoorServices &door = door_;
  const auto b = door.ExitInfo();
  if (const auto limits = FindLimits(door.StartDir() + records::kLimitsFileName,
                                     door.BbsSysDir() + records::kLimitsFileName, level)) {
    door.SetMinutesLeft(MinutesLeftFor(*limits, records::GetInt16(b, xi::kMinutesUsed)));
    door.SetDownloadLimit(limits->DownloadLimit(records::GetWord(b, xi::kBaudRate)));
  }
  door.SetSecurity(level);
}

void SysopKeys::SecurityLevel() {
  if (status_.Locked())
    return;
  DoorServices &door = door_;
  StatusRows rows(door_, status_);
  std::string value = std::to_string(records::GetWord(door.ExitInfo(), xi::kSecurity));
  bool first = true;
  for (;;) {
    status_.ShowQuestion("Enter new security: " + value + "_", "");
    const platform::LocalKey key = door.ReadLocalKey();
    if (key.Extended())
      continue;
    const char c = static_cast<char>(key.ch);
    if (c >= '0' && c <= '9') {
      const std::string next = first ? std::string(1, c) : value + c;
      if (next.size() <= 5 && records::NumberOrZero(next) <= 65535)
        value = next;
      first = false;
    } else if (c == '\b') {
      if (!value.empty())
        value.pop_back();
      first = false;
    } else if (c == kEsc) {
      break;
    } else if (c == '\r') {
      ApplySecurity(static_cast<std::uint16_t>(records::NumberOrZero(value)));
      break;
    }
  }
}

void SysopKeys::TimeUp() {
  time_.AdjustTime(1);
  status_.ShowPageOne();
}

void SysopKeys::TimeDown() {
  time_.ChargeMinuteNow();
  status_.ShowPageOne();
  time_.PeriodicCheck();
}

void SysopKeys::SysopCommand(int n) {
  DoorServices &door = door_;
  const std::size_t at =
      rafiles::config_ra_offset::kSysopCommands +
      static_cast<std::size_t>(n - 1) * rafiles::config_ra_offset::kSysopCommandStep;
  const std::string entry = records::Trim(records::GetText<60>(door.BbsConfig(), at).view());
  if (entry.empty() || entry[0] == '?')
    return;
  const bool file = entry[0] == '#';
  const ChildConsole console = SysopCommandConsole(entry);
  if (!file && console == ChildConsole::kSysopTerminal && !door.SysopTerminalPresent())
    return;
  // What the caller saw comes back on both sides once the file or the command is done.
  const platform::ScreenCells screen = door.SaveScreen();
  const int column = door.CursorColumn();
  const int row = door.CursorRow();
  const std::uint8_t attr = door.CurrentAttribute();
  if (file) {
    const std::uint8_t shown = display_.ShowFile(entry.substr(1), "sS", 1);
    // The end of the file stays until a key; a hot key that stopped it is that key.
    if (shown == DisplayFiles::kShown || shown > DisplayFiles::kAnsweredNo) {
      if (door.GetKey() == '\0')
        (void)door.GetKey();
    }
  } else {
    door.ClearScreen();
    door.Write(Prompt(door, prompt::kSysopCommand) + "\r\n");
    (void)programs_.RunProgram(entry, console);
  }
  door.RedrawScreen(screen, column, row, attr);
}

} // namespace zevano::doorrt
