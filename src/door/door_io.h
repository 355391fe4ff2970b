#pragma once
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "doorrt/dropfile/drop_file.h"
#include "platform/clock.h"

namespace zevano::door {

// A set of characters, for WaitForKey and EditField.
using KeySet = std::bitset<256>;
[[nodiscard]] KeySet Keys(std::string_view chars);
[[nodiscard]] KeySet KeyRange(char first, char last);

// Outside text (the caller's name, a phone number, a field of a record file) made safe to
// write: its backticks doubled, so that none starts a colour code, and each control character
// shown as a caret and a letter ("^A"), so that none waits for a key, calls a macro or reaches
// the caller's terminal as a command.
[[nodiscard]] std::string LiteralText(std::string_view text);

// Exit codes of EditField that are not the typed character that ended it.
inline constexpr char kEditUp = 1;
inline constexpr char kEditDown = 2;

inline constexpr char kEnter = '\r';
inline constexpr char kEscape = 27;
// Fill character of the door's input fields (code page 437 light shade).
inline constexpr char kFieldFill = '\xB0';
// In a text written to the caller: wait until Enter is pressed.
inline constexpr char kWaitForEnter = '\x01';

// Everything the door needs of its runtime. The running door implements it over the door
// runtime (runtime_io.h); the door's own tests over a fake with a screen and scripted keys.
//
// Texts are code page 437 and may carry the runtime's colour codes ("`f11:", "`c:" at the
// start of a write centres the line, character 1 waits for Enter).
class DoorIo {
public:
  virtual ~DoorIo() = default;

  // ---- output ----
  // One write operation of the program.
  virtual void Write(std::string_view text) = 0;
  // One write operation that ends the line.
  void WriteLine(std::string_view text = {}) {
    std::string line(text);
    line += "\r\n";
    Write(line);
  }
  virtual void SetForeground(std::uint8_t colour) = 0;
  virtual void SetBackground(std::uint8_t colour) = 0;
  virtual void MoveCursor(int column, int row) = 0;
  virtual void ClearScreen() = 0;
  virtual void RepeatChar(char c, std::uint8_t count) = 0;
  [[nodiscard]] virtual int CursorColumn() = 0;
  [[nodiscard]] virtual int CursorRow() = 0;
  // The lowest row of the text window that shows a character (0: none), where a display file
  // ends whose last move put the cursor elsewhere. Without a screen copy: the cursor's row.
  [[nodiscard]] virtual int LowestTextRow() { return CursorRow(); }
  // The colour attribute last sent to the caller.
  [[nodiscard]] virtual std::uint8_t SentAttr() = 0;
  // Shows a display file (base name; the runtime picks the variant), without paging. Returns
  // 0 shown, 1 no file, or the hot key pressed.
  virtual std::uint8_t ShowFile(std::string_view name, std::string_view hot_keys) = 0;
  virtual void WaitOutputSent() = 0;
  // Lowering DTR hangs up.
  virtual void SetDtr(bool raise) = 0;

  // ---- input (every poll runs the runtime's carrier, time and idle checks) ----
  [[nodiscard]] virtual bool KeyAvailable() = 0;
  [[nodiscard]] virtual char GetKey() = 0;
  virtual char WaitForKey(const KeySet &keys) = 0;
  // Edits text in place at the cursor; returns the exit code (kEditUp, kEditDown or the
  // character that ended the field), always one of `exits`.
  virtual char EditField(std::string &text, int max_length, const KeySet &allowed,
                         const KeySet &exits, char fill) = 0;
  // Gives up the time until a key may have come, for at most timeout_ms.
  virtual void Idle(int timeout_ms) = 0;
  // The run's clock: now and waiting.
  [[nodiscard]] virtual platform::Clock &Clock() = 0;

  // ---- the caller and the BBS ----
  [[nodiscard]] virtual std::string UserName() = 0;
  [[nodiscard]] virtual std::string PhoneNumber(bool voice) = 0;
  // Stores the number (its first 15 characters) into the drop file's record.
  virtual void SetPhoneNumber(bool voice, std::string_view number) = 0;
  [[nodiscard]] virtual std::string LoginTime() = 0; // "hh:mm"
  [[nodiscard]] virtual std::string LoginDate() = 0; // "MM-DD-YY"
  // Whether the caller holds every flag the text names ("A1 B3": set letter, flag number).
  [[nodiscard]] virtual bool UserHasFlags(std::string_view flags) = 0;
  [[nodiscard]] virtual int ScreenLength() = 0;
  [[nodiscard]] virtual bool UserAnsi() = 0;
  [[nodiscard]] virtual bool UserAvatar() = 0;
  [[nodiscard]] virtual bool LocalMode() = 0;
  [[nodiscard]] virtual std::string BbsName() = 0;
  // The drop file the BBS started the door from.
  [[nodiscard]] virtual doorrt::dropfile::DropFileKind DropFile() = 0;
  // Whether the caller came in RemoteAccess's EXITINFO.BBS. The other drop files may carry no
  // phone number; the caller's area code stored in ZEVANO.USR then stands in for one.
  [[nodiscard]] virtual bool FromRemoteAccess() = 0;
  // ProgramDir, ending in a separator.
  [[nodiscard]] virtual std::string ProgramDir() = 0;
  virtual void SaveExitInfo() = 0;
  virtual void LoadExitInfo() = 0;
  virtual void WriteLog(std::string_view text) = 0;
  virtual void SetUserActivity(std::string_view text) = 0;

  // ---- hooks ----
  virtual void SetTimeLeftHook(std::function<void(std::uint16_t minutes_left)> hook) = 0;
  virtual void SetInactivityHook(std::function<bool(std::uint16_t idle_minutes)> hook) = 0;
  // Frees the local cursor keys for a form: their sysop handlers move to Ctrl-PgUp and
  // Ctrl-PgDn, and the Alt help lines of the status line say so.
  virtual void FreeArrowKeysForForm() = 0;
};

} // namespace zevano::door
