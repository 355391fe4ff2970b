#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zevano::doorrt {

class DisplayFiles;
class DoorServices;
class TimeWatch;

// Runs the command line of a ^X code for the caller (the session does, as a child program).
class CommandLineRunner {
public:
  virtual ~CommandLineRunner() = default;
  virtual void RunCommandLine(std::string_view command) = 0;
};

// The grammar of a backtick code: the backtick, a code letter (either case), arguments ("+",
// ",", "-", digits) and the colon that completes it. The interpreter, centring and the
// prompt words all read codes by these rules.
namespace backtick_code {
inline constexpr char kBacktick = '`';

[[nodiscard]] constexpr char Upper(char c) noexcept {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
[[nodiscard]] constexpr bool IsCodeLetter(char c) noexcept {
  const char u = Upper(c);
  return (u >= 'A' && u <= 'H') || u == 'L' || u == 'S' || u == 'X' || u == 'Y';
}
// What may follow the letter: an argument character or the closing colon.
[[nodiscard]] constexpr bool IsArgumentChar(char c) noexcept {
  return c == '+' || c == ',' || c == '-' || c == ':' || (c >= '0' && c <= '9');
}
// A character that may belong to a backtick code.
[[nodiscard]] constexpr bool IsCodeChar(char c) noexcept {
  return c == kBacktick || IsCodeLetter(c) || IsArgumentChar(c);
}
// The length of the complete code at the start of text ("`f14:" gives 5), 0 when none is.
[[nodiscard]] constexpr std::size_t CodeLength(std::string_view text) noexcept {
  if (text.size() < 3 || text[0] != kBacktick || !IsCodeLetter(text[1]))
    return 0;
  for (std::size_t i = 2; i < text.size() && IsArgumentChar(text[i]); ++i)
    if (text[i] == ':')
      return i + 1;
  return 0;
}
} // namespace backtick_code

// The in-text code language of the output device: backtick codes ("`f11:", "`g1,1:", "`c:")
// and the RemoteAccess control codes (^A ^F ^G ^K ^L ^W ^X ^Z with the ^F and ^K macros).
// Codes may be split across writes: the state carries over.
class CodeInterpreter {
public:
  static constexpr std::size_t kCodeMax = 10; // backtick code buffer, backtick included
  static constexpr std::size_t kNameMax = 80; // ^K! display-file names and ^X command lines
  static constexpr int kPromptNestingMax = 4; // language prompts shown from prompts

  // Codes act on every part of the runtime: the output device, the keyboards (^A), the line
  // (DTR), the local screen (around a command line) and the run's data (macros, prompts).
  CodeInterpreter(DoorServices &door, DisplayFiles &display, TimeWatch &time,
                  CommandLineRunner &commands)
      : door_(door), display_(display), time_(time), commands_(commands) {}
  CodeInterpreter(const CodeInterpreter &) = delete;
  CodeInterpreter &operator=(const CodeInterpreter &) = delete;

  // First step of the output device for every chunk: a chunk that begins with "`c:" moves the
  // cursor so that the line it holds is centred.
  void BeginChunk(std::string_view chunk);
  // One character from the AVATAR stage; returns the text to show (codes act directly).
  [[nodiscard]] std::string Feed(char c);

  void SetBacktickCodes(bool on) noexcept { backtick_codes_ = on; }
  [[nodiscard]] bool BacktickCodes() const noexcept { return backtick_codes_; }
  void SetControlCodes(bool on) noexcept { control_codes_ = on; }
  [[nodiscard]] bool ControlCodes() const noexcept { return control_codes_; }

  // While one lives, texts are outside input (node messages): the command-line and
  // display-file codes and the ^F and ^K macros do nothing.
  class OutsideText {
  public:
    explicit OutsideText(CodeInterpreter &codes) : codes_(codes) { ++codes_.outside_; }
    ~OutsideText() { --codes_.outside_; }
    OutsideText(const OutsideText &) = delete;
    OutsideText &operator=(const OutsideText &) = delete;

  private:
    CodeInterpreter &codes_;
  };
  [[nodiscard]] bool InOutsideText() const noexcept { return outside_ > 0; }
  // A backtick code or the argument of a control code is being collected.
  [[nodiscard]] bool Collecting() const noexcept {
    return !state_.code.empty() || state_.pending != Pending::kNone;
  }

  // The text of a line with its codes taken out and its macros expanded, cut at the first LF
  // and then at the first CR (what centring measures).
  [[nodiscard]] std::string CentringText(std::string_view text);

  // Runs f with a code state of its own, so that an unfinished code in a prompt or a display
  // file cannot take over the text around it.
  template <typename F> void WithOwnState(F &&f) {
    State saved = std::move(state_);
    state_ = State{};
    try {
      f();
    } catch (...) {
      state_ = std::move(saved);
      throw;
    }
    state_ = std::move(saved);
  }

private:
  enum class Pending { kNone, kFileName, kCommandLine, kAttribute, kPrompt, kKMacro, kFMacro };
  struct State {
    std::string code; // backtick code being collected
    Pending pending = Pending::kNone;
    std::string collected; // name, command line, hex digits or prompt digits
  };

  std::string Step(State &st, char c);
  std::string ControlStage(State &st, char c);
  std::string PlainThrough(State &st, std::string_view text);
  void Act(std::string_view code);
  void ShowPrompt(int n);
  void RunCommandLine(const std::string &command);

  DoorServices &door_;
  DisplayFiles &display_;
  TimeWatch &time_;
  CommandLineRunner &commands_;
  State state_;
  bool backtick_codes_ = true;
  bool control_codes_ = true;
  int outside_ = 0;
  int prompt_nesting_ = 0;
};

} // namespace zevano::doorrt
