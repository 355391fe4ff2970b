#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zevano::host {

// Telnet as a BBS sets the line up before it starts a door.
inline constexpr unsigned char kIac = 255;
inline constexpr unsigned char kDont = 254;
inline constexpr unsigned char kDo = 253;
inline constexpr unsigned char kWont = 252;
inline constexpr unsigned char kWill = 251;
inline constexpr unsigned char kSb = 250;
inline constexpr unsigned char kSe = 240;
inline constexpr unsigned char kOptBinary = 0;
inline constexpr unsigned char kOptEcho = 1;
inline constexpr unsigned char kOptSga = 3;
inline constexpr unsigned char kOptLinemode = 34;
inline constexpr unsigned char kOptTtype = 24;
inline constexpr unsigned char kOptNewEnviron = 39;
inline constexpr unsigned char kOptCharset = 42;

// The host echoes and sends characters at once (WILL ECHO, WILL SGA, DO SGA), both ways
// 8 bits (WILL and DO BINARY, for code page 437 and UTF-8), and no line mode on the caller's
// side (DONT LINEMODE).
[[nodiscard]] std::string_view NegotiationBytes();
// The answers a client owes to them (one per WILL and DO).
inline constexpr int kExpectedAnswers = 5;

// What the host asks about the caller's terminal after that, for the door's character set:
// DO TTYPE, DO NEW-ENVIRON, WILL CHARSET.
[[nodiscard]] std::string_view TerminalQuestions();

// What a client told of its terminal.
struct TerminalFacts {
  std::string ttype;                  // TTYPE IS, as sent (clients send it upper-cased)
  std::optional<std::string> lang;    // NEW-ENVIRON VAR or USERVAR LANG with a value
  std::optional<std::string> lc_all;  // ... LC_ALL
  std::optional<std::string> charset; // CHARSET ACCEPTED
};

// Reads the client's answers to TerminalQuestions (and any other telnet commands) and gives
// the subnegotiation requests they call for: TTYPE SEND, NEW-ENVIRON SEND for LANG and LC_ALL,
// CHARSET REQUEST of UTF-8 and IBM437.
class TerminalNegotiation {
public:
  // Takes complete commands (as LeadingCommands delimits them); returns what to send back.
  std::string Feed(std::string_view commands);
  // Every question has its answer (a refusal, or the subnegotiation that follows consent).
  [[nodiscard]] bool Done() const { return answered_ == 3 && pending_ == 0; }
  [[nodiscard]] const TerminalFacts &Facts() const { return facts_; }

private:
  void Subnegotiation(std::string_view body);
  void Answer(unsigned char verb, unsigned char option, std::string &reply);
  TerminalFacts facts_;
  int answered_ = 0; // of the three questions
  int pending_ = 0;  // subnegotiations asked for and not yet in
  bool asked_[3] = {false, false, false};
};

// What the facts say of the character set, for the door (ZEVANO_CHARSET_HINT): "utf-8" or
// "cp437", a blank and the reason; nothing when they do not tell (the door then asks the
// terminal itself). CHARSET decides first, then LC_ALL or LANG naming UTF-8, then a TTYPE of a
// BBS terminal (code page 437). A TTYPE such as XTERM tells nothing of the character set.
[[nodiscard]] std::optional<std::string> CharsetHint(const TerminalFacts &facts);

// The length of the complete telnet commands at the start of `bytes` (IAC IAC is a data byte
// and ends them, as does an unfinished command), and in `answers` how many of them were WILL,
// WONT, DO or DONT.
[[nodiscard]] std::size_t LeadingCommands(std::string_view bytes, int *answers = nullptr);

// The caller typing a line on a telnet line the host echoes: commands are left out, printable
// characters echoed up to a limit, BS and DEL rub out, CR (with NUL or LF after it) or a
// lone LF ends the line.
class TelnetLineEditor {
public:
  explicit TelnetLineEditor(std::size_t limit) : limit_(limit) {}
  // Takes received bytes up to the end of the line and appends what to echo to `echo`;
  // returns how many it took (the rest is the door's). Once a line is complete, Line() has it.
  std::size_t Feed(std::string_view bytes, std::string &echo);
  [[nodiscard]] const std::optional<std::string> &Line() const { return line_; }
  // The line ended in CR: a NUL or LF may still follow as part of the same Enter.
  [[nodiscard]] bool AfterCr() const { return state_ == State::kCr; }

private:
  enum class State { kData, kAfterIac, kOption, kSub, kSubIac, kCr };
  std::size_t limit_;
  State state_ = State::kData;
  std::string text_;
  std::optional<std::string> line_;
};

} // namespace zevano::host
