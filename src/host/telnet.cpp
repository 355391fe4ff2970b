/*
 * Handles the host's side of telnet: the opening commands, the questions about the terminal, and a
 * line typed by the caller. TerminalNegotiation turns consents into requests and the answers to
 * those into facts, from which CharsetHint draws its hint. It needs whole commands, and
 * LeadingCommands measures how many bytes at the front of a buffer are such commands. The line
 * editor instead keeps its state between calls and takes input cut at any byte.
 */
#include "host/telnet.h"

#include <initializer_list>

namespace zevano::host {

std::string_view NegotiationBytes() {
  // Static, because the returned view points into it. Built from a list of characters, it keeps
  // the zero of kOptBinary, at which a C string would end.
  static const std::string bytes{
      static_cast<char>(kIac), static_cast<char>(kWill), static_cast<char>(kOptEcho),
      static_cast<char>(kIac), static_cast<char>(kWill), static_cast<char>(kOptSga),
      static_cast<char>(kIac), static_cast<char>(kDo),   static_cast<char>(kOptSga),
      static_cast<char>(kIac), static_cast<char>(kWill), static_cast<char>(kOptBinary),
      static_cast<char>(kIac), static_cast<char>(kDo),   static_cast<char>(kOptBinary),
      static_cast<char>(kIac), static_cast<char>(kDont), static_cast<char>(kOptLinemode)};
  return bytes;
}

namespace {

constexpr unsigned char kSubIs = 0;
constexpr unsigned char kSubSend = 1;
constexpr unsigned char kEnvVar = 0;
constexpr unsigned char kEnvValue = 1;
constexpr unsigned char kEnvEsc = 2;
constexpr unsigned char kEnvUserVar = 3;
constexpr unsigned char kCharsetRequest = 1;
constexpr unsigned char kCharsetAccepted = 2;
constexpr unsigned char kCharsetRejected = 3;
constexpr std::size_t kFactLimit = 64;

std::string Bytes(std::initializer_list<unsigned char> bytes) {
  std::string s;
  for (unsigned char b : bytes)
    s.push_back(static_cast<char>(b));
  return s;
}

// The body is not escaped: a 0xFF in it would have to be doubled first, and the bodies built below
// contain none.
std::string Sub(unsigned char option, std::string_view body) {
  return Bytes({kIac, kSb, option}) + std::string(body) + Bytes({kIac, kSe});
}

// The body of a subnegotiation with IAC IAC as one 0xFF.
std::string Unescaped(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    out.push_back(body[i]);
    if (static_cast<unsigned char>(body[i]) == kIac && i + 1 < body.size() &&
        static_cast<unsigned char>(body[i + 1]) == kIac)
      ++i;
  }
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The option's place in asked_, or -1 for an option the host asked nothing about.
int QuestionIndex(unsigned char option) {
  return option == kOptTtype ? 0 : option == kOptNewEnviron ? 1 : option == kOptCharset ? 2 : -1;
}

} // namespace

std::string_view TerminalQuestions() {
  static const std::string bytes =
      Bytes({kIac, kDo, kOptTtype, kIac, kDo, kOptNewEnviron, kIac, kWill, kOptCharset});
  return bytes;
}

void TerminalNegotiation::Answer(unsigned char verb, unsigned char option, std::string &reply) {
  const int q = QuestionIndex(option);
  // Only the first answer to a question counts. A repeated WILL TTYPE would otherwise send the
  // request again and raise pending_ for a second reply that may not come.
  if (q < 0 || asked_[q])
    return;
  asked_[q] = true;
  ++answered_;
  // Consent to our DO is WILL, to our WILL (CHARSET) DO.
  const bool consent = option == kOptCharset ? verb == kDo : verb == kWill;
  if (!consent)
    return;
  ++pending_;
  if (option == kOptTtype) {
    reply += Sub(kOptTtype, Bytes({kSubSend}));
  } else if (option == kOptNewEnviron) {
    reply +=
        Sub(kOptNewEnviron, Bytes({kSubSend, kEnvVar}) + "LANG" + Bytes({kEnvVar}) + "LC_ALL" +
                                Bytes({kEnvUserVar}) + "LANG" + Bytes({kEnvUserVar}) + "LC_ALL");
  } else {
    // The first semicolon tells the client which character separates the names.
    reply += Sub(kOptCharset, Bytes({kCharsetRequest}) + ";UTF-8;IBM437");
  }
}

void TerminalNegotiation::Subnegotiation(std::string_view raw) {
  const std::string body = Unescaped(raw);
  if (body.size() < 2)
    return;
  const auto option = static_cast<unsigned char>(body[0]);
  const auto kind = static_cast<unsigned char>(body[1]);
  const std::string_view rest = std::string_view(body).substr(2);
  if (option == kOptTtype && kind == kSubIs) {
    facts_.ttype = std::string(rest.substr(0, kFactLimit));
  } else if (option == kOptNewEnviron && kind == kSubIs) {
    // VAR or USERVAR name [VALUE value], one after the other; ESC quotes the next byte.
    std::string name, value;
    bool in_value = false, has_value = false;
    // Closes one variable. A name without a VALUE leaves its fact unset, which is not the same as
    // an empty value. If LANG comes both as VAR and as USERVAR, the later value stays.
    auto flush = [&] {
      if (has_value && (name == "LANG" || name == "LC_ALL"))
        (name == "LANG" ? facts_.lang : facts_.lc_all) = value.substr(0, kFactLimit);
      name.clear();
      value.clear();
      in_value = has_value = false;
    };
    for (std::size_t i = 0; i < rest.size(); ++i) {
      const auto b = static_cast<unsigned char>(rest[i]);
      if (b == kEnvVar || b == kEnvUserVar) {
        flush();
      } else if (b == kEnvValue) {
        in_value = has_value = true;
      } else {
        char c = rest[i];
        // The quoted byte skips the tests above, so a 0 to 3 inside a value does not start a new
        // field.
        if (b == kEnvEsc && i + 1 < rest.size())
          c = rest[++i];
        (in_value ? value : name).push_back(c);
      }
    }
    // The last variable has no successor to close it.
    flush();
  } else if (option == kOptCharset && (kind == kCharsetAccepted || kind == kCharsetRejected)) {
    if (kind == kCharsetAccepted)
      facts_.charset = std::string(rest.substr(0, kFactLimit));
  } else {
    // Leaves before the countdown, so an unexpected subnegotiation does not pass for an awaited
    // one. A rejected CHARSET does count: it brings no fact but ends the wait.
    return;
  }
  if (pending_ > 0)
    --pending_;
}

// Skips bytes outside commands and keeps nothing for the next call, so a command cut at the end of
// the input is lost.
std::string TerminalNegotiation::Feed(std::string_view commands) {
  std::string reply;
  auto at = [&commands](std::size_t i) { return static_cast<unsigned char>(commands[i]); };
  std::size_t i = 0;
  while (i + 1 < commands.size()) {
    if (at(i) != kIac) {
      ++i;
      continue;
    }
    const unsigned char cmd = at(i + 1);
    if (cmd >= kWill && cmd <= kDont && i + 2 < commands.size()) {
      Answer(cmd, at(i + 2), reply);
      i += 3;
    } else if (cmd == kSb) {
      std::size_t end = i + 2;
      // An IAC is stepped over together with the byte after it: 255 255 240 in the body is an
      // escaped 0xFF and a 240, not the end.
      while (end + 1 < commands.size() && !(at(end) == kIac && at(end + 1) == kSe))
        end += at(end) == kIac ? 2 : 1;
      Subnegotiation(commands.substr(i + 2, end - (i + 2)));
      i = end + 2;
    } else {
      i += 2;
    }
  }
  return reply;
}

// A character set named by the client comes first, then its locale, then its terminal's name; a
// CHARSET answer not known here falls through to the next.
std::optional<std::string> CharsetHint(const TerminalFacts &facts) {
  if (facts.charset) {
    const std::string c = Upper(*facts.charset);
    if (c == "UTF-8" || c == "UTF8")
      return "utf-8 CHARSET " + *facts.charset;
    if (c == "IBM437" || c == "CP437" || c == "IBM-437")
      return "cp437 CHARSET " + *facts.charset;
  }
  // Has to stay a reference: the address compared below tells which variable it was. An empty
  // LC_ALL counts as unset.
  const std::optional<std::string> &locale =
      facts.lc_all && !facts.lc_all->empty() ? facts.lc_all : facts.lang;
  if (locale) {
    const std::string l = Upper(*locale);
    if (l.find("UTF-8") != std::string::npos || l.find("UTF8") != std::string::npos)
      return "utf-8 NEW-ENVIRON " + std::string(&locale == &facts.lc_all ? "LC_ALL=" : "LANG=") +
             *locale;
  }
  const std::string t = Upper(facts.ttype);
  for (const char *bbs : {"SYNCTERM", "ANSI-BBS", "PCANSI", "PC-ANSI", "NETRUNNER", "QODEM"})
    if (t == bbs)
      return "cp437 TTYPE " + facts.ttype;
  return std::nullopt;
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
      if (done + 2 >= bytes.size())
        break;
      done += 3;
      ++seen;
    } else if (cmd == kSb) {
      std::size_t i = done + 2;
      while (i + 1 < bytes.size() && !(at(i) == kIac && at(i + 1) == kSe))
        i += at(i) == kIac ? 2 : 1;
      // No IAC SE yet: `done` stays before the subnegotiation, so the caller can try again with
      // more bytes.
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
    // With the line complete, only the byte after a CR is still looked at, as it may belong to the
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
      // This byte is not part of the Enter and is not counted, so it stays with the caller of
      // Feed.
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
        // Steps back, blanks the character and steps back again; with no text left nothing is
        // sent, so the cursor stays at the start of the line.
        echo += "\b \b";
      }
    } else if (b >= 0x20 && b < 0x7F && text_.size() < limit_) {
      // Bytes over the limit are dropped without an echo, so the screen shows what is kept.
      text_.push_back(static_cast<char>(b));
      echo.push_back(static_cast<char>(b));
    }
  }
  return i;
}

} // namespace zevano::host
