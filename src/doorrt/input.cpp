// Keys from both keyboards, the background checks of every poll and line input.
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
constexpr std::uint8_t kScanF1 = platform::scan::kF1;
constexpr std::uint8_t kScanF10 = platform::scan::kF10;

} // namespace

// The caller's bytes while one key is translated: waits poll the line (no spinning).
class Runtime::LineSource final : public RemoteByteSource {
public:
  explicit LineSource(Runtime &rt) : rt_(rt) {}
  std::optional<std::uint8_t> NextWithin(int timeout_ms) override {
    if (auto b = rt_.line_->ReadByte())
      return b;
    rt_.FlushSend();
    platform::WaitReadable({rt_.line_->PollDescriptor()}, timeout_ms, rt_.clock_);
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
  platform::WaitReadable({line_fd, term_fd}, timeout, clock_);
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
  const std::uint32_t now = platform::TicksOf(clock_.Now());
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

} // namespace zevano::doorrt
