#pragma once
// A door run for unit tests: a fake BBS tree (CONFIG.RA, drop files), a fake line and local
// terminal, a fake clock, and a Runtime built over them.
#include <memory>
#include <string>
#include <vector>

#include "doorrt/runtime.h"
#include "platform/exit.h"
#include "records/le_codec.h"
#include "records/text_helpers.h"
#include "testing/bbs_fixture.h"
#include "testing/drop_files.h"
#include "testing/fake_clock.h"
#include "testing/fake_line.h"
#include "testing/temp_dir.h"

namespace zevano::doorrt::test {

struct TestBed {
  testing::TempDir dir;
  testing::FakeClock clock{testing::At(1996, 12, 21, 14, 3, 27)};
  testing::BbsFixture bbs{dir.path()};
  std::string node_dir = dir.MakeDir("NODE1");
  testing::ExitInfoFixture exit_info = testing::MakeExitInfo("Test Caller");
  bool write_exit_info = true;
  int com_port = 1;
  bool write_dorinfo = true;
  bool line_available = true;
  bool with_terminal = true;
  std::vector<std::uint16_t> opened_ports;
  std::vector<std::string> unseen;           // what the runtime left for standard error
  testing::FakeLine *line = nullptr;         // owned by the runtime once opened
  testing::FakeTerminal *terminal = nullptr; // owned by the runtime
  std::unique_ptr<Runtime> rt;

  TestBed() {
    dir.MakeDir("RA/TXT");
    // A RAL file with one prompt, so that the language choice needs no waits.
    testing::WriteFileBytes(bbs.RaDir() + "ENGLISH.RAL", "PROMPTS=800\r\n");
    testing::WriteLanguageRa(bbs.RaDir() + "LANGUAGE.RA",
                             {{"English", bbs.RaDir() + "ENGLISH.RAL", bbs.TextDir()}});
  }

  void WriteFiles() {
    bbs.Write();
    if (write_exit_info)
      testing::WriteExitInfo(node_dir + "EXITINFO.BBS", exit_info);
    if (write_dorinfo)
      testing::WriteDorInfo(node_dir + "DORINFO1.DEF", com_port);
  }

  RuntimeEnvironment Environment() {
    RuntimeEnvironment env;
    env.clock = &clock;
    env.program_dir = bbs.ProgramDir();
    env.current_dir = node_dir.substr(0, node_dir.size() - 1);
    const std::string ra = bbs.RaDir();
    env.get_env = [ra](const char *name) -> std::optional<std::string> {
      if (std::string_view(name) == "RA")
        return ra;
      return std::nullopt;
    };
    env.open_line = [this](std::uint16_t port) -> std::unique_ptr<platform::Line> {
      opened_ports.push_back(port);
      if (!line_available)
        return nullptr;
      auto l = std::make_unique<testing::FakeLine>(clock);
      line = l.get();
      return l;
    };
    env.open_local_terminal = [this]() -> std::unique_ptr<platform::LocalTerminal> {
      if (!with_terminal)
        return nullptr;
      auto t = std::make_unique<testing::FakeTerminal>();
      terminal = t.get();
      return t;
    };
    env.report_unseen = [this](std::string_view text) { unseen.emplace_back(text); };
    return env;
  }

  Runtime &Make() {
    WriteFiles();
    rt = std::make_unique<Runtime>(Environment());
    return *rt;
  }

  // The door's own start sequence; returns the exit code when the start ended the program.
  std::optional<int> Start() {
    Runtime &r = Make();
    try {
      r.DetectScreen();
      r.InitRuntime();
      r.SetBackground(0);
      r.SetForeground(3);
      r.ClearScreen();
      r.StartDoor();
    } catch (const platform::ProgramExit &e) {
      return e.code;
    }
    if (line)
      line->TakeSent();
    return std::nullopt;
  }

  // Runs body inside Runtime::Run (with the start first) and returns the exit code.
  int RunDoor(const std::function<void(Runtime &)> &body) {
    Runtime &r = Make();
    return r.Run([&] {
      r.DetectScreen();
      r.InitRuntime();
      r.StartDoor();
      if (line)
        line->TakeSent();
      body(r);
    });
  }

  std::string Sent() { return line ? line->TakeSent() : std::string(); }
  std::string ScreenRow(int row) { return rt->screen().RowText(row); }
  std::string Log() {
    const std::string p = bbs.RaDir() + "RA.LOG";
    return testing::PathExists(p) ? testing::ReadFileBytes(p) : std::string();
  }
};

} // namespace zevano::doorrt::test
