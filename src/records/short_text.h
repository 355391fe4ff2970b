#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zevano::records {

// A text field of a file record: one length byte (0..N) and N bytes of code page 437.
// A length byte above N is clamped to N; the bytes behind the text are never looked at.
template <std::size_t N> class ShortText {
public:
  static_assert(N >= 1 && N <= 255);
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kFieldSize = N + 1;

  ShortText() = default;
  // Longer texts are cut to N characters.
  ShortText(std::string_view text) : text_(text.substr(0, std::min(text.size(), N))) {} // NOLINT
  ShortText(const std::string &text) : ShortText(std::string_view(text)) {}             // NOLINT
  ShortText(const char *text) : ShortText(std::string_view(text)) {}                    // NOLINT

  [[nodiscard]] static ShortText Decode(std::span<const std::uint8_t> field) {
    ShortText t;
    const std::size_t len = std::min<std::size_t>(field[0], N);
    t.text_.assign(reinterpret_cast<const char *>(field.data() + 1), len);
    return t;
  }
  // Writes length byte, text and zero bytes behind it.
  void Encode(std::span<std::uint8_t> field) const {
    field[0] = static_cast<std::uint8_t>(text_.size());
    std::fill(field.begin() + 1, field.begin() + kFieldSize, std::uint8_t{0});
    std::copy(text_.begin(), text_.end(), field.begin() + 1);
  }

  [[nodiscard]] const std::string &str() const noexcept { return text_; }
  [[nodiscard]] std::string_view view() const noexcept { return text_; }
  [[nodiscard]] std::size_t size() const noexcept { return text_.size(); }
  [[nodiscard]] bool empty() const noexcept { return text_.empty(); }
  friend bool operator==(const ShortText &a, const ShortText &b) = default;
  friend bool operator==(const ShortText &a, std::string_view b) { return a.text_ == b; }
  friend bool operator==(const ShortText &a, const std::string &b) { return a.text_ == b; }
  friend bool operator==(const ShortText &a, const char *b) { return a.text_ == b; }

private:
  std::string text_;
};

// Decodes / encodes a ShortText<N> at an offset of a record buffer.
template <std::size_t N>
[[nodiscard]] ShortText<N> GetText(std::span<const std::uint8_t> rec, std::size_t off) {
  return ShortText<N>::Decode(rec.subspan(off, N + 1));
}
template <std::size_t N>
void PutText(std::span<std::uint8_t> rec, std::size_t off, const ShortText<N> &t) {
  t.Encode(rec.subspan(off, N + 1));
}

} // namespace zevano::records
