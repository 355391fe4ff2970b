// The field editor: a text edited in place at the cursor, on both screens.
#include <algorithm>

#include "doorrt/remote_keys.h"
#include "doorrt/runtime.h"
#include "platform/local_terminal.h"

namespace zevano::doorrt {
namespace {

constexpr char kBackspace = 0x08;
constexpr char kCtrlV = 0x16;
constexpr char kCtrlY = 0x19;
constexpr int kNoExit = -1;

bool IsBlank(char c) { return c == ' '; }
bool IsControl(char c) {
  const auto u = static_cast<std::uint8_t>(c);
  return u < 0x20 || u == 0x7F;
}

// One edit of a field. The text is data (a phone number from the drop file), never a
// template: it is shown as written, a control character as a caret and a letter, so that none
// acts on either screen. The screen columns therefore differ from the text positions: `pos_` is
// the cursor's place in the text, `at_` its screen column counted from the field start.
class FieldEditor {
public:
  FieldEditor(Runtime &rt, std::string &text, std::size_t max, const CharSet &allowed,
              const CharSet &exits, char fill, bool codes)
      : rt_(rt), text_(text), max_(max), allowed_(allowed), exits_(exits), fill_(fill),
        codes_(codes) {}

  std::uint8_t Run(bool cursor_at_start) {
    ShowField(cursor_at_start);
    for (;;) {
      const char c = rt_.GetKey();
      const int code = c == '\0' ? ExtendedKey(static_cast<std::uint8_t>(rt_.GetKey())) : Key(c);
      first_ = false;
      MoveTo(pos_);
      if (code >= 0 && exits_.test(static_cast<std::size_t>(code)))
        return static_cast<std::uint8_t>(code);
    }
  }

private:
  // The text, the fill behind it to the field's length, and the cursor at its start or end.
  void ShowField(bool cursor_at_start) {
    at_ = Show(0, text_.size());
    if (at_ < max_) {
      rt_.RepeatChar(fill_, static_cast<std::uint8_t>(max_ - at_));
      at_ = max_;
    }
    pos_ = cursor_at_start ? 0 : text_.size();
    MoveTo(pos_);
  }

  // A cursor or editing key; the exit code it gives, or kNoExit.
  int ExtendedKey(std::uint8_t scan) {
    namespace sc = platform::scan;
    switch (scan) {
    case sc::kUp:
      return edit_exit::kUp;
    case sc::kDown:
      return edit_exit::kDown;
    case sc::kShiftTab:
      return edit_exit::kShiftTab;
    case sc::kLeft:
      if (pos_ == 0)
        return edit_exit::kLeftAtStart;
      --pos_;
      return kNoExit;
    case sc::kRight:
      if (pos_ >= text_.size())
        return edit_exit::kRightAtEnd;
      ++pos_;
      return kNoExit;
    case sc::kHome:
      pos_ = 0;
      return kNoExit;
    case sc::kEnd:
      pos_ = text_.size();
      return kNoExit;
    case sc::kIns:
      insert_ = !insert_;
      return kNoExit;
    case sc::kDel:
      EraseAt(pos_);
      return kNoExit;
    case kRuboutScan:
      Rubout();
      return kNoExit;
    case sc::kCtrlLeft:
      WordLeft();
      return kNoExit;
    case sc::kCtrlRight:
      WordRight();
      return kNoExit;
    default:
      return edit_exit::kOther;
    }
  }

  // A typed character: an editing control, a character of the field, or an exit.
  int Key(char c) {
    const auto u = static_cast<std::uint8_t>(c);
    if (c == kCtrlY) {
      EraseAll();
      pos_ = 0;
      return kNoExit;
    }
    if (c == kCtrlV) {
      insert_ = !insert_;
      return kNoExit;
    }
    if (c == kBackspace) {
      if (pos_ > 0) {
        --pos_;
        EraseAt(pos_);
      }
      return kNoExit;
    }
    if (allowed_.test(u) && (first_ || (pos_ < max_ && (!insert_ || text_.size() < max_))))
      return Type(c);
    if (!exits_.test(u)) {
      rt_.Write("\a");
      return kNoExit;
    }
    return u;
  }

  // A character of the field at the cursor: the first one typed replaces the whole text.
  int Type(char c) {
    if (first_) {
      EraseAll();
      pos_ = 0;
    }
    if (pos_ >= max_)
      return kNoExit;
    MoveTo(pos_);
    if (insert_) {
      text_.insert(pos_, 1, c);
      RedrawFrom(pos_, 0);
    } else if (pos_ < text_.size() && IsControl(text_[pos_]) != IsControl(c)) {
      // A character of another width: the rest of the text moves on the screen.
      const std::size_t width = Columns(0, text_.size());
      text_[pos_] = c;
      RedrawFrom(pos_, width);
    } else {
      if (pos_ < text_.size())
        text_[pos_] = c;
      else
        text_.push_back(c);
      at_ += Show(pos_, pos_ + 1);
    }
    ++pos_;
    return pos_ == max_ ? edit_exit::kFull : kNoExit;
  }

  // The caller's DEL: the character under the cursor, at the end the one before it.
  void Rubout() {
    if (pos_ < text_.size()) {
      EraseAt(pos_);
    } else if (pos_ > 0) {
      --pos_;
      EraseAt(pos_);
    }
  }

  void WordLeft() {
    while (pos_ > 0 && IsBlank(text_[pos_ - 1]))
      --pos_;
    while (pos_ > 0 && !IsBlank(text_[pos_ - 1]))
      --pos_;
  }

  void WordRight() {
    while (pos_ < text_.size() && !IsBlank(text_[pos_]))
      ++pos_;
    while (pos_ < text_.size() && IsBlank(text_[pos_]))
      ++pos_;
  }

  // The screen columns of text positions from..to.
  [[nodiscard]] std::size_t Columns(std::size_t from, std::size_t to) const {
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i)
      n += IsControl(text_[i]) ? 2 : 1;
    return n;
  }

  // Writes text positions from..to as shown; returns the columns written.
  std::size_t Show(std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i < to; ++i) {
      const char c = text_[i];
      if (IsControl(c)) {
        s += '^';
        s += static_cast<char>(static_cast<std::uint8_t>(c) ^ 0x40);
      } else {
        s += c;
        if (c == '`' && codes_)
          s += c;
      }
    }
    rt_.Write(s);
    return Columns(from, to);
  }

  // Puts the cursor before text position `target`. A move forward only starts from a
  // character of the text, never from the fill behind it.
  void MoveTo(std::size_t target) {
    const std::size_t to = Columns(0, target);
    if (to < at_) {
      rt_.Write(std::string(at_ - to, kBackspace));
    } else if (to > at_) {
      std::size_t from = 0;
      for (std::size_t c = 0; from < text_.size() && c < at_; ++from)
        c += IsControl(text_[from]) ? 2 : 1;
      Show(from, target);
    }
    at_ = to;
  }

  // Rewrites the text from pos to its end, and fill over whatever of the `old_width` columns
  // the text showed before it shrank.
  void RedrawFrom(std::size_t pos, std::size_t old_width) {
    at_ = Columns(0, pos) + Show(pos, text_.size());
    if (old_width > at_) {
      rt_.Write(std::string(old_width - at_, fill_));
      at_ = old_width;
    }
  }

  // Deletes the character at `p`, if there is one, and redraws the rest.
  void EraseAt(std::size_t p) {
    if (p >= text_.size())
      return;
    MoveTo(p);
    const std::size_t width = Columns(0, text_.size());
    text_.erase(p, 1);
    RedrawFrom(p, width);
  }

  void EraseAll() {
    MoveTo(text_.size());
    std::string s;
    for (std::size_t i = 0; i < at_; ++i) {
      s += kBackspace;
      s += fill_;
      s += kBackspace;
    }
    rt_.Write(s);
    text_.clear();
    at_ = 0;
  }

  Runtime &rt_;
  std::string &text_;
  const std::size_t max_;
  const CharSet &allowed_;
  const CharSet &exits_;
  const char fill_;
  const bool codes_; // backtick codes are on: a backtick of the text is shown doubled
  std::size_t pos_ = 0;
  std::size_t at_ = 0;
  bool insert_ = true;
  bool first_ = true; // no key yet: a character typed first replaces the text
};

} // namespace

std::uint8_t Runtime::EditField(std::string &text, int max_length, CharSet allowed,
                                const CharSet &exits, char fill, bool cursor_at_start) {
  const bool codes = stage_->CodesEnabled();
  if (codes)
    allowed.reset('`');
  const std::size_t max = static_cast<std::size_t>(std::clamp(max_length, 0, 255));
  if (text.size() > max)
    text.resize(max);
  FieldEditor editor(*this, text, max, allowed, exits, fill, codes);
  return editor.Run(cursor_at_start);
}

} // namespace zevano::doorrt
