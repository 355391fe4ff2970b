/*
 * Separates telnet commands from data one byte at a time. Feed runs the state machine and passes
 * command bytes to Command, which picks the next state; the option byte after a verb goes to
 * Negotiate, which records the agreement and queues any answer through Answer. All progress lives
 * in members, so a sequence may break off at any byte and resume in the next Feed. Nothing is sent
 * from here: the user of the class must transmit `replies` as they are.
 */
#include "platform/telnet.h"

namespace zevano::platform {
namespace {

bool WeDo(std::uint8_t option) {
  return option == TelnetReceiver::kEcho || option == TelnetReceiver::kSuppressGoAhead ||
         option == TelnetReceiver::kBinary;
}

// Narrower than WeDo: a caller offering WILL ECHO is told DONT ECHO.
bool TheyMay(std::uint8_t option) { return option == TelnetReceiver::kBinary; }

} // namespace

void TelnetReceiver::Feed(std::span<const std::uint8_t> bytes, std::string &data,
                          std::string &replies) {
  for (const std::uint8_t b : bytes) {
    switch (state_) {
    case State::kData:
      if (b == kIac) {
        state_ = State::kIac;
      } else if (after_cr_ && (b == 0 || b == '\n')) {
        // Cleared after one drop, so CR LF LF gives CR and one LF. Commands leave the flag alone,
        // so a LF is still dropped when a command sits between it and its CR.
        after_cr_ = false; // the second half of an Enter
      } else {
        data.push_back(static_cast<char>(b));
        after_cr_ = b == '\r';
      }
      break;
    case State::kIac:
      // Set before Command runs, because Command may move on to kOption or kSub; a later
      // assignment would undo that.
      state_ = State::kData;
      if (b == kIac) {
        data.push_back(static_cast<char>(kIac));
        after_cr_ = false;
      } else {
        Command(b, replies);
      }
      break;
    case State::kOption:
      state_ = State::kData;
      Negotiate(b, replies);
      break;
    case State::kSub:
      if (b == kIac)
        state_ = State::kSubIac;
      break;
    case State::kSubIac:
      if (b == kSe) {
        state_ = State::kData;
      } else if (b == kIac) {
        state_ = State::kSub; // a doubled 0xFF inside the subnegotiation
      } else {
        // A subnegotiation that lacks its end must not swallow the keys after it.
        state_ = State::kData;
        Command(b, replies);
      }
      break;
    }
  }
}

void TelnetReceiver::Command(std::uint8_t command, std::string & /*replies*/) {
  switch (command) {
  case kWill:
  case kWont:
  case kDo:
  case kDont:
    verb_ = command;
    state_ = State::kOption;
    break;
  case kSb:
    state_ = State::kSub;
    break;
  default:
    break; // NOP, GA, AYT, break, interrupt and the rest: nothing the door acts on
  }
}

void TelnetReceiver::Negotiate(std::uint8_t option, std::string &replies) {
  switch (verb_) {
  case kDo: {
    const bool yes = WeDo(option);
    const Agreed now = yes ? Agreed::kYes : Agreed::kNo;
    // kUnknown differs from both answers, so a first request is always answered, even with a
    // refusal. The first DO ECHO yields 255 251 1, a repeat yields nothing.
    if (ours_[option] != now)
      Answer(yes ? kWill : kWont, option, replies);
    ours_[option] = now;
    break;
  }
  case kDont:
    // A first DONT also counts as a change and gets one WONT.
    if (ours_[option] != Agreed::kNo)
      Answer(kWont, option, replies);
    ours_[option] = Agreed::kNo;
    break;
  case kWill: {
    const bool yes = TheyMay(option);
    const Agreed now = yes ? Agreed::kYes : Agreed::kNo;
    if (theirs_[option] != now)
      Answer(yes ? kDo : kDont, option, replies);
    theirs_[option] = now;
    break;
  }
  case kWont:
    if (theirs_[option] != Agreed::kNo)
      Answer(kDont, option, replies);
    theirs_[option] = Agreed::kNo;
    break;
  default:
    break;
  }
}

void TelnetReceiver::Answer(std::uint8_t verb, std::uint8_t option, std::string &replies) {
  replies.push_back(static_cast<char>(kIac));
  replies.push_back(static_cast<char>(verb));
  replies.push_back(static_cast<char>(option));
}

std::string TelnetEscape(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    out.push_back(c);
    // Compared as unsigned, since a signed char holding 0xFF is -1 and would never equal 255. The
    // bytes 65 255 66 become 65 255 255 66.
    if (static_cast<std::uint8_t>(c) == TelnetReceiver::kIac)
      out.push_back(c);
  }
  return out;
}

} // namespace zevano::platform
