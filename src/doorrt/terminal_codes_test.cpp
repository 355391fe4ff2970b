#include "doorrt/terminal_codes.h"

#include <gtest/gtest.h>

namespace zevano::doorrt {
namespace {

struct AttrCase {
  std::uint8_t sent;
  std::uint8_t wanted;
  const char *ansi;
};

TEST(AnsiAttribute, ShortestSequences) {
  const AttrCase cases[] = {
      {0x07, 0x07, ""},
      {0x07, 0x0E, "\x1b[1;33m"},      // yellow: intensity on, brown foreground
      {0x0E, 0x07, "\x1b[0m"},         // intensity off needs the reset; grey is the default
      {0x07, 0x03, "\x1b[36m"},        // cyan
      {0x07, 0x17, "\x1b[44m"},        // blue background only
      {0x07, 0x87, "\x1b[5m"},         // blink on
      {0x87, 0x07, "\x1b[0m"},         // blink off
      {0x8F, 0x1C, "\x1b[0;1;31;44m"}, // reset, then intensity, red, blue background
      {0x0F, 0x01, "\x1b[0;34m"},      // reset keeps only what is not default
      {0x1F, 0x17, "\x1b[0;44m"},
      {0x03, 0x0B, "\x1b[1m"}, // only intensity newly on
      {0x70, 0x07, "\x1b[37;40m"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.sent) << " -> " << int(c.wanted));
    EXPECT_EQ(AnsiAttribute(c.sent, c.wanted), c.ansi);
  }
}

TEST(AvatarAttribute, BlinkAloneOrWholeAttribute) {
  EXPECT_EQ(AvatarAttribute(0x07, 0x07), "");
  EXPECT_EQ(AvatarAttribute(0x07, 0x87), std::string("\x16\x02"));
  EXPECT_EQ(AvatarAttribute(0x07, 0x0E), std::string("\x16\x01\x0E"));
  EXPECT_EQ(AvatarAttribute(0x87, 0x07), std::string("\x16\x01\x07"));
  EXPECT_EQ(AvatarAttribute(0x07, 0x9E), std::string("\x16\x01\x1E\x16\x02"));
}

TEST(Colours, ForegroundAndBackgroundRules) {
  EXPECT_EQ(WithForeground(0x87, 14), 0x0E); // 0-15 clears blink
  EXPECT_EQ(WithForeground(0x17, 30), 0x9E); // 16+ sets blink, keeps the background
  EXPECT_EQ(WithForeground(0x70, 255), 0xFF);
  EXPECT_EQ(WithBackground(0x8E, 9), 0x9E); // colour and 7
}

struct MoveCase {
  int fx, fy, x, y;
  const char *ansi;
};

TEST(AnsiMove, CandidateSelection) {
  const MoveCase cases[] = {
      {5, 5, 5, 5, ""},
      {10, 5, 1, 1, "\x1b[H"},
      {10, 5, 1, 7, "\x1b[7H"},
      {10, 5, 20, 1, "\x1b[;20H"},
      {10, 5, 10, 3, "\x1b[2A"},
      {10, 5, 10, 12, "\x1b[7B"},
      {10, 5, 4, 5, "\x1b[6D"},
      {10, 5, 40, 5, "\x1b[30C"},
      {10, 5, 40, 20, "\x1b[20;40H"},
      {1, 20, 1, 1, "\x1b[H"},   // ESC[H beats ESC[19A
      {10, 1, 15, 1, "\x1b[5C"}, // shorter than ESC[;15H
      {1, 15, 1, 9, "\x1b[9H"},  // ties with ESC[6A: the earlier candidate wins
      {30, 10, 30, 1, "\x1b[9A"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.fx << "," << c.fy << " -> " << c.x << "," << c.y);
    EXPECT_EQ(AnsiMove(c.fx, c.fy, c.x, c.y), c.ansi);
  }
}

TEST(AvatarMove, SingleStepsOrPosition) {
  EXPECT_EQ(AvatarMove(5, 5, 5, 6), std::string("\x16\x04"));
  EXPECT_EQ(AvatarMove(5, 5, 5, 4), std::string("\x16\x03"));
  EXPECT_EQ(AvatarMove(5, 5, 6, 5), std::string("\x16\x06"));
  EXPECT_EQ(AvatarMove(5, 5, 4, 5), std::string("\x16\x05"));
  EXPECT_EQ(AvatarMove(5, 5, 70, 20), std::string("\x16\x08\x14\x46"));
  EXPECT_EQ(AvatarMove(5, 5, 5, 5), "");
}

TEST(SequenceWatch, OpenFromEscapeToTheFinalByte) {
  struct C {
    const char *bytes;
    bool open;
  } cases[] = {
      {"text", false},
      {"\x1b", true},
      {"\x1b[", true},
      {"\x1b[0;1", true},
      {"\x1b[0;1;31m", false},
      {"\x1b[?25", true},
      {"\x1b[?25l", false},
      {"\x1b(", true},
      {"\x1b(B", false},
      {"\x1b"
       "7",
       false},
      {"\x1b[12\r", false},
      {"\x1b[1\x1b", true},
      {"\x1b[2J\x1b[10;20Hx", false},
  };
  for (const C &c : cases) {
    SequenceWatch w;
    w.Feed(c.bytes);
    EXPECT_EQ(w.Open(), c.open) << ::testing::PrintToString(std::string(c.bytes));
  }
  // A sequence split over two writes stays open until its end comes.
  SequenceWatch w;
  w.Feed("A\x1b[1;3");
  EXPECT_TRUE(w.Open());
  w.Feed("1mB");
  EXPECT_FALSE(w.Open());
}

} // namespace
} // namespace zevano::doorrt
