/*
 * Builds the host's opening telnet commands and reads what the caller sends back. LeadingCommands
 * looks at a whole buffer and keeps no state, so an unfinished command has to be offered again
 * with more bytes. TelnetLineEditor keeps its state between calls, so a command may be split
 * anywhere.
 */
#include "host/telnet.h"

namespace zevano::host {

std::string_view NegotiationBytes() {
  static const std::string bytes{
      static_cast<char>(kIac), static_cast<char>(kWill), static_cast<char>(kOptEcho),
      static_cast<char>(kIac), static_cast<char>(kWill), static_cast<char>(kOptSga),
      static_cast<char>(kIac), static_cast<char>(kDo),   static_cast<char>(kOptSga),
      static_cast<char>(kIac), static_cast<char>(kWill), static_cast<char>(kOptBinary),
      static_cast<char>(kIac), static_cast<char>(kDo),   static_cast<char>(kOptBinary),
      static_cast<char>(kIac), static_cast<char>(kDont), static_cast<char>(kOptLinemode)};
  return bytes;
}

std::size_t LeadingCommands(std::string_view bytes, int *answers) {
  std::size_t done = 0;
  int seen = 0;
  auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  while (done + 1 < bytes.size() && at(done) == kIac) {
    const unsigned char cmd = at(done + 1);
    if (cmd == kIac)
      break; // a literal 0xFF: data for the door
    if (cmd >= kWill && cmd <= kDont) {
      // Stops before the command, so that the length returned never cuts one in half.
      if (done + 2 >= bytes.size())
        break;
      done += 3;
      ++seen;
    } else if (cmd == kSb) {
      std::size_t i = done + 2;
      // Steps over IAC and the byte after it as a pair. In IAC IAC SE the second IAC is data, and
      // the SE after it does not end the subnegotiation.
      while (i + 1 < bytes.size() && !(at(i) == kIac && at(i + 1) == kSe))
        i += at(i) == kIac ? 2 : 1;
      if (i + 1 >= bytes.size())
        break;
      done = i + 2;
    } else {
      done += 2;
    }
  }
  if (answers)
    *answers = seen;
  return done;
}

std::size_t TelnetLineEditor::Feed(std::string_view bytes, std::string &echo) {
  std::size_t i = 0;
  for (; i < bytes.size(); ++i) {
    // After a CR one more byte has to be looked at, since it may be the NUL or LF of the same
    // Enter.
    if (line_ && state_ != State::kCr)
      break;
    const auto b = static_cast<unsigned char>(bytes[i]);
    switch (state_) {
    case State::kAfterIac:
      if (b >= kWill && b <= kDont)
        state_ = State::kOption;
      else if (b == kSb)
        state_ = State::kSub;
      else
        state_ = State::kData; // IAC IAC and two-byte commands: nothing for a name
      continue;
    case State::kOption:
      state_ = State::kData;
      continue;
    case State::kSub:
      if (b == kIac)
        state_ = State::kSubIac;
      continue;
    case State::kSubIac:
      state_ = b == kSe ? State::kData : State::kSub;
      continue;
    case State::kCr:
      state_ = State::kData;
      if (b == 0 || b == '\n')
        continue;
      // Not part of the Enter: the byte is left untaken for the door, and the state set above
      // makes later calls stop at once.
      if (line_)
        return i;
      break;
    case State::kData:
      break;
    }
    if (b == kIac) {
      state_ = State::kAfterIac;
    } else if (b == '\r' || b == '\n') {
      if (b == '\r')
        state_ = State::kCr;
      line_ = text_;
      echo += "\r\n";
    } else if (b == 8 || b == 127) {
      if (!text_.empty()) {
        text_.pop_back();
        echo += "\b \b";
      }
    } else if (b >= 0x20 && b < 0x7F && text_.size() < limit_) {
      text_.push_back(static_cast<char>(b));
      echo.push_back(static_cast<char>(b));
    }
  }
  return i;
}

} // namespace zevano::host
