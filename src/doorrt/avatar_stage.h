#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zevano::doorrt {

// Collects the AVATAR/0 and AVATAR/0+ commands in the output: ^L, ^Y c n and the ^V commands.
// Any other byte passes on. The collector is bounded by the longest command (^V ^Y with a
// 255-byte pattern), so hostile text can hold bytes back but never overrun it.
class AvatarStage {
public:
  static constexpr std::size_t kMaxCommand = 4 + 255;

  enum class Step {
    kPass,       // the byte is text
    kHeld,       // the byte belongs to a command not complete yet
    kCommand,    // a command is complete: Command() holds it
    kNotCommand, // ^V and a byte that starts no command: both pass on as text (Command())
  };

  [[nodiscard]] Step Feed(std::uint8_t b);
  [[nodiscard]] std::span<const std::uint8_t> Command() const noexcept {
    return {bytes_.data(), size_};
  }
  [[nodiscard]] bool Collecting() const noexcept { return size_ > 0; }
  void Clear() noexcept { size_ = 0; }

private:
  // Length of the command collected so far, once it is known; 0 while unknown.
  [[nodiscard]] std::size_t Needed() const noexcept;

  std::array<std::uint8_t, kMaxCommand> bytes_{};
  std::size_t size_ = 0;
};

inline constexpr std::uint8_t kAvatarClear = 0x0C;   // ^L
inline constexpr std::uint8_t kAvatarRepeat = 0x19;  // ^Y
inline constexpr std::uint8_t kAvatarCommand = 0x16; // ^V

} // namespace zevano::doorrt
