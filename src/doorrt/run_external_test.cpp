#include "doorrt/run_external.h"

#include <gtest/gtest.h>

#include "doorrt/testing/fake_door_services.h"
#include "platform/child_process.h"
#include "testing/temp_dir.h"

namespace zevano::doorrt::test {
namespace {

namespace xi = exit_info_offset;

CommandValues Values() {
  CommandValues v;
  v.baud = "2400";
  v.shell = "/bin/bash";
  v.name = "Hans Peter Mueller";
  v.ansi = "1";
  v.node = "3";
  v.port = "2";
  v.record = "17";
  v.minutes = "45";
  return v;
}

TEST(ExpandCommandLine, Codes) {
  struct C {
    const char *line;
    std::vector<std::string> words;
  } cases[] = {
      {"prog *B *c *F *L *G *N *P *R *T",
       {"prog", "2400", "/bin/bash", "Hans", "Peter", "Mueller", "1", "3", "2", "17", "45"}},
      {"prog *!*0*1*a*D*H*M*#x", {"prog", "x"}},
      {"prog *X *", {"prog", "*X", "*"}},
      {"  prog   a  b ", {"prog", "a", "b"}},
      {"*C", {"/bin/bash"}},
  };
  for (const C &c : cases)
    EXPECT_EQ(ExpandCommandLine(c.line, Values()).words, c.words) << c.line;
  const CommandLine flags = ExpandCommandLine("x *h*m*#", Values());
  EXPECT_TRUE(flags.keep_line);
  EXPECT_TRUE(flags.use_runner);
  EXPECT_TRUE(flags.clear_chat);
  EXPECT_FALSE(ExpandCommandLine("x", Values()).keep_line);
  // A name without a blank is first and last name at once; replacements stop at 40.
  CommandValues v = Values();
  v.name = std::string(50, 'N');
  EXPECT_EQ(ExpandCommandLine("p *F *L", v).words,
            (std::vector<std::string>{"p", std::string(40, 'N'), std::string(40, 'N')}));
}

TEST(RunExternal, CallerDataNeverReachesAShell) {
  FakeSession f;
  testing::TempDir dir;
  f.door.start_dir = dir.path();
  records::PutText<35>(f.door.exit_info, xi::kUserName,
                       records::ShortText<35>("x; touch pwned $(touch pwned2)"));
  records::PutText<25>(f.door.exit_info, xi::kLocation, records::ShortText<25>("`touch pwned3`"));
  RunExternal(f.session, "/usr/bin/touch made_*F *L");
  EXPECT_TRUE(testing::PathExists(dir / "made_x;"));
  EXPECT_TRUE(testing::PathExists(dir / "$(touch"));
  EXPECT_TRUE(testing::PathExists(dir / "pwned2)"));
  EXPECT_FALSE(testing::PathExists(dir / "pwned2"));
  EXPECT_FALSE(testing::PathExists(dir / "pwned3"));
}

TEST(RunExternal, UserOnWrittenBeforeAndAfterAndChatCleared) {
  FakeSession f;
  testing::TempDir dir;
  f.door.start_dir = dir.path();
  f.door.sys_dir = dir.path();
  std::string useron(214 * 3, 'z');
  testing::WriteFileBytes(dir / "USERON.BBS", useron);
  f.door.useron = std::array<std::uint8_t, 214>{};
  f.door.useron->fill(0x41);
  f.door.useron_index = 1;
  records::PutText<25>(f.door.exit_info, xi::kLocation, records::ShortText<25>("Bonn"));
  records::PutText<35>(f.door.exit_info, xi::kHandle, records::ShortText<35>("HP"));
  f.door.exit_info[xi::kWantsChat] = 1;
  std::string seen_by_child;
  f.door.on_suspend = [&] { seen_by_child = testing::ReadFileBytes(dir / "USERON.BBS"); };
  RunExternal(f.session, "/bin/true *#");
  const std::string after = testing::ReadFileBytes(dir / "USERON.BBS");
  EXPECT_EQ(seen_by_child, after);
  ASSERT_EQ(after.size(), 214u * 3);
  EXPECT_EQ(after.substr(0, 214), std::string(214, 'z'));
  EXPECT_EQ(after.substr(214, 12), std::string("\x0BTest Caller", 12));
  EXPECT_EQ(after.substr(214 + 36, 3), "\x02HP");
  EXPECT_EQ(after.substr(214 + 72, 3), "AAA"); // the line number and the rest stay
  EXPECT_EQ(after.substr(214 + 75, 5), "\x04"
                                       "Bonn");
  EXPECT_EQ(after.substr(428), std::string(214, 'z'));
  EXPECT_EQ(f.door.exit_info[xi::kWantsChat], 0);
}

TEST(ChildProgram, ArgumentsDirectoryAndMissingProgram) {
  testing::TempDir dir;
  EXPECT_EQ(platform::RunChildProgram({"/bin/sh", "-c", "exit 7"}, dir.path(), -1), 7);
  EXPECT_EQ(platform::RunChildProgram({"touch", "via_path"}, dir.path(), -1), 0);
  EXPECT_TRUE(testing::PathExists(dir / "via_path"));
  EXPECT_EQ(platform::RunChildProgram({dir / "missing"}, dir.path(), -1), 127);
  EXPECT_EQ(platform::RunChildProgram({}, dir.path(), -1), -1);
}

} // namespace
} // namespace zevano::doorrt::test
