/*
 * Drives LocalAnsi with escape sequences and LocalScreen with direct calls, then checks the
 * cursor, the attributes and the row text. The LocalAnsi tests go through a small fixture that
 * owns the screen, the attributes and the insert flag, because the interpreter holds only
 * references to them; the LocalScreen tests at the end use a bare screen. Each test and each table
 * case builds its own screen, so no cursor position or attribute carries over.
 */
#include "doorrt/local_ansi.h"

#include <gtest/gtest.h>

#include <string>

namespace zevano::doorrt {
namespace {

// The order of the members matters: ansi binds references to the three before it. A copy of a
// Screen would hold an ansi that still writes to the original's screen.
struct Screen {
  LocalScreen screen;
  Attributes attrs;
  bool insert = false;
  LocalAnsi ansi{screen, attrs, insert};
  void Feed(std::string_view s) { ansi.Feed(s); }
  std::string Row(int r) { return screen.RowText(r).substr(0, 20); }
};

TEST(LocalAnsi, CursorMovesAndTheirLimits) {
  struct Case {
    const char *text;
    int col, row;
  };
  // Up and left refuse a move that would pass the edge, while down and right stop at it: from row
  // 5, 5 up would be row 0 and is ignored, but 99 down ends on row 25.
  const Case cases[] = {
      {"\x1b[5;10H", 10, 5},
      {"\x1b[5;10f", 10, 5},
      {"\x1b[H", 1, 1},
      {"\x1b[;7H", 7, 1},
      {"\x1b[5;10H\x1b[2A", 10, 3},
      {"\x1b[5;10H\x1b[5A", 10, 5}, // not above row 1: ignored
      {"\x1b[5;10H\x1b[4A", 10, 1},
      {"\x1b[5;10H\x1b[A", 10, 4}, // n defaults to 1
      {"\x1b[5;10H\x1b[9D", 1, 5},
      {"\x1b[5;10H\x1b[10D", 10, 5},  // not left of column 1: ignored
      {"\x1b[5;10H\x1b[200C", 80, 5}, // clipped at the edge
      {"\x1b[5;10H\x1b[99B", 10, 25},
      {"\x1b[30;99H", 80, 25},
      {"\x1b[5;10H\x1b[s\x1b[H\x1b[u", 10, 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    Screen s;
    s.Feed(c.text);
    EXPECT_EQ(s.screen.Column(), c.col);
    EXPECT_EQ(s.screen.Row(), c.row);
  }
}

TEST(LocalAnsi, ParameterOver255EndsTheSequenceUnprocessed) {
  Screen s;
  s.Feed("\x1b[3;4H");
  s.Feed("\x1b[256;1H"); // 256 passes 255: the rest ";1H" is plain text
  EXPECT_EQ(s.screen.Row(), 3);
  // The cursor stayed at column 4, so the plain text starts at index 3 of the row.
  EXPECT_EQ(s.screen.RowText(3).substr(3, 3), ";1H");
  s.Feed("\x1b[255;1H");
  EXPECT_EQ(s.screen.Row(), 25); // 255 itself is taken (and clipped)
}

TEST(LocalAnsi, MoreThanHundredParametersAreDropped) {
  Screen s;
  std::string seq = "\x1b[";
  for (int i = 0; i < 150; ++i)
    seq += "1;";
  seq += "44m"; // the 151st parameter is dropped: only intensity is set
  s.Feed(seq);
  // 0x07 with the intensity bit is 0x0F; had the 44 counted, the blue background would make it
  // 0x1F.
  EXPECT_EQ(s.attrs.current, 0x0F);
  std::string seq2 = "\x1b[";
  for (int i = 0; i < 99; ++i)
    seq2 += "1;";
  seq2 += "44m"; // the 100th parameter still counts
  Screen t;
  t.Feed(seq2);
  EXPECT_EQ(t.attrs.current, 0x1F);
}

TEST(LocalAnsi, SelectGraphicRendition) {
  struct Case {
    std::uint8_t before;
    std::uint8_t sent;
    const char *text;
    std::uint8_t after;
  };
  // ANSI and the attribute byte number red and blue the other way round: 31 is red, which is 4 in
  // the attribute, so 0x0F becomes 0x0C. In 1;33;44 the steps are 0x0F, 0x0E, 0x1E.
  const Case cases[] = {
      {0x1E, 0x1E, "\x1b[m", 0x07},        {0x1E, 0x1E, "\x1b[0m", 0x07},
      {0x07, 0x07, "\x1b[1m", 0x0F},       {0x0F, 0x0F, "\x1b[2m", 0x07},
      {0x0F, 0x0F, "\x1b[22m", 0x07},      {0x07, 0x07, "\x1b[4m", 0x01},
      {0x07, 0x07, "\x1b[5m", 0x87},       {0x07, 0x07, "\x1b[7m", 0x70},
      {0x17, 0x17, "\x1b[8m", 0x00},       {0x01, 0x01, "\x1b[24m", 0x07},
      {0x81, 0x0C, "\x1b[25m", 0x0C}, // foreground = low nibble of SentAttr, blink off
      {0x70, 0x70, "\x1b[27m", 0x07},      {0x0F, 0x0F, "\x1b[31m", 0x0C}, // red keeps intensity
      {0x87, 0x87, "\x1b[32m", 0x82},                                      // green keeps blink
      {0x07, 0x07, "\x1b[1;33;44m", 0x1E}, {0x07, 0x07, "\x1b[0;36m", 0x03},
      {0x07, 0x07, "\x1b[99m", 0x07},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    Screen s;
    s.attrs.current = c.before;
    // Set apart from current because the blink-off case takes its foreground from here.
    s.attrs.sent = c.sent;
    s.Feed(c.text);
    EXPECT_EQ(s.attrs.current, c.after);
    EXPECT_EQ(s.attrs.sent, c.after);
  }
}

TEST(LocalAnsi, ClearsAndLineOperations) {
  Screen s;
  s.Feed("line1\r\nline2\r\nline3");
  s.Feed("\x1b[2;3H\x1b[K");
  EXPECT_EQ(s.Row(2), "li                  ");
  s.Feed("\x1b[1;1H\x1b[L"); // insert a line at row 1
  EXPECT_EQ(s.Row(1), std::string(20, ' '));
  EXPECT_EQ(s.Row(2), "line1               ");
  // Inserting did not move the cursor, so this removes the blank row 1 again.
  s.Feed("\x1b[M"); // and delete it again
  EXPECT_EQ(s.Row(1), "line1               ");
  s.Feed("\x1b[1J"); // only 2 clears the screen
  EXPECT_EQ(s.Row(1), "line1               ");
  s.Feed("\x1b[2J");
  EXPECT_EQ(s.Row(1), std::string(20, ' '));
  EXPECT_EQ(s.screen.Column(), 1);
}

TEST(LocalAnsi, InsertModeShiftsTheLine) {
  Screen s;
  s.Feed("abc\r");
  // LocalAnsi refers to this flag, so the change holds from the next byte on.
  s.insert = true;
  s.Feed("X\r\n"); // CR and LF do not shift
  EXPECT_EQ(s.Row(1), "Xabc                ");
}

TEST(LocalScreen, WrapsAndScrollsInsideTheWindow) {
  LocalScreen screen;
  screen.SetWindowBottom(23);
  screen.WriteAt(1, 24, "status", 0x70);
  screen.GotoXY(80, 23);
  screen.Put('x', 7); // wraps at the bottom: the window scrolls, the status line stays
  EXPECT_EQ(screen.Row(), 23);
  EXPECT_EQ(screen.Column(), 1);
  // The x was written in row 23, column 80, and moved up with the scroll.
  EXPECT_EQ(screen.RowText(22).back(), 'x');
  EXPECT_EQ(screen.RowText(24).substr(0, 6), "status");
  screen.GotoXY(1, 25);
  EXPECT_EQ(screen.Row(), 23);
}

TEST(LocalScreen, RectanglesAreClippedToTheScreen) {
  LocalScreen screen;
  screen.SetWindowBottom(23);
  screen.WriteAt(1, 24, "status", 0x70);
  screen.GotoXY(78, 22);
  // From column 78, row 22, the fill is cut to columns 78 to 80 and rows 22 to 23.
  screen.FillRect(200, 200, '#', 0x1F);
  EXPECT_EQ(screen.RowText(22).substr(77), "###");
  EXPECT_EQ(screen.RowText(23).substr(77), "###");
  EXPECT_EQ(screen.RowText(24).substr(0, 6), "status");
  screen.ScrollRect(true, 1, 0, 0, 255, 255, 7); // zero coordinates count as 1
  EXPECT_EQ(screen.RowText(21).substr(77), "###");
  EXPECT_EQ(screen.RowText(23).substr(77), "   ");
  EXPECT_EQ(screen.RowText(24).substr(0, 6), "status");
  screen.ScrollRect(false, 0, 1, 1, 255, 255, 7); // 0 clears
  EXPECT_EQ(screen.RowText(21).substr(77), "   ");
  screen.WriteAt(79, 1, "abcdef", 7); // cut at column 80
  EXPECT_EQ(screen.RowText(1).substr(78), "ab");
  screen.WriteAt(1, 26, "nothing", 7);
  // Columns -3 to 0 swallow "abcd", so "ef" lands in columns 1 and 2.
  screen.WriteAt(-3, 2, "abcdef", 7);
  EXPECT_EQ(screen.RowText(2).substr(0, 2), "ef");
}

} // namespace
} // namespace zevano::doorrt
