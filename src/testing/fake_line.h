#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/line.h"
#include "platform/local_terminal.h"

namespace zevano::testing {

// A caller's line for unit tests: what the caller types is queued (at once, or from a moment
// on the clock it is given, so a testing::FakeClock drives the timing), what the door sends is
// recorded, and the modem lines are plain members.
class FakeLine final : public platform::Line {
public:
  explicit FakeLine(platform::Clock &clock) : clock_(clock) {}

  // Bytes the caller types, there from now on.
  void Type(std::string_view bytes);
  // Bytes that arrive once the clock has advanced by ms milliseconds.
  void TypeAfter(std::uint32_t ms, std::string_view bytes);
  // The carrier drops once the clock has advanced by ms milliseconds.
  void HangUpAfter(std::uint32_t ms);
  // What was sent so far, and taking it (the record starts empty again).
  [[nodiscard]] const std::string &Sent() const noexcept { return sent_; }
  std::string TakeSent();

  bool carrier = true;
  bool dtr = true;
  bool output_empty = true;
  bool closed = false;
  int purges = 0;
  std::vector<bool> breaks; // every SetBreak call in order
  // Every call made, by name, for tests that a line is left alone ("Carrier", "Send", ...).
  std::vector<std::string> calls;

  bool Carrier() override;
  bool ByteWaiting() override;
  std::optional<std::uint8_t> ReadByte() override;
  void Send(std::string_view bytes) override;
  bool OutputEmpty() override;
  void PurgeOutput() override;
  void SetBreak(bool on) override;
  void SetDtr(bool raise) override;
  void Close() override;

private:
  struct Pending {
    std::uint64_t at_ms;
    std::uint8_t byte;
  };
  [[nodiscard]] std::uint64_t NowMs() const;

  platform::Clock &clock_;
  std::deque<Pending> input_;
  std::string sent_;
  std::optional<std::uint64_t> hangup_at_ms_;
};

// A local terminal for unit tests: keys are queued, the rendered screen is kept.
class FakeTerminal final : public platform::LocalTerminal {
public:
  void Press(platform::LocalKey key) { keys.push_back(key); }
  void Press(std::uint8_t scan) { keys.push_back(platform::LocalKey{0, scan}); }
  void Type(std::string_view text);

  std::deque<platform::LocalKey> keys;
  platform::ScreenCells shown{};
  int column = 0;
  int row = 0;
  int renders = 0;
  int beeps = 0;
  bool closed = false;

  void Render(const platform::ScreenCells &cells, int col, int r) override;
  std::optional<platform::LocalKey> ReadKey() override;
  void Beep() override { ++beeps; }
  void Close() override { closed = true; }
  // Row r (1-based) of what was last rendered, as 80 bytes.
  [[nodiscard]] std::string ShownRow(int r) const;
};

} // namespace zevano::testing
