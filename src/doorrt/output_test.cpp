#include <gtest/gtest.h>

#include "doorrt/testing/runtime_testing.h"

namespace zevano::doorrt {
namespace {

using namespace std::string_literals;
using test::TestBed;

// A started door for a caller with the given terminal flags.
struct Door {
  TestBed bed;
  Runtime *rt = nullptr;
  Door(bool ansi, bool avatar) {
    bed.exit_info = testing::MakeExitInfo("Test Caller", avatar);
    if (!ansi)
      bed.exit_info.user.Attribute &= static_cast<std::uint8_t>(~rafiles::kAttrAnsi);
    EXPECT_FALSE(bed.Start());
    rt = bed.rt.get();
    rt->AssumeAttributeShown(0x07);
  }
  std::string Sent() { return bed.Sent(); }
};

TEST(SendAttribute, SameAttributeTwiceSendsNothingTheSecondTime) {
  Door d(true, false);
  d.rt->SetForeground(14);
  EXPECT_EQ(d.Sent(), "\x1b[1;33m");
  d.rt->SetForeground(14);
  EXPECT_EQ(d.Sent(), "");
  d.rt->SetForeground(7);
  EXPECT_EQ(d.Sent(), "\x1b[0m");
  d.rt->SetBackground(1);
  EXPECT_EQ(d.Sent(), "\x1b[44m");
  d.rt->SetHighIntensity();
  EXPECT_EQ(d.Sent(), "\x1b[1m");
  d.rt->SetLowIntensity();
  EXPECT_EQ(d.Sent(), "\x1b[0;44m");
}

TEST(SendAttribute, AvatarAndPlainCallers) {
  {
    Door d(true, true);      // both flags: AVATAR wins
    d.rt->SetForeground(30); // 14 with blink
    EXPECT_EQ(d.Sent(), "\x16\x01\x0e\x16\x02"s);
    d.rt->SetForeground(14);
    EXPECT_EQ(d.Sent(), "\x16\x01\x0e"s);
    d.rt->SetAttribute(static_cast<std::uint8_t>(d.rt->attributes().current | 0x80));
    EXPECT_EQ(d.Sent(), "\x16\x02"s);
  }
  {
    Door d(false, false);
    d.rt->SetForeground(12);
    d.rt->SetBackground(3);
    EXPECT_EQ(d.Sent(), "");
    EXPECT_EQ(d.rt->attributes().sent, 0x3C);
  }
}

TEST(MoveCursor, AnsiAvatarAndPlain) {
  {
    Door d(true, false);
    d.rt->MoveCursor(10, 5);
    EXPECT_EQ(d.Sent(), "\x1b[5;10H");
    d.rt->MoveCursor(10, 5);
    EXPECT_EQ(d.Sent(), ""); // already there
    d.rt->MoveCursor(1, 1);
    EXPECT_EQ(d.Sent(), "\x1b[H");
    d.rt->MoveCursor(200, 99); // limited to 80, 25
    EXPECT_EQ(d.Sent(), "\x1b[25;80H");
    EXPECT_EQ(d.rt->CursorColumn(), 80);
    EXPECT_EQ(d.rt->CursorRow(), 25);
    d.rt->SetWindowBottom(23); // status line shown: the cursor goes up to row 23
    d.rt->MoveCursor(5, 25);
    EXPECT_EQ(d.Sent(), "\x1b[75D");
    EXPECT_EQ(d.rt->CursorRow(), 23);
  }
  {
    Door d(true, true);
    d.rt->MoveCursor(1, 2);
    EXPECT_EQ(d.Sent(), "\x16\x04"s);
    d.rt->MoveCursor(40, 12);
    EXPECT_EQ(d.Sent(), "\x16\x08\x0c\x28"s);
  }
  {
    Door d(false, false); // never upwards: line ends, spaces, backspaces
    d.rt->MoveCursor(5, 3);
    EXPECT_EQ(d.Sent(), "\r\n\r\n    ");
    d.rt->MoveCursor(2, 1);
    EXPECT_EQ(d.Sent(), "\b\b\b");
    EXPECT_EQ(d.rt->CursorRow(), 3);
  }
}

TEST(ClearScreen, SequencesByTerminal) {
  {
    Door d(true, false);
    d.rt->Write("some text");
    d.Sent();
    d.rt->ClearScreen();
    EXPECT_EQ(d.Sent(), ":\b \b\x1b[0;36m\x1b[2J\x1b[H");
    EXPECT_EQ(d.rt->attributes().current, 0x03);
    EXPECT_EQ(d.rt->attributes().sent, 0x03);
    EXPECT_EQ(d.rt->screen().RowText(1), std::string(80, ' '));
  }
  for (bool both : {true, false}) { // AVATAR (with or without ANSI), and plain callers
    Door d(both, both);
    d.rt->ClearScreen();
    EXPECT_EQ(d.Sent(), ":\b \b\x16\x01\x03\x0c"s);
  }
}

TEST(ClearToEndOfLine, ByTerminal) {
  {
    Door d(true, false);
    d.rt->ClearToEndOfLine();
    EXPECT_EQ(d.Sent(), "\x1b[K");
  }
  {
    Door d(false, true);
    d.rt->ClearToEndOfLine();
    EXPECT_EQ(d.Sent(), "\x16\x07"s);
  }
  {
    Door d(false, false);
    d.rt->Write("abc");
    d.Sent();
    d.rt->ClearToEndOfLine();
    EXPECT_EQ(d.Sent(), std::string(76, ' '));
    EXPECT_EQ(d.rt->CursorColumn(), 80);
  }
}

TEST(RepeatChar, AvatarCodeFromThreeOn) {
  {
    Door d(true, true);
    d.rt->RepeatChar('\xC4', 10);
    EXPECT_EQ(d.Sent(), "\x19\xC4\x0a"s);
    EXPECT_EQ(d.rt->screen().RowText(1).substr(0, 11), std::string(10, '\xC4') + " ");
    d.rt->RepeatChar('-', 2);
    EXPECT_EQ(d.Sent(), "--");
  }
  {
    Door d(true, false);
    d.rt->RepeatChar('=', 5);
    EXPECT_EQ(d.Sent(), "=====");
  }
}

TEST(OutputDevice, AvatarCommandsActLocallyAndPassToTheCaller) {
  Door d(true, true);
  Runtime &rt = *d.rt;
  auto &s = rt.screen();
  rt.Write("\x16\x08\x05\x0a"s); // row 5, column 10
  EXPECT_EQ(d.Sent(), "\x16\x08\x05\x0a"s);
  EXPECT_EQ(s.Column(), 10);
  EXPECT_EQ(s.Row(), 5);
  rt.Write("\x16\x01\x9e"
           "X"s); // attribute with bit 7 cleared
  EXPECT_EQ(rt.attributes().current, 0x1E);
  EXPECT_EQ(s.At(10, 5).attr, 0x1E);
  rt.Write("\x16\x02"s);
  EXPECT_EQ(rt.attributes().current, 0x9E);
  EXPECT_EQ(rt.attributes().sent, 0x9E);
  rt.Write("\x16\x03\x16\x05"s); // up, left
  EXPECT_EQ(s.Row(), 4);
  EXPECT_EQ(s.Column(), 10);
  rt.Write("\x16\x04\x16\x06"s);
  EXPECT_EQ(s.Row(), 5);
  EXPECT_EQ(s.Column(), 11);
  rt.Write("\x19"
           "A\x05"s); // ^Y: AAAAA
  EXPECT_EQ(s.RowText(5).substr(10, 5), "AAAAA");
  rt.Write("\x16\x19\x02"
           "ab\x03"s); // pattern "ab" three times
  EXPECT_EQ(s.RowText(5).substr(15, 6), "ababab");
  rt.Write("\x16\x08\x05\x0b\x16\x0e"s); // delete the first A
  EXPECT_EQ(s.RowText(5).substr(9, 12), "XAAAAababab ");
  rt.Write("\x16\x09"
           "Z"s); // insert mode: Z shifts the line
  EXPECT_EQ(s.RowText(5).substr(9, 4), "XZAA");
  rt.Write("\x16\x07"s); // clear to the end of the line (turns insert mode off)
  EXPECT_EQ(s.RowText(5).substr(9, 4), "XZ  ");
  EXPECT_FALSE(rt.avatar_insert_mode());
  rt.Write("\x16\x08\x02\x02\x16\x0c\x17\x02\x03"s); // fill 2 x 3 blanks, attr 17h
  EXPECT_EQ(s.At(2, 2).attr, 0x17);
  EXPECT_EQ(s.At(4, 3).attr, 0x17);
  EXPECT_EQ(s.At(5, 2).attr, 0x03);
  EXPECT_EQ(rt.attributes().current, 0x17);
  rt.Write("\x16\x0d\x2f"
           "#\x01\x02"s); // fill 1 x 2 with '#'
  EXPECT_EQ(s.RowText(2).substr(1, 3), "## ");
  rt.Write("\x16\x08\x01\x01"
           "top"s
           "\x16\x0b\x01\x01\x01\x03\x50"s); // scroll rows 1-3 down
  EXPECT_EQ(s.RowText(2).substr(0, 3), "top");
  EXPECT_EQ(s.RowText(1).substr(0, 3), "   ");
  rt.Write("\x16\x0a\x01\x00\x00\x03\x50"s); // and up again, zero coordinates count as 1
  EXPECT_EQ(s.RowText(1).substr(0, 3), "top");
  d.Sent();
  rt.Write("\x0c"s); // ^L: attribute 3, clear
  EXPECT_EQ(d.Sent(), "\x16\x01\x03\x0c"s);
  EXPECT_EQ(rt.attributes().current, 0x03);
  EXPECT_EQ(s.RowText(1), std::string(80, ' '));
}

TEST(OutputDevice, UnbalancedAvatarHoldsBackAndHostileRectanglesStayOnScreen) {
  Door d(true, true);
  Runtime &rt = *d.rt;
  rt.Write("ab\x16"s);
  EXPECT_EQ(d.Sent(), "ab");
  rt.Write("cd"); // ^V c is no command: both pass as text
  EXPECT_EQ(d.Sent(), "\x16"
                      "cd"s);
  rt.Write("\x16\x08\x05"s); // incomplete: nothing yet
  EXPECT_EQ(d.Sent(), "");
  rt.Write("\x07"
           "x"s);
  EXPECT_EQ(d.Sent(), "\x16\x08\x05\x07x"s);
  EXPECT_EQ(rt.CursorRow(), 5);
  EXPECT_EQ(rt.CursorColumn(), 8);
  rt.SetWindowBottom(23);
  rt.WriteLocalAt(1, 24, "status line", 0x70);
  rt.Write("\x16\x08\xff\xff\x16\x0d\x07"
           "#\xff\xff"s
           "\x16\x0a\x05\xff\xff\xff\xff"s
           "\x16\x0b\x00\xc8\xc8\xc8\xc8"s
           "\x16\x08\x00\x00\x16\x0c\x07\xff\xff"s);
  EXPECT_EQ(rt.screen().RowText(24).substr(0, 11), "status line");
  EXPECT_LE(rt.CursorRow(), 23);
  // A ^V ^Y with a 255-byte pattern is complete only after its count.
  std::string pattern = "\x16\x19\xff"s + std::string(255, 'p');
  rt.Write(pattern);
  EXPECT_EQ(d.Sent().find('p'), std::string::npos);
  rt.Write("\x01"s);
  EXPECT_EQ(d.Sent().size(), pattern.size() + 1);
}

TEST(OutputDevice, ChunksOfAtMost128BytesReachTheCodeStage) {
  struct Recorder final : TextCodeStage {
    std::vector<std::size_t> chunks;
    void BeginChunk(Runtime &, std::string_view chunk) override { chunks.push_back(chunk.size()); }
    void Expand(Runtime &, char c, std::string &out) override { out.push_back(c == 'a' ? 'b' : c); }
  } stage;
  Door d(true, false);
  d.rt->SetCodeStage(&stage);
  d.rt->Write(std::string(300, 'a'));
  EXPECT_EQ(stage.chunks, (std::vector<std::size_t>{128, 128, 44}));
  EXPECT_EQ(d.Sent(), std::string(300, 'b'));
  EXPECT_EQ(d.rt->screen().RowText(1), std::string(80, 'b'));
  d.rt->SetCodeStage(nullptr);
}

TEST(OutputDevice, BeforeTheStartOnlyTheLocalScreenIsWritten) {
  TestBed bed;
  Runtime &rt = bed.Make();
  rt.DetectScreen();
  rt.InitRuntime();
  rt.SetBackground(0);
  rt.SetForeground(3);
  rt.ClearScreen();
  rt.MoveCursor(3, 2);
  rt.Write("\x1b[1mhi");
  EXPECT_EQ(rt.screen().RowText(2).substr(2, 2), "hi");
  EXPECT_EQ(rt.screen().At(3, 2).attr, 0x0B);
  EXPECT_EQ(bed.line, nullptr);
  ASSERT_NE(bed.terminal, nullptr);
  EXPECT_EQ(bed.terminal->ShownRow(2).substr(2, 2), "hi");
  EXPECT_EQ(bed.terminal->row, 2);
  EXPECT_EQ(bed.terminal->column, 5);
}

TEST(OutputDevice, LocalOnlyOutputAndLostCarrierSendNothing) {
  Door d(true, false);
  d.rt->SetLocalOnly(true);
  d.rt->Write("secret");
  d.rt->SetForeground(14);
  d.rt->MoveCursor(1, 10);
  EXPECT_EQ(d.Sent(), "");
  EXPECT_EQ(d.rt->screen().RowText(1).substr(0, 6), "secret");
  d.rt->SetLocalOnly(false);
  d.rt->SetForeground(15); // the caller still has 07h
  EXPECT_EQ(d.Sent(), "\x1b[1m");
  d.bed.line->carrier = false;
  d.rt->Write("gone");
  EXPECT_EQ(d.Sent(), "");
}

TEST(OutputDevice, PurgeSendsABreakWhenModemRaAsksForIt) {
  TestBed bed;
  testing::WriteModemRa(bed.bbs.RaDir() + "MODEM.RA", true);
  ASSERT_FALSE(bed.Start());
  bed.rt->PurgeOutput();
  EXPECT_EQ(bed.line->purges, 1);
  EXPECT_EQ(bed.line->breaks, (std::vector<bool>{true, false}));
  bed.rt->SetDtr(false);
  EXPECT_FALSE(bed.line->dtr);
}

// A screen drawn again for the caller from the cells the runtime kept: cleared, each row from
// column 1 to its last visible cell in its colours, control characters as blanks, never the
// last column of the window's last row; then the cursor and the colour as they were.
TEST(RedrawScreen, CallerGetsTheKeptScreenBack) {
  platform::ScreenCells cells;
  cells.fill({' ', 0x03});
  auto put = [&cells](int column, int row, std::string_view text, std::uint8_t attr) {
    for (char c : text)
      cells[static_cast<std::size_t>((row - 1) * 80 + column++ - 1)] = {
          static_cast<std::uint8_t>(c), attr};
  };
  put(3, 2, "Hi\x16", 0x0E);
  put(1, 5, " ", 0x17); // a blank on blue is seen
  put(1, 23, std::string(80, 'x'), 0x03);
  struct Case {
    bool avatar;
    std::string sent;
  };
  const Case cases[] = {
      {false, "\x1b[0;36m\x1b[2J\x1b[H"
              "\x1b[2H  \x1b[1;33mHi "
              "\x1b[5H\x1b[0;44m "
              "\x1b[23H\x1b[36;40m" +
                  std::string(79, 'x') + "\x1b[4;10H\x1b[37;47m"},
      {true, "\x16\x01\x03\x0c"
             "\x16\x04  \x16\x01\x0eHi "
             "\x16\x08\x05\x01\x16\x01\x17 "
             "\x16\x08\x17\x01\x16\x01\x03" +
                 std::string(79, 'x') + "\x16\x08\x04\x0a\x16\x01\x77"s},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.avatar ? "AVATAR" : "ANSI");
    Door d(true, c.avatar);
    d.rt->SetWindowBottom(23); // a status line in rows 24 and 25
    d.rt->WriteLocalAt(1, 24, "status", 0x70);
    const std::string status_row = d.rt->screen().RowText(24);
    d.rt->WriteLine("what the chat left");
    (void)d.Sent();
    d.rt->RedrawScreen(cells, 10, 4, 0x77);
    EXPECT_EQ(d.Sent(), c.sent);
    EXPECT_EQ(d.rt->CursorColumn(), 10);
    EXPECT_EQ(d.rt->CursorRow(), 4);
    EXPECT_EQ(d.rt->attributes().current, 0x77);
    EXPECT_EQ(d.rt->attributes().sent, 0x77);
    EXPECT_EQ(d.rt->screen().RowText(2).substr(0, 6), "  Hi\x16 ");
    EXPECT_EQ(d.rt->screen().RowText(24), status_row);
    // What follows goes on from there, with no colour code where none is needed.
    d.rt->Write("z");
    EXPECT_EQ(d.Sent(), "z");
  }
}

} // namespace
} // namespace zevano::doorrt
