#include "doorrt/remote_keys.h"

#include <gtest/gtest.h>

#include <deque>

namespace zevano::doorrt {
namespace {

using namespace std::string_literals;

// Bytes that arrive at once; `late` bytes only arrive for a waiting read, as the rest of a
// sequence that came in a later read of the line.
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
    if (late.empty())
      throw std::runtime_error("waited for a byte that never comes");
    const auto b = late.front();
    late.pop_front();
    return b;
  }
};

// Every key of a byte stream, as the runtime reads them one after the other.
std::string Translate(std::string_view bytes, std::string_view late = {}) {
  Source src;
  for (char c : bytes)
    src.now.push_back(static_cast<std::uint8_t>(c));
  for (char c : late)
    src.late.push_back(static_cast<std::uint8_t>(c));
  std::string keys;
  std::optional<std::uint8_t> next;
  while (next || !src.now.empty() || !src.late.empty()) {
    std::uint8_t first = 0;
    if (next) {
      first = *next;
    } else {
      first = src.NextWaiting();
    }
    next = TranslateRemoteKey(first, src, keys);
  }
  return keys;
}

TEST(RemoteKeys, TranslationTable) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"a"s, "a"s},
      {"\r"s, "\r"s},
      {"\x08"s, "\x08"s},         // Backspace of the BBS terminals, as it is
      {"\x01"s, "\0s"s},          // ^A Ctrl-Left
      {"\x03"s, "\0Q"s},          // ^C PgDn
      {"\x06"s, "\0t"s},          // ^F Ctrl-Right
      {"\x07"s, "\0S"s},          // ^G Del
      {"\x12"s, "\0I"s},          // ^R PgUp
      {"\x16"s, "\0R"s},          // ^V Ins
      {"\x7f"s, "\0\x0e"s},       // DEL: Backspace or Delete, as the field has it
      {"\x00H"s, "\0H"s},         // an extended key as it is
      {"\x00"s, ""s},             // 00h with nothing after it: nothing
      {"\x1b"s, "\x1b"s},         // a lone ESC
      {"\x1bx"s, "\x1bx"s},       // ESC and a letter typed at once
      {"\x1b\x1b"s, "\x1b\x1b"s}, // Esc twice
      {"\x1b\x1b[A"s, "\x1b\0H"s},
      {"\x1b[A\x1b[B\x1b[C\x1b[D"s, "\0H\0P\0M\0K"s},
      {"\x1b[H\x1b[F\x1b[K"s, "\0G\0O\0O"s},
      {"\x1b[1~\x1b[7~"s, "\0G\0G"s},                 // Home: VT, rxvt
      {"\x1b[4~\x1b[8~"s, "\0O\0O"s},                 // End
      {"\x1b[3~\x1b[2~"s, "\0S\0R"s},                 // Delete, Insert
      {"\x1b[5~\x1b[6~"s, "\0I\0Q"s},                 // PgUp, PgDn
      {"\x1b[1;5C\x1b[1;2D\x1b[3;5~"s, "\0M\0K\0S"s}, // with modifiers: the plain key
      {"\x1b[Z"s, "\0\x0f"s},                         // Shift-Tab
      {"\x1bOA\x1bOB\x1bOC\x1bOD"s, "\0H\0P\0M\0K"s}, // SS3 cursor keys
      {"\x1bOH\x1bOF"s, "\0G\0O"s},
      // Sequences without a key of the door are read whole and dropped.
      {"\x1b[15~x"s, "x"s},
      {"\x1b[?1;2c1"s, "1"s}, // a terminal's answer to a question never asked
      {"\x1b[200~2"s, "2"s},  // bracketed paste start
      {"\x1b[[A3"s, "3"s},    // the Linux console's F1
      {"\x1bOP4"s, "4"s},     // SS3 F1
      {"\x1b[99999999999~5"s, "5"s},
      // A control byte or ESC cuts a sequence short and is a key of its own.
      {"\x1b[1\r"s, "\r"s},
      {"\x1b[1\x1b[A"s, "\0H"s},
      {"\x1bO\x1b[B"s, "\0P"s},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(Translate(c.in), c.out);
  }
}

TEST(RemoteKeys, SequencesSplitAcrossReads) {
  struct Case {
    std::string now;
    std::string late;
    std::string out;
  };
  const Case cases[] = {
      {"\x1b[", "A", "\0H"s},    {"\x1b[", "1~", "\0G"s}, {"\x1b[4", "~", "\0O"s},
      {"\x1b[1;", "5C", "\0M"s}, {"\x1bO", "F", "\0O"s},  {"\x1b[1", "5~x", "x"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.now + "|" + c.late));
    EXPECT_EQ(Translate(c.now, c.late), c.out);
  }
}

TEST(RemoteKeys, LoneEscWaitsTenTimes) {
  Source src;
  std::string keys;
  EXPECT_EQ(TranslateRemoteKey(0x1B, src, keys), std::nullopt);
  EXPECT_EQ(keys, "\x1b");
  EXPECT_EQ(src.waits, kLoneEscWaits);
}

} // namespace
} // namespace zevano::doorrt
