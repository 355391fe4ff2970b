#include <gtest/gtest.h>

#include "doorrt/testing/runtime_testing.h"

namespace zevano::doorrt {
namespace {

using namespace std::string_literals;
using test::TestBed;
namespace sc = platform::scan;

// The bed owns the runtime; rt is a plain pointer into it, fetched after Start and valid as long
// as the bed lives.
struct Door {
  TestBed bed;
  Runtime *rt = nullptr;
  explicit Door(bool avatar = false) {
    bed.exit_info = testing::MakeExitInfo("Test Caller", avatar);
    EXPECT_FALSE(bed.Start());
    rt = bed.rt.get();
  }
  testing::FakeLine &line() { return *bed.line; }
  testing::FakeTerminal &term() { return *bed.terminal; }
  // Counts characters, not keystrokes: an extended key uses up two of the n. Asking for more than
  // was queued would keep GetKey waiting.
  std::string Keys(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
      s.push_back(rt->GetKey());
    return s;
  }
};

TEST(Keys, RemoteTranslationAndTiming) {
  Door d;
  d.line().Type("a\x7f\x07\x1b[A\x1b[15~\x1b[4~");
  EXPECT_EQ(d.Keys(9), "a\0\x0e\0S\0H\0O"s);
  // A lone ESC arrives after about 100 ms.
  const std::uint64_t before = d.bed.clock.SleptMs();
  d.line().Type("\x1b");
  EXPECT_EQ(d.rt->GetKey(), '\x1b');
  EXPECT_GE(d.bed.clock.SleptMs() - before, 100u);
  // After ESC [ the final character may take as long as it likes.
  d.line().Type("\x1b[");
  d.line().TypeAfter(5000, "B");
  EXPECT_EQ(d.Keys(2), "\0P"s);
}

// The wait for the final character runs PeriodicCheck on every round. Once the line hangs up, that
// check logs the loss and leaves through ExitProgram(0), so GetKey does not return and the failure
// line is not reached.
TEST(Keys, CarrierLossWhileWaitingForTheFinalCharacterEndsTheRun) {
  TestBed bed;
  const int code = bed.RunDoor([&](Runtime &rt) {
    bed.line->Type("\x1b[");
    bed.line->HangUpAfter(2000);
    (void)rt.GetKey();
    ADD_FAILURE() << "GetKey returned";
  });
  EXPECT_EQ(code, 0);
  EXPECT_NE(bed.Log().find("Carrier lost."), std::string::npos);
}

TEST(Keys, LocalExtendedKeysFunctionKeysAndSides) {
  struct Hooks final : PollHooks {
    std::vector<std::uint8_t> offered;
    int checks = 0;
    int idle_calls = 0;
    bool LocalExtendedKey(Runtime &, std::uint8_t scan) override {
      offered.push_back(scan);
      // Returning true consumes the key. F1 is declined here and still does not reach the door,
      // because the runtime drops F1 to F10 itself.
      return scan == 0x26; // Alt-L taken as a sysop key
    }
    void PeriodicCheck(Runtime &) override { ++checks; }
    void IdleWatch(Runtime &, bool) override { ++idle_calls; }
  } hooks;
  Door d;
  d.rt->SetPollHooks(&hooks);
  d.term().Press(sc::kF1);
  d.term().Press(0x26);
  d.term().Press(sc::kUp);
  d.term().Type("x");
  // One poll reads at most one local key, so four keys need four polls: F1 is dropped, 26h is
  // taken by the hook, and Up and 'x' are buffered.
  for (int i = 0; i < 4; ++i)
    (void)d.rt->KeyAvailable();
  d.line().Type("\x01r");
  // The local side goes first; each extended key's halves come from one side.
  EXPECT_EQ(d.Keys(3), "\0Hx"s);
  EXPECT_FALSE(d.rt->last_key_remote());
  EXPECT_EQ(d.Keys(3), "\0sr"s);
  EXPECT_TRUE(d.rt->last_key_remote());
  EXPECT_EQ(hooks.offered, (std::vector<std::uint8_t>{sc::kF1, 0x26, sc::kUp}));
  EXPECT_GT(hooks.checks, 0);
  // Each KeyAvailable runs both hooks once. The counts would differ if a remote sequence had to
  // wait for its final character, since that wait runs the periodic check alone.
  EXPECT_EQ(hooks.checks, hooks.idle_calls);
  d.rt->SetPollHooks(nullptr);
}

TEST(Keys, RemoteExtendedSecondHalfComesFromTheRemoteSide) {
  Door d;
  d.line().Type("\x03"); // PgDn: 00h 'Q'
  ASSERT_TRUE(d.rt->KeyAvailable());
  EXPECT_EQ(d.rt->GetKey(), '\0');
  // The local buffer normally goes first. Having handed out the remote zero, GetKey stays with the
  // remote side for one more character, so 'Q' precedes 'L' and the pair is not torn apart.
  d.term().Type("L"); // a local key typed between the two halves waits
  ASSERT_TRUE(d.rt->KeyAvailable());
  EXPECT_EQ(d.rt->GetKey(), 'Q');
  EXPECT_EQ(d.rt->GetKey(), 'L');
}

TEST(Keys, BuffersStopAt250AndFlushKeysDropsEverything) {
  Door d;
  d.line().Type(std::string(400, 'r'));
  d.term().Type(std::string(300, 'l'));
  // Each call takes at most one key from each side, so 600 calls are more than enough for both
  // inputs. Full buffers stop the reading and leave the surplus in the fakes.
  for (int i = 0; i < 600; ++i)
    (void)d.rt->KeyAvailable();
  EXPECT_EQ(d.rt->remote_keys().size(), kKeyBufferLimit);
  EXPECT_EQ(d.rt->local_keys().size(), kKeyBufferLimit);
  // The flush also pulls in what was still waiting outside the buffers, because every KeyAvailable
  // in its loop reads further keys as room appears.
  d.rt->FlushKeys();
  EXPECT_TRUE(d.rt->remote_keys().empty());
  EXPECT_TRUE(d.rt->local_keys().empty());
  EXPECT_TRUE(d.term().keys.empty());
  EXPECT_FALSE(d.rt->KeyAvailable());
}

TEST(Keys, WaitForKeyCountsExtendedKeysAsZero) {
  Door d;
  // 'x' is not in the first set, and ESC [ C counts as character 0 with its second half discarded,
  // so 'y' is the first match. The second call gets 00h ';' and swallows the ';', which leaves the
  // buffer empty.
  d.line().Type("x\x1b[Cy\x00;"s);
  EXPECT_EQ(d.rt->WaitForKey(Chars("yz")), 'y');
  EXPECT_EQ(d.rt->WaitForKey(Chars(std::string(1, '\0'))), '\0');
  EXPECT_TRUE(d.rt->remote_keys().empty());
}

TEST(LineInput, EchoBackspaceClipAndIgnoredKeys) {
  Door d;
  // The literal is split after \x08 because the following 'c' is a hexadecimal digit and would
  // become part of the escape.
  d.line().Type("ab\x08"
                "c\x01\x00H\x05"s +
                std::string(200, 'z') + "\r");
  const std::string line = d.rt->ReadLine();
  // "ac" takes two places, so kLineInputMax - 2 of the 200 z's fit. The dropped ones are not
  // echoed either, as the sent bytes below show.
  EXPECT_EQ(line, "ac" + std::string(kLineInputMax - 2, 'z'));
  const std::string sent = d.line().TakeSent();
  EXPECT_EQ(sent, "ab\b \bc" + std::string(kLineInputMax - 2, 'z') + "\r\n");
}

TEST(LineInput, DelErasesTheLastCharacter) {
  Door d;
  d.line().Type("abc\x7f\x1b[3~d\r");
  EXPECT_EQ(d.rt->ReadLine(), "abd");
  EXPECT_EQ(d.line().TakeSent(), "abc\b \bd\r\n");
}

TEST(LineInput, BacktickIsEchoedTwiceWhileCodesAreOn) {
  struct Codes final : TextCodeStage {
    bool CodesEnabled() const override { return true; }
  } codes;
  Door d;
  d.rt->SetCodeStage(&codes);
  d.line().Type("a`b\r");
  // The doubling belongs to the echo alone; the returned line holds the single backtick that was
  // typed.
  EXPECT_EQ(d.rt->ReadLine(), "a`b");
  EXPECT_EQ(d.line().TakeSent(), "a``b\r\n");
  d.rt->SetCodeStage(nullptr);
}

// One EditField call: the starting text, the typed keys and the exit set, then the expected return
// value and final text. Exit codes and ordinary characters share one set, so "\x06" in exits lets
// a full field end the edit, while "\r" alone keeps it going.
struct EditCase {
  const char *name;
  std::string initial;
  int max;
  std::string keys;
  std::string exits; // characters; codes 0-6 as "\0".."\6"
  std::uint8_t code;
  std::string text;
  bool at_start = false;
};

TEST(EditField, Keys) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyzXYZ0123456789 ";
  const EditCase cases[] = {
      {"first character erases", "abc", 5, "x\r", "\r", '\r', "x"},
      {"first cursor key keeps", "abc", 5, "\x1b[Dx\r", "\r", '\r', "abxc"},
      {"full field ends with 6", "", 5, "12345", "\r\x06"s, 6, "12345"},
      {"full field without 6 refuses", "", 5, "123456\r", "\r", '\r', "12345"},
      {"insert refused at max length", "abcde", 5, "\x1b[D\x1b[Dxy\r", "\r", '\r', "abcde"},
      {"up", "abc", 5, "\x1b[A", "\x01"s, 1, "abc"},
      {"down", "abc", 5, "\x1b[B", "\x02"s, 2, "abc"},
      {"shift-tab", "abc", 5, "\x00\x0f"s, "\x03"s, 3, "abc"},
      {"left at start", "abc", 5, "\x1b[D\x1b[D\x1b[D\x1b[D", "\x04"s, 4, "abc"},
      {"right at end", "abc", 5, "\x1b[C", "\x05"s, 5, "abc"},
      {"other extended key", "abc", 5, "\x00;"s, "\x00"s, 0, "abc"},
      {"codes not in the exit set go on", "abc", 5, "\x1b[A\x1b[C\r", "\r", '\r', "abc"},
      {"ctrl-y empties", "abc", 5, "\x1b[D\x19zz\r", "\r", '\r', "zz"},
      {"overwrite mode", "abc", 5, "\x16XY\r", "\r", '\r', "XYc", true},
      {"overwrite extends at the end", "ab", 5, "\x1b[C\x16\x1b[DXYZ\r", "\r", '\r', "aXYZ"},
      {"backspace", "abc", 5, "\x1b[H\x1b[C\x08\x08x\r", "\r", '\r', "xbc"},
      {"DEL inside deletes under the cursor", "abc", 5, "\x1b[H\x7f\r", "\r", '\r', "bc"},
      {"DEL at the end erases before it", "02289", 9, "\x1b[D\x1b[C\x7f\x7f\r", "\r", '\r', "022"},
      {"typed, then DEL", "", 9,
       "0229\x7f"
       "8\r",
       "\r", '\r', "0228"},
      {"DEL on nothing", "", 5, "\x7f\r", "\r", '\r', ""},
      {"delete key", "abc", 5, "\x1b[1~\x1b[3~\r", "\r", '\r', "bc"},
      {"home and end keys type nothing", "0228", 9, "\x1b[1~x\x1b[4~y\x1b[7~\x1b[8~\r", "\r", '\r',
       "x0228y"},
      {"unknown sequence types nothing", "0228", 9, "\x1b[C\x1b[15~\x1b[?1;2c\r", "\r", '\r',
       "0228"},
      {"modified arrow", "abc", 5, "\x1b[1;5Dx\r", "\r", '\r', "abxc"},
      {"home and end", "abc", 9, "\x1b[Hx\x1b[Ky\r", "\r", '\r', "xabcy"},
      {"word moves", "one two three", 20, "\x01\x01X\x06\x06Y\r", "\r", '\r', "one Xtwo threeY"},
      {"refused character rings", "ab", 5, "!\r", "\r", '\r', "ab"},
      {"longer text is cut", "abcdefgh", 4, "\r", "\r", '\r', "abcd"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Door d;
    d.line().Type(c.keys);
    std::string text = c.initial;
    const std::uint8_t code =
        d.rt->EditField(text, c.max, Chars(letters), Chars(c.exits), '_', c.at_start);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(text, c.text);
  }
}

TEST(EditField, EchoOnTheCallersScreen) {
  Door d;
  d.line().Type("x\r");
  std::string text = "abc";
  EXPECT_EQ(d.rt->EditField(text, 5, Chars("abcx"), Chars("\r"), '_'), '\r');
  // The field is drawn as "abc" plus two fill characters, and two backspaces return to the end of
  // the text. Typing x first erases: each of the three old characters costs backspace, fill,
  // backspace. Then x is written.
  EXPECT_EQ(d.line().TakeSent(), "abc__\b\b\b_\b\b_\b\b_\bx");
  EXPECT_EQ(d.rt->screen().RowText(1).substr(0, 6), "x____ ");
  EXPECT_EQ(d.rt->CursorColumn(), 2);

  d.line().Type("\x1b[D\x1b[Dq!\r");
  std::string word = "abc";
  d.rt->MoveCursor(1, 3);
  // Discards the bytes of the cursor move, so that the comparison below covers the edit alone.
  d.line().TakeSent();
  EXPECT_EQ(d.rt->EditField(word, 5, Chars("abcq"), Chars("\r"), '.'), '\r');
  EXPECT_EQ(word, "aqbc");
  // Two backspaces leave the fill and two more are the Left keys. Inserting q at position 1
  // rewrites "qbc", two backspaces put the cursor behind q, and the refused '!' rings the bell.
  EXPECT_EQ(d.line().TakeSent(), "abc..\b\b\b\b"
                                 "qbc\b\b\a");
}

TEST(EditField, BacktickIsRefusedWhileCodesAreOn) {
  struct Codes final : TextCodeStage {
    bool CodesEnabled() const override { return true; }
  } codes;
  Door d;
  d.rt->SetCodeStage(&codes);
  d.line().Type("a`\r");
  std::string text;
  // The caller's set permits the backtick, but EditField removes it from its own copy while codes
  // are on.
  EXPECT_EQ(d.rt->EditField(text, 5, Chars("a`"), Chars("\r"), ' '), '\r');
  EXPECT_EQ(text, "a");
  d.rt->SetCodeStage(nullptr);
}

} // namespace
} // namespace zevano::doorrt
