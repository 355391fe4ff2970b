#include "doorrt/charset_line.h"

#include <deque>

#include "platform/cp437.h"

namespace zevano::doorrt {
namespace {

void AppendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// A text byte: controls (and DEL) stay what they are, the upper half becomes its character.
void AppendText(std::string &out, std::uint8_t b) {
  if (b < 0x80)
    out.push_back(static_cast<char>(b));
  else
    AppendUtf8(out, platform::Cp437ToUnicode(b));
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

class Utf8Line final : public platform::Line {
public:
  explicit Utf8Line(std::unique_ptr<platform::Line> line) : line_(std::move(line)) {}

  bool Carrier() override { return line_->Carrier(); }

  bool ByteWaiting() override {
    // The first bytes of a character are no key yet.
    while (!keys_.empty() || line_->ByteWaiting()) {
      if (!keys_.empty())
        return true;
      const std::optional<std::uint8_t> b = line_->ReadByte();
      if (!b)
        break;
      if (const auto key = input_.Feed(*b))
        keys_.push_back(*key);
    }
    return !keys_.empty();
  }

  std::optional<std::uint8_t> ReadByte() override {
    if (!ByteWaiting())
      return std::nullopt;
    const std::uint8_t b = keys_.front();
    keys_.pop_front();
    return b;
  }

  void Send(std::string_view bytes) override {
    std::string out;
    output_.Feed(bytes, out);
    if (!out.empty())
      line_->Send(out);
  }
  bool OutputEmpty() override { return line_->OutputEmpty(); }
  void PurgeOutput() override { line_->PurgeOutput(); }
  void SetBreak(bool on) override { line_->SetBreak(on); }
  void SetDtr(bool raise) override { line_->SetDtr(raise); }
  void Close() override { line_->Close(); }
  int PollDescriptor() const override { return line_->PollDescriptor(); }

private:
  std::unique_ptr<platform::Line> line_;
  Utf8Output output_;
  Utf8Input input_;
  std::deque<std::uint8_t> keys_;
};

} // namespace

void Utf8Output::Feed(std::string_view bytes, std::string &out) {
  for (const char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    switch (avatar_.Feed(b)) {
    case AvatarStage::Step::kPass:
      AppendText(out, b);
      break;
    case AvatarStage::Step::kHeld:
      break;
    case AvatarStage::Step::kCommand:
      Command(out);
      break;
    case AvatarStage::Step::kNotCommand:
      avatar_.Clear();
      out.push_back(static_cast<char>(kAvatarCommand));
      AppendText(out, b);
      break;
    }
  }
}

void Utf8Output::Command(std::string &out) {
  const auto cmd = avatar_.Command();
  if (cmd[0] == kAvatarRepeat) { // ^Y char count
    out.push_back(static_cast<char>(cmd[0]));
    AppendText(out, cmd[1]);
    out.push_back(static_cast<char>(cmd[2]));
  } else if (cmd[0] == kAvatarCommand && cmd[1] == 0x0D) { // ^V ^M attr char rows columns
    out.append(cmd.begin(), cmd.begin() + 3);
    AppendText(out, cmd[3]);
    out.append(cmd.begin() + 4, cmd.end());
  } else if (cmd[0] == kAvatarCommand && cmd[1] == 0x19) { // ^V ^Y length pattern count
    const std::size_t length = cmd[2];
    std::string pattern;
    for (std::size_t i = 0; i < length; ++i)
      AppendText(pattern, cmd[3 + i]);
    const std::uint8_t times = cmd[3 + length];
    if (pattern.size() <= 255) {
      out.append(cmd.begin(), cmd.begin() + 2);
      out.push_back(static_cast<char>(pattern.size()));
      out += pattern;
      out.push_back(static_cast<char>(times));
    } else {
      // The longer UTF-8 pattern no longer fits its length byte: the repeats are written out.
      for (int t = 0; t < times; ++t)
        out += pattern;
    }
  } else {
    out.append(cmd.begin(), cmd.end());
  }
  avatar_.Clear();
}

std::optional<std::uint8_t> Utf8Input::Feed(std::uint8_t b) {
  if (missing_ > 0 && (b & 0xC0) == 0x80) {
    code_ = (code_ << 6) | (b & 0x3F);
    if (--missing_ > 0)
      return std::nullopt;
    if (code_ < least_ || code_ > 0x10FFFF)
      return std::nullopt;
    return platform::UnicodeToCp437(code_);
  }
  missing_ = 0; // a sequence broken off: its bytes are no key
  if (b < 0x80)
    return b;
  if (b >= 0xC2 && b <= 0xDF) {
    code_ = b & 0x1F;
    least_ = 0x80;
    missing_ = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    code_ = b & 0x0F;
    least_ = 0x800;
    missing_ = 2;
  } else if (b >= 0xF0 && b <= 0xF4) {
    code_ = b & 0x07;
    least_ = 0x10000;
    missing_ = 3;
  }
  return std::nullopt;
}

std::optional<CallerCharset> ParseCallerCharset(std::string_view name) {
  const std::string n = Lower(name);
  if (n.empty() || n == "cp437" || n == "ibm437")
    return CallerCharset::kCp437;
  if (n == "utf-8" || n == "utf8")
    return CallerCharset::kUtf8;
  if (n == "auto")
    return CallerCharset::kAuto;
  return std::nullopt;
}

std::unique_ptr<platform::Line> MakeUtf8Line(std::unique_ptr<platform::Line> line) {
  if (!line)
    return nullptr;
  return std::make_unique<Utf8Line>(std::move(line));
}

} // namespace zevano::doorrt
