#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_io.h"
#include "testing/fake_clock.h"

namespace zevano::door {

// The door's runtime for its unit tests: an 80 x 25 screen that takes the writes (with the
// colour codes "`fN:", "`bN:", a leading "`c:" and character 1, the wait for Enter), keys
// scripted at moments of the fake clock, and the caller's drop-file data as plain members.
//
// A door that waits for a key when none is scripted any more, or that runs on without reading
// one, throws NoMoreKeys / Runaway, so a test of a loop fails instead of hanging.
class FakeDoorIo final : public DoorIo {
public:
  struct NoMoreKeys : std::runtime_error {
    NoMoreKeys() : std::runtime_error("the door waits for a key and none is scripted") {}
  };
  struct Runaway : std::runtime_error {
    Runaway() : std::runtime_error("the door writes on and on without reading a key") {}
  };

  explicit FakeDoorIo(testing::FakeClock &clock) : clock_(clock) { Clear(); }

  // ---- script ----
  // Keys that are there at once, after those scripted before.
  void Type(std::string_view keys);
  // Keys that arrive when ms milliseconds have passed since the fake was made.
  void TypeAt(std::uint64_t ms, std::string_view keys);
  // An action run when the clock reaches ms, before the keys scripted for that moment.
  void At(std::uint64_t ms, std::function<void()> action);
  [[nodiscard]] std::uint64_t ElapsedMs() const noexcept { return elapsed_ms_; }
  [[nodiscard]] bool KeysLeft() const noexcept { return !events_.empty(); }
  // Moves the clock on, running the actions due.
  void Advance(std::uint64_t ms);

  // ---- what was shown ----
  // Row text (1-based), 80 characters.
  [[nodiscard]] std::string Row(int row) const;
  [[nodiscard]] std::string TextAt(int column, int row, std::size_t length) const;
  [[nodiscard]] std::uint8_t AttrAt(int column, int row) const;
  // Everything written (texts as given, codes included), in order.
  std::string written;
  // The writes since the last ClearWrites, one entry per Write, with the cursor it started at.
  struct WriteOp {
    int column;
    int row;
    std::string text;
  };
  std::vector<WriteOp> writes;
  void ClearWrites() { writes.clear(); }
  std::vector<std::string> shown_files;
  std::vector<std::string> log;
  std::string activity;
  int dtr_lowered = 0;
  int saves = 0;
  int loads = 0;
  bool arrows_freed = false;
  std::function<void(std::uint16_t)> time_left_hook;
  std::function<bool(std::uint16_t)> inactivity_hook;
  // Display files by base name: their text is written like a write of the program.
  std::map<std::string, std::string> display_files;
  // What the caller typed into EditField, one entry per field edit.
  std::vector<std::string> edits;

  // ---- the caller ----
  std::string user_name = "Hans Muster";
  std::string data_phone = "0221-123456";
  std::string voice_phone = "089-7654321";
  std::string login_time = "10:00";
  std::string login_date = "03-04-26";
  bool ansi = true;
  bool avatar = false;
  bool local = false;
  int screen_length = 24;
  std::string bbs_name = "ZEVANO Testbox";
  bool from_remote_access = true;
  std::string program_dir;
  doorrt::dropfile::DropFileKind drop_file = doorrt::dropfile::DropFileKind::kExitInfo;
  std::function<bool(std::string_view)> has_flags = [](std::string_view) { return true; };

  // ---- DoorIo ----
  void Write(std::string_view text) override;
  void SetForeground(std::uint8_t colour) override;
  void SetBackground(std::uint8_t colour) override;
  void MoveCursor(int column, int row) override;
  void ClearScreen() override;
  void RepeatChar(char c, std::uint8_t count) override;
  int CursorColumn() override { return column_; }
  int CursorRow() override { return row_; }
  std::uint8_t SentAttr() override { return attr_; }
  std::uint8_t ShowFile(std::string_view name, std::string_view hot_keys) override;
  void WaitOutputSent() override {}
  void SetDtr(bool raise) override {
    if (!raise)
      ++dtr_lowered;
  }
  bool KeyAvailable() override;
  char GetKey() override;
  char WaitForKey(const KeySet &keys) override;
  char EditField(std::string &text, int max_length, const KeySet &allowed, const KeySet &exits,
                 char fill) override;
  void Idle(int timeout_ms) override;
  platform::Clock &Clock() override { return clock_; }
  std::string UserName() override { return user_name; }
  std::string PhoneNumber(bool voice) override { return voice ? voice_phone : data_phone; }
  void SetPhoneNumber(bool voice, std::string_view number) override {
    (voice ? voice_phone : data_phone) = std::string(number.substr(0, 15));
  }
  std::string LoginTime() override { return login_time; }
  std::string LoginDate() override { return login_date; }
  bool UserHasFlags(std::string_view flags) override { return has_flags(flags); }
  int ScreenLength() override { return screen_length; }
  bool UserAnsi() override { return ansi; }
  bool UserAvatar() override { return avatar; }
  bool LocalMode() override { return local; }
  std::string BbsName() override { return bbs_name; }
  bool FromRemoteAccess() override { return from_remote_access; }
  std::string ProgramDir() override { return program_dir; }
  doorrt::dropfile::DropFileKind DropFile() override { return drop_file; }
  void SaveExitInfo() override { ++saves; }
  void LoadExitInfo() override { ++loads; }
  void WriteLog(std::string_view text) override { log.emplace_back(text); }
  void SetUserActivity(std::string_view text) override { activity = std::string(text); }
  void SetTimeLeftHook(std::function<void(std::uint16_t)> hook) override {
    time_left_hook = std::move(hook);
  }
  void SetInactivityHook(std::function<bool(std::uint16_t)> hook) override {
    inactivity_hook = std::move(hook);
  }
  void FreeArrowKeysForForm() override { arrows_freed = true; }

private:
  struct Event {
    std::uint64_t ms;
    std::string keys;
    std::function<void()> action;
  };
  void Clear();
  void Put(char c);
  void NewLine();
  void Tick();
  void RunDueActions();
  void TakeDueKeys();

  testing::FakeClock &clock_;
  std::uint64_t elapsed_ms_ = 0;
  std::deque<Event> events_; // ordered by time
  std::deque<char> keys_;    // arrived, not yet read
  std::array<std::array<char, 80>, 25> chars_{};
  std::array<std::array<std::uint8_t, 80>, 25> attrs_{};
  int column_ = 1;
  int row_ = 1;
  std::uint8_t attr_ = 7;
  std::string code_; // a colour code being collected
  long budget_ = 2000000;
  int polls_without_time_ = 0;
};

} // namespace zevano::door
