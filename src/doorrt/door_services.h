#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/local_terminal.h"

namespace zevano::doorrt {

// What the colour codes, display files, log and node files, time watch, sysop keys and status
// line need of the rest of the runtime, in five parts: the data of the run, the output device,
// both keyboards, the caller's line and the local screen. Each component is handed in its
// constructor the parts it uses; DoorServices is all of them. The running door implements it over
// its runtime; tests implement it with a recording fake.

// The data of the run: the drop files, the BBS's configuration, the caller's language.
class RunData {
public:
  virtual ~RunData() = default;

  // The 2363-byte EXITINFO.BBS record, the first 6331 bytes of CONFIG.RA, 1159 of MODEM.RA.
  // The record is read here and changed only through the operations below.
  [[nodiscard]] virtual std::span<const std::uint8_t> ExitInfo() = 0;
  // What the components change in the caller's record.
  // One minute from the time used to the time left (direction 1) or back (-1).
  virtual void MoveMinute(int direction) = 0;
  virtual void SetSecurity(std::uint16_t level) = 0;
  virtual void SetMinutesLeft(std::uint16_t minutes) = 0;
  virtual void SetDownloadLimit(std::uint16_t limit) = 0;
  // The sysop's "next" mark: on if it was off, else off.
  virtual void ToggleSysopNext() = 0;
  // The status line's page, kept for the BBS.
  virtual void SetStatusMode(std::uint8_t page) = 0;
  virtual void ClearWantsChat() = 0;
  virtual void SetUserName(std::string_view name) = 0;
  virtual void SetLocation(std::string_view location) = 0;
  // The four flag sets A-D.
  virtual void SetFlags(const std::array<std::uint8_t, 4> &flags) = 0;
  [[nodiscard]] virtual std::span<const std::uint8_t> BbsConfig() = 0;
  [[nodiscard]] virtual std::span<const std::uint8_t> ModemConfig() = 0;
  [[nodiscard]] virtual std::uint8_t NodeNumber() = 0;
  [[nodiscard]] virtual std::uint8_t ComPort() = 0;
  [[nodiscard]] virtual bool LocalMode() = 0;
  [[nodiscard]] virtual bool DoorStarted() = 0;
  [[nodiscard]] virtual bool UserAnsi() = 0;
  [[nodiscard]] virtual bool UserAvatar() = 0;
  // Directories end in a separator (or are empty).
  [[nodiscard]] virtual std::string StartDir() = 0;
  [[nodiscard]] virtual std::string BbsSysDir() = 0;
  [[nodiscard]] virtual std::string ProgramDir() = 0;
  [[nodiscard]] virtual std::string LogFileName() = 0;
  // Name and text-file directory of the caller's language record.
  [[nodiscard]] virtual std::string LanguageName() = 0;
  [[nodiscard]] virtual std::string LanguageTextDir() = 0;
  // Prompt n of the language file, else its built-in default, else empty.
  [[nodiscard]] virtual std::string LanguageText(int n) = 0;
  // The run's clock: now and waiting.
  [[nodiscard]] virtual platform::Clock &Clock() = 0;
  // The run's clock-frozen and status-locked flags.
  [[nodiscard]] virtual bool ClockFrozen() = 0;
  virtual void SetClockFrozen(bool on) = 0;
  [[nodiscard]] virtual bool StatusLocked() = 0;
  virtual void SetStatusLocked(bool on) = 0;

  virtual void SaveExitInfo() = 0;
  virtual void LoadExitInfo() = 0;
  // The caller's USERON.BBS record found at the start: its index, and its 214 bytes.
  [[nodiscard]] virtual bool UserOnRecord(std::size_t &index, std::span<std::uint8_t> &record) = 0;
};

// The output device and the run's output flags.
class OutputDevice {
public:
  virtual ~OutputDevice() = default;

  // Writes through the whole output device (AVATAR stage, colour codes, both screens).
  virtual void Write(std::string_view text) = 0;
  // Sends bytes to the caller only, unchanged.
  virtual void SendToCaller(std::string_view bytes) = 0;
  virtual void SetForeground(std::uint8_t colour) = 0;
  virtual void SetBackground(std::uint8_t colour) = 0;
  virtual void SetHighIntensity() = 0;
  virtual void SetLowIntensity() = 0;
  // CurrentAttr = attr, then the change is sent.
  virtual void SetAttribute(std::uint8_t attr) = 0;
  [[nodiscard]] virtual std::uint8_t CurrentAttribute() = 0;
  virtual void ClearScreen() = 0;
  virtual void ClearToEndOfLine() = 0;
  virtual void MoveCursor(int column, int row) = 0;
  [[nodiscard]] virtual int CursorColumn() = 0;
  [[nodiscard]] virtual int CursorRow() = 0;
  virtual void RepeatChar(char c, std::uint8_t count) = 0;
  // While set, nothing is sent to the caller.
  [[nodiscard]] virtual bool LocalOnlyOutput() = 0;
  virtual void SetLocalOnlyOutput(bool on) = 0;
};

// Both keyboards.
class Keyboards {
public:
  virtual ~Keyboards() = default;

  // One poll of both keyboards with every background check (periodic check, sysop keys, idle).
  [[nodiscard]] virtual bool KeyAvailable() = 0;
  // The next key (an extended key is character 0, then its scan code).
  [[nodiscard]] virtual char GetKey() = 0;
  // Whether the last key GetKey gave came from the caller's line.
  [[nodiscard]] virtual bool LastKeyRemote() = 0;
  // Puts a key back in front of the buffer it came from.
  virtual void PushKeyBack(char c, bool remote) = 0;
  virtual void FlushKeys() = 0;
  // Reads the local keyboard directly, waiting for a key; nothing else is served meanwhile.
  [[nodiscard]] virtual platform::LocalKey ReadLocalKey() = 0;
  // Gives up the time slice while waiting (sleeps until input or a short timeout).
  virtual void Idle() = 0;
};

// The caller's line, and the sysop's terminal for a child program.
class CallerLine {
public:
  virtual ~CallerLine() = default;

  [[nodiscard]] virtual bool Carrier() = 0;
  [[nodiscard]] virtual bool OutputSent() = 0;
  virtual void WaitOutputSent() = 0;
  virtual void PurgeOutput() = 0;
  virtual void SetDtr(bool raise) = 0;
  // Stops and restarts the caller's line around a child program (the FOSSIL driver's stop and
  // start); the descriptors a program run for the caller gets: his line as standard input and
  // output, standard error the door's own (the BBS's log, or the line where the BBS gave the
  // door one terminal for all three).
  virtual void SuspendLine(bool keep_line) = 0;
  virtual void ResumeLine() = 0;
  [[nodiscard]] virtual platform::ChildStdio ChildStdio() = 0;
  // The sysop's own terminal for a program of the sysop's (the DOS shell), which must never
  // reach the caller's line; asked before SuspendLocalTerminal. Standard input, output and
  // error all on that terminal (given back with EndSysopStdio), nothing when there is none.
  [[nodiscard]] virtual std::optional<platform::ChildStdio> BeginSysopStdio() {
    return std::nullopt;
  }
  virtual void EndSysopStdio(const platform::ChildStdio &stdio) { (void)stdio; }
  [[nodiscard]] virtual bool SysopTerminalPresent() { return false; }
  // Drops what the caller typed while a program of the sysop's ran.
  virtual void DiscardCallerKeys() {}
};

// The local screen.
class LocalSide {
public:
  virtual ~LocalSide() = default;

  [[nodiscard]] virtual platform::ScreenCells SaveScreen() = 0;
  virtual void RestoreScreen(const platform::ScreenCells &cells) = 0;
  // Draws the saved screen again for the caller too (the text window's rows; the status line
  // stays), then the cursor at column, row and the attribute attr, as they were.
  virtual void RedrawScreen(const platform::ScreenCells &cells, int column, int row,
                            std::uint8_t attr) = 0;
  virtual void ClearLocalScreen() = 0;
  // Writes straight into screen memory at row, column (1-based), clipped to the screen.
  virtual void PutLocalText(int row, int column, std::string_view text, std::uint8_t attr) = 0;
  // Text window rows 1..bottom (23 with the status line, 25 without); a local cursor below the
  // window moves up to its last row.
  virtual void SetWindowBottom(int bottom) = 0;
  // Lets the local terminal go while a child program runs, and takes it back.
  virtual void SuspendLocalTerminal() = 0;
  virtual void ResumeLocalTerminal() = 0;
};

class DoorServices : public RunData,
                     public OutputDevice,
                     public Keyboards,
                     public CallerLine,
                     public LocalSide {};

} // namespace zevano::doorrt
