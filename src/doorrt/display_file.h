#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zevano::doorrt {

class CallerLine;
class CodeInterpreter;
class Keyboards;
class OutputDevice;
class RunData;

// Line and column counting of a paged display: where in the text a screen page is full.
class PageCounter {
public:
  explicit PageCounter(int screen_length) noexcept : length_(screen_length) {}
  // How many bytes of text to write before the page prompt is due: all of them when the page
  // does not fill, else up to and including the byte that fills it (PageFull is then true).
  [[nodiscard]] std::size_t Take(std::string_view text) noexcept;
  [[nodiscard]] bool PageFull() const noexcept { return full_; }
  void NextPage() noexcept {
    line_ = 1;
    full_ = false;
  }

private:
  int length_;
  int column_ = 1;
  int line_ = 1;
  bool full_ = false;
};

// Display files: ShowFile with its choice of file by terminal, the hot keys that interrupt
// output, and the page prompt.
class DisplayFiles {
public:
  // Results of ShowFile besides the hot key pressed.
  static constexpr std::uint8_t kShown = 0;
  static constexpr std::uint8_t kNotFound = 1;
  static constexpr std::uint8_t kAnsweredNo = 2;
  static constexpr std::size_t kBlockBytes = 128;
  static constexpr int kNestingMax = 8;

  DisplayFiles(RunData &run, OutputDevice &output, Keyboards &keyboards, CallerLine &line,
               CodeInterpreter &codes)
      : run_(run), output_(output), keyboards_(keyboards), line_(line), codes_(codes) {}
  DisplayFiles(const DisplayFiles &) = delete;
  DisplayFiles &operator=(const DisplayFiles &) = delete;

  // Shows a display file: a base name gets the variant that suits the caller's terminal.
  // Returns 0 (shown), 1 (no file), 2 ("no" at the page prompt) or the hot key pressed.
  std::uint8_t ShowFile(std::string_view name, std::string_view hot_keys, std::uint8_t paging);
  // A file called up by ^K!: nested inside a running display, else with hot keys "sS", paged.
  void ShowFromCode(std::string_view name);

  // First step of the output device for every byte: whether the byte is to be skipped because
  // a hot key was pressed. Looks for a key while hot keys are set.
  [[nodiscard]] bool SuppressOutputByte();

  [[nodiscard]] const std::string &HotKeys() const noexcept { return hot_keys_; }
  void SetHotKeys(std::string keys) { hot_keys_ = std::move(keys); }
  [[nodiscard]] bool HotKeyPressed() const noexcept {
    return !hot_keys_.empty() && hot_keys_[0] == '\0';
  }
  [[nodiscard]] bool Running() const noexcept { return running_; }

  // The file a name stands for, by the lookup order of the display files; empty when none.
  [[nodiscard]] std::string FindFile(std::string_view name);

private:
  std::uint8_t ShowFileBody(std::string_view name, std::string_view hot_keys, std::uint8_t paging);
  bool CheckHotKey();
  enum class PageAnswer { kGoOn, kNo, kHotKey };
  // The page prompt: yes or non-stop go on (non-stop ends the paging), or "no"; a hot key
  // pressed while the prompt is written stops the display at once.
  PageAnswer PagePrompt(bool &paging);

  RunData &run_;
  OutputDevice &output_;
  Keyboards &keyboards_;
  CallerLine &line_;
  CodeInterpreter &codes_;
  std::string hot_keys_;
  bool running_ = false;
  std::uint8_t nested_paging_ = 1;
  int nesting_ = 0;
};

} // namespace zevano::doorrt
