#pragma once
// The door runtime: the start from the BBS's drop files and the write-back at the end, the
// caller's line and the local screen, ANSI/AVATAR output, both keyboards and the field editor.
//
// Everything lives in one Runtime object; nothing of it is global except the registration the
// fatal-signal path needs. A test builds a Runtime from a RuntimeEnvironment with a fake line
// (testing/fake_line.h), a fake local terminal and directories of its own, and installs a
// testing::FakeClock as the run's clock (RuntimeEnvironment::clock).
//
// How the rest of the runtime hooks in (see hooks.h):
//  - Colour codes and display files: a TextCodeStage set with SetCodeStage sits in the output
//    pipeline. Each Write is cut into chunks of at most 128 bytes; for every chunk the stage's
//    BeginChunk sees the whole chunk (centring), then for each byte SuppressByte (hot keys) may
//    skip it, the AVATAR stage collects its commands, and every character it passes goes
//    through the stage's Expand; the expanded text goes to the caller (SendToCaller) and into
//    the local ANSI interpreter. CodesEnabled() makes line input double a typed backtick and
//    EditField refuse it.
//  - Time limit, idle watch, sysop keys, status line: a PollHooks set with SetPollHooks.
//    KeyAvailable runs the carrier watch and then PollHooks::PeriodicCheck, offers every local
//    extended key to LocalExtendedKey (the SysopKeyTable lives there; F1-F10 never reach the
//    door) and ends with IdleWatch. The status line is drawn into rows 24-25 with
//    WriteLocalAt after SetWindowBottom(23) (MoveCursor then stops at row 23);
//    ExitHandler calls StatusLineOff first. Clock-frozen and status-locked flags are in flags(),
//    set by name.
//  - Log and node files: a LogHooks set with SetLogHooks. WriteLog goes there (the default
//    writes the BBS log line itself, Runtime::WriteLogLine); AfterClearScreen shows node
//    messages; AtExit deletes the activity file. The fatal-signal path writes its "Runtime
//    error" line itself (async-signal-safe, same layout).
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "doorrt/avatar_stage.h"
#include "doorrt/door_log.h"
#include "doorrt/dropfile/drop_file.h"
#include "doorrt/dropfile/exit_info.h"
#include "doorrt/hooks.h"
#include "doorrt/language.h"
#include "doorrt/local_ansi.h"
#include "doorrt/local_screen.h"
#include "doorrt/terminal_codes.h"
#include "platform/clock.h"
#include "platform/line.h"
#include "platform/local_terminal.h"
#include "rafiles/config_ra.h"

namespace zevano::doorrt {

// What the runtime takes from the world. ProcessEnvironment(clock) gives the real one; tests fill
// in fakes.
struct RuntimeEnvironment {
  // Now and waiting, for the whole run and everything built on it; must be set.
  platform::Clock *clock = nullptr;
  std::string program_dir; // ProgramDir, ending in '/'
  std::string current_dir; // the current directory at start
  std::function<std::optional<std::string>(const char *)> get_env;
  // "Starts the FOSSIL driver" for the port: the caller's line, or nullptr when there is none.
  std::function<std::unique_ptr<platform::Line>(std::uint16_t port)> open_line;
  // The caller's line a drop file names ("telnet:N", "fd:N"); unset: open_line is used.
  std::function<std::unique_ptr<platform::Line>(std::string_view name)> open_named_line;
  // Decides the caller's character set once the line is open (ZEVANO_CHARSET=auto): the line
  // as the caller's terminal needs it, and a log line saying what was chosen and why. Unset:
  // the line stays as opened.
  std::function<std::unique_ptr<platform::Line>(std::unique_ptr<platform::Line>,
                                                std::string &log_line)>
      choose_charset;
  // The sysop's terminal known from the start (ZEVANO_LOCAL, or standard input and output
  // when the caller's line is elsewhere); may give nullptr.
  std::function<std::unique_ptr<platform::LocalTerminal>()> open_local_terminal;
  // In LocalMode, when no terminal was known at the start: standard input and output.
  std::function<std::unique_ptr<platform::LocalTerminal>()> open_local_mode_terminal;
  // Where messages go that no local terminal could show (a start that failed before the
  // local terminal and the caller's line were known); UTF-8 lines. Left empty when that place
  // is the caller's line.
  std::function<void(std::string_view)> report_unseen;
  // What an inherited descriptor is (a DOOR32.SYS handle, standard input and output); unset:
  // the process's own.
  std::function<platform::DescriptorKind(int fd)> descriptor_kind;
  bool install_signals = false;  // the door's signal handling (real processes only)
  bool change_directory = false; // ExitHandler changes back to current_dir
};

// The real environment: ZEVANO_LINE chooses the caller's line, ZEVANO_LOCAL the sysop's
// terminal, standard error receives what nobody could see; the time is `clock`'s.
[[nodiscard]] RuntimeEnvironment ProcessEnvironment(platform::Clock &clock);

// A set of characters (for WaitForKey and EditField).
using CharSet = std::bitset<256>;
[[nodiscard]] CharSet Chars(std::string_view chars);
[[nodiscard]] CharSet CharRange(std::uint8_t first, std::uint8_t last);

// Exit codes of EditField other than the typed character that ended it.
namespace edit_exit {
inline constexpr std::uint8_t kOther = 0; // an extended key the editor has no use for
inline constexpr std::uint8_t kUp = 1;
inline constexpr std::uint8_t kDown = 2;
inline constexpr std::uint8_t kShiftTab = 3;
inline constexpr std::uint8_t kLeftAtStart = 4;
inline constexpr std::uint8_t kRightAtEnd = 5;
inline constexpr std::uint8_t kFull = 6;
} // namespace edit_exit

// Whether every flag named in the text ("A1", "D8", ...; letters in either case) is set in the
// four flag bytes (sets A-D, bit n = flag n+1).
[[nodiscard]] bool UserHasFlags(const std::array<std::uint8_t, 4> &flags, std::string_view text);

// A trimmed directory text ending in a separator, unless it is empty or ends in ':'.
[[nodiscard]] std::string DirWithBackslash(std::string_view dir);

inline constexpr std::size_t kOutputChunk = 128;    // output device buffer
inline constexpr std::size_t kKeyBufferLimit = 250; // a side is read while it holds fewer
inline constexpr std::size_t kLineInputMax = 126;   // input device: 128 bytes with CR LF
inline constexpr int kIdleWaitMs = 200;             // one wait for keys between polls
inline constexpr int kBadDropFileExitCode = 1;      // a drop file that cannot be used

class Runtime {
public:
  // Flags of the run (names as the runtime's state table gives them).
  struct Flags {
    bool door_started = false;
    bool local_mode = false;
    bool user_ansi = false;
    bool user_avatar = false;
    bool record_loaded = false;
    bool record_written = false;
    bool config_read = false;
    bool clock_frozen = false;
    bool local_only = false; // output to the local screen only (sysop's user editor)
    bool status_locked = false;
    bool verbose = true; // the language-choice messages are shown
    bool direct_video = false;
    bool snow_check = false;
  };

  explicit Runtime(RuntimeEnvironment env);
  ~Runtime();
  Runtime(const Runtime &) = delete;
  Runtime &operator=(const Runtime &) = delete;

  // Runs the door's body and then ExitHandler, whatever way the body ends: normally, with
  // ExitProgram(code), a run-time error stop, or any C++ exception (run-time error 217).
  // Returns the process exit code.
  int Run(const std::function<void()> &body);

  // ---- start and end ----
  void DetectScreen();
  void InitRuntime();
  void StartDoor();
  void LoadExitInfo();
  void SaveExitInfo();
  // The end-of-program procedure; runs once (Run calls it).
  void ExitHandler();
  [[nodiscard]] std::string LanguageText(int n) const;
  void WriteLog(std::string_view text);
  // The BBS log line as the runtime writes it (the default of LogHooks::WriteLog).
  void WriteLogLine(std::string_view text);
  // Where the log lines go now: CONFIG.RA's log file, the node, the caller's month names.
  [[nodiscard]] LogTarget log_target() const;

  // ---- output ----
  // One write operation of the program: handed to the device in chunks of at most 128 bytes.
  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});
  void SetForeground(std::uint8_t colour);
  void SetBackground(std::uint8_t colour);
  void SetHighIntensity();
  void SetLowIntensity();
  void SendAttribute();
  // The current attribute becomes attr, and the change is sent.
  void SetAttribute(std::uint8_t attr);
  // The caller's terminal is known to show attr: current and sent, nothing is sent.
  void AssumeAttributeShown(std::uint8_t attr) noexcept;
  void MoveCursor(int column, int row);
  void ClearScreen();
  void ClearToEndOfLine();
  void RepeatChar(char c, std::uint8_t count);
  [[nodiscard]] int CursorColumn() const noexcept { return screen_.Column(); }
  [[nodiscard]] int CursorRow() const noexcept { return screen_.Row(); }
  // Bytes to the caller only, not through the device (nothing while they may not be sent).
  void SendToCaller(std::string_view bytes);
  void WaitOutputSent();
  void PurgeOutput();
  void SetDtr(bool raise);
  // Shows the local screen on the local terminal now.
  void RenderLocal();
  // Draws `cells` again, rows 1 to the text window's bottom (the status line stays), on the
  // local screen and for the caller, then puts the cursor at column, row and the attribute
  // `attr` back: what the caller saw comes back after the chat or a shell covered it.
  void RedrawScreen(const platform::ScreenCells &cells, int column, int row, std::uint8_t attr);
  // Around a child program: the local terminal is given back as it was found and taken again.
  void ReleaseLocalTerminal();
  void ReclaimLocalTerminal();
  // Straight into the local screen (status line, saved screens), not to the caller; shown
  // with the next RenderLocal.
  void WriteLocalAt(int column, int row, std::string_view text, std::uint8_t attr);
  void ClearLocalScreen();
  // Text window rows 1..bottom (23 with the status line, 25 without).
  void SetWindowBottom(int bottom);
  // Whether all the caller's output has left (true without a line or carrier).
  [[nodiscard]] bool OutputSent();
  // The caller's line as a child program's descriptor: -1 in LocalMode or without a line, 0
  // for standard input and output.
  [[nodiscard]] int CallerLineDescriptor() const;
  // The sysop's terminal's descriptor, -1 without one.
  [[nodiscard]] int LocalTerminalDescriptor() const;
  // The next key of the local keyboard, waiting for it; nothing else is served meanwhile.
  // Without a local keyboard: Esc.
  [[nodiscard]] platform::LocalKey ReadLocalKeyWaiting();

  // ---- input ----
  [[nodiscard]] bool KeyAvailable();
  [[nodiscard]] char GetKey();
  void FlushKeys();
  // Drops what the caller typed and the door has not read, unseen by the door.
  void DiscardRemoteKeys();
  char WaitForKey(const CharSet &keys);
  // A line from the input device (without its CR LF).
  [[nodiscard]] std::string ReadLine();
  // Edits text in place at the cursor. The text is shown as written (a control character as a
  // caret and a letter), never expanded as colour codes or macros.
  [[nodiscard]] std::uint8_t EditField(std::string &text, int max_length, CharSet allowed,
                                       const CharSet &exits, char fill,
                                       bool cursor_at_start = false);
  // Gives up the time until a key may have come: waits on the line and the local keyboard for
  // at most timeout_ms (no spinning).
  void IdleWait(int timeout_ms);
  // The carrier watch and PollHooks::PeriodicCheck.
  void PeriodicCheck();
  // Whether the caller is still on the line (false in LocalMode and without a line).
  [[nodiscard]] bool Carrier();

  // ---- state ----
  // The run's clock: every time and wait of the door comes from it.
  [[nodiscard]] platform::Clock &clock() const noexcept { return clock_; }
  [[nodiscard]] const Flags &flags() const noexcept { return flags_; }
  // Output to the local screen only (the sysop's user editor).
  void SetLocalOnly(bool on) noexcept { flags_.local_only = on; }
  void SetClockFrozen(bool on) noexcept { flags_.clock_frozen = on; }
  void SetStatusLocked(bool on) noexcept { flags_.status_locked = on; }
  // The caller's terminal as the drop file gave it, changed (tests of each kind of output).
  void SetCallerTerminal(bool ansi, bool avatar) noexcept {
    flags_.user_ansi = ansi;
    flags_.user_avatar = avatar;
  }
  // The caller's record, read here and changed only through the operations below.
  [[nodiscard]] const ExitInfo &exit_info() const noexcept { return drop_.exit_info; }
  // ---- what the run changes in the caller's record ----
  // One minute from the time used to the time left (direction 1) or back (-1).
  void MoveMinute(int direction) { drop_.exit_info.MoveMinute(direction); }
  void SetSecurity(std::uint16_t level) { drop_.exit_info.SetSecurity(level); }
  void SetMinutesLeft(std::uint16_t minutes) { drop_.exit_info.SetMinutesLeft(minutes); }
  void SetDownloadLimit(std::uint16_t limit) { drop_.exit_info.SetDownloadLimit(limit); }
  // The sysop's "next" mark: on if it was off, else off.
  void ToggleSysopNext() { drop_.exit_info.ToggleSysopNext(); }
  // The status line's page, kept for the BBS.
  void SetStatusMode(std::uint8_t page) { drop_.exit_info.SetStatusMode(page); }
  void ClearWantsChat() { drop_.exit_info.ClearWantsChat(); }
  void SetUserName(std::string_view name) { drop_.exit_info.SetUserName(name); }
  void SetLocation(std::string_view location) { drop_.exit_info.SetLocation(location); }
  // The four flag sets A-D.
  void SetFlags(const std::array<std::uint8_t, 4> &flags) { drop_.exit_info.SetFlags(flags); }
  void SetVoicePhone(std::string_view number) { drop_.exit_info.SetVoicePhone(number); }
  void SetDataPhone(std::string_view number) { drop_.exit_info.SetDataPhone(number); }
  [[nodiscard]] std::span<const std::uint8_t> bbs_config() const noexcept { return bbs_config_; }
  [[nodiscard]] const rafiles::ConfigRa &config() const noexcept { return config_; }
  [[nodiscard]] std::span<const std::uint8_t> modem_config() const noexcept {
    return modem_config_;
  }
  [[nodiscard]] std::span<const std::uint8_t> language_record() const noexcept {
    return language_record_;
  }
  [[nodiscard]] const std::string &language_name() const noexcept { return language_name_; }
  [[nodiscard]] const std::string &language_text_dir() const noexcept { return text_dir_; }
  [[nodiscard]] const LocalScreen &screen() const noexcept { return screen_; }
  [[nodiscard]] const Attributes &attributes() const noexcept { return attrs_; }
  [[nodiscard]] bool avatar_insert_mode() const noexcept { return avatar_insert_; }
  void SetAvatarInsertMode(bool on) noexcept { avatar_insert_ = on; }
  [[nodiscard]] const std::string &program_dir() const noexcept { return program_dir_; }
  [[nodiscard]] const std::string &start_dir() const noexcept { return start_dir_; }
  [[nodiscard]] const std::string &bbs_sys_dir() const noexcept { return bbs_sys_dir_; }
  [[nodiscard]] const std::string &log_file_name() const noexcept { return log_file_name_; }
  // The drop file the caller's record goes back to (empty before the BBS was found).
  [[nodiscard]] const std::string &exit_info_path() const noexcept;
  [[nodiscard]] std::uint8_t com_port() const noexcept { return drop_.com_port; }
  // Which drop file started the door.
  [[nodiscard]] dropfile::DropFileKind drop_file_kind() const noexcept { return drop_.kind; }
  // The sysop's name where the BBS gives no CONFIG.RA (ZEVANO.CFG or DORINFO1.DEF); empty on
  // RemoteAccess.
  [[nodiscard]] const std::string &sysop_name() const noexcept { return sysop_name_; }
  [[nodiscard]] std::uint16_t fossil_port() const noexcept { return fossil_port_; }
  [[nodiscard]] std::uint8_t node_number() const noexcept { return node_number_; }
  // The caller's USERON.BBS record and its index, when the caller was found there.
  [[nodiscard]] std::optional<std::size_t> useron_index() const noexcept {
    return drop_.useron_index;
  }
  [[nodiscard]] std::span<const std::uint8_t> useron_record() const noexcept {
    return drop_.useron_record;
  }
  // Language prompts 69/71 (chat) and 72/73 framed by CR LF (DOS shell), fetched at start.
  [[nodiscard]] const std::string &chat_start_text() const noexcept { return chat_start_; }
  [[nodiscard]] const std::string &chat_end_text() const noexcept { return chat_end_; }
  [[nodiscard]] const std::string &shell_before_text() const noexcept { return shell_before_; }
  [[nodiscard]] const std::string &shell_after_text() const noexcept { return shell_after_; }
  [[nodiscard]] const std::string &local_keys() const noexcept { return local_keys_; }
  [[nodiscard]] const std::string &remote_keys() const noexcept { return remote_keys_; }
  // Whether the last key came from the caller's side.
  [[nodiscard]] bool last_key_remote() const noexcept { return last_remote_; }
  // Puts a key back at the front of the buffer it came from (hot keys of display files).
  void UngetKey(char c, bool remote);
  [[nodiscard]] int exit_code() const noexcept { return exit_code_; }
  [[nodiscard]] int runtime_error() const noexcept { return runtime_error_; }

  void SetCodeStage(TextCodeStage *stage) noexcept;
  void SetPollHooks(PollHooks *hooks) noexcept;
  void SetLogHooks(LogHooks *hooks) noexcept;

private:
  class LineSource;
  void DetectBbs();
  // DOOR32.SYS, DOOR.SYS or DORINFO1.DEF in place of RemoteAccess; false when there is none.
  bool DetectTextDropFile(const std::optional<std::string> &named);
  [[noreturn]] void FailStart(const std::string &message);
  void ReadDropFiles();
  // The drop-file format of this run, chosen once the BBS's directories are known.
  dropfile::DropFileReader &drop_reader();
  void ChooseLanguage();
  bool TryLanguage(int number);
  bool OpenLanguageFile(const std::string &name);
  void SaveExitInfoImpl(bool at_exit);
  void ProcessChunk(std::string_view chunk);
  void EmitText(char c);
  void ExecuteAvatar(std::span<const std::uint8_t> command);
  void FlushSend();
  [[nodiscard]] bool Sending() const noexcept;
  void PollLocalKeyboard();
  void PollRemote();
  // The door's output stops inside an escape or AVATAR sequence or a colour code: the
  // runtime's own work (time and idle warnings, sysop keys) waits for its end, for at most a
  // second.
  [[nodiscard]] bool OutputInsideSequence();
  [[nodiscard]] std::string ExpandPath(std::string_view path) const;
  void UpdateCrashInfo();
  void ReportUnseen();
  [[nodiscard]] bool CallerGone();
  [[noreturn]] void CarrierLost();
  static void OnFatalSignal(int error, std::uintptr_t address) noexcept;

  RuntimeEnvironment env_;
  platform::Clock &clock_;
  Flags flags_;
  bool routed_ = false; // standard output goes through the device
  bool exit_done_ = false;
  bool in_exit_handler_ = false;
  bool terminal_known_ = false;    // a local terminal was decided on (given or LocalMode)
  bool terminal_released_ = false; // given back for a child program
  bool line_reached_ = false;      // the start got past opening the caller's line (or needed none)
  int exit_code_ = 0;
  int runtime_error_ = 0;
  std::string gate_problem_; // the lock gate behind a run-time error 5, for the log
  std::uintptr_t error_address_ = 0;

  std::string program_dir_;
  std::string start_dir_raw_;
  std::string start_dir_;
  std::string bbs_sys_dir_;
  std::string log_file_name_;
  std::string sysop_name_;

  dropfile::DropFileSession drop_;
  std::unique_ptr<dropfile::DropFileReader> drop_reader_;
  std::array<std::uint8_t, rafiles::kConfigRaSize> bbs_config_{};
  rafiles::ConfigRa config_{};
  std::array<std::uint8_t, kModemConfigSize> modem_config_{};
  std::array<std::uint8_t, kLanguageRecordSize> language_record_{};
  std::optional<LanguageFile> language_;
  std::string language_name_;
  std::string language_file_;
  std::string text_dir_;
  std::string chat_start_, chat_end_, shell_before_, shell_after_;

  std::uint16_t fossil_port_ = 255;
  std::uint8_t node_number_ = 1;

  LocalScreen screen_;
  Attributes attrs_;
  bool avatar_insert_ = false;
  LocalAnsi ansi_{screen_, attrs_, avatar_insert_};
  AvatarStage avatar_;
  std::string send_buffer_;
  SequenceWatch sent_sequence_;
  std::optional<std::uint32_t> sequence_seen_; // ticks when the open sequence was first seen

  std::unique_ptr<platform::Line> line_;
  std::unique_ptr<platform::LocalTerminal> terminal_;
  std::string local_keys_;
  std::string remote_keys_;
  // A byte that cut the caller's last escape sequence short: the first of his next key.
  std::optional<std::uint8_t> next_remote_byte_;
  bool last_remote_ = false;
  bool remote_prefix_taken_ = false;
  bool local_prefix_taken_ = false;

  TextCodeStage default_stage_;
  PollHooks default_polls_;
  LogHooks default_log_;
  TextCodeStage *stage_ = &default_stage_;
  PollHooks *polls_ = &default_polls_;
  LogHooks *log_ = &default_log_;
};

} // namespace zevano::doorrt
