#pragma once
// A recording stand-in for the runtime under the colour codes, display files, time watch and
// sysop keys: Write runs the chunk and byte seams of the output device over the session and
// records what would be shown, with the screen operations as markers ("[F11]", "[G5,3]").
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "doorrt/door_services.h"
#include "doorrt/dropfile/exit_info.h"
#include "doorrt/session.h"
#include "rafiles/config_ra.h"
#include "records/le_codec.h"
#include "records/short_text.h"
#include "testing/fake_clock.h"

namespace zevano::doorrt::test {

class FakeDoor final : public DoorServices {
public:
  struct Key {
    char c;
    bool remote;
    int at_poll; // the key is there from this poll on
  };

  explicit FakeDoor(platform::Clock &run_clock) : clock(run_clock) {
    bbs_config.fill(0);
    modem_config.fill(0);
    records::PutWord(exit_info, exit_info_offset::kMinutesLeft, 60);
    records::PutWord(exit_info, exit_info_offset::kScreenLength, 24);
    records::PutText<35>(exit_info, exit_info_offset::kUserName,
                         records::ShortText<35>("Test Caller"));
  }

  Session *session = nullptr;
  platform::Clock &clock;
  doorrt::ExitInfo caller_record; // the caller's record, changed through the named operations
  std::span<std::uint8_t, kExitInfoSize> exit_info = caller_record.Bytes();
  std::array<std::uint8_t, rafiles::kConfigRaSize> bbs_config{};
  std::array<std::uint8_t, kModemConfigSize> modem_config{};
  std::uint8_t node = 1;
  std::uint8_t com_port = 1;
  bool local_mode = false;
  bool started = true;
  bool ansi = true;
  bool avatar = false;
  bool carrier = true;
  bool local_only = false;
  bool clock_frozen = false;
  bool status_locked = false;
  std::string start_dir, sys_dir, program_dir, log_name, language_name = "English", text_dir;
  std::map<int, std::string> prompts;

  std::string out;  // what was shown, with markers for the screen operations
  std::string sent; // bytes to the caller only
  int column = 1, row = 1;
  std::uint8_t attr = 7;
  std::deque<Key> keys;
  std::deque<platform::LocalKey> local_keys;
  int polls = 0;
  bool last_remote = false;
  int flushes = 0, purges = 0, waits = 0, saves = 0, loads = 0;
  std::vector<bool> dtr;
  platform::ScreenCells cells{};
  int window_bottom = 25;
  std::optional<std::array<std::uint8_t, kUserOnRecordSize>> useron;
  std::size_t useron_index = 0;
  std::function<void()> on_suspend; // runs where a child program would run
  int child_stdio = -1;             // the caller's line as a child's standard input and output
  static constexpr int kNoSysopTerminal = -2;
  int sysop_stdio = -1; // the sysop's terminal for the DOS shell (-1: inherited)
  int caller_key_discards = 0;
  bool endless_enter = false; // once the keys are used up, Enter is pressed for ever

  void AddKeys(std::string_view text, bool remote = true, int at_poll = 0) {
    for (char c : text)
      keys.push_back({c, remote, at_poll});
  }
  [[nodiscard]] std::string TakeOut() { return std::exchange(out, {}); }
  [[nodiscard]] std::string Row(int r) const {
    std::string s;
    for (int c = 1; c <= 80; ++c)
      s += static_cast<char>(cells[(r - 1) * 80 + (c - 1)].ch);
    return s;
  }

  // --- DoorServices ---
  std::span<const std::uint8_t> ExitInfo() override { return exit_info; }
  void MoveMinute(int direction) override { caller_record.MoveMinute(direction); }
  void SetSecurity(std::uint16_t level) override { caller_record.SetSecurity(level); }
  void SetMinutesLeft(std::uint16_t minutes) override { caller_record.SetMinutesLeft(minutes); }
  void SetDownloadLimit(std::uint16_t limit) override { caller_record.SetDownloadLimit(limit); }
  void ToggleSysopNext() override { caller_record.ToggleSysopNext(); }
  void SetStatusMode(std::uint8_t page) override { caller_record.SetStatusMode(page); }
  void ClearWantsChat() override { caller_record.ClearWantsChat(); }
  void SetUserName(std::string_view name) override { caller_record.SetUserName(name); }
  void SetLocation(std::string_view location) override { caller_record.SetLocation(location); }
  void SetFlags(const std::array<std::uint8_t, 4> &flags) override {
    caller_record.SetFlags(flags);
  }
  std::span<const std::uint8_t> BbsConfig() override { return bbs_config; }
  std::span<const std::uint8_t> ModemConfig() override { return modem_config; }
  std::uint8_t NodeNumber() override { return node; }
  std::uint8_t ComPort() override { return com_port; }
  bool LocalMode() override { return local_mode; }
  bool DoorStarted() override { return started; }
  bool UserAnsi() override { return ansi; }
  bool UserAvatar() override { return avatar; }
  std::string StartDir() override { return start_dir; }
  std::string BbsSysDir() override { return sys_dir; }
  std::string ProgramDir() override { return program_dir; }
  std::string LogFileName() override { return log_name; }
  std::string LanguageName() override { return language_name; }
  std::string LanguageTextDir() override { return text_dir; }
  std::string LanguageText(int n) override {
    const auto it = prompts.find(n);
    return it == prompts.end() ? std::string() : it->second;
  }
  platform::Clock &Clock() override { return clock; }

  void Write(std::string_view text) override {
    do {
      const std::string_view chunk = text.substr(0, std::min<std::size_t>(text.size(), 128));
      text.remove_prefix(chunk.size());
      session->BeginChunk(chunk);
      for (char c : chunk) {
        if (session->SuppressOutputByte())
          continue;
        Show(session->InterpretChar(c));
      }
    } while (!text.empty());
  }
  void SendToCaller(std::string_view bytes) override {
    sent += bytes;
    out += "[SEND:" + std::string(bytes) + "]";
  }
  void SetForeground(std::uint8_t c) override { Mark("F", c); }
  void SetBackground(std::uint8_t c) override { Mark("B", c); }
  void SetHighIntensity() override { out += "[H]"; }
  void SetLowIntensity() override { out += "[L]"; }
  void SetAttribute(std::uint8_t a) override {
    attr = a;
    Mark("A", a);
  }
  std::uint8_t CurrentAttribute() override { return attr; }
  void ClearScreen() override {
    out += "[CLS]";
    column = row = 1;
    attr = 3;
    session->AfterClearScreen();
  }
  void ClearToEndOfLine() override { out += "[EOL]"; }
  void MoveCursor(int c, int r) override {
    column = std::clamp(c, 1, 80);
    row = std::clamp(r, 1, window_bottom);
    out += "[G" + std::to_string(column) + "," + std::to_string(row) + "]";
  }
  int CursorColumn() override { return column; }
  int CursorRow() override { return row; }
  void RepeatChar(char c, std::uint8_t n) override {
    out += "[R" + std::to_string(static_cast<unsigned char>(c)) + "," + std::to_string(n) + "]";
  }
  bool LocalOnlyOutput() override { return local_only; }
  void SetLocalOnlyOutput(bool on) override { local_only = on; }
  bool ClockFrozen() override { return clock_frozen; }
  void SetClockFrozen(bool on) override { clock_frozen = on; }
  bool StatusLocked() override { return status_locked; }
  void SetStatusLocked(bool on) override { status_locked = on; }

  bool KeyAvailable() override {
    ++polls;
    if (session)
      session->PeriodicCheck();
    const bool pending = !keys.empty() && keys.front().at_poll <= polls;
    if (session)
      session->AfterPoll(pending);
    return pending;
  }
  char GetKey() override {
    while (!KeyAvailable()) {
      if (keys.empty()) {
        if (endless_enter)
          return '\r';
        throw NoMoreKeys{};
      }
      Idle();
    }
    const Key k = keys.front();
    keys.pop_front();
    last_remote = k.remote;
    return k.c;
  }
  bool LastKeyRemote() override { return last_remote; }
  void PushKeyBack(char c, bool remote) override { keys.push_front({c, remote, 0}); }
  void FlushKeys() override {
    ++flushes;
    while (!keys.empty() && keys.front().at_poll <= polls)
      keys.pop_front();
  }
  platform::LocalKey ReadLocalKey() override {
    if (local_keys.empty())
      return {0x1B, 0};
    const platform::LocalKey k = local_keys.front();
    local_keys.pop_front();
    return k;
  }
  void Idle() override { clock.Sleep(55); }

  bool Carrier() override { return carrier; }
  bool OutputSent() override { return true; }
  void WaitOutputSent() override { ++waits; }
  void PurgeOutput() override { ++purges; }
  void SetDtr(bool raise) override { dtr.push_back(raise); }
  void SuspendLine(bool) override {
    if (on_suspend)
      on_suspend();
  }
  void ResumeLine() override {}
  platform::ChildStdio ChildStdio() override { return {child_stdio, child_stdio, -1}; }
  std::optional<platform::ChildStdio> BeginSysopStdio() override {
    if (sysop_stdio == kNoSysopTerminal)
      return std::nullopt;
    return platform::ChildStdio::All(sysop_stdio);
  }
  bool SysopTerminalPresent() override { return sysop_stdio != kNoSysopTerminal; }
  void DiscardCallerKeys() override { ++caller_key_discards; }

  platform::ScreenCells SaveScreen() override { return cells; }
  void RestoreScreen(const platform::ScreenCells &c) override { cells = c; }
  void RedrawScreen(const platform::ScreenCells &c, int col, int r, std::uint8_t a) override {
    cells = c;
    column = col;
    row = r;
    attr = a;
    out +=
        "[REDRAW " + std::to_string(col) + "," + std::to_string(r) + "," + std::to_string(a) + "]";
  }
  void ClearLocalScreen() override { cells.fill({' ', 7}); }
  void PutLocalText(int r, int c, std::string_view text, std::uint8_t a) override {
    for (std::size_t i = 0; i < text.size() && c + static_cast<int>(i) <= 80; ++i)
      cells[(r - 1) * 80 + (c - 1) + static_cast<int>(i)] = {static_cast<std::uint8_t>(text[i]), a};
  }
  void SetWindowBottom(int bottom) override {
    window_bottom = bottom;
    if (row > bottom)
      row = bottom;
  }
  void SuspendLocalTerminal() override {}
  void ResumeLocalTerminal() override {}

  void SaveExitInfo() override { ++saves; }
  void LoadExitInfo() override { ++loads; }
  bool UserOnRecord(std::size_t &index, std::span<std::uint8_t> &record) override {
    if (!useron)
      return false;
    index = useron_index;
    record = *useron;
    return true;
  }

  struct NoMoreKeys {};

private:
  void Show(const std::string &text) {
    for (char c : text) {
      out += c;
      if (c == '\r')
        column = 1;
      else if (c == '\n')
        row = std::min(row + 1, window_bottom);
      else if (c == '\b')
        column = std::max(1, column - 1);
      else
        column = std::min(80, column + 1);
    }
  }
  void Mark(const char *what, std::uint8_t v) {
    out += "[" + std::string(what) + std::to_string(v) + "]";
  }
};

// A session over a fake door, with a fake clock.
struct FakeSession {
  testing::FakeClock clock{testing::At(1996, 12, 21, 14, 3, 27)};
  FakeDoor door{clock};
  Session session{door};
  FakeSession() { door.session = &session; }
};

} // namespace zevano::doorrt::test
