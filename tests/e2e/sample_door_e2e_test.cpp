// The sample installation's door from the sysop's chair, started as sample/run-door-demo.sh
// starts it: make-sample.sh lays out the tree, zevfix writes the drop files of a login, zevano
// runs in the node directory and a real terminal emulator (tmux) shows the sysop's screen.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "door_harness.h"
#include "doorrt/language.h"
#include "records/version.h"
#include "shell_testing.h"
#include "testing/temp_dir.h"

namespace zevano::e2e {
namespace {

constexpr const char *kFaketimeLib = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
// A Wednesday morning, five minutes after the login the drop files name.
constexpr const char *kNow = "2026-03-04 10:05:00";

std::vector<std::string> Lines(const std::string &screen) {
  std::vector<std::string> lines;
  std::stringstream ss(screen);
  for (std::string l; std::getline(ss, l);)
    lines.push_back(l);
  return lines;
}

std::string TrimRight(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string ReadWhenThere(const std::string &path, int timeout_ms = 5000) {
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    std::ifstream in(path);
    std::string word;
    if (in >> word)
      return word;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

// One tmux server of its own, with an 80 x 25 window (or one of another size).
class Tmux {
public:
  explicit Tmux(const std::string &dir) : socket_(dir + "tmux.sock") {}
  ~Tmux() { Shell(Cmd("kill-server")); }
  [[nodiscard]] std::string Cmd(const std::string &args) const {
    return "tmux -S " + ShellQuote(socket_) + " -f /dev/null " + args;
  }
  void Start(const std::string &shell_command, int columns = 80, int rows = 25) const {
    Shell(Cmd("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
              " -s door " + ShellQuote(shell_command)));
  }
  [[nodiscard]] std::string Capture() const { return Shell(Cmd("capture-pane -p -t door")); }
  // The screen once every text is on it (or the last one seen after the timeout).
  // A door with a caller on the line meanwhile reads what it sends, as a terminal would.
  [[nodiscard]] std::string WaitForScreen(const std::vector<std::string> &texts,
                                          DoorProcess *door = nullptr) const {
    std::string screen;
    for (int waited = 0; waited < 8000; waited += 50) {
      screen = Capture();
      bool all = true;
      for (const auto &t : texts)
        all = all && screen.find(t) != std::string::npos;
      if (all)
        break;
      if (door)
        door->ReadFor(50);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return screen;
  }
  void Keys(const std::string &keys) const { Shell(Cmd("send-keys -t door " + keys)); }

private:
  std::string socket_;
};

// The sample tree with Hans Meier logged in on node 1 at 10:00 on 4 March 2026.
struct SampleDemo {
  testing::TempDir dir;
  std::string out = dir / "door-demo";
  std::string node = out + "/NODE1/";
  std::vector<std::pair<std::string, std::string>> env;

  bool Make(int baud) {
    int status = 0;
    const std::string made = Shell(ShellQuote(ZEVANO_SAMPLE_DIR "/make-sample.sh") + " " +
                                       ShellQuote(out) + " " + ShellQuote(ZEVANO_DOOR_ZEVFIX_PATH),
                                   &status);
    EXPECT_EQ(status, 0) << made;
    const std::string drop =
        Shell("mkdir -p " + ShellQuote(node) + " && " + ShellQuote(ZEVANO_DOOR_ZEVFIX_PATH) +
                  " drop-files " + ShellQuote(node) +
                  " --user 'Hans Meier|Köln|0221-4711815|0221-123456' --baud " +
                  std::to_string(baud) + " --login 10:00 --date 03-04-26 --minutes 60",
              &status);
    EXPECT_EQ(status, 0) << drop;
    // env.sh: export NAME='value' lines.
    std::ifstream in(out + "/env.sh");
    for (std::string line; std::getline(in, line);) {
      const std::size_t eq = line.find('=');
      if (line.rfind("export ", 0) != 0 || eq == std::string::npos)
        continue;
      std::string value = line.substr(eq + 1);
      if (value.size() >= 2 && value.front() == '\'')
        value = value.substr(1, value.size() - 2);
      env.emplace_back(line.substr(7, eq - 7), value);
    }
    return status == 0 && env.size() == 3;
  }
  // The door for a remote caller on a socket, its local view on the sysop's terminal `tty`.
  [[nodiscard]] DoorOptions RemoteCallerWatchedOn(const std::string &tty) const {
    DoorOptions o;
    o.program = ZEVANO_ZEVANO_PATH;
    o.work_dir = node;
    o.env = env;
    o.env.emplace_back("ZEVANO_LOCAL", tty);
    o.line = LineKind::kSocket;
    o.fake_time = kNow;
    return o;
  }
  [[nodiscard]] std::string Log() const {
    std::ifstream in(out + "/RA/RA.LOG", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

bool CanRun() {
  return HaveProgram("tmux") && ::access(kFaketimeLib, R_OK) == 0 &&
         std::string(ZEVANO_DOOR_ZEVFIX_PATH).size() > 0;
}

// A local login on the sysop's terminal: the cost screen above, the status line (page 1, as
// RemoteAccess leaves it) in rows 24 and 25.
TEST(SampleDoorDemo, LocalLoginShowsTheStatusLineBelowTheCostScreen) {
  if (!CanRun())
    GTEST_SKIP() << "tmux, faketime or zevfix missing";
  SampleDemo demo;
  ASSERT_TRUE(demo.Make(0));
  Tmux tmux(demo.dir.path());
  const std::string rc = demo.dir / "rc";
  tmux.Start(". " + ShellQuote(demo.out + "/env.sh") + " && cd " + ShellQuote(demo.node) +
             " && ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 LD_PRELOAD=" + kFaketimeLib +
             " FAKETIME=" + ShellQuote(std::string("@") + kNow) + " " +
             ShellQuote(ZEVANO_ZEVANO_PATH) + "; echo $? > " + ShellQuote(rc) + "; sleep 30");
  const std::string screen = tmux.WaitForScreen({"Tarifzone", "City", "Security:"});
  const auto lines = Lines(screen);
  ASSERT_GE(lines.size(), 25u) << screen;
  EXPECT_NE(lines[4].find("Vorwahl .............. 0221"), std::string::npos) << screen;
  EXPECT_EQ(TrimRight(lines[23]),
            "Hans Meier of Köln at 0 bps                               [PAGE ON]  [Line: 1]")
      << screen;
  EXPECT_EQ(TrimRight(lines[24]),
            "Security: 100   Time: 60 mins              [ANSI]                    [F9]=Help")
      << screen;
  tmux.Keys("-");
  EXPECT_EQ(ReadWhenThere(rc), "0") << tmux.Capture();
  // The sample's LANGUAGE.RA names its English language file: no warning, no pause for it.
  const std::string log = demo.Log();
  EXPECT_EQ(log.find(".RAL file"), std::string::npos) << log;
  EXPECT_NE(log.find(ZEVANO_PROGRAM_VERSION " gestartet"), std::string::npos) << log;
}

// A caller on the line and the sysop watching on his terminal (ZEVANO_LOCAL): the status line
// shows on the sysop's screen and never reaches the caller.
TEST(SampleDoorDemo, StatusLineStaysOnTheSysopsTerminal) {
  if (!CanRun())
    GTEST_SKIP() << "tmux, faketime or zevfix missing";
  SampleDemo demo;
  ASSERT_TRUE(demo.Make(19200));
  // The tmux window is the sysop's terminal; the door draws into it from outside.
  Tmux tmux(demo.dir.path());
  const std::string tty_file = demo.dir / "tty";
  tmux.Start("stty raw -echo; tty > " + ShellQuote(tty_file) + "; exec sleep 60");
  const std::string tty = ReadWhenThere(tty_file);
  ASSERT_EQ(tty.rfind("/dev/", 0), 0u) << tty;

  DoorProcess door(demo.RemoteCallerWatchedOn(tty));
  // The cost screen with its values: the door is in its key loop.
  ASSERT_TRUE(door.WaitFor("City")) << ::testing::PrintToString(door.Received());
  const std::string screen = tmux.WaitForScreen({"Tarifzone", "City", "Security:"}, &door);
  const auto lines = Lines(screen);
  ASSERT_GE(lines.size(), 25u) << screen;
  EXPECT_EQ(TrimRight(lines[23]),
            "Hans Meier of Köln at 19200 bps                           [PAGE ON]  [Line: 1]")
      << screen;
  EXPECT_NE(lines[24].find("Security: 100   Time: 60 mins"), std::string::npos) << screen;
  // Readable: the sample's status colours are yellow on blue.
  const std::string config = testing::ReadFileBytes(demo.out + "/RA/CONFIG.RA");
  ASSERT_GT(config.size(), 1529u);
  EXPECT_EQ(config.substr(1524, 2), "\x0e\x01");
  EXPECT_EQ(config.substr(1528, 2), "\x1f\x04");
  door.Send("-");
  EXPECT_EQ(door.Wait(), 0);
  for (const char *text : {"Security:", " bps", "[Line:", "[F9]=Help"})
    EXPECT_EQ(door.Received().find(text), std::string::npos) << text;
  EXPECT_EQ(demo.Log().find(".RAL file"), std::string::npos) << demo.Log();
}

// The sysop's terminal of another size: a taller and wider one keeps the 80 columns and has
// the status line on its last two rows; a smaller one says once, on its first row, that the
// view needs 80 x 25, and the door goes on.
TEST(SampleDoorDemo, TheLocalViewOnTerminalsOfOtherSizes) {
  if (!CanRun())
    GTEST_SKIP() << "tmux, faketime or zevfix missing";
  struct Case {
    int columns, rows;
    bool too_small;
  };
  for (const Case c : {Case{100, 40, false}, Case{80, 24, true}}) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    SampleDemo demo;
    ASSERT_TRUE(demo.Make(19200));
    Tmux tmux(demo.dir.path());
    const std::string tty_file = demo.dir / "tty";
    tmux.Start("stty raw -echo; tty > " + ShellQuote(tty_file) + "; exec sleep 60", c.columns,
               c.rows);
    const std::string tty = ReadWhenThere(tty_file);
    ASSERT_EQ(tty.rfind("/dev/", 0), 0u) << tty;
    // Everything the door draws there, as the terminal got it.
    const std::string drawn = demo.dir / "drawn";
    Shell(tmux.Cmd("pipe-pane -o -t door " + ShellQuote("cat > " + ShellQuote(drawn))));
    DoorProcess door(demo.RemoteCallerWatchedOn(tty));
    ASSERT_TRUE(door.WaitFor("City")) << ::testing::PrintToString(door.Received());
    const std::string screen = tmux.WaitForScreen({"Tarifzone", "City", "Security:"}, &door);
    const auto lines = Lines(screen);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.rows)) << screen;
    const std::string notice = "\x1b[1;1H\x1b[2KThe local view needs a terminal of 80x25";
    const std::string got = testing::ReadFileBytes(drawn);
    if (c.too_small) {
      EXPECT_NE(got.find(notice), std::string::npos) << ::testing::PrintToString(got);
      EXPECT_EQ(got.find(notice), got.rfind(notice));
    } else {
      EXPECT_EQ(TrimRight(lines[c.rows - 2]),
                "Hans Meier of Köln at 19200 bps                           [PAGE ON]  [Line: 1]")
          << screen;
      EXPECT_NE(lines[c.rows - 1].find("Security: 100   Time: 60 mins"), std::string::npos)
          << screen;
      for (int r = 23; r < c.rows - 2; ++r)
        EXPECT_EQ(TrimRight(lines[static_cast<std::size_t>(r)]), "") << r;
      EXPECT_EQ(got.find("needs a terminal"), std::string::npos) << screen;
    }
    door.Send("-");
    EXPECT_EQ(door.Wait(), 0);
  }
}

// The sample's English language file: every prompt line is read (none is skipped as malformed),
// and the texts the runtime has built in are the same there, so that the page prompt's keys,
// the weekdays and the months stay what the door's texts expect.
TEST(SampleLanguage, EveryPromptOfTheEnglishFileIsRead) {
  const std::string text = testing::ReadFileBytes(ZEVANO_SAMPLE_DIR "/ENGLISH.RAL");
  const doorrt::LanguageFile ral = doorrt::LanguageFile::Parse(text);
  EXPECT_EQ(ral.PromptCount(), 700);
  int prompts = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ASSERT_TRUE(!line.empty() && line.back() == '\r') << "a DOS line: " << line;
    if (line.size() == 1 || line[0] == ';' || line.rfind("PROMPTS=", 0) == 0)
      continue;
    const int n = std::atoi(line.c_str());
    ++prompts;
    const auto got = ral.Prompt(n);
    ASSERT_TRUE(got.has_value()) << line;
    const std::string_view builtin = doorrt::DefaultPromptText(n);
    if (!builtin.empty()) {
      EXPECT_EQ(*got, builtin) << line;
    }
  }
  EXPECT_GT(prompts, 40);
  EXPECT_EQ(*ral.Prompt(117), "ON ");
  for (int n : {72, 73, 473})
    EXPECT_FALSE(ral.Prompt(n).value_or("").empty()) << n;
}

} // namespace
} // namespace zevano::e2e
