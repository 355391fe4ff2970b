#include "door/testing/fake_door_io.h"

#include <algorithm>

namespace zevano::door {
namespace {

bool IsCodeChar(char c) {
  const char u = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return (u >= '0' && u <= '9') || u == '+' || u == '-' || u == ',' || u == ':' ||
         (u >= 'A' && u <= 'H') || u == 'L' || u == 'S' || u == 'X' || u == 'Y';
}

// The text as shown, without its colour codes, up to the end of its first line.
std::string Visible(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`') {
      std::size_t j = i + 1;
      while (j < text.size() && IsCodeChar(text[j]) && text[j] != ':')
        ++j;
      i = j;
      continue;
    }
    if (text[i] == '\r' || text[i] == '\n')
      break;
    out.push_back(text[i]);
  }
  return out;
}

} // namespace

void FakeDoorIo::Clear() {
  for (auto &r : chars_)
    r.fill(' ');
  for (auto &r : attrs_)
    r.fill(3);
  column_ = row_ = 1;
  attr_ = 3;
}

void FakeDoorIo::Type(std::string_view keys) {
  const std::uint64_t at = events_.empty() ? elapsed_ms_ : std::max(elapsed_ms_, events_.back().ms);
  events_.push_back({at, std::string(keys), {}});
}

void FakeDoorIo::TypeAt(std::uint64_t ms, std::string_view keys) {
  auto it = std::upper_bound(events_.begin(), events_.end(), ms,
                             [](std::uint64_t t, const Event &e) { return t < e.ms; });
  events_.insert(it, {ms, std::string(keys), {}});
}

void FakeDoorIo::At(std::uint64_t ms, std::function<void()> action) {
  auto it = std::upper_bound(events_.begin(), events_.end(), ms,
                             [](std::uint64_t t, const Event &e) { return t < e.ms; });
  events_.insert(it, {ms, {}, std::move(action)});
}

void FakeDoorIo::TakeDueKeys() {
  while (!events_.empty() && events_.front().ms <= elapsed_ms_) {
    Event e = std::move(events_.front());
    events_.pop_front();
    if (e.action)
      e.action();
    for (char c : e.keys)
      keys_.push_back(c);
  }
}

void FakeDoorIo::Advance(std::uint64_t ms) {
  const std::uint64_t end = elapsed_ms_ + ms;
  while (!events_.empty() && events_.front().ms <= end) {
    const std::uint64_t t = std::max(events_.front().ms, elapsed_ms_);
    clock_.Advance(t - elapsed_ms_);
    elapsed_ms_ = t;
    TakeDueKeys();
  }
  clock_.Advance(end - elapsed_ms_);
  elapsed_ms_ = end;
  polls_without_time_ = 0;
}

void FakeDoorIo::Tick() {
  if (--budget_ < 0)
    throw Runaway();
}

std::string FakeDoorIo::Row(int row) const {
  const auto &r = chars_.at(static_cast<std::size_t>(row - 1));
  return std::string(r.begin(), r.end());
}

std::string FakeDoorIo::TextAt(int column, int row, std::size_t length) const {
  return Row(row).substr(static_cast<std::size_t>(column - 1), length);
}

std::uint8_t FakeDoorIo::AttrAt(int column, int row) const {
  return attrs_.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(column - 1));
}

// ---- output ----

void FakeDoorIo::NewLine() {
  if (row_ < 25) {
    ++row_;
    return;
  }
  for (int r = 0; r < 24; ++r) {
    chars_[static_cast<std::size_t>(r)] = chars_[static_cast<std::size_t>(r) + 1];
    attrs_[static_cast<std::size_t>(r)] = attrs_[static_cast<std::size_t>(r) + 1];
  }
  chars_[24].fill(' ');
  attrs_[24].fill(attr_);
}

void FakeDoorIo::Put(char c) {
  switch (c) {
  case '\r':
    column_ = 1;
    return;
  case '\n':
    NewLine();
    return;
  case '\t':
    column_ = std::min(80, (column_ - 1) / 8 * 8 + 9);
    return;
  case kWaitForEnter:
    while (GetKey() != '\r') {
    }
    return;
  default:
    break;
  }
  if (column_ > 80) {
    column_ = 1;
    NewLine();
  }
  chars_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] = c;
  attrs_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] = attr_;
  ++column_;
}

void FakeDoorIo::Write(std::string_view text) {
  Tick();
  written.insert(written.end(), text.begin(), text.end());
  writes.push_back({column_, row_, std::string(text)});
  if (text.size() >= 3 && text[0] == '`' && (text[1] == 'c' || text[1] == 'C') && text[2] == ':') {
    const std::size_t len = Visible(text).size();
    column_ = len > 80 ? 1 : 41 - static_cast<int>(len / 2);
  }
  for (char c : text) {
    if (code_ == "`" && c == '`') { // two backticks show one
      code_.clear();
      Put(c);
      continue;
    }
    if (!code_.empty()) {
      if (IsCodeChar(c) && code_.size() < 10) {
        code_.push_back(c);
        if (c != ':')
          continue;
        const char letter = static_cast<char>(code_[1] | 0x20);
        const int n = std::atoi(code_.c_str() + 2);
        if (letter == 'f')
          SetForeground(static_cast<std::uint8_t>(n));
        if (letter == 'b')
          SetBackground(static_cast<std::uint8_t>(n));
        code_.clear();
        continue;
      }
      const std::string shown = code_;
      code_.clear();
      for (char s : shown)
        Put(s);
    }
    if (c == '`') {
      code_ = "`";
      continue;
    }
    Put(c);
  }
}

void FakeDoorIo::SetForeground(std::uint8_t colour) {
  Tick();
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (colour & 0x0F) | (colour >= 16 ? 0x80 : 0));
}

void FakeDoorIo::SetBackground(std::uint8_t colour) {
  Tick();
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((colour & 7) << 4));
}

void FakeDoorIo::MoveCursor(int column, int row) {
  Tick();
  column_ = std::clamp(column, 1, 80);
  row_ = std::clamp(row, 1, 25);
}

void FakeDoorIo::ClearScreen() {
  Tick();
  Clear();
}

void FakeDoorIo::RepeatChar(char c, std::uint8_t count) { Write(std::string(count, c)); }

std::uint8_t FakeDoorIo::ShowFile(std::string_view name, std::string_view hot_keys) {
  (void)hot_keys;
  shown_files.emplace_back(name);
  const auto it = display_files.find(std::string(name));
  if (it == display_files.end())
    return 1;
  Write(it->second);
  return 0;
}

// ---- input ----

bool FakeDoorIo::KeyAvailable() {
  TakeDueKeys();
  if (!keys_.empty())
    return true;
  if (++polls_without_time_ > 100000)
    throw Runaway();
  return false;
}

char FakeDoorIo::GetKey() {
  Tick();
  TakeDueKeys();
  while (keys_.empty()) {
    if (events_.empty())
      throw NoMoreKeys();
    Advance(events_.front().ms > elapsed_ms_ ? events_.front().ms - elapsed_ms_ : 0);
  }
  const char c = keys_.front();
  keys_.pop_front();
  return c;
}

char FakeDoorIo::WaitForKey(const KeySet &keys) {
  for (;;) {
    char c = GetKey();
    if (c == 0) {
      (void)GetKey();
      c = 0;
    }
    if (keys.test(static_cast<unsigned char>(c)))
      return c;
  }
}

char FakeDoorIo::EditField(std::string &text, int max_length, const KeySet &allowed,
                           const KeySet &exits, char fill) {
  const int column = column_;
  const int row = row_;
  const auto max = static_cast<std::size_t>(max_length);
  if (text.size() > max)
    text.resize(max);
  auto draw = [&] {
    MoveCursor(column, row);
    std::string shown = text;
    shown.append(max - text.size(), fill);
    for (char c : shown)
      Put(c);
    MoveCursor(column + static_cast<int>(text.size()), row);
  };
  draw();
  bool first = true;
  for (;;) {
    const char c = GetKey();
    if (c == 0) {
      const char scan = GetKey();
      const char code = scan == 'H' ? kEditUp : scan == 'P' ? kEditDown : 0;
      first = false;
      if (code != 0 && exits.test(static_cast<unsigned char>(code))) {
        edits.push_back(text);
        return code;
      }
      continue;
    }
    if (c == '\b') {
      if (!text.empty())
        text.pop_back();
      first = false;
      draw();
      continue;
    }
    if (allowed.test(static_cast<unsigned char>(c)) && (first || text.size() < max)) {
      if (first)
        text.clear();
      first = false;
      text.push_back(c);
      draw();
      continue;
    }
    first = false;
    if (exits.test(static_cast<unsigned char>(c))) {
      edits.push_back(text);
      return c;
    }
  }
}

void FakeDoorIo::Idle(int timeout_ms) {
  TakeDueKeys();
  if (!keys_.empty())
    return;
  std::uint64_t ms = static_cast<std::uint64_t>(std::max(timeout_ms, 1));
  if (!events_.empty() && events_.front().ms > elapsed_ms_)
    ms = std::min(ms, events_.front().ms - elapsed_ms_);
  Advance(ms);
}

} // namespace zevano::door
