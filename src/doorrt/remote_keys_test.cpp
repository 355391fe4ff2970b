#include "doorrt/remote_keys.h"

#include <gtest/gtest.h>

#include <deque>

namespace zevano::doorrt {
namespace {

// Bytes that arrive at once; `late` bytes only arrive for a waiting read.
struct Source final : RemoteByteSource {
  std::deque<std::uint8_t> now;
  std::deque<std::uint8_t> late;
  int waits = 0;
  std::optional<std::uint8_t> NextWithin(int) override {
    ++waits;
    if (now.empty())
      return std::nullopt;
    const auto b = now.front();
    now.pop_front();
    return b;
  }
  std::uint8_t NextWaiting() override {
    if (!now.empty())
      return *NextWithin(0);
    const auto b = late.front();
    late.pop_front();
    return b;
  }
};

std::string Translate(std::string_view bytes, std::string_view late = {}) {
  Source src;
  for (std::size_t i = 1; i < bytes.size(); ++i)
    src.now.push_back(static_cast<std::uint8_t>(bytes[i]));
  for (char c : late)
    src.late.push_back(static_cast<std::uint8_t>(c));
  std::string keys;
  TranslateRemoteKey(static_cast<std::uint8_t>(bytes[0]), src, keys);
  return keys;
}

TEST(RemoteKeys, TranslationTable) {
  using namespace std::string_literals;
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"a"s, "a"s},         {"\x01"s, "\0s"s}, // Ctrl-Left
      {"\x03"s, "\0Q"s},                       // PgDn
      {"\x06"s, "\0t"s},                       // Ctrl-Right
      {"\x07"s, "\0S"s},                       // Del
      {"\x12"s, "\0I"s},                       // PgUp
      {"\x16"s, "\0R"s},                       // Ins
      {"\x7f"s, "\0S"s},                       // DEL arrives as the Del key too
      {"\x00H"s, "\0H"s},                      // an extended key as it is
      {"\x00"s, ""s},                          // 00h with nothing after it: nothing
      {"\x1b"s, "\x1b"s},                      // a lone ESC
      {"\x1bx"s, "\x1bx"s}, {"\x1b[A"s, "\0H"s},    {"\x1b[B"s, "\0P"s},
      {"\x1b[C"s, "\0M"s},  {"\x1b[D"s, "\0K"s},    {"\x1b[H"s, "\0G"s},
      {"\x1b[K"s, "\0O"s},  {"\x1b[Z"s, "\x1b[Z"s}, {"\r"s, "\r"s},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(Translate(c.in), c.out);
  }
}

TEST(RemoteKeys, LoneEscWaitsTenTimesAndTheFinalCharacterAsLongAsItTakes) {
  Source src;
  std::string keys;
  TranslateRemoteKey(0x1B, src, keys);
  EXPECT_EQ(keys, "\x1b");
  EXPECT_EQ(src.waits, kLoneEscWaits);
  EXPECT_EQ(Translate("\x1b[", "A"), std::string("\0H", 2));
}

} // namespace
} // namespace zevano::doorrt
