#include "doorrt/chat.h"

#include <gtest/gtest.h>

#include "doorrt/testing/fake_door_services.h"

namespace zevano::doorrt::test {
namespace {

namespace xi = exit_info_offset;

std::size_t Count(const std::string &text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

TEST(SysopChat, SplitScreenForSysopAndCaller) {
  FakeSession f;
  f.door.AddKeys("hi", false);
  f.door.AddKeys(std::string("yo`x\0\x0e", 6), true); // the caller's DEL rubs the x out
  f.door.AddKeys("\x1B", true);                       // Esc from the caller does not end the chat
  f.door.AddKeys("\r!\x1B", false);
  f.door.MoveCursor(5, 3);
  f.door.SetAttribute(0x1E);
  (void)f.door.TakeOut();
  SysopChat(f.door, f.session.time, f.session.status);
  const std::string out = f.door.TakeOut();
  // The chat's screen tells the caller on its first row.
  const std::string head = "[CLS]Sysop breaking in for a chat:[G1,12]" + std::string(34, '\xC4') +
                           " NebuChat " + std::string(35, '\xC4');
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_NE(out.find("[G1,2]h[G2,2]i[G1,13]y[G2,13]o[G3,13]`[G4,13]x[G5,13][G4,13] "),
            std::string::npos)
      << ::testing::PrintToString(out);
  EXPECT_NE(out.find("[G3,2][G1,3]!"), std::string::npos);
  // The end is told there; then the caller's screen as it was before the chat comes back,
  // with its cursor and colour, and nothing of the chat on it.
  EXPECT_TRUE(out.ends_with("[G1,3]![G1,1][EOL]Sysop chat mode ended[REDRAW 5,3,30]"))
      << ::testing::PrintToString(out);
  EXPECT_TRUE(f.door.sent.empty());
  EXPECT_FALSE(f.session.time.Frozen());
}

TEST(SysopChat, ClockStandsWhileItRuns) {
  FakeSession f;
  f.session.time.PeriodicCheck();
  f.door.exit_info[xi::kEmsiSession] = 1; // the unanswered handshakes take half a minute each
  f.door.AddKeys("\x1B", false, 5000);
  SysopChat(f.door, f.session.time, f.session.status);
  EXPECT_EQ(Count(f.door.sent, "**EMSI_CHTF5D4\r"), 3u);
  EXPECT_EQ(Count(f.door.sent, "**EMSI_TCH3C60\r"), 3u);
  f.session.time.PeriodicCheck();
  EXPECT_EQ(records::GetWord(f.door.exit_info, xi::kMinutesLeft), 60);
  EXPECT_FALSE(f.session.time.Frozen());
}

TEST(EmsiExchange, AckNakAndTimeouts) {
  FakeSession f;
  f.door.AddKeys("**EMSI_ACKA490", true);
  EXPECT_TRUE(EmsiExchange(f.door, kEmsiChatStart));
  EXPECT_EQ(f.door.sent, "**EMSI_CHTF5D4\r");
  // A NAK asks for the request again; local keys are no answer.
  f.door.sent.clear();
  f.door.AddKeys("**EMSI_NAKEEC3", true);
  f.door.AddKeys("**EMSI_ACKA490", false);
  f.door.AddKeys("**EMSI_ACKA490", true, f.door.polls + 100);
  EXPECT_TRUE(EmsiExchange(f.door, kEmsiChatEnd));
  EXPECT_EQ(f.door.sent, "**EMSI_TCH3C60\r**EMSI_TCH3C60\r");
  // Nobody answers: three requests, about ten seconds each.
  f.door.sent.clear();
  const auto slept = f.clock.SleptMs();
  EXPECT_FALSE(EmsiExchange(f.door, kEmsiChatStart));
  EXPECT_EQ(Count(f.door.sent, "**EMSI_CHTF5D4\r"), 3u);
  EXPECT_GE(f.clock.SleptMs() - slept, 29000u);
  EXPECT_LE(f.clock.SleptMs() - slept, 31000u);
}

} // namespace
} // namespace zevano::doorrt::test
