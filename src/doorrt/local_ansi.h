#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "doorrt/local_screen.h"

namespace zevano::doorrt {

// CurrentAttr (the local text attribute) and SentAttr (what the caller's terminal is believed
// to have), shared by the output stages.
struct Attributes {
  std::uint8_t current = 0x07;
  std::uint8_t sent = 0x07;
};

// Interprets the text that reaches the local screen: the ANSI sequences the door and its
// display files send, and plain characters (shifting the line while AVATAR insert mode is on).
// Parameters hold 0-255; a larger value ends its sequence without effect, parameters past the
// 100th are dropped.
class LocalAnsi {
public:
  static constexpr std::size_t kMaxParams = 100;
  static constexpr int kMaxParamValue = 255;

  LocalAnsi(LocalScreen &screen, Attributes &attrs, bool &insert_mode)
      : screen_(screen), attrs_(attrs), insert_(insert_mode) {}

  void Feed(std::uint8_t c);
  void Feed(std::string_view text) {
    for (char c : text)
      Feed(static_cast<std::uint8_t>(c));
  }
  // A character outside any sequence, written at the cursor.
  void WriteChar(std::uint8_t c);
  // Forgets a sequence being collected.
  void Reset() noexcept { open_ = false; }

private:
  void Act(std::uint8_t final);
  void SelectGraphic();
  [[nodiscard]] int Param(std::size_t i, int fallback) const;

  LocalScreen &screen_;
  Attributes &attrs_;
  bool &insert_;
  bool open_ = false;
  std::array<std::uint8_t, kMaxParams> params_{};
  std::size_t count_ = 0; // parameters started (a ";" starts the next)
  int saved_col_ = 1;
  int saved_row_ = 1;
};

} // namespace zevano::doorrt
