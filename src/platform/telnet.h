#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zevano::platform {

// The telnet protocol on the caller's line, without any I/O: commands and subnegotiations are
// taken out of what the caller sends, and option requests get the answers a door gives. The door
// starts no negotiation of its own (the BBS has set the line up); it agrees to what it does as a
// server (ECHO, SUPPRESS-GO-AHEAD, BINARY) and refuses the rest, answering only where the state
// of an option changes, so that two sides can never loop.
class TelnetReceiver {
public:
  static constexpr std::uint8_t kIac = 255;
  static constexpr std::uint8_t kDont = 254;
  static constexpr std::uint8_t kDo = 253;
  static constexpr std::uint8_t kWont = 252;
  static constexpr std::uint8_t kWill = 251;
  static constexpr std::uint8_t kSb = 250;
  static constexpr std::uint8_t kSe = 240;
  static constexpr std::uint8_t kBinary = 0;
  static constexpr std::uint8_t kEcho = 1;
  static constexpr std::uint8_t kSuppressGoAhead = 3;

  // Takes received bytes (any split across calls): the caller's own bytes are appended to `data`
  // (IAC IAC as one 0xFF, CR NUL and CR LF as CR), the answers to send back to `replies`.
  void Feed(std::span<const std::uint8_t> bytes, std::string &data, std::string &replies);

private:
  enum class State : std::uint8_t { kData, kIac, kOption, kSub, kSubIac };
  enum class Agreed : std::uint8_t { kUnknown, kYes, kNo };

  void Command(std::uint8_t command, std::string &replies);
  void Negotiate(std::uint8_t option, std::string &replies);
  static void Answer(std::uint8_t verb, std::uint8_t option, std::string &replies);

  State state_ = State::kData;
  std::uint8_t verb_ = 0;            // WILL, WONT, DO or DONT waiting for its option
  bool after_cr_ = false;            // the last data byte was CR: a NUL or LF after it is dropped
  std::array<Agreed, 256> ours_{};   // options on the door's side (DO/DONT asks for them)
  std::array<Agreed, 256> theirs_{}; // options on the caller's side (WILL/WONT offers them)
};

// Bytes for a telnet line: every 0xFF doubled, so that it reaches the caller as data.
[[nodiscard]] std::string TelnetEscape(std::string_view bytes);

} // namespace zevano::platform
