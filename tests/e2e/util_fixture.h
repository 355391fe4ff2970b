#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "program_runner.h"
#include "rafiles/lastcall.h"
#include "rafiles/user_record.h"
#include "records/area_code_change.h"
#include "records/call_record.h"
#include "records/caller_record.h"
#include "testing/bbs_fixture.h"
#include "testing/temp_dir.h"

namespace zevano::e2e {

struct FixtureUser {
  std::string name;
  std::string data_phone;
  std::string voice_phone;
};

struct FixtureCall {
  std::string name;
  std::uint16_t speed = 28800;
  std::string logon;  // "hh:mm"
  std::string logoff; // "hh:mm"
};

// A BBS on disk for one zevutil scenario, laid out by testing::BbsFixture: the program directory
// (ZEVANO_DIR) with ZEVANO.CFG, the lists and empty record files, the RemoteAccess directory
// (RA, also the system directory) with CONFIG.RA and LASTCALL.BBS, and its message base directory
// with USERS.BBS. zevutil runs in `root`, where its log ZEVUTIL.LOG lies.
class UtilFixture {
public:
  UtilFixture();

  const std::string &root() const { return dir_.path(); }
  const std::string &prog() const { return prog_; }
  const std::string &ra() const { return ra_; }
  const std::string &sys() const { return sys_; }
  const std::string &msg() const { return msg_; }

  // ZEVANO.CFG with these lines (CR LF).
  void Config(const std::vector<std::string> &lines) const;
  void ProgFile(const std::string &name, const std::string &bytes) const;
  void ConfigRa(std::uint16_t version = 0x0200, std::size_t size = 0) const;
  void Users(const std::vector<FixtureUser> &users) const;
  void LastCalls(const std::vector<FixtureCall> &calls) const;
  void AreaCodeChanges(const std::vector<records::AreaCodeChange> &changes) const;
  void Callers(const std::vector<records::CallerRecord> &callers) const;

  [[nodiscard]] std::vector<records::CallRecord> CallRecords() const;
  [[nodiscard]] std::vector<records::CallerRecord> CallerRecords() const;

  [[nodiscard]] RunOptions Options(std::vector<std::string> args,
                                   const std::string &fake_time = "2026-03-04 10:00:00") const;
  // Runs zevutil with RA, ZEVANO_DIR and the clock set.
  [[nodiscard]] RunResult Run(std::vector<std::string> args,
                              const std::string &fake_time = "2026-03-04 10:00:00") const;

private:
  testing::TempDir dir_;
  testing::BbsFixture bbs_;
  std::string prog_, ra_, sys_, msg_;
};

// Console output with CR LF turned into LF.
[[nodiscard]] std::string Lines(const std::string &output);

// Seconds of an "hh:mm" span as SPEICHERN costs it (the next day when the end hour is less).
[[nodiscard]] int SpanSeconds(const std::string &logon, const std::string &logoff);
// Seconds of a Duration text "mmm:ss".
[[nodiscard]] int DurationSeconds(const std::string &duration);

} // namespace zevano::e2e
