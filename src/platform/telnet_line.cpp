/*
 * Wraps a raw line so that its user sees only the caller's data while telnet negotiation happens
 * underneath. Input is pulled through the receiver by ByteWaiting, which ReadByte calls first, so
 * option requests are answered only when one of the two is called. Output is escaped on the way
 * down; the remaining calls pass straight through.
 */
#include "platform/telnet_line.h"

#include <deque>
#include <string>

#include "platform/telnet.h"

namespace zevano::platform {
namespace {

class TelnetLine final : public Line {
public:
  explicit TelnetLine(std::unique_ptr<Line> raw) : raw_(std::move(raw)) {}

  bool Carrier() override { return raw_->Carrier(); }

  bool ByteWaiting() override {
    // Commands alone are no key: take received bytes until data turns up or none is left.
    while (data_.empty() && raw_->ByteWaiting()) {
      const std::optional<std::uint8_t> b = raw_->ReadByte();
      if (!b)
        break;
      std::string data;
      std::string replies;
      // One byte yields at most one data byte, so the loop stops at the first key and leaves later
      // input in the raw line.
      receiver_.Feed(std::span(&*b, 1), data, replies);
      data_.insert(data_.end(), data.begin(), data.end());
      // Goes to raw_ directly: this class's Send would double the 0xFF that starts each answer.
      if (!replies.empty())
        raw_->Send(replies);
    }
    return !data_.empty();
  }

  std::optional<std::uint8_t> ReadByte() override {
    if (!ByteWaiting())
      return std::nullopt;
    const auto b = static_cast<std::uint8_t>(data_.front());
    data_.pop_front();
    return b;
  }

  void Send(std::string_view bytes) override { raw_->Send(TelnetEscape(bytes)); }
  bool OutputEmpty() override { return raw_->OutputEmpty(); }
  void PurgeOutput() override { raw_->PurgeOutput(); }
  void SetBreak(bool on) override { raw_->SetBreak(on); }
  void SetDtr(bool raise) override { raw_->SetDtr(raise); }
  void Close() override { raw_->Close(); }
  int PollDescriptor() const override { return raw_->PollDescriptor(); }

private:
  std::unique_ptr<Line> raw_;
  TelnetReceiver receiver_;
  std::deque<char> data_;
};

} // namespace

// A null line stays null, so a TelnetLine always has a raw_ to call.
std::unique_ptr<Line> MakeTelnetLine(std::unique_ptr<Line> raw) {
  if (!raw)
    return nullptr;
  return std::make_unique<TelnetLine>(std::move(raw));
}

} // namespace zevano::platform
