// Keys from both keyboards, the background checks of every poll, line input and the field
// editor.
#include <algorithm>
#include <utility>

#include "doorrt/remote_keys.h"
#include "doorrt/runtime.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/process.h"

namespace zevano::doorrt {
namespace {

constexpr char kBackspace = 0x08;
constexpr char kEnter = 0x0D;
constexpr char kCtrlV = 0x16;
constexpr char kCtrlY = 0x19;
constexpr std::uint8_t kScanF1 = platform::scan::kF1;
constexpr std::uint8_t kScanF10 = platform::scan::kF10;

bool IsBlank(char c) { return c == ' '; }
bool IsControl(char c) {
  const auto u = static_cast<std::uint8_t>(c);
  return u < 0x20 || u == 0x7F;
}

} // namespace

// The caller's bytes while one key is translated: waits poll the line (no spinning).
class Runtime::LineSource final : public RemoteByteSource {
public:
  explicit LineSource(Runtime &rt) : rt_(rt) {}
  std::optional<std::uint8_t> NextWithin(int timeout_ms) override {
    if (auto b = rt_.line_->ReadByte())
      return b;
    rt_.FlushSend();
    platform::WaitReadable({rt_.line_->PollDescriptor()}, timeout_ms);
    return rt_.line_->ReadByte();
  }
  std::uint8_t NextWaiting() override {
    for (;;) {
      if (auto b = rt_.line_->ReadByte())
        return *b;
      rt_.PeriodicCheck();
      rt_.IdleWait(kIdleWaitMs);
    }
  }

private:
  Runtime &rt_;
};

void Runtime::CarrierLost() {
  WriteLog("Carrier lost.");
  platform::ExitProgram(0);
}

void Runtime::PeriodicCheck() {
  if (in_exit_handler_ || !flags_.door_started)
    return;
  if (CallerGone())
    CarrierLost();
  polls_->PeriodicCheck(*this);
}

bool Runtime::CallerGone() {
  // Only the caller's line tells, once it is open: before that a busy lock or a slow start is
  // no hang-up (a signal that came meanwhile counts then). A hang-up or termination signal
  // counts in LocalMode too: the terminal or the BBS is gone.
  if (!line_reached_)
    return false;
  return platform::HangupRequested() || (!flags_.local_mode && !Carrier());
}

void Runtime::IdleWait(int timeout_ms) {
  FlushSend();
  RenderLocal();
  int timeout = timeout_ms;
  int term_fd = -1;
  if (terminal_) {
    const int pending = terminal_->PendingMs();
    if (pending >= 0)
      timeout = std::min(timeout, pending);
    term_fd = terminal_->PollDescriptor();
  }
  const int line_fd = (!flags_.local_mode && line_) ? line_->PollDescriptor() : -1;
  if (timeout <= 0)
    return;
  platform::WaitReadable({line_fd, term_fd}, timeout);
}

void Runtime::PollLocalKeyboard() {
  if (!terminal_ || local_keys_.size() >= kKeyBufferLimit)
    return;
  const auto key = terminal_->ReadKey();
  if (!key)
    return;
  if (!key->Extended()) {
    local_keys_.push_back(static_cast<char>(key->ch));
    return;
  }
  if (!flags_.door_started) {
    local_keys_.push_back('\0');
    local_keys_.push_back(static_cast<char>(key->scan));
    return;
  }
  if (polls_->LocalExtendedKey(*this, key->scan))
    return;
  if (key->scan >= kScanF1 && key->scan <= kScanF10)
    return; // status pages, never the door's
  local_keys_.push_back('\0');
  local_keys_.push_back(static_cast<char>(key->scan));
}

void Runtime::PollRemote() {
  if (flags_.local_mode || !line_ || remote_keys_.size() >= kKeyBufferLimit)
    return;
  auto first = std::exchange(next_remote_byte_, std::nullopt);
  if (!first)
    first = line_->ReadByte();
  if (!first)
    return;
  LineSource source(*this);
  const std::size_t had = remote_keys_.size();
  // A sequence that stood for no key leaves nothing: the byte that cut it short is read on.
  while (first) {
    first = TranslateRemoteKey(*first, source, remote_keys_);
    if (remote_keys_.size() != had)
      break;
  }
  next_remote_byte_ = first;
}

bool Runtime::OutputInsideSequence() {
  // About a second: a door that leaves a sequence open longer does not stop the clock.
  constexpr std::uint32_t kLongestWaitTicks = 18;
  if (!sent_sequence_.Open() && !avatar_.Collecting() && !stage_->HoldsCode()) {
    sequence_seen_.reset();
    return false;
  }
  const std::uint32_t now = platform::BiosTicks();
  if (!sequence_seen_)
    sequence_seen_ = now;
  return now >= *sequence_seen_ && now - *sequence_seen_ <= kLongestWaitTicks;
}

bool Runtime::KeyAvailable() {
  if (!flags_.door_started) {
    PollLocalKeyboard();
    return !local_keys_.empty();
  }
  if (OutputInsideSequence())
    return !local_keys_.empty() || !remote_keys_.empty();
  PeriodicCheck();
  PollLocalKeyboard();
  PollRemote();
  const bool pending = !local_keys_.empty() || !remote_keys_.empty();
  polls_->IdleWatch(*this, pending);
  return pending;
}

char Runtime::GetKey() {
  if (!flags_.door_started) {
    while (!KeyAvailable())
      IdleWait(kIdleWaitMs);
    const char c = local_keys_.front();
    local_keys_.erase(0, 1);
    last_remote_ = false;
    return c;
  }
  while (!KeyAvailable())
    IdleWait(kIdleWaitMs);
  // The second half of an extended key comes from the side its first half came from.
  const bool remote = remote_prefix_taken_ || local_keys_.empty();
  std::string &buffer = remote ? remote_keys_ : local_keys_;
  if (buffer.empty()) { // cannot happen after KeyAvailable; keeps the buffers safe anyway
    remote_prefix_taken_ = local_prefix_taken_ = false;
    return GetKey();
  }
  const char c = buffer.front();
  buffer.erase(0, 1);
  bool &prefix = remote ? remote_prefix_taken_ : local_prefix_taken_;
  prefix = !prefix && c == '\0';
  (remote ? local_prefix_taken_ : remote_prefix_taken_) = false;
  last_remote_ = remote;
  return c;
}

void Runtime::UngetKey(char c, bool remote) {
  std::string &buffer = remote ? remote_keys_ : local_keys_;
  if (buffer.size() < 255)
    buffer.insert(buffer.begin(), c);
}

void Runtime::DiscardRemoteKeys() {
  if (line_)
    while (line_->ByteWaiting())
      (void)line_->ReadByte();
  remote_keys_.clear();
  remote_prefix_taken_ = false;
}

void Runtime::FlushKeys() {
  while (KeyAvailable())
    (void)GetKey();
}

char Runtime::WaitForKey(const CharSet &keys) {
  for (;;) {
    char c = GetKey();
    if (c == '\0') {
      (void)GetKey(); // an extended key counts as character 0
      c = '\0';
    }
    if (keys.test(static_cast<std::uint8_t>(c)))
      return c;
  }
}

std::string Runtime::ReadLine() {
  std::string line;
  for (;;) {
    const char c = GetKey();
    const auto u = static_cast<std::uint8_t>(c);
    // An extended key is read whole and ignored; the caller's DEL erases as Backspace does,
    // the cursor being at the end of the line.
    const bool rubout = c == '\0' && static_cast<std::uint8_t>(GetKey()) == kRuboutScan;
    if (c == '\0' && !rubout)
      continue;
    if (c == kEnter) {
      WriteLine();
      return line;
    }
    if (c == kBackspace || rubout) {
      if (!line.empty()) {
        line.pop_back();
        Write("\b \b");
      }
      continue;
    }
    if (u < 0x20)
      continue;
    // The buffer holds 126 characters and CR LF: what does not fit is dropped.
    if (line.size() >= kLineInputMax)
      continue;
    line.push_back(c);
    Write(c == '`' && stage_->CodesEnabled() ? std::string_view("``") : std::string_view(&c, 1));
  }
}

std::uint8_t Runtime::EditField(std::string &text, int max_length, CharSet allowed,
                                const CharSet &exits, char fill, bool cursor_at_start) {
  const bool codes = stage_->CodesEnabled();
  if (codes)
    allowed.reset('`');
  const std::size_t max = static_cast<std::size_t>(std::clamp(max_length, 0, 255));
  if (text.size() > max)
    text.resize(max);

  // The text is data (a phone number from the drop file), never a template: it is shown as
  // written, a control character as a caret and a letter, so that none acts on either screen.
  // The screen columns therefore differ from the text positions.
  auto columns = [&](std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i)
      n += IsControl(text[i]) ? 2 : 1;
    return n;
  };
  auto show = [&](std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i < to; ++i) {
      const char c = text[i];
      if (IsControl(c)) {
        s += '^';
        s += static_cast<char>(static_cast<std::uint8_t>(c) ^ 0x40);
      } else {
        s += c;
        if (c == '`' && codes)
          s += c;
      }
    }
    Write(s);
    return columns(from, to);
  };

  // `at` is the screen column of the cursor, counted from the field start. A move forward only
  // starts from a character of the text, never from the fill behind it.
  std::size_t at = 0;
  auto move_to = [&](std::size_t target) {
    const std::size_t to = columns(0, target);
    if (to < at) {
      Write(std::string(at - to, kBackspace));
    } else if (to > at) {
      std::size_t from = 0;
      for (std::size_t c = 0; from < text.size() && c < at; ++from)
        c += IsControl(text[from]) ? 2 : 1;
      show(from, target);
    }
    at = to;
  };
  // Rewrites the text from pos to its end, and fill over whatever of the `old_width` columns
  // the text showed before it shrank.
  auto redraw_from = [&](std::size_t pos, std::size_t old_width) {
    at = columns(0, pos) + show(pos, text.size());
    if (old_width > at) {
      Write(std::string(old_width - at, fill));
      at = old_width;
    }
  };
  // Deletes the character at `p`, if there is one, and redraws the rest.
  auto erase_at = [&](std::size_t p) {
    if (p >= text.size())
      return;
    move_to(p);
    const std::size_t width = columns(0, text.size());
    text.erase(p, 1);
    redraw_from(p, width);
  };
  auto erase_all = [&]() {
    move_to(text.size());
    std::string s;
    for (std::size_t i = 0; i < at; ++i) {
      s += kBackspace;
      s += fill;
      s += kBackspace;
    }
    Write(s);
    text.clear();
    at = 0;
  };

  at = show(0, text.size());
  if (at < max) {
    RepeatChar(fill, static_cast<std::uint8_t>(max - at));
    at = max;
  }
  std::size_t pos = cursor_at_start ? 0 : text.size();
  move_to(pos);

  bool insert = true;
  bool first = true;
  for (;;) {
    int code = -1;
    const char c = GetKey();
    const auto u = static_cast<std::uint8_t>(c);
    if (c == '\0') {
      const auto scan = static_cast<std::uint8_t>(GetKey());
      namespace sc = platform::scan;
      switch (scan) {
      case sc::kUp:
        code = edit_exit::kUp;
        break;
      case sc::kDown:
        code = edit_exit::kDown;
        break;
      case sc::kShiftTab:
        code = edit_exit::kShiftTab;
        break;
      case sc::kLeft:
        if (pos > 0)
          --pos;
        else
          code = edit_exit::kLeftAtStart;
        break;
      case sc::kRight:
        if (pos < text.size())
          ++pos;
        else
          code = edit_exit::kRightAtEnd;
        break;
      case sc::kHome:
        pos = 0;
        break;
      case sc::kEnd:
        pos = text.size();
        break;
      case sc::kIns:
        insert = !insert;
        break;
      case sc::kDel:
        erase_at(pos);
        break;
      case kRuboutScan:
        if (pos < text.size()) {
          erase_at(pos);
        } else if (pos > 0) {
          --pos;
          erase_at(pos);
        }
        break;
      case sc::kCtrlLeft:
        while (pos > 0 && IsBlank(text[pos - 1]))
          --pos;
        while (pos > 0 && !IsBlank(text[pos - 1]))
          --pos;
        break;
      case sc::kCtrlRight:
        while (pos < text.size() && !IsBlank(text[pos]))
          ++pos;
        while (pos < text.size() && IsBlank(text[pos]))
          ++pos;
        break;
      default:
        code = edit_exit::kOther;
        break;
      }
    } else if (c == kCtrlY) {
      erase_all();
      pos = 0;
    } else if (c == kCtrlV) {
      insert = !insert;
    } else if (c == kBackspace) {
      if (pos > 0) {
        --pos;
        erase_at(pos);
      }
    } else if (allowed.test(u) && (first || (pos < max && (!insert || text.size() < max)))) {
      if (first) {
        erase_all();
        pos = 0;
      }
      if (pos < max) {
        move_to(pos);
        if (insert) {
          text.insert(pos, 1, c);
          redraw_from(pos, 0);
        } else if (pos < text.size() && IsControl(text[pos]) != IsControl(c)) {
          // A character of another width: the rest of the text moves on the screen.
          const std::size_t width = columns(0, text.size());
          text[pos] = c;
          redraw_from(pos, width);
        } else {
          if (pos < text.size())
            text[pos] = c;
          else
            text.push_back(c);
          at += show(pos, pos + 1);
        }
        ++pos;
        if (pos == max)
          code = edit_exit::kFull;
      }
    } else if (!exits.test(u)) {
      Write("\a");
    } else {
      code = u;
    }
    first = false;
    move_to(pos);
    if (code >= 0 && exits.test(static_cast<std::size_t>(code)))
      return static_cast<std::uint8_t>(code);
  }
}

} // namespace zevano::doorrt
