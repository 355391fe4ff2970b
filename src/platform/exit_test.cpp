#include <gtest/gtest.h>

#include <new>
#include <string>

#include "platform/exit.h"
#include "platform/file.h"
#include "platform/testing/recording_console.h"
#include "testing/temp_dir.h"

namespace zevano::platform {
namespace {

struct Guard {
  bool *closed;
  ~Guard() { *closed = true; }
};

TEST(RunGuarded, EveryWayOutGivesItsExitCode) {
  struct Case {
    const char *name;
    std::function<int()> body;
    int code;
  } cases[] = {
      {"return 0", [] { return 0; }, 0},
      {"return 7", [] { return 7; }, 7},
      {"ExitProgram 255", []() -> int { ExitProgram(255); }, 255},
      {"ExitProgram 0", []() -> int { ExitProgram(0); }, 0},
      {"run-time error 101", []() -> int { RunTimeError(101, "ZEVANO.CDB"); }, 101},
      {"Check 2",
       [] {
         Check(2, "ZEVANO.CFG");
         return 0;
       },
       2},
      {"Check 0 passes",
       [] {
         Check(0);
         return 4;
       },
       4},
      {"out of memory", []() -> int { throw std::bad_alloc(); }, kHeapOverflow},
      {"an error 0 is no success", []() -> int { RunTimeError(0); }, 255},
      {"code above 255", []() -> int { ExitProgram(300); }, 255},
      {"negative code", [] { return -1; }, 255},
  };
  test::RecordingConsole console;
  for (const Case &c : cases)
    EXPECT_EQ(RunGuarded(c.body, {}, console), c.code) << c.name;
}

TEST(RunGuarded, FilesAreClosedBeforeTheErrorIsReported) {
  testing::TempDir dir;
  testing::WriteFileBytes(dir / "ZEVANO.USR", "x");
  bool closed = false;
  RunTimeErrorStop seen{0, {}};
  bool closed_when_reported = false;
  test::RecordingConsole console;
  const int code = RunGuarded(
      [&]() -> int {
        Guard guard{&closed};
        File f;
        Check(f.Open(dir / "ZEVANO.USR", Access::kReadWrite, Share::kDenyAll));
        Check(f.Open(dir / "MISSING.DAT", Access::kReadOnly, Share::kDenyNone), "MISSING.DAT");
        return 0;
      },
      [&](const RunTimeErrorStop &stop) {
        seen = stop;
        closed_when_reported = closed;
        File again; // the deny-all open above is gone
        EXPECT_EQ(again.Open(dir / "ZEVANO.USR", Access::kReadWrite, Share::kDenyAll), 0);
      },
      console);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(seen.error, 2);
  EXPECT_EQ(seen.what, "MISSING.DAT");
  EXPECT_TRUE(closed_when_reported);
}

TEST(RunGuarded, TheErrorHandlerMayEndTheProgramItself) {
  const auto stop = []() -> int { RunTimeError(100, "USERS.BBS"); };
  test::RecordingConsole console;
  EXPECT_EQ(RunGuarded(
                stop, [](const RunTimeErrorStop &) { ExitProgram(255); }, console),
            255);
  // A second error while reporting keeps the first number.
  EXPECT_EQ(RunGuarded(
                stop, [](const RunTimeErrorStop &) { RunTimeError(5); }, console),
            100);
  int calls = 0;
  EXPECT_EQ(RunGuarded([]() -> int { throw std::bad_alloc(); },
                       [&](const RunTimeErrorStop &s) { calls += s.error == kHeapOverflow; },
                       console),
            kHeapOverflow);
  EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace zevano::platform
