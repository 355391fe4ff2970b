#include "door/own_call.h"

#include <gtest/gtest.h>

#include <vector>

#include "door/testing/door_testing.h"
#include "records/call_record.h"
#include "records/caller_record.h"
#include "records/record_file.h"
#include "records/text_helpers.h"

namespace zevano::door {
namespace {

using doorrt::dropfile::DropFileKind;

template <class R> std::vector<R> ReadAll(const std::string &path) {
  std::vector<R> out;
  records::RecordFile<R> file;
  if (file.Open(path, platform::Access::kReadOnly, platform::Share::kDenyNone) != 0)
    return out;
  std::uint64_t count = 0;
  EXPECT_EQ(file.Count(count), 0);
  EXPECT_EQ(file.ReadRange(0, count, out), 0);
  return out;
}

// One door run on the fake runtime, with what it left in the record files.
struct OwnCallRun {
  DoorFixture f;
  std::vector<std::string> params;
  std::vector<records::CallRecord> Calls() {
    return ReadAll<records::CallRecord>(f.dir / "ZEVANO.CDB");
  }
  std::vector<records::CallerRecord> Callers() {
    return ReadAll<records::CallerRecord>(f.dir / "ZEVANO.USR");
  }
  int Run() {
    return ExitCodeOf([&] { (void)RunDoor(f.door, params); });
  }
};

// The caller logs in at 10:00 and the run ends at 10:03 by "-" or by a hang-up (the runtime
// ends the run from a key poll).
TEST(OwnCall, RecordedOnceHoweverTheRunEnds) {
  enum class End { kDash, kHangUpInCostScreen, kHangUpAtTakeover };
  const struct {
    DropFileKind kind;
    End end;
    std::size_t calls;
  } cases[] = {
      {DropFileKind::kDoor32, End::kDash, 1},
      {DropFileKind::kDoorSys, End::kHangUpInCostScreen, 1},
      {DropFileKind::kDorInfo, End::kHangUpAtTakeover, 1},
      {DropFileKind::kExitInfo, End::kDash, 0},
      {DropFileKind::kExitInfo, End::kHangUpInCostScreen, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "kind " << static_cast<int>(c.kind) << " end " << static_cast<int>(c.end));
    OwnCallRun t;
    t.f.io.drop_file = c.kind;
    const auto hang_up = [] { platform::ExitProgram(0); };
    switch (c.end) {
    case End::kDash:
      t.f.io.TypeAt(180000, "-");
      break;
    case End::kHangUpInCostScreen:
      t.f.io.At(180000, hang_up);
      break;
    case End::kHangUpAtTakeover: // a changed area code: the door asks at the end
      t.f.io.Type("\r089\r");
      t.f.io.TypeAt(180000, "-");
      t.f.io.At(181000, hang_up);
      break;
    }
    const int rc = t.Run();
    EXPECT_EQ(rc, c.end == End::kDash ? -1 : 0);
    const auto calls = t.Calls();
    ASSERT_EQ(calls.size(), c.calls);
    if (c.calls == 0) {
      EXPECT_TRUE(t.Callers().empty());
      continue;
    }
    const records::CallRecord &r = calls[0];
    EXPECT_EQ(r.UserName.str(), "Hans Muster");
    EXPECT_EQ(r.AreaCode.str(), c.end == End::kHangUpAtTakeover ? "089" : "0221");
    EXPECT_EQ(r.CallDate.str(), "04.03");
    EXPECT_EQ(r.CallYear, 2026);
    EXPECT_EQ(r.LogonTime.str(), "10:00");
    EXPECT_EQ(r.Duration.str(), "  3:45"); // 10:00 to 10:03 and AUFSCHLAG 45
    const auto callers = t.Callers();
    ASSERT_EQ(callers.size(), 1u);
    EXPECT_EQ(callers[0].UserName.str(), "Hans Muster");
    EXPECT_EQ(callers[0].AreaCode.str(), r.AreaCode.str());
    EXPECT_EQ(callers[0].StatementDay, 1);
    EXPECT_EQ(callers[0].LastStatementDate.str(), "04.03.26");
  }
}

// The call recorded is the one the caller saw: the cost screen's online time (from its start,
// with its surcharge and seconds) and units of the second he left, also when the closing
// question keeps him longer or he hangs up.
TEST(OwnCall, TheRecordIsTheScreensLastReading) {
  enum class End { kDash, kHangUp, kDashThenTakeover };
  const struct {
    std::uint64_t leave_ms; // after the login at 10:00:00
    End end;
    const char *duration;
    double units;
  } cases[] = {
      {207500, End::kDash, "  4:12", 3.0},              // 252 s at 90 s a unit: 2.8, rounded up
      {59500, End::kHangUp, "  1:44", 2.0},             // 104 s: 1.16 rounds up
      {207500, End::kDashThenTakeover, "  4:12", 20.0}, // 089: Region 200
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.leave_ms << " end " << static_cast<int>(c.end));
    OwnCallRun t;
    FakeDoorIo &io = t.f.io;
    io.drop_file = DropFileKind::kDoor32;
    if (c.end == End::kDashThenTakeover)
      io.Type("\r089\r"); // another area code: the closing question comes
    std::string shown_time, shown_units;
    io.At(c.leave_ms, [&] {
      shown_time = io.TextAt(29, 7, 6);
      shown_time = shown_time.substr(0, shown_time.find(' '));
      shown_units = records::Trim(io.TextAt(29, 8, 3));
      if (c.end == End::kHangUp)
        platform::ExitProgram(0);
      io.TypeAt(c.leave_ms, "-");
    });
    if (c.end == End::kDashThenTakeover)
      io.TypeAt(c.leave_ms + 30000, "n");
    (void)t.Run();
    const auto calls = t.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Duration.str(), c.duration);
    EXPECT_EQ(records::Trim(calls[0].Duration.str()), shown_time);
    EXPECT_DOUBLE_EQ(calls[0].Units.value(), c.units);
    EXPECT_EQ(std::to_string(static_cast<int>(c.units)), shown_units);
  }
}

TEST(OwnCall, CostedAsTheUtilityCostsAndTheCallerKeptOnce) {
  OwnCallRun t;
  auto &f = t.f;
  f.io.drop_file = DropFileKind::kDoor32;
  f.io.TypeAt(180000, "-");
  EXPECT_EQ(t.Run(), -1);
  // City on a working day at 10:00: 90 s a unit; 225 s are 3 units (2.5 rounded up).
  const auto calls = t.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_DOUBLE_EQ(calls[0].Units.value(), 3.0);
  EXPECT_EQ(calls[0].ZoneName.str(), "City");
  EXPECT_EQ(calls[0].PeriodName.str(), "Vormittag");
  EXPECT_EQ(f.io.log[f.io.log.size() - 3], "\xC7\xC4 Anruf in ZeVaNo-Database eingetragen (#1)");

  // The same caller again: a second call, no second caller record.
  OwnCallRun again;
  again.f.io.program_dir = f.io.program_dir;
  again.f.io.drop_file = DropFileKind::kDoorSys;
  again.f.io.TypeAt(60000, "-");
  EXPECT_EQ(again.Run(), -1);
  EXPECT_EQ(t.Calls().size(), 2u);
  EXPECT_EQ(t.Callers().size(), 1u);
}

TEST(OwnCall, LocalLoginFollowsKeepLokal) {
  for (const bool keep : {true, false}) {
    OwnCallRun t;
    t.f.io.drop_file = DropFileKind::kDoor32;
    t.f.io.local = true;
    if (!keep)
      testing::WriteFileBytes(t.f.dir / "ZEVANO.CFG", "KEEPLOKAL = nein\r\n");
    t.f.io.TypeAt(60000, "-");
    EXPECT_EQ(t.Run(), -1);
    const auto calls = t.Calls();
    ASSERT_EQ(calls.size(), keep ? 1u : 0u) << keep;
    if (keep) {
      EXPECT_DOUBLE_EQ(calls[0].Units.value(), 0.0);
    }
  }
}

TEST(OwnCall, VariantsRecordNothing) {
  for (const char *variant : {"KURZ", "LOGOFF", "TEST"}) {
    OwnCallRun t;
    t.f.io.drop_file = DropFileKind::kDoor32;
    t.params = {variant};
    (void)t.Run();
    EXPECT_TRUE(t.Calls().empty()) << variant;
  }
}

} // namespace
} // namespace zevano::door
