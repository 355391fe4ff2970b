#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "doorrt/avatar_stage.h"
#include "platform/line.h"

namespace zevano::doorrt {

// What the door sends (code page 437 with ANSI and AVATAR codes) as a UTF-8 terminal shows it.
// Text bytes from 80h up become their UTF-8 characters; controls and the codes' own bytes pass
// unchanged: the attribute, position and count bytes of AVATAR commands are binary, only the
// characters that ^Y, ^V ^M and ^V ^Y repeat are text.
class Utf8Output {
public:
  // Appends the translation of `bytes` to `out`. A command split across calls is held back
  // until its last byte.
  void Feed(std::string_view bytes, std::string &out);

private:
  void Command(std::string &out);

  AvatarStage avatar_;
};

// UTF-8 keys from the caller as code page 437. A character the code page lacks, or a broken
// sequence, gives no key (a '?' in its place could act as a menu key).
class Utf8Input {
public:
  // Takes one received byte; the key once a character is complete.
  [[nodiscard]] std::optional<std::uint8_t> Feed(std::uint8_t b);

private:
  char32_t code_ = 0;
  char32_t least_ = 0; // the smallest character of this length: shorter forms are broken
  int missing_ = 0;
};

// The character set of the caller's terminal (ZEVANO_CHARSET): "cp437" (or empty) as the door
// writes it, "utf-8", "auto" (found out per caller); nothing for a name the door does not know.
enum class CallerCharset { kCp437, kUtf8, kAuto };
[[nodiscard]] std::optional<CallerCharset> ParseCallerCharset(std::string_view name);

// The caller's line with its bytes translated to and from UTF-8; the local screen is not
// behind it and so stays code page 437.
[[nodiscard]] std::unique_ptr<platform::Line> MakeUtf8Line(std::unique_ptr<platform::Line> line);

} // namespace zevano::doorrt
