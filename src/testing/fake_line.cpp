#include "testing/fake_line.h"

#include "platform/clock.h"

namespace zevano::testing {

std::uint64_t FakeLine::NowMs() const {
  const platform::DateTime t = clock_.Now();
  return ((static_cast<std::uint64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 +
         static_cast<std::uint64_t>(t.hundredths) * 10;
}

void FakeLine::Type(std::string_view bytes) { TypeAfter(0, bytes); }

void FakeLine::TypeAfter(std::uint32_t ms, std::string_view bytes) {
  const std::uint64_t at = NowMs() + ms;
  for (char c : bytes)
    input_.push_back(Pending{at, static_cast<std::uint8_t>(c)});
}

void FakeLine::HangUpAfter(std::uint32_t ms) { hangup_at_ms_ = NowMs() + ms; }

std::string FakeLine::TakeSent() {
  std::string s;
  s.swap(sent_);
  return s;
}

bool FakeLine::Carrier() {
  calls.emplace_back("Carrier");
  if (hangup_at_ms_ && NowMs() >= *hangup_at_ms_)
    carrier = false;
  return carrier && !closed;
}

bool FakeLine::ByteWaiting() {
  calls.emplace_back("ByteWaiting");
  return !input_.empty() && input_.front().at_ms <= NowMs();
}

std::optional<std::uint8_t> FakeLine::ReadByte() {
  calls.emplace_back("ReadByte");
  if (input_.empty() || input_.front().at_ms > NowMs())
    return std::nullopt;
  const std::uint8_t b = input_.front().byte;
  input_.pop_front();
  return b;
}

void FakeLine::Send(std::string_view bytes) {
  calls.emplace_back("Send");
  if (carrier && !closed)
    sent_.append(bytes);
}

bool FakeLine::OutputEmpty() {
  calls.emplace_back("OutputEmpty");
  return output_empty;
}

void FakeLine::PurgeOutput() {
  calls.emplace_back("PurgeOutput");
  ++purges;
}

void FakeLine::SetBreak(bool on) {
  calls.emplace_back("SetBreak");
  breaks.push_back(on);
}

void FakeLine::SetDtr(bool raise) {
  calls.emplace_back("SetDtr");
  dtr = raise;
  if (!raise)
    carrier = false; // lowering DTR hangs up
}

void FakeLine::Close() {
  calls.emplace_back("Close");
  closed = true;
}

void FakeTerminal::Type(std::string_view text) {
  for (char c : text)
    keys.push_back(platform::LocalKey{static_cast<std::uint8_t>(c), 0});
}

void FakeTerminal::Render(const platform::ScreenCells &cells, int col, int r) {
  shown = cells;
  column = col;
  row = r;
  ++renders;
}

std::optional<platform::LocalKey> FakeTerminal::ReadKey() {
  if (keys.empty())
    return std::nullopt;
  const platform::LocalKey k = keys.front();
  keys.pop_front();
  return k;
}

std::string FakeTerminal::ShownRow(int r) const {
  std::string s;
  for (int c = 0; c < platform::kScreenColumns; ++c)
    s.push_back(static_cast<char>(
        shown[static_cast<std::size_t>((r - 1) * platform::kScreenColumns + c)].ch));
  return s;
}

} // namespace zevano::testing
