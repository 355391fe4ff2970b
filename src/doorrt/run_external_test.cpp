#include "doorrt/run_external.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "doorrt/testing/fake_door_services.h"
#include "platform/child_process.h"
#include "platform/paths.h"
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

TEST(SysopCommandConsole, TheCallersLineOnlyForADoorOfHis) {
  struct C {
    const char *line;
    ChildConsole console;
  } cases[] = {
      {"*C", ChildConsole::kSysopTerminal},
      {"/usr/bin/mc", ChildConsole::kSysopTerminal},
      {"useredit *R *F *L *T", ChildConsole::kSysopTerminal},
      {"door.exe *P *B *N", ChildConsole::kCallerLine},
      {"bulletin *H", ChildConsole::kCallerLine},
      {"*C -c door.sh *p", ChildConsole::kCallerLine},
  };
  for (const C &c : cases)
    EXPECT_EQ(SysopCommandConsole(c.line), c.console) << c.line;
  // An interactive shell is the line "*C" alone, whatever codes without text go with it.
  for (const char *line : {"*C", " *c*M ", "*H*C*#"})
    EXPECT_TRUE(ExpandCommandLine(line, Values()).shell_alone) << line;
  for (const char *line : {"*C -c x", "*C *F", "/bin/sh", "*C*C", "x*C"})
    EXPECT_FALSE(ExpandCommandLine(line, Values()).shell_alone) << line;
}

TEST(RunExternal, AShellAloneNeverRunsOnTheCallersLine) {
  // A display file's command line is the caller's, but a bare shell would be his to type in.
  FakeSession f;
  testing::TempDir dir;
  f.door.start_dir = dir.path();
  int caller[2];
  ASSERT_EQ(pipe(caller), 0);
  const std::string_view typed = "touch caller_ran\n";
  ASSERT_EQ(write(caller[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  close(caller[1]);
  f.door.child_stdio = caller[0];
  f.door.sysop_stdio = FakeDoor::kNoSysopTerminal;
  const auto old_shell = platform::GetEnv("SHELL");
  setenv("SHELL", "/bin/sh", 1);
  EXPECT_FALSE(RunExternal(f.door, f.session.time, f.session.status, "*C"));
  if (old_shell)
    setenv("SHELL", old_shell->c_str(), 1);
  else
    unsetenv("SHELL");
  close(caller[0]);
  EXPECT_FALSE(testing::PathExists(dir / "caller_ran"));
  EXPECT_EQ(f.door.saves, 0);
}

TEST(RunExternal, CallerDataNeverReachesAShell) {
  FakeSession f;
  testing::TempDir dir;
  f.door.start_dir = dir.path();
  records::PutText<35>(f.door.exit_info, xi::kUserName,
                       records::ShortText<35>("x; touch pwned $(touch pwned2)"));
  records::PutText<25>(f.door.exit_info, xi::kLocation, records::ShortText<25>("`touch pwned3`"));
  RunExternal(f.door, f.session.time, f.session.status, "/usr/bin/touch made_*F *L");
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
  RunExternal(f.door, f.session.time, f.session.status, "/bin/true *#");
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

TEST(ChildProgram, GetsItsThreeDescriptorsAndNoOther) {
  testing::TempDir dir;
  int stray[2];
  ASSERT_EQ(pipe(stray), 0); // a descriptor of the door's without close-on-exec
  const int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(out, 0);
  EXPECT_EQ(platform::RunChildProgram({"/bin/sh", "-c", "ls /proc/self/fd; echo ERR >&2"},
                                      dir.path(), platform::ChildStdio::All(out)),
            0);
  close(out);
  close(stray[0]);
  close(stray[1]);
  // The listing's own directory descriptor comes and goes; 0, 1 and 2 are all there is.
  const std::string got = testing::ReadFileBytes(dir / "out");
  EXPECT_TRUE(got == "0\n1\n2\n3\nERR\n") << got;
  // Standard error taken from standard output's source, even when that is descriptor 1.
  const int copy = open((dir / "second").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(copy, 0);
  const int saved_out = dup(1);
  ASSERT_EQ(dup2(copy, 1), 1);
  EXPECT_EQ(platform::RunChildProgram({"/bin/sh", "-c", "echo OUT; echo ERR >&2"}, dir.path(),
                                      {-1, 1, 1}),
            0);
  dup2(saved_out, 1);
  close(saved_out);
  close(copy);
  EXPECT_EQ(testing::ReadFileBytes(dir / "second"), "OUT\nERR\n");
}

TEST(ChildProgram, ArgumentsDirectoryAndMissingProgram) {
  testing::TempDir dir;
  EXPECT_EQ(platform::RunChildProgram({"/bin/sh", "-c", "exit 7"}, dir.path(), {}), 7);
  EXPECT_EQ(platform::RunChildProgram({"touch", "via_path"}, dir.path(), {}), 0);
  EXPECT_TRUE(testing::PathExists(dir / "via_path"));
  EXPECT_EQ(platform::RunChildProgram({dir / "missing"}, dir.path(), {}), 127);
  EXPECT_EQ(platform::RunChildProgram({}, dir.path(), {}), -1);
}

} // namespace
} // namespace zevano::doorrt::test
