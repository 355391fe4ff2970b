#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The codes the caller's terminal gets for colours and cursor moves, as pure functions, so that
// the exact sequences can be checked byte for byte.
namespace zevano::doorrt {

// PC colour number (0-7) to ANSI colour digit; the table is its own inverse.
inline constexpr std::uint8_t kAnsiColourOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

inline constexpr std::uint8_t kBlinkBit = 0x80;
inline constexpr std::uint8_t kIntensityBit = 0x08;

// SetForeground on an attribute: 0-15 become bits 0-3 and clear blink; 16-255 set bits 0-3 to
// (colour and 15) and set blink. The background stays.
[[nodiscard]] std::uint8_t WithForeground(std::uint8_t attr, std::uint8_t colour) noexcept;
// SetBackground on an attribute: bits 4-6 = colour and 7.
[[nodiscard]] std::uint8_t WithBackground(std::uint8_t attr, std::uint8_t colour) noexcept;

// What an AVATAR caller gets to go from attribute `sent` to `wanted` (empty when equal).
[[nodiscard]] std::string AvatarAttribute(std::uint8_t sent, std::uint8_t wanted);
// What an ANSI caller gets: the shortest SGR that turns `sent` into `wanted` (empty when equal).
[[nodiscard]] std::string AnsiAttribute(std::uint8_t sent, std::uint8_t wanted);

// Cursor moves from (from_x, from_y) to (x, y), 1-based; empty when already there.
[[nodiscard]] std::string AvatarMove(int from_x, int from_y, int x, int y);
[[nodiscard]] std::string AnsiMove(int from_x, int from_y, int x, int y);

// Follows the bytes sent to a terminal and tells whether they stop inside an escape sequence
// (ESC, its intermediate bytes, a CSI's parameters up to the final byte): text written there
// would become part of the sequence on the caller's screen.
class SequenceWatch {
public:
  void Feed(std::string_view bytes) noexcept;
  [[nodiscard]] bool Open() const noexcept { return state_ != State::kText; }

private:
  enum class State : std::uint8_t { kText, kEscape, kControl };
  State state_ = State::kText;
};

} // namespace zevano::doorrt
