// The second half of the runtime plugged into a real Runtime: a fake line and local terminal,
// a fake clock, a fixture BBS tree.
#include "doorrt/runtime_session.h"

#include <gtest/gtest.h>

#include "doorrt/dropfile/exit_info.h"
#include "doorrt/runtime.h"
#include "doorrt/testing/runtime_testing.h"
#include "platform/exit.h"

namespace zevano::doorrt::test {
namespace {

namespace xi = exit_info_offset;
namespace scan = platform::scan;

// Each test sets up files and exit info first, then does its work in a body run inside the door.
// Results are captured by reference and mostly checked after Run, when the exit info has been
// written back and the log is complete.
class SessionBed : public ::testing::Test {
protected:
  TestBed bed;
  // Declared after bed so that it is destroyed first and can unplug its hooks while the bed's
  // Runtime still exists.
  std::unique_ptr<RuntimeSession> rs;

  // Starts the door with the session plugged in and runs body; the exit code.
  int Run(const std::function<void(Runtime &, Session &)> &body) {
    Runtime &r = bed.Make();
    // The session has to be plugged in before Run, because InitRuntime and StartDoor already use
    // the hooks.
    rs = std::make_unique<RuntimeSession>(r);
    return r.Run([&] {
      r.DetectScreen();
      r.InitRuntime();
      // The chat and user editor keys are switched on here, after InitRuntime has installed the
      // defaults.
      rs->session().keys.EnableChatKey();
      rs->session().keys.EnableUserEditorKey();
      // Fixes the starting colours at 3 on 0, so the escape sequences a test expects do not depend
      // on earlier output.
      r.SetBackground(0);
      r.SetForeground(3);
      r.ClearScreen();
      r.StartDoor();
      // Throws away what starting the door sent, so a test sees only the output of its body. A
      // local run has no line, hence the check.
      if (bed.line)
        (void)bed.line->TakeSent();
      body(r, rs->session());
    });
  }
  // Polls keys for as long as the door runs (the fake clock moves on in every wait).
  static void PollForever(Runtime &r) {
    // The loop has no exit of its own. The door ends from inside one of the calls, and Run returns
    // the exit code, so statements placed after PollForever in a body would not run.
    for (;;) {
      while (r.KeyAvailable())
        (void)r.GetKey();
      r.IdleWait(kIdleWaitMs);
    }
  }
  std::string Text(const std::string &file) { return testing::ReadFileBytes(file); }
};

TEST_F(SessionBed, ColourCodesReachTheCallerAsAnsi) {
  std::string sent;
  EXPECT_EQ(Run([&](Runtime &r, Session &) {
              r.Write("`f14:Hi``\x0BW");
              sent = bed.Sent();
            }),
            0);
  // Colour 14 is 8 + 6: the 8 becomes bold (1), and PC colour 6 is ANSI colour 3, giving 33. The
  // doubled backtick comes out as one, and ^K with W as 01.
  EXPECT_EQ(sent, "\x1b[1;33mHi`01");
}

TEST_F(SessionBed, HotKeysStopADisplayFileMidway) {
  // The 300 lines make 10 * 9 + 90 * 10 + 200 * 11 = 3190 bytes, far more than can go out before
  // the hot key is read.
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "Zeile " + std::to_string(i) + "\r\n";
  testing::WriteFileBytes(bed.bbs.TextDir() + "HILFE.ANS", text);
  std::uint8_t result = 0;
  std::string sent;
  char after = 0;
  EXPECT_EQ(Run([&](Runtime &r, Session &s) {
              // One key is read per poll and the output polls before every byte: the hot key
              // comes after 200 other keys, which are dropped.
              bed.line->Type(std::string(200, 'x') + "qab");
              result = s.display.ShowFile("HILFE", "QqSs", 0);
              sent = bed.Sent();
              // Typed after the display has returned, so it can only be read first if the leftover
              // "ab" is gone.
              bed.line->Type("Z");
              after = r.GetKey();
            }),
            0);
  // The hot keys list both cases, and the result is the key as typed.
  EXPECT_EQ(result, 'q');
  // With one key read per byte, about 200 bytes go out before the q. The bounds, 150 and 3190 / 2
  // = 1595, leave room for small changes in buffering yet still prove a stop midway.
  EXPECT_GT(sent.size(), 150u);
  EXPECT_LT(sent.size(), text.size() / 2);
  // What was sent must be an exact beginning of the file: no byte lost, doubled or added by the
  // stop.
  EXPECT_EQ(sent, text.substr(0, sent.size()));
  EXPECT_EQ(after, 'Z'); // the keys typed after the hot key were dropped
}

TEST_F(SessionBed, RemoteScanCodesNeverReachSysopKeys) {
  bed.exit_info.minutes_left = 30;
  std::string keys;
  EXPECT_EQ(Run([&](Runtime &r, Session &) {
              // 00h 23h is Alt-H's scan code, 00h 50h cursor down, 00h 68h Alt-F1: from the
              // caller they are keys for the door.
              bed.line->Type(std::string("\0\x23\0\x50\0\x68", 6));
              for (int i = 0; i < 6; ++i)
                keys += r.GetKey();
            }),
            0);
  // The length 6 is needed because the text starts with a zero byte; without it the string would
  // be empty.
  EXPECT_EQ(keys, std::string("\0\x23\0\x50\0\x68", 6));
  // Alt-H would have ended the call and cursor down would have taken a minute off, so a raised DTR
  // and an unchanged 30 show that neither ran.
  EXPECT_TRUE(bed.line->dtr);
  EXPECT_EQ(testing::ReadFileBytes(bed.node_dir + "EXITINFO.BBS")[xi::kMinutesLeft], 30);
}

TEST_F(SessionBed, FunctionKeysShowStatusPagesAndNeverReachTheDoor) {
  std::string row24, row25;
  bool key_seen = true;
  EXPECT_EQ(Run([&](Runtime &r, Session &s) {
              bed.terminal->Press(scan::kF1);
              bed.terminal->Press(scan::kF1 + 3);
              bed.terminal->Press(scan::kF1 + 8);
              // One poll for each of the three presses. The || stops at the first true, so all
              // three polls happen only when no key is reported, which is what the test expects.
              key_seen = r.KeyAvailable() || r.KeyAvailable() || r.KeyAvailable();
              // The last press was kF1 + 8, which is F9 and page 9.
              EXPECT_EQ(s.status.Shown(), 9);
              // Back to page 1, whose text the two rows are checked for and whose number must be
              // the one stored at the end.
              bed.terminal->Press(scan::kF1);
              (void)r.KeyAvailable();
              row24 = r.screen().RowText(24);
              row25 = r.screen().RowText(25);
            }),
            0);
  EXPECT_FALSE(key_seen);
  EXPECT_EQ(row24.substr(0, 32), "Test Caller of Berlin at 19200 b");
  EXPECT_EQ(row25.substr(0, 10), "Security: ");
  // The status line went to the local screen only, and the stored page back to the BBS.
  EXPECT_EQ(static_cast<std::uint8_t>(Text(bed.node_dir + "EXITINFO.BBS")[xi::kStatusMode]), 1);
}

TEST_F(SessionBed, CursorDownWithOneMinuteLeftCallsTheHookWithZeroAndEnds) {
  bed.exit_info.minutes_left = 1;
  std::vector<std::uint16_t> calls;
  EXPECT_EQ(Run([&](Runtime &r, Session &s) {
              // Takes the place of the default time hook, so the test records the calls instead of
              // seeing the warning texts.
              s.time.SetTimeLeftHook([&](std::uint16_t left) { calls.push_back(left); });
              bed.terminal->Press(scan::kDown);
              PollForever(r);
            }),
            0);
  // A list with the single element 0, not an empty vector: the hook must be called exactly once.
  EXPECT_EQ(calls, std::vector<std::uint16_t>{0});
  const std::string xi_bytes = Text(bed.node_dir + "EXITINFO.BBS");
  EXPECT_EQ(xi_bytes[xi::kMinutesLeft], 0);
}

TEST_F(SessionBed, DefaultHooksEndTheTimeAndTheIdleCaller) {
  // Two minutes are short enough for the time limit to come before the four-minute inactivity
  // limit, while still passing the one-minute warning.
  bed.exit_info.minutes_left = 2;
  std::string sent;
  EXPECT_EQ(Run([&](Runtime &r, Session &) { PollForever(r); }), 0);
  sent = bed.Sent();
  EXPECT_NE(sent.find("WARNING -- Time remaining: 1 minutes!"), std::string::npos);
  EXPECT_NE(sent.find("Sorry, daily time limit exceeded -- call back tomorrow."),
            std::string::npos);
  // Running out of time leaves no log line, unlike the inactivity timeout and a lost carrier.
  EXPECT_EQ(bed.Log(), "");
}

TEST_F(SessionBed, IdleCallerIsDisconnectedAfterFourMinutes) {
  std::string sent;
  const int code = Run([&](Runtime &r, Session &) { PollForever(r); });
  EXPECT_EQ(code, 0);
  sent = bed.Sent();
  const auto warn = sent.find("You are about to be disconnected for inactivity!\x07");
  const auto gone = sent.find("* User Inactivity Timeout, Disconnecting *\x07");
  EXPECT_NE(warn, std::string::npos);
  EXPECT_NE(gone, std::string::npos);
  EXPECT_LT(warn, gone);
  EXPECT_FALSE(bed.line->dtr);
  // The fake clock starts at about 14:03:27, so four minutes later is 14:07:2x; the last digit is
  // left open for the time spent in waits.
  EXPECT_NE(bed.Log().find(" 14:07:2"), std::string::npos);
  EXPECT_NE(bed.Log().find("RA01 Keyboard inactivity timeout. User disconnected.\r\n"),
            std::string::npos);
  // The time the caller sat idle was charged.
  EXPECT_EQ(Text(bed.node_dir + "EXITINFO.BBS")[xi::kMinutesLeft], 60 - 4);
}

TEST_F(SessionBed, LostCarrierEndsTheRun) {
  EXPECT_EQ(Run([&](Runtime &r, Session &) {
              // Scheduled on the line beforehand; it falls due as the waits in PollForever move
              // the fake clock on.
              bed.line->HangUpAfter(5000);
              PollForever(r);
            }),
            0);
  EXPECT_NE(bed.Log().find("RA01 Carrier lost.\r\n"), std::string::npos);
}

TEST_F(SessionBed, AltHInLocalModeEnds) {
  // A baud rate of 0 makes the run local, so no port may be opened.
  bed.exit_info.baud = 0;
  EXPECT_EQ(Run([&](Runtime &r, Session &) {
              bed.terminal->Press(scan::AltLetter('H'));
              PollForever(r);
            }),
            0);
  EXPECT_EQ(bed.opened_ports.size(), 0u);
}

TEST_F(SessionBed, AltF1ShowsTheHashFilePagedWithHotKeysS) {
  // A screen length of 3 leaves two lines before the prompt, so "three" comes on the next page.
  bed.exit_info.user.ScreenLength = 3;
  // The first sysop command belongs to Alt-F1. The # makes it name a display file, found as
  // SYSINFO.ANS in the text directory.
  bed.bbs.config.SysopCommands[0] = records::ShortText<60>("#SYSINFO");
  testing::WriteFileBytes(bed.bbs.TextDir() + "SYSINFO.ANS", "one\r\ntwo\r\nthree\r\n");
  std::string sent;
  EXPECT_EQ(Run([&](Runtime &r, Session &) {
              bed.terminal->Press(scan::kAltF1);
              bed.line->TypeAfter(2000, "\r"); // the page prompt
              bed.line->TypeAfter(4000, "\r"); // the end of the file
              (void)r.KeyAvailable();
              // The single KeyAvailable call above has already shown the whole file, prompts
              // included, because the sysop key is handled inside the poll. That is why both
              // Enters had to be scheduled before it.
              sent = bed.Sent();
            }),
            0);
  EXPECT_NE(sent.find("one\r\ntwo\r\n"), std::string::npos);
  EXPECT_NE(sent.find("Continue? [Yes/no/=]"), std::string::npos);
  EXPECT_NE(sent.find("three\r\n"), std::string::npos);
}

TEST_F(SessionBed, PagingWithEnterAndNonStop) {
  bed.exit_info.user.ScreenLength = 4;
  std::string text;
  for (int i = 1; i <= 12; ++i)
    text += "L" + std::to_string(i) + "\r\n";
  testing::WriteFileBytes(bed.bbs.TextDir() + "LIST.ANS", text);
  // Starts at 9 so that the 0 checked below must have come from ShowFile.
  std::uint8_t result = 9;
  std::string sent;
  EXPECT_EQ(Run([&](Runtime &, Session &s) {
              bed.line->TypeAfter(1000, "\r");
              bed.line->TypeAfter(3000, "=");
              result = s.display.ShowFile("LIST", {}, 1);
              sent = bed.Sent();
            }),
            0);
  EXPECT_EQ(result, 0);
  std::size_t prompts = 0;
  for (auto at = sent.find("Continue?"); at != std::string::npos;
       at = sent.find("Continue?", at + 1))
    ++prompts;
  // Enter answers the first prompt and leads to the second; = answers that one and turns paging
  // off, so the remaining lines run through without a third.
  EXPECT_EQ(prompts, 2u);
  // The line end is part of the search text, so that L1 is not found in L10, L11 or L12.
  for (int i = 1; i <= 12; ++i)
    EXPECT_NE(sent.find("L" + std::to_string(i) + "\r\n"), std::string::npos) << i;
  // With a screen length of 4 the first prompt follows three lines: L3 stands before it and L4
  // after it.
  EXPECT_LT(sent.find("L3\r\n"), sent.find("Continue?"));
  EXPECT_GT(sent.find("L4\r\n"), sent.find("Continue?"));
}

TEST_F(SessionBed, NodeMessagesAfterClearScreen) {
  std::string sent;
  EXPECT_EQ(Run([&](Runtime &r, Session &) {
              // Written after the door has started and cleared its first screen, so the
              // ClearScreen below is the one that must deliver it.
              testing::WriteFileBytes(bed.bbs.RaDir() + "NODE1.RA", "Gruss von Knoten 2\r\n");
              r.ClearScreen();
              sent = bed.Sent();
            }),
            0);
  EXPECT_NE(sent.find("Gruss von Knoten 2\r\n"), std::string::npos);
  // The file is removed once shown, so the same message does not appear at the next clear.
  EXPECT_FALSE(testing::PathExists(bed.bbs.RaDir() + "NODE1.RA"));
}

TEST_F(SessionBed, ActivityFileAndLogOfTheRun) {
  std::string during;
  EXPECT_EQ(Run([&](Runtime &r, Session &) {
              // Has to be read while the door runs, since AtExit deletes the file.
              during = Text(bed.bbs.RaDir() + "UserDoes.1");
              r.WriteLog("\xC7\xC4 Ereignis");
            }),
            0);
  EXPECT_EQ(during, "Using a door created with NEBU v3.00\r\n");
  EXPECT_FALSE(testing::PathExists(bed.bbs.RaDir() + "UserDoes.1"));
  // The two high bytes must reach the log unchanged, without conversion to another character set.
  EXPECT_EQ(bed.Log(), "> 21-Dec 14:03:27 RA01 \xC7\xC4 Ereignis\r\n");
}

TEST_F(SessionBed, UserEditorWorksOnTheLocalScreenOnly) {
  bed.exit_info.user.Security = 10;
  std::string sent;
  EXPECT_EQ(Run([&](Runtime &r, Session &) {
              bed.terminal->Press(scan::AltLetter('E'));
              // Down to the security field, a new value, Esc keeps it. The caller types too.
              bed.terminal->Press(scan::kDown);
              bed.terminal->Press(scan::kDown);
              // Two backspaces remove the old value 10 before 99 is typed.
              bed.terminal->Type("\b\b99");
              bed.terminal->Press(platform::LocalKey{0x1B, 0});
              // Typed while the editor is still to run. It must not end up in the field, and must
              // still be waiting for the door afterwards.
              bed.line->Type("5");
              (void)r.KeyAvailable();
              sent = bed.Sent();
              EXPECT_EQ(r.GetKey(), '5');
              // The editor has to leave these two flags off; otherwise the caller's time would
              // stand still or later output would not reach the line.
              EXPECT_FALSE(r.flags().clock_frozen);
              EXPECT_FALSE(r.flags().local_only);
            }),
            0);
  // Not one byte of the editor may go to the caller.
  EXPECT_EQ(sent, "");
  const std::string xi_bytes = Text(bed.node_dir + "EXITINFO.BBS");
  EXPECT_EQ(static_cast<std::uint8_t>(xi_bytes[xi::kSecurity]), 99);
}

TEST_F(SessionBed, EditFieldShowsItsTextLiterally) {
  // A phone number from the drop file with a colour code, a ^F macro and a wait for Enter: the
  // field shows it as written and returns it unchanged; it neither waits nor changes colour.
  const std::string hostile = "12`f14:\x06"
                              "A\x01";
  std::string first = hostile;
  std::string edited = hostile;
  std::uint8_t first_code = 0;
  std::uint8_t edited_code = 0;
  // The literal is in two pieces because 2 and 3 are hex digits and would otherwise be read as
  // part of \x01.
  std::string overwritten = "\x01"
                            "23\x0B";
  std::string erased = hostile;
  std::string first_sent, edited_sent, first_row, edited_row, overwritten_row, erased_row;
  std::uint8_t attr_before = 0, attr_after = 0;
  EXPECT_EQ(Run([&](Runtime &r, Session &) {
              r.MoveCursor(1, 5);
              (void)bed.Sent();
              attr_before = r.attributes().current;
              // Enter alone, so the field is drawn and left without an edit.
              bed.line->Type("\r");
              first_code = r.EditField(first, 20, Chars("0123456789"), Chars("\r"), '_');
              first_sent = bed.Sent();
              first_row = bed.ScreenRow(5);
              attr_after = r.attributes().current;
              // Redraws while editing: insert before the ^F, then delete the ^F.
              r.MoveCursor(1, 6);
              (void)bed.Sent();
              // Three cursor-left keys move from the end to just before the ^F. The 9 is inserted
              // there and 7Fh deletes the character under the cursor, the ^F itself.
              bed.line->Type("\x1b[D\x1b[D\x1b[D"
                             "9\x7f\r");
              edited_code = r.EditField(edited, 20, Chars("0123456789"), Chars("\r"), '_');
              edited_sent = bed.Sent();
              edited_row = bed.ScreenRow(6);
              // Overwriting a control character, and a first key erasing the whole text.
              r.MoveCursor(1, 7);
              bed.line->Type("\x16"
                             "9\r");
              (void)r.EditField(overwritten, 20, Chars("0123456789"), Chars("\r"), '_', true);
              overwritten_row = bed.ScreenRow(7);
              r.MoveCursor(1, 8);
              // The first key is a digit, so it replaces the whole text; in the second field the
              // cursor keys came first and the text was kept.
              bed.line->Type("5\r");
              (void)r.EditField(erased, 20, Chars("0123456789"), Chars("\r"), '_');
              erased_row = bed.ScreenRow(8);
            }),
            0);
  EXPECT_EQ(first_code, '\r');
  EXPECT_EQ(first, hostile);
  // The 10 bytes take 12 columns, as ^F and ^A show as two characters each. Eight fill characters
  // make up the width of 20, and eight backspaces bring the cursor back to the end of the text.
  EXPECT_EQ(first_sent, "12`f14:^FA^A________" + std::string(8, '\b'));
  // The 21st column is checked too: the blank there shows that the field did not run over its
  // width.
  EXPECT_EQ(first_row.substr(0, 21), "12`f14:^FA^A________ ");
  EXPECT_EQ(attr_after, attr_before);
  EXPECT_EQ(edited_code, '\r');
  EXPECT_EQ(edited, "12`f14:9A\x01");
  // With the ^F gone and the 9 added the text takes 11 columns, so nine fill characters follow.
  EXPECT_EQ(edited_row.substr(0, 21), "12`f14:9A^A_________ ");
  // Had a redraw carried out the ^F macro, the caller's name could have appeared here.
  EXPECT_EQ(edited_sent.find("Test Caller"), std::string::npos);
  // The 9 took the place of the 01h at the front, and the rest stayed where it was.
  EXPECT_EQ(overwritten, "923\x0B");
  EXPECT_EQ(overwritten_row.substr(0, 21), "923^K_______________ ");
  EXPECT_EQ(erased, "5");
  EXPECT_EQ(erased_row.substr(0, 21), "5___________________ ");
}

} // namespace
} // namespace zevano::doorrt::test
