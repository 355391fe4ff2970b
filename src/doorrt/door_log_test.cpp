/*
 * Checks date and log-line formatting, appending to a shared log, and the node files for activity
 * and messages. Formatting is compared with literal strings, while the file tests work in
 * temporary directories that their fixtures prepare. A fake clock fixes the time stamps where they
 * are compared; the two tests that fork use the real clock, because their processes really compete
 * for the file.
 */
#include "doorrt/door_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "doorrt/caller_date.h"
#include "doorrt/node_files.h"
#include "doorrt/testing/fake_door_services.h"
#include "platform/file.h"
#include "testing/temp_dir.h"

namespace zevano::doorrt::test {
namespace {

TEST(CallerDate, Formats) {
  const MonthNames months = DefaultMonthNames();
  EXPECT_EQ(FormatDate("12-21-96", 1, months), "21-12-96 ");
  EXPECT_EQ(FormatDate("12-21-96", 2, months), "12-21-96 ");
  EXPECT_EQ(FormatDate("12-21-96", 3, months), "96-12-21 ");
  EXPECT_EQ(FormatDate("12-21-96", 4, months), "21-Dec-96");
  // Bad months, days, letters and short input all give "Invalid" padded to nine characters, the
  // width of the valid results.
  EXPECT_EQ(FormatDate("13-21-96", 1, months), "Invalid  ");
  EXPECT_EQ(FormatDate("12-32-96", 1, months), "Invalid  ");
  EXPECT_EQ(FormatDate("12-00-96", 1, months), "Invalid  ");
  EXPECT_EQ(FormatDate("ab-cd-ef", 1, months), "Invalid  ");
  EXPECT_EQ(FormatDate("12-2", 1, months), "Invalid  ");
  // A first argument of 3 wins over the second; with 0 the second decides, and there 0 and 9 fall
  // back to 4.
  EXPECT_EQ(ResolveDateFormat(0, 2), 2);
  EXPECT_EQ(ResolveDateFormat(0, 0), 4);
  EXPECT_EQ(ResolveDateFormat(0, 9), 4);
  EXPECT_EQ(ResolveDateFormat(3, 1), 3);
}

TEST(LogLine, Layout) {
  LogTarget t;
  const platform::DateTime at = testing::At(1996, 12, 21, 14, 3, 27);
  EXPECT_EQ(LogLine(t, at, "Carrier lost."), "> 21-Dec 14:03:27 RA01 Carrier lost.\r\n");
  t.node = 12;
  // Month names are indexed from 0, so 11 is December.
  t.months[11] = "Dez";
  EXPECT_EQ(LogLine(t, at, "\xD2 ZEVANO"), "> 21-Dez 14:03:27 RA12 \xD2 ZEVANO\r\n");
  t.style = 1;
  EXPECT_EQ(LogLine(t, at, "x"), "> 14:03:27  x\r\n");
}

// The colour code has to go before LogLine cuts the date to six characters, or the cut would keep
// part of the code instead of the name.
TEST(LogLine, MonthNameWithoutItsColourCode) {
  FakeSession f;
  f.door.prompts[395] = "`f14:Dez";
  const LogTarget t = LogTargetOf(f.door);
  EXPECT_EQ(LogLine(t, testing::At(1996, 12, 21, 14, 3, 27), "x"), "> 21-Dez 14:03:27 RA01 x\r\n");
}

TEST(LogPath, NodeNumberAndDefault) {
  LogTarget t;
  t.node = 3;
  t.file_name = "c:\\ra\\ra*n.log";
  EXPECT_EQ(LogPath(t), "C:\\RA\\RA3.LOG");
  t.file_name = "";
  t.default_name = "/srv/zevano/NEBU.LOG";
  EXPECT_EQ(LogPath(t), "/SRV/ZEVANO/NEBU.LOG");
}

class LogFileTest : public ::testing::Test {
protected:
  testing::TempDir dir;
  LogTarget target;
  void SetUp() override {
    target.file_name = dir / "RA.LOG";
    // Style 1 leaves out date and node, so the expected lines hold just the time and the text.
    target.style = 1;
  }
  std::string Log() { return testing::ReadFileBytes(dir / "RA.LOG"); }
};

TEST_F(LogFileTest, AppendsAndCreatesOnlyWhenMissing) {
  testing::FakeClock clock(testing::At(1996, 12, 21, 14, 3, 27));
  EXPECT_TRUE(WriteLog(clock, target, "first"));
  EXPECT_TRUE(WriteLog(clock, target, "second"));
  EXPECT_EQ(Log(), "> 14:03:27  first\r\n> 14:03:27  second\r\n");
  // Replaces the log with a line in another form; the next append must keep it and follow it.
  testing::WriteFileBytes(dir / "RA.LOG", "BBS line\r\n");
  EXPECT_TRUE(WriteLog(clock, target, "third"));
  EXPECT_EQ(Log(), "BBS line\r\n> 14:03:27  third\r\n");
}

TEST_F(LogFileTest, HeldLogIsNeverTruncated) {
  testing::FakeClock clock(testing::At(1996, 12, 21, 14, 3, 27));
  testing::WriteFileBytes(dir / "RA.LOG", "kept\r\n");
  platform::File holder;
  ASSERT_EQ(holder.Open(dir / "RA.LOG", platform::Access::kReadWrite, platform::Share::kDenyAll),
            0);
  EXPECT_FALSE(WriteLog(clock, target, "lost while held"));
  // Time slept shows that the call went through the retries and did not give up at the first
  // refusal.
  EXPECT_GT(clock.SleptMs(), 0u);
  (void)holder.Close();
  EXPECT_EQ(Log(), "kept\r\n");
}

TEST_F(LogFileTest, WaitsForAnotherNodeHoldingTheLog) {
  // The log exists before the fork because the child opens it and does not create it.
  testing::WriteFileBytes(dir / "RA.LOG", "");
  // The child sends a byte once its open has returned, and the parent's read blocks until then, so
  // WriteLog cannot start before the child has tried to take the log. The byte is sent even if the
  // open failed, which keeps the parent from hanging.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    platform::File holder;
    const int rc =
        holder.Open(dir / "RA.LOG", platform::Access::kReadWrite, platform::Share::kDenyAll);
    (void)!write(ready[1], "x", 1);
    // 300 ms is well inside the 2000 ms that WriteLog spends on retries.
    if (rc == 0)
      usleep(300 * 1000);
    // Ends the child at once, without running the rest of the test or the parent's exit handlers
    // in it.
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_TRUE(WriteLog(platform::CurrentClock(), target, "after the other node"));
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_NE(Log().find("after the other node\r\n"), std::string::npos);
}

TEST_F(LogFileTest, LinesOfSeveralNodesArriveWhole) {
  constexpr int kNodes = 4;
  constexpr int kLines = 150;
  std::vector<pid_t> children;
  for (int node = 1; node <= kNodes; ++node) {
    const pid_t pid = fork();
    if (pid == 0) {
      LogTarget t = target;
      t.node = static_cast<std::uint8_t>(node);
      t.style = 0;
      bool all = true;
      // WriteLog stands left of &&, so the remaining lines are still written after one has failed.
      for (int i = 0; i < kLines; ++i)
        all = WriteLog(platform::CurrentClock(), t,
                       "node " + std::to_string(node) + " line " + std::to_string(i) +
                           std::string(60, '.')) &&
              all;
      // An expectation failing in the child would not reach the parent, so the result travels in
      // the exit status.
      _exit(all ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream in(Log());
  std::string line;
  // The next line number expected from each node; nodes count from 1, so entry 0 stays unused. A
  // lost, repeated or reordered line breaks the match.
  std::vector<int> next(kNodes + 1, 0);
  int count = 0;
  while (std::getline(in, line)) {
    // getline removes the LF only, so a whole line still ends in CR.
    ASSERT_EQ(line.back(), '\r');
    const auto at = line.find(" node ");
    ASSERT_NE(at, std::string::npos) << line;
    int node = 0, number = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + at, " node %d line %d", &node, &number), 2) << line;
    // 60 dots and the CR make 61 characters; a line cut into by another node would not end this
    // way.
    EXPECT_EQ(line.substr(line.size() - 61), std::string(60, '.') + "\r");
    EXPECT_EQ(number, next[node]++) << "lines of a node stay in order";
    ++count;
  }
  EXPECT_EQ(count, kNodes * kLines);
}

class NodeFilesTest : public ::testing::Test {
protected:
  FakeSession f;
  testing::TempDir dir;
  void SetUp() override {
    f.door.sys_dir = dir.MakeDir("RA");
    f.door.node = 2;
    // Node files are used only on a multi-line system, so the tests here start with that switched
    // on.
    f.door.bbs_config[rafiles::config_ra_offset::kMultiLine] = 1;
  }
};

TEST_F(NodeFilesTest, ActivityFile) {
  // 80 characters are cut to 70 before the CR LF; the shorter text that follows must replace the
  // file, leaving no old tail.
  SetUserActivity(f.door, std::string(80, 'a'));
  EXPECT_EQ(testing::ReadFileBytes(f.door.sys_dir + "UserDoes.2"), std::string(70, 'a') + "\r\n");
  SetUserActivity(f.door, "Telefonkosten");
  EXPECT_EQ(testing::ReadFileBytes(f.door.sys_dir + "UserDoes.2"), "Telefonkosten\r\n");
  DeleteActivityFile(f.door);
  EXPECT_FALSE(testing::PathExists(f.door.sys_dir + "UserDoes.2"));
  DeleteActivityFile(f.door); // a missing file is no error
  // The node-file directory of CONFIG.RA wins over the system directory.
  const std::string nodes = dir.MakeDir("NODES");
  // The directory is stored without its trailing separator, and the file must still land inside
  // it.
  records::PutText<60>(f.door.bbs_config, rafiles::config_ra_offset::kNodeFilesDir,
                       records::ShortText<60>(nodes.substr(0, nodes.size() - 1)));
  SetUserActivity(f.door, "x");
  EXPECT_TRUE(testing::PathExists(nodes + "UserDoes.2"));
}

TEST_F(NodeFilesTest, SingleLineSystemHasNoNodeFiles) {
  f.door.bbs_config[rafiles::config_ra_offset::kMultiLine] = 0;
  SetUserActivity(f.door, "x");
  EXPECT_FALSE(testing::PathExists(f.door.sys_dir + "UserDoes.2"));
  // With multi-line off, files already there are left alone: the activity file is not deleted, and
  // the node message is neither shown nor removed.
  testing::WriteFileBytes(f.door.sys_dir + "UserDoes.2", "other\r\n");
  DeleteActivityFile(f.door);
  EXPECT_TRUE(testing::PathExists(f.door.sys_dir + "UserDoes.2"));
  testing::WriteFileBytes(f.door.sys_dir + "NODE2.RA", "hello\r\n");
  f.door.ClearScreen();
  EXPECT_EQ(f.door.TakeOut(), "[CLS]");
  EXPECT_TRUE(testing::PathExists(f.door.sys_dir + "NODE2.RA"));
}

TEST_F(NodeFilesTest, NodeMessagesAfterClearScreenAsOutsideText) {
  testing::TempDir prog;
  f.door.program_dir = prog.path();
  testing::WriteFileBytes(prog / "EVIL.ANS", "EVIL FILE");
  // Command lines are allowed here, so the one in the message stays plain text because of where it
  // comes from, not because of this setting.
  f.door.bbs_config[bbs_config_field::kCommandLineCodes] = 1;
  // The control characters must vanish, leaving the file name and command as text, while the
  // colour code still works. The literal is split before A because "\x06A" would be read as one
  // hex escape.
  testing::WriteFileBytes(f.door.sys_dir + "NODE2.RA",
                          "Hello \x01there\r\n`f14:\x0B!EVIL|\x18/bin/true|\x06"
                          "A\n");
  // Both keys must be used up by the time the message has been shown and the screen cleared again.
  f.door.AddKeys("x\r");
  f.door.ClearScreen();
  EXPECT_EQ(f.door.TakeOut(), "[CLS]Hello there\r\n[F14]!EVIL|/bin/true|A\r\n[CLS]");
  EXPECT_TRUE(f.door.keys.empty());
  EXPECT_FALSE(testing::PathExists(f.door.sys_dir + "NODE2.RA"));
  // The message file is gone by now, so a second clear shows nothing more.
  f.door.ClearScreen();
  EXPECT_EQ(f.door.TakeOut(), "[CLS]");
}

} // namespace
} // namespace zevano::doorrt::test
