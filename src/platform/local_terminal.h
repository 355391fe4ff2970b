#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zevano::platform {

// The sysop's local screen: 80 x 25 cells of a code page 437 character and a PC attribute
// (the text screen memory of a PC), status lines included.
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct ScreenCell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const ScreenCell &, const ScreenCell &) = default;
};
using ScreenCells = std::array<ScreenCell, kScreenColumns * kScreenRows>;

// A key of the local keyboard as the PC BIOS gives it: a character, or character 0 and a scan
// code for an extended key.
struct LocalKey {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  [[nodiscard]] bool Extended() const noexcept { return ch == 0; }
  friend bool operator==(const LocalKey &, const LocalKey &) = default;
};

// PC scan codes of the extended keys the door knows.
namespace scan {
inline constexpr std::uint8_t kShiftTab = 0x0F;
inline constexpr std::uint8_t kF1 = 0x3B; // F1..F10 = 3Bh..44h
inline constexpr std::uint8_t kF10 = 0x44;
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPgUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPgDn = 0x51;
inline constexpr std::uint8_t kIns = 0x52;
inline constexpr std::uint8_t kDel = 0x53;
inline constexpr std::uint8_t kShiftF1 = 0x54;
inline constexpr std::uint8_t kCtrlF1 = 0x5E;
inline constexpr std::uint8_t kAltF1 = 0x68; // Alt-F1..Alt-F10 = 68h..71h
inline constexpr std::uint8_t kCtrlLeft = 0x73;
inline constexpr std::uint8_t kCtrlRight = 0x74;
inline constexpr std::uint8_t kCtrlEnd = 0x75;
inline constexpr std::uint8_t kCtrlPgDn = 0x76;
inline constexpr std::uint8_t kCtrlHome = 0x77;
inline constexpr std::uint8_t kAlt1 = 0x78; // Alt-1..Alt-0 = 78h..81h
inline constexpr std::uint8_t kCtrlPgUp = 0x84;
inline constexpr std::uint8_t kF11 = 0x85;
inline constexpr std::uint8_t kF12 = 0x86;
// Alt + letter, for 'A'..'Z' (0 for other characters).
[[nodiscard]] std::uint8_t AltLetter(char letter) noexcept;
} // namespace scan

// Turns the bytes a terminal sends for its keys (UTF-8 text, escape sequences of xterm, VT220
// and the Linux console) into PC keys. Time is passed in, so the decoder is pure: an ESC that
// no further byte follows within the timeout is the Esc key itself.
class KeyDecoder {
public:
  explicit KeyDecoder(int esc_timeout_ms = 50) : timeout_ms_(esc_timeout_ms) {}
  void Feed(std::string_view bytes, std::uint64_t now_ms);
  [[nodiscard]] std::optional<LocalKey> Next(std::uint64_t now_ms);
  // Milliseconds until held-back bytes are decided without more input; -1 when none are held.
  [[nodiscard]] int PendingMs(std::uint64_t now_ms) const;

private:
  std::string buf_;
  std::uint64_t last_ms_ = 0;
  int timeout_ms_;
};

// The terminal the sysop watches and types on.
class LocalTerminal {
public:
  virtual ~LocalTerminal() = default;
  // Shows the cells (only what changed since the last call) and puts the cursor at column,
  // row (1-based).
  virtual void Render(const ScreenCells &cells, int column, int row) = 0;
  // The next key, never blocking.
  [[nodiscard]] virtual std::optional<LocalKey> ReadKey() = 0;
  // Descriptor to wait on for keys, or -1.
  [[nodiscard]] virtual int PollDescriptor() const { return -1; }
  // Milliseconds after which ReadKey should be asked again although nothing arrived (a held
  // ESC); -1 for none.
  [[nodiscard]] virtual int PendingMs() const { return -1; }
  virtual void Beep() {}
  // Drops what was typed and not read yet (keys typed before the door started).
  virtual void DiscardTypedKeys() {}
  // Puts the terminal back as it was found; no calls afterwards.
  virtual void Close() = 0;
};

// Opens the local terminal: "stdio" for standard input and output, else a terminal device path.
// The terminal is put into raw mode and restored by Close and on every exit, signals included.
// nullptr when it is not a terminal.
[[nodiscard]] std::unique_ptr<LocalTerminal> OpenLocalTerminal(std::string_view where);

// Whether standard input and standard output are both terminals.
[[nodiscard]] bool StdioIsTerminal();

} // namespace zevano::platform
