// Whole-program tests of `zevutil PACKEN`: the real program on fixture trees, the clock set by
// faketime. Statements posted into a JAM area are also read back through jamnntpd, an NNTP
// server with a JAM library of its own (Debian's jamnntpd, built by scripts/build-jamnntpd.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "jamnntpd_client.h"
#include "msgbase/hudson_format.h"
#include "msgbase/jam_format.h"
#include "msgbase/jam_message_base.h"
#include "platform/cp437.h"
#include "program_runner.h"
#include "records/version.h"
#include "small_disk.h"
#include "testing/bbs_fixture.h"
#include "util/statements.h"
#include "util/statistics.h"
#include "util_fixture.h"

namespace zevano::e2e {
namespace {

std::string Shown(std::string_view cp437) { return platform::Cp437ToUtf8(cp437); }
bool Contains(const std::string &haystack, const std::string &needle) {
  return Lines(haystack).find(Lines(needle)) != std::string::npos;
}

records::CallRecord Call(const std::string &name, int day, int month, int year, double units,
                         const std::string &logon = "20:15") {
  return testing::MakeCall(name, "0221", day, month, year, logon, 185, "Freizeit", "Fern", units);
}

records::CallerRecord Caller(const std::string &name, int statement_day,
                             const std::string &last_statement = "04.02.26") {
  records::CallerRecord c = testing::MakeCaller(name, "0221", last_statement);
  c.StatementDay = static_cast<std::uint8_t>(statement_day);
  return c;
}

const std::vector<std::string> kTemplate = {
    "Hallo %VORNAME%,", "",
    "hier sind Deine Anrufe bei %BOXNAME% vom %VON% bis %BIS%:", "%ABRECHNUNG%",
    "Gruss, %ABSENDER%"};

class PackenTest : public ::testing::Test {
public:
  void SetUp() override {
    if (!HaveFaketime())
      GTEST_SKIP() << "faketime is not installed (apt-get install faketime)";
    Template(kTemplate);
    testing::WriteFileBytes(f.msg() + "MSGINFO.BBS", std::string(406, '\0'));
    for (const char *name : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
      testing::WriteFileBytes(f.msg() + name, "");
    jam_base = f.root() + "jam/STMTS";
    std::filesystem::create_directories(f.root() + "jam");
    Areas({testing::MakeMessageArea(1, 0, 0, ""), testing::MakeMessageArea(2, 0, 0x80, jam_base),
           testing::MakeMessageArea(201, 0, 0, "")});
  }
  void Config(const std::vector<std::string> &extra) const {
    std::vector<std::string> lines = {"LOGLEVEL = 5", "ZEVUTILLOG = ZEVUTIL.LOG",
                                      "FROMMSG = Der Sysop"};
    lines.insert(lines.end(), extra.begin(), extra.end());
    f.Config(lines);
  }
  void Template(const std::vector<std::string> &lines) const {
    std::string bytes;
    for (const auto &l : lines)
      bytes += l + "\r\n";
    testing::WriteFileBytes(f.root() + "MESSAGE.TPL", bytes);
  }
  void Areas(const std::vector<rafiles::MessagesRaRecord> &areas) const {
    testing::WriteRecordFile(f.ra() + "MESSAGES.RA", areas);
  }
  void Calls(const std::vector<records::CallRecord> &calls) const {
    testing::WriteRecordFile(f.prog() + "ZEVANO.CDB", calls);
  }
  void Users(const std::vector<std::string> &names) const {
    std::vector<FixtureUser> users;
    for (const auto &n : names)
      users.push_back({n, "0221-12345", "0221-12345"});
    f.Users(users);
  }
  // `count` callers "Anrufer 0", "Anrufer 1", ... known to RemoteAccess, each due a statement
  // today (the 4th) for one call.
  void DueCallers(int count) const {
    std::vector<std::string> names;
    std::vector<records::CallerRecord> callers;
    std::vector<records::CallRecord> calls;
    for (int i = 0; i < count; ++i) {
      names.push_back("Anrufer " + std::to_string(i));
      callers.push_back(Caller(names.back(), 4));
      calls.push_back(Call(names.back(), 1, 3, 2026, 2));
    }
    Users(names);
    f.Callers(callers);
    Calls(calls);
  }
  // How often `text` occurs in `in`.
  [[nodiscard]] static std::size_t Occurrences(const std::string &in, std::string_view text) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = in.find(text, at)) != std::string::npos; at += text.size())
      ++n;
    return n;
  }
  [[nodiscard]] std::string Log() const { return testing::ReadFileBytes(f.root() + "ZEVUTIL.LOG"); }
  // The bytes of every file under the message base directory and the JAM directory.
  [[nodiscard]] std::map<std::string, std::string> BaseFiles() const {
    std::map<std::string, std::string> files;
    for (const std::string &dir : {f.msg(), f.root() + "jam/"}) {
      for (const auto &e : std::filesystem::directory_iterator(dir))
        files[e.path().string()] = testing::ReadFileBytes(e.path().string());
    }
    return files;
  }

  UtilFixture f;
  std::string jam_base;
};

// ---- maintenance --------------------------------------------------------------------------

TEST_F(PackenTest, MaintenanceCountsAndHoldingTimeAcrossTheYearEnd) {
  Config({"HALTEZEIT = 30"});
  Users({"Anna Alt", "Bert Bauer"});
  records::CallerRecord marked = Caller("Bert Bauer", 1);
  marked.DeletedMark = 1; // left by an interrupted run: packed away with the others
  f.Callers({Caller("Anna Alt", 1), Caller("anna alt", 1), Caller("Carl Weg", 1), marked});
  Calls({Call("Anna Alt", 6, 12, 2025, 2),    // 30 days before 2026-01-05: stays
         Call("Anna Alt", 5, 12, 2025, 3),    // 31 days: dropped
         Call("anna alt", 4, 1, 2026, 1),     // caller removed (letter case)
         Call("Carl Weg", 1, 12, 2025, 1),    // removed and old: counted once
         Call("Bert Bauer", 31, 12, 2025, 4), // stays
         Call("Anna Alt", 5, 1, 26, 5),       // year 26 is 1926: dropped
         Call("Anna Alt", 6, 1, 2026, 6)});   // tomorrow: stays
  const RunResult r = f.Run({"PACKEN"}, "2026-01-05 10:00:00");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(
      Contains(r.output, Shown("\xFE RA-Userbase oeffnen                  OK (2 Eintraege)")));
  EXPECT_TRUE(Contains(r.output, " 2 User geloescht \r\n")) << r.output;
  EXPECT_TRUE(Contains(r.output, " 4 Eintraege geloescht \r\n")) << r.output;
  std::vector<std::string> kept;
  for (const auto &c : f.CallRecords())
    kept.push_back(c.UserName.str() + " " + c.CallDate.str());
  EXPECT_EQ(kept,
            (std::vector<std::string>{"Anna Alt 06.12", "Bert Bauer 31.12", "Anna Alt 06.01"}));
  const auto callers = f.CallerRecords();
  ASSERT_EQ(callers.size(), 1u);
  EXPECT_EQ(callers[0].UserName, "Anna Alt");
  const std::string log = Log();
  EXPECT_NE(log.find("User aus ZeVaNo-Database geloescht: anna alt\r\n"), std::string::npos);
  EXPECT_NE(log.find("Database-Eintrag #4 geloescht (User Carl Weg unbekannt)"), std::string::npos);
  EXPECT_EQ(log.find("Database-Eintrag #4 geloescht (Haltezeit"), std::string::npos);
  EXPECT_NE(log.find("4 Database-Eintraege geloescht"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(f.prog() + "$TMPCDB$.$$$"));
  EXPECT_FALSE(std::filesystem::exists(f.prog() + "$TMPUSR$.$$$"));
}

// Killed at any moment, the replaced databases are either the old or the new file.
TEST_F(PackenTest, ReplacingTheDatabasesSurvivesAKillAtAnyMoment) {
  Config({"HALTEZEIT = 30"});
  Users({"Anna Alt"});
  std::vector<records::CallerRecord> callers{Caller("Anna Alt", 1)};
  for (int i = 0; i < 2000; ++i)
    callers.push_back(Caller("Weg " + std::to_string(i), 1));
  f.Callers(callers);
  std::vector<records::CallRecord> calls;
  for (int i = 0; i < 100000; ++i) {
    calls.push_back(i % 2 ? Call("Anna Alt", 1, 3, 2026, 1) : Call("Anna Alt", 1, 1, 2025, 1));
  }
  Calls(calls);
  const std::string old_calls = testing::ReadFileBytes(f.prog() + "ZEVANO.CDB");
  const std::string old_callers = testing::ReadFileBytes(f.prog() + "ZEVANO.USR");
  ASSERT_EQ(f.Run({"PACKEN"}).exit_code, 0);
  const std::string new_calls = testing::ReadFileBytes(f.prog() + "ZEVANO.CDB");
  const std::string new_callers = testing::ReadFileBytes(f.prog() + "ZEVANO.USR");
  ASSERT_EQ(new_calls.size(), old_calls.size() / 2);
  ASSERT_EQ(new_callers.size(), records::kCallerRecordSize);

  int killed = 0;
  for (int after_ms = 5; after_ms <= 250; after_ms += 7) {
    testing::WriteFileBytes(f.prog() + "ZEVANO.CDB", old_calls);
    testing::WriteFileBytes(f.prog() + "ZEVANO.USR", old_callers);
    const RunResult r =
        RunProgramOnTerminal(ZevutilPath(), f.Options({"PACKEN"}), SIGKILL, after_ms);
    if (r.exit_code == -1)
      ++killed;
    const std::string calls_now = testing::ReadFileBytes(f.prog() + "ZEVANO.CDB");
    const std::string callers_now = testing::ReadFileBytes(f.prog() + "ZEVANO.USR");
    EXPECT_TRUE(calls_now == old_calls || calls_now == new_calls)
        << "killed after " << after_ms << " ms: " << calls_now.size() << " bytes";
    // The user base is old (perhaps with marks written in place), or new.
    EXPECT_TRUE(callers_now.size() == old_callers.size() || callers_now == new_callers)
        << "killed after " << after_ms << " ms: " << callers_now.size() << " bytes";
  }
  EXPECT_GT(killed, 3);
}

// ---- statements ----------------------------------------------------------------------------

std::string HansText() {
  return std::string(util::kPidKludge) + "Hallo Hans, \r\n \r\n" +
         "hier sind Deine Anrufe bei ZEVANO Testbox vom 01.03 bis 03.03: \r\n" +
         util::CallListingHeader() + util::CallListingLine(1, Call("Hans Meier", 1, 3, 2026, 2)) +
         "\r\n" + util::CallListingLine(3, Call("Hans Meier", 3, 3, 2026, 7)) + "\r\n" +
         util::CallListingFooter(9) + " \r\nGruss, Der Sysop \r\n";
}

void StatementCase(PackenTest &t) {
  t.Users({"Hans Meier", "Eva Ernst", "Otto Ohne"});
  t.f.Callers({Caller("Hans Meier", 4), Caller("Eva Ernst", 4), Caller("Otto Ohne", 5)});
  t.Calls({Call("Hans Meier", 1, 3, 2026, 2), Call("Otto Ohne", 2, 3, 2026, 4),
           Call("Hans Meier", 3, 3, 2026, 7)});
}

TEST_F(PackenTest, HudsonStatementPostedOnceAndReadBack) {
  Config({"WRITEMSG = 1", "MSGSUBJECT = Deine Telefonkosten"});
  StatementCase(*this);
  const RunResult r = f.Run({"PACKEN"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(Contains(r.output, Shown("\xFE Bestimme Msg-AreaType                Area #1 [HMB]")));
  EXPECT_TRUE(Contains(r.output, " 1 Abrechnungen erstellt \r\n"));
  const msgbase::HudsonBaseContents base = msgbase::ReadHudsonBase(f.msg());
  EXPECT_TRUE(base.problems.empty());
  ASSERT_EQ(base.messages.size(), 1u);
  EXPECT_EQ(base.messages[0].header.who_to, "Hans Meier");
  EXPECT_EQ(base.messages[0].header.who_from, "Der Sysop");
  EXPECT_EQ(base.messages[0].header.subject, "Deine Telefonkosten");
  EXPECT_EQ(base.messages[0].header.post_date, "03-04-26");
  EXPECT_EQ(base.messages[0].text, HansText());
  ASSERT_TRUE(base.info);
  EXPECT_EQ(base.info->board_messages[0], 1);
  const auto callers = f.CallerRecords();
  EXPECT_EQ(callers[0].LastStatementDate, "04.03.26");
  EXPECT_EQ(callers[1].LastStatementDate, "04.03.26");
  EXPECT_EQ(callers[2].LastStatementDate, "04.02.26");
  EXPECT_NE(Log().find("Abrechnung wurde erstellt fuer Hans Meier"), std::string::npos);

  // Later the same day: nothing more.
  ASSERT_EQ(f.Run({"PACKEN"}, "2026-03-04 18:00:00").exit_code, 0);
  EXPECT_EQ(msgbase::ReadHudsonBase(f.msg()).messages.size(), 1u);
}

// A base after the statements of `due` callers "Anrufer 0" ...: whole (every index and count
// agreeing with the messages present, no text or header outside them) and holding one
// statement for each.
void ExpectWholeHudsonBase(const std::string &dir, int due) {
  const msgbase::HudsonBaseContents base = msgbase::ReadHudsonBase(dir);
  EXPECT_TRUE(base.problems.empty()) << base.problems.front();
  ASSERT_TRUE(base.info);
  const auto n = static_cast<std::size_t>(due);
  EXPECT_EQ(base.info->total_messages, n);
  EXPECT_EQ(base.info->high_message, n);
  EXPECT_EQ(base.info->board_messages[0], n);
  EXPECT_EQ(base.index.size(), n);
  EXPECT_EQ(base.to_index.size(), n);
  ASSERT_EQ(base.messages.size(), n);
  std::size_t blocks = 0;
  std::map<std::string, int> statements;
  for (std::size_t i = 0; i < n; ++i) {
    const msgbase::HudsonHeader &h = base.messages[i].header;
    EXPECT_EQ(h.message_number, i + 1);
    EXPECT_EQ(base.index[i].message_number, i + 1);
    EXPECT_EQ(base.to_index[i], h.who_to);
    EXPECT_EQ(h.start_block, blocks);
    blocks += h.num_blocks;
    EXPECT_TRUE(base.messages[i].text.starts_with(util::kPidKludge));
    ++statements[h.who_to];
  }
  EXPECT_EQ(std::filesystem::file_size(dir + "MSGTXT.BBS"), blocks * msgbase::kMsgTxtSize);
  for (int i = 0; i < due; ++i)
    EXPECT_EQ(statements["Anrufer " + std::to_string(i)], 1) << "Anrufer " << i;
}

void ExpectWholeJamBase(const std::string &base_path, int due) {
  const msgbase::JamBaseContents base = msgbase::ReadJamBase(base_path);
  EXPECT_TRUE(base.problems.empty()) << base.problems.front();
  ASSERT_TRUE(base.header);
  const auto n = static_cast<std::size_t>(due);
  EXPECT_EQ(base.header->active_msgs, n);
  EXPECT_EQ(base.index.size(), n);
  ASSERT_EQ(base.messages.size(), n);
  std::uint64_t header_bytes = msgbase::kJamBaseHeaderSize, text_bytes = 0;
  std::map<std::string, int> statements;
  for (std::size_t i = 0; i < n; ++i) {
    const msgbase::JamMessage &m = base.messages[i];
    EXPECT_EQ(m.header.message_number, i + 1);
    EXPECT_EQ(m.header_offset, header_bytes);
    EXPECT_EQ(m.header.text_offset, text_bytes);
    header_bytes += msgbase::kJamFixedHeaderSize + m.header.subfield_len;
    text_bytes += m.header.text_length;
    EXPECT_TRUE(m.text.starts_with(util::kPidKludge));
    ++statements[m.Subfield(msgbase::kJamSubReceiverName)];
  }
  EXPECT_EQ(std::filesystem::file_size(base_path + ".jhr"), header_bytes);
  EXPECT_EQ(std::filesystem::file_size(base_path + ".jdt"), text_bytes);
  for (int i = 0; i < due; ++i)
    EXPECT_EQ(statements["Anrufer " + std::to_string(i)], 1) << "Anrufer " << i;
}

std::uint64_t SizeOf(const std::string &path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

// jamnntpd serving the JAM base `jam_base` as group STATEMENTS, `nntp` connected and greeted.
void ServeStatements(const std::string &exe, const std::string &root, const std::string &jam_base,
                     JamNntpServer &server, NntpClient &nntp) {
  WriteJamnntpdConfig(root, "$STATEMENTS A 2:240/5 " + jam_base + "\n");
  ASSERT_TRUE(server.Start(exe, root)) << JamnntpdLog(root);
  ASSERT_TRUE(nntp.Connect(server.Port()));
  ASSERT_EQ(nntp.Line().substr(0, 3), "200");
}

// Killed at any moment of its statements, at moments chosen by how far the base has grown (in
// the middle of a batch's writes and after the last batch), a run is run again to its end:
// every due caller then has exactly one statement, nothing else is lost, and the base is
// whole.
TEST_F(PackenTest, StatementsAreWrittenOnceWhereverARunIsKilled) {
  constexpr int kDue = 3000;
  DueCallers(kDue);
  const std::string callers = testing::ReadFileBytes(f.prog() + "ZEVANO.USR");
  const std::string calls = testing::ReadFileBytes(f.prog() + "ZEVANO.CDB");
  const std::map<std::string, std::string> empty_base = BaseFiles();
  auto reset = [&] {
    std::filesystem::remove_all(f.root() + "jam");
    std::filesystem::create_directories(f.root() + "jam");
    for (const auto &[path, bytes] : empty_base)
      testing::WriteFileBytes(path, bytes);
    testing::WriteFileBytes(f.prog() + "ZEVANO.USR", callers);
    testing::WriteFileBytes(f.prog() + "ZEVANO.CDB", calls);
  };
  auto expect_rest_kept = [&] {
    EXPECT_EQ(testing::ReadFileBytes(f.prog() + "ZEVANO.CDB"), calls);
    const auto records = f.CallerRecords();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kDue));
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].UserName, "Anrufer " + std::to_string(i));
      EXPECT_EQ(records[i].LastStatementDate, "04.03.26");
    }
    EXPECT_FALSE(std::filesystem::exists(f.prog() + "ZEVANO.ABR"));
  };
  const struct {
    const char *name;
    int area;
    std::string text, index; // the file written first and the one written last
    std::function<void()> expect_whole;
  } formats[] = {
      {"Hudson", 1, f.msg() + "MSGTXT.BBS", f.msg() + "MSGHDR.BBS",
       [&] { ExpectWholeHudsonBase(f.msg(), kDue); }},
      {"JAM", 2, jam_base + ".jdt", jam_base + ".jdx", [&] { ExpectWholeJamBase(jam_base, kDue); }},
  };
  for (const auto &format : formats) {
    SCOPED_TRACE(format.name);
    Config({"WRITEMSG = " + std::to_string(format.area)});
    reset();
    ASSERT_EQ(f.Run({"PACKEN"}).exit_code, 0);
    format.expect_whole();
    const std::uint64_t full_text = SizeOf(format.text), full_index = SizeOf(format.index);
    // Fractions of the full text or index; past 1, that many milliseconds after the index is
    // complete (the dates and the intents after the last batch). ZEVANO_KILL_POINTS=n runs a
    // longer sweep by hand: n points spread evenly, then the two after the last batch.
    std::vector<double> points = {0.01, 0.08, 0.2, 0.33, 0.45, 0.58, 0.7, 0.83, 0.95, 1.0, 3.0};
    if (const char *n = std::getenv("ZEVANO_KILL_POINTS"); n != nullptr && std::atoi(n) > 0) {
      points.clear();
      for (int i = 0; i < std::atoi(n); ++i)
        points.push_back((i + 0.5) / std::atoi(n));
      points.insert(points.end(), {1.0, 3.0});
    }
    int killed = 0;
    for (std::size_t p = 0; p < points.size(); ++p) {
      SCOPED_TRACE("kill point " + std::to_string(points[p]));
      reset();
      const bool by_text = p % 2 == 0 && points[p] < 1.0;
      const std::string &watched = by_text ? format.text : format.index;
      const auto threshold = static_cast<std::uint64_t>(
          static_cast<double>(by_text ? full_text : full_index) * std::min(points[p], 1.0));
      {
        RunningProgram run(ZevutilPath(), f.Options({"PACKEN"}));
        while (!run.Ended() && SizeOf(watched) < threshold)
          std::this_thread::sleep_for(std::chrono::microseconds(20));
        if (points[p] > 1.0)
          std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(points[p])));
        run.Signal(SIGKILL);
        if (run.Wait().exit_code == -1)
          ++killed;
      }
      const RunResult rerun = f.Run({"PACKEN"});
      ASSERT_EQ(rerun.exit_code, 0) << rerun.output;
      format.expect_whole();
      expect_rest_kept();
      if (HasFailure())
        return;
    }
    EXPECT_GE(killed, static_cast<int>(points.size()) - 3);
  }
  // The JAM base as the last rerun left it, also read by a reader with a JAM library of its
  // own where jamnntpd runs (the checks above stand without it: no skip).
  const std::optional<std::string> exe = FindJamnntpd();
  if (!exe)
    return;
  JamNntpServer server;
  NntpClient nntp;
  ASSERT_NO_FATAL_FAILURE(ServeStatements(*exe, f.root(), jam_base, server, nntp));
  EXPECT_EQ(nntp.Command("GROUP STATEMENTS").substr(0, 15), "211 3000 1 3000");
  nntp.Command("QUIT");
}

// Lines compared without the blanks at their ends (format=flowed moves them about).
std::vector<std::string> Trimmed(std::vector<std::string> lines) {
  for (auto &l : lines) {
    while (!l.empty() && l.back() == ' ')
      l.pop_back();
  }
  while (!lines.empty() && lines.back().empty())
    lines.pop_back();
  return lines;
}

TEST_F(PackenTest, JamStatementsReadBackThroughJamnntpd) {
  Config({"WRITEMSG = 2", "MSGSUBJECT = Deine Telefonkosten"});
  StatementCase(*this);
  // A second statement, long enough to pass through the JAM writer's temporary file.
  std::vector<records::CallRecord> calls = {Call("Hans Meier", 1, 3, 2026, 2),
                                            Call("Otto Ohne", 2, 3, 2026, 4),
                                            Call("Hans Meier", 3, 3, 2026, 7)};
  for (int i = 0; i < 80; ++i)
    calls.push_back(Call("Eva Ernst", 3, 3, 2026, 1 + i % 5));
  Calls(calls);
  const RunResult r = f.Run({"PACKEN"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(Contains(r.output, Shown("Area #2 [JAM]")));
  EXPECT_TRUE(Contains(r.output, " 2 Abrechnungen erstellt \r\n"));

  const msgbase::JamBaseContents base = msgbase::ReadJamBase(jam_base);
  ASSERT_EQ(base.messages.size(), 2u);
  EXPECT_EQ(base.messages[0].text, HansText());
  EXPECT_GT(base.messages[1].text.size(), 4000u);

  const std::optional<std::string> exe = FindJamnntpd();
  if (!exe)
    GTEST_SKIP() << kNoJamnntpd;
  JamNntpServer server;
  NntpClient nntp;
  ASSERT_NO_FATAL_FAILURE(ServeStatements(*exe, f.root(), jam_base, server, nntp));
  EXPECT_EQ(nntp.Command("GROUP STATEMENTS").substr(0, 9), "211 2 1 2");
  const std::string names[] = {"Hans Meier", "Eva Ernst"};
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(names[n - 1]);
    ASSERT_EQ(nntp.Command("ARTICLE " + std::to_string(n)).substr(0, 3), "220");
    const auto lines = nntp.Block();
    ASSERT_TRUE(lines);
    std::map<std::string, std::string> headers;
    std::size_t i = 0;
    for (; i < lines->size() && !(*lines)[i].empty(); ++i) {
      const auto colon = (*lines)[i].find(": ");
      if (colon != std::string::npos)
        headers[(*lines)[i].substr(0, colon)] = (*lines)[i].substr(colon + 2);
    }
    EXPECT_EQ(headers["X-JAM-From"], "Der Sysop");
    EXPECT_EQ(headers["X-JAM-To"], names[n - 1]);
    EXPECT_EQ(headers["Subject"], "Deine Telefonkosten");
    // format=flowed: a line beginning with a blank got one more in front.
    std::vector<std::string> body(lines->begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                  lines->end());
    for (std::string &l : body) {
      if (!l.empty() && l[0] == ' ')
        l.erase(0, 1);
    }
    EXPECT_EQ(Trimmed(body), Trimmed(ShownLines(base.messages[n - 1].text)));
    if (n == 1) {
      EXPECT_EQ(Trimmed(body), Trimmed(ShownLines(HansText())));
    }
  }
  nntp.Command("QUIT");
}

// ---- a board without RemoteAccess -----------------------------------------------------------

// No RA variable, so no CONFIG.RA, USERS.BBS or MESSAGES.RA: every caller stays, and the
// statements go into the JAM base of JAMBASE (relative to the program directory), with the
// board's name from BOXNAME.
TEST_F(PackenTest, BoardWithoutRemoteAccessKeepsEveryCallerAndPostsIntoJamBase) {
  const struct {
    bool jam_base;
    std::size_t posted;
  } cases[] = {{true, 1}, {false, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.jam_base);
    UtilFixture board;
    std::vector<std::string> config = {"LOGLEVEL = 5", "ZEVUTILLOG = ZEVUTIL.LOG",
                                       "FROMMSG = Der Sysop", "BOXNAME = ZEVANO Testbox"};
    if (c.jam_base)
      config.push_back("JAMBASE = msgs/ZEVANO");
    board.Config(config);
    std::string tpl;
    for (const auto &l : kTemplate)
      tpl += l + "\r\n";
    testing::WriteFileBytes(board.root() + "MESSAGE.TPL", tpl);
    std::filesystem::create_directories(board.prog() + "msgs");
    board.Callers({Caller("Hans Meier", 4), Caller("Eva Ernst", 4), Caller("Otto Ohne", 5)});
    testing::WriteRecordFile(board.prog() + "ZEVANO.CDB",
                             std::vector<records::CallRecord>{Call("Hans Meier", 1, 3, 2026, 2),
                                                              Call("Otto Ohne", 2, 3, 2026, 4),
                                                              Call("Hans Meier", 3, 3, 2026, 7)});
    RunOptions o = board.Options({"PACKEN"}, "2026-03-04 10:00:00");
    o.env.erase("RA");
    const RunResult r = RunProgram(ZevutilPath(), o);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(Contains(r.output, Shown("\xFE Suche RA-Verzeichnis                 keins")))
        << r.output;
    EXPECT_TRUE(Contains(r.output, " 0 User geloescht \r\n")) << r.output;
    std::vector<std::string> callers;
    for (const auto &k : board.CallerRecords())
      callers.push_back(k.UserName.str());
    EXPECT_EQ(callers, (std::vector<std::string>{"Hans Meier", "Eva Ernst", "Otto Ohne"}));
    EXPECT_EQ(board.CallRecords().size(), 3u);
    if (!c.jam_base) {
      EXPECT_FALSE(Contains(r.output, "Abrechnungen erstellt")) << r.output;
      EXPECT_EQ(board.CallerRecords()[0].LastStatementDate, "04.02.26");
      continue;
    }
    EXPECT_TRUE(Contains(r.output, Shown("JAMBASE [JAM]"))) << r.output;
    EXPECT_TRUE(Contains(r.output, " 1 Abrechnungen erstellt \r\n")) << r.output;
    const msgbase::JamBaseContents base = msgbase::ReadJamBase(board.prog() + "msgs/ZEVANO");
    ASSERT_EQ(base.messages.size(), c.posted);
    EXPECT_EQ(base.messages[0].text, HansText());
    EXPECT_EQ(board.CallerRecords()[0].LastStatementDate, "04.03.26");
  }
}

// ---- statistics ----------------------------------------------------------------------------

TEST_F(PackenTest, StatisticsFileBytesAndTheEmptyCallDatabase) {
  Config({"TELEKOM = TELEKOM.ANS", "WRITEMSG = 1"});
  Users({"Hans Meier"});
  f.Callers({Caller("Hans Meier", 4)});
  Calls({Call("Hans Meier", 1, 3, 2026, 2), Call("Hans Meier", 2, 3, 2026, 3),
         Call("Hans Meier", 3, 3, 2026, 7)});
  RunResult r = f.Run({"PACKEN"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(testing::ReadFileBytes(f.root() + "TELEKOM.ANS"),
            util::StatisticsText({3, 12.0, "01.03", "03.03"}));
  EXPECT_NE(testing::ReadFileBytes(f.root() + "TELEKOM.ANS")
                .find("    3           \x1B[1;33m   12              \x1B[0;31;46m  1.44 "),
            std::string::npos);

  // No calls at all: no statement, the screen with zeros and an empty period.
  Calls({});
  f.Callers({Caller("Hans Meier", 5)});
  r = f.Run({"PACKEN"}, "2026-03-05 10:00:00");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(testing::ReadFileBytes(f.root() + "TELEKOM.ANS"), util::StatisticsText({0, 0, "", ""}));
  EXPECT_EQ(msgbase::ReadHudsonBase(f.msg()).messages.size(), 1u); // only yesterday's
  EXPECT_TRUE(Contains(r.output, " 0 Abrechnungen erstellt "));
  EXPECT_TRUE(Contains(r.output, "OK (0 Einheiten)"));
}

// ---- refusals, failures and bad input -------------------------------------------------------

TEST_F(PackenTest, HudsonBoardOutsideTheBoardCountsIsRefused) {
  Config({"WRITEMSG = 201"});
  StatementCase(*this);
  const auto before = BaseFiles();
  const std::string callers_before = testing::ReadFileBytes(f.prog() + "ZEVANO.USR");
  const RunResult r = f.Run({"PACKEN"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_TRUE(Contains(r.output, "Error: Hudson-Area #201 liegt nicht im Bereich 1 bis 200."))
      << r.output;
  EXPECT_NE(Log().find("Error: Die in ZEVANO.CFG angegebene Hudson-Area 201 liegt nicht im "
                       "Bereich 1 bis 200"),
            std::string::npos);
  EXPECT_EQ(BaseFiles(), before);
  EXPECT_EQ(testing::ReadFileBytes(f.prog() + "ZEVANO.USR"), callers_before);
}

TEST_F(PackenTest, WriterFailuresAreErrorsNamingTheRecipient) {
  struct Case {
    const char *name;
    std::uint16_t area;
    std::function<void(PackenTest &)> damage;
  };
  const Case cases[] = {
      {"Hudson base full", 1,
       [](PackenTest &t) {
         testing::WriteFileBytes(t.f.msg() + "MSGTXT.BBS", std::string(65525u * 256u, '\0'));
       }},
      {"MSGINFO.BBS truncated", 1,
       [](PackenTest &t) {
         testing::WriteFileBytes(t.f.msg() + "MSGINFO.BBS", std::string(100, '\0'));
       }},
      {"JAM header garbage", 2,
       [](PackenTest &t) {
         testing::WriteFileBytes(t.jam_base + ".jhr", std::string(1024, '\x5A'));
         testing::WriteFileBytes(t.jam_base + ".jdt", "");
         testing::WriteFileBytes(t.jam_base + ".jdx", "");
         testing::WriteFileBytes(t.jam_base + ".jlr", "");
       }},
      {"JAM header truncated", 2,
       [](PackenTest &t) {
         testing::WriteFileBytes(t.jam_base + ".jhr", std::string("JAM\0", 4) + "xx");
         testing::WriteFileBytes(t.jam_base + ".jdt", "");
         testing::WriteFileBytes(t.jam_base + ".jdx", "");
         testing::WriteFileBytes(t.jam_base + ".jlr", "");
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Config({"WRITEMSG = " + std::to_string(c.area)});
    StatementCase(*this);
    c.damage(*this);
    const auto before = BaseFiles();
    const RunResult r = f.Run({"PACKEN"});
    // The run goes to its end, but does not claim success.
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_TRUE(Contains(r.output, "Error: Abrechnung fuer Hans Meier konnte nicht geschrieben "
                                   "werden: "))
        << r.output;
    const std::string log = Log();
    EXPECT_TRUE(log.ends_with(ZEVANO_PROGRAM_VERSION " mit 1 Fehler(n) beendet (Errorlevel 1)\r\n"))
        << log;
    EXPECT_EQ(log.find("ohne Fehler"), std::string::npos);
    EXPECT_NE(log.find("Error: Abrechnung fuer Hans Meier konnte nicht geschrieben werden"),
              std::string::npos);
    EXPECT_EQ(log.find("Abrechnung wurde erstellt"), std::string::npos);
    EXPECT_TRUE(Contains(r.output, " 0 Abrechnungen erstellt "));
    EXPECT_EQ(BaseFiles(), before); // nothing half-written
    EXPECT_EQ(f.CallerRecords()[0].LastStatementDate, "04.02.26");
    testing::WriteFileBytes(f.root() + "ZEVUTIL.LOG", "");
  }
}

TEST_F(PackenTest, BadInputGivesItsMessageOrAClearErrorNeverACrash) {
  struct Case {
    const char *name;
    std::vector<std::string> config;
    std::function<void(PackenTest &)> prepare;
    int exit_code;
    const char *console;
  };
  const Case cases[] = {
      {"MESSAGES.RA truncated",
       {"WRITEMSG = 2"},
       [](PackenTest &t) {
         testing::WriteFileBytes(t.f.ra() + "MESSAGES.RA",
                                 testing::ReadFileBytes(t.f.ra() + "MESSAGES.RA").substr(0, 300));
       },
       255,
       "Error: Die in Zevano angegebene Areanummer existiert nicht."},
      {"MESSAGES.RA missing",
       {"WRITEMSG = 2"},
       [](PackenTest &t) { std::filesystem::remove(t.f.ra() + "MESSAGES.RA"); },
       255,
       "MESSAGES.RA kann nicht geoeffnet werden"},
      {"MESSAGES.RA garbage",
       {"WRITEMSG = 2", "RAVERSION = 202"},
       [](PackenTest &t) {
         std::string garbage(224 * 3, '\0');
         for (std::size_t i = 0; i < garbage.size(); ++i)
           garbage[i] = static_cast<char>((i * 131 + 7) % 256);
         garbage[224 + 47] = '\x80'; // the second area: a JAM base with an empty path
         garbage[224 + 145] = 0;
         testing::WriteFileBytes(t.f.ra() + "MESSAGES.RA", garbage);
       },
       255,
       "Error: Fuer Area #2 ist kein JAM-Pfad eingetragen."},
      {"template of percent signs and long lines",
       {"WRITEMSG = 1"},
       [](PackenTest &t) {
         std::vector<std::string> lines(3000, std::string(300, '%'));
         lines.push_back(std::string(100000, 'x') + "%ABRECHNUNG%");
         lines.push_back("%ABRECHNUNG%");
         for (int i = 0; i < 2000; ++i)
           lines.push_back("%ABSENDER%%VORNAME%%BOXNAME%%%%VON%");
         t.Template(lines);
       },
       0,
       " 1 Abrechnungen erstellt "},
      {"template missing",
       {"WRITEMSG = 1"},
       [](PackenTest &t) { std::filesystem::remove(t.f.root() + "MESSAGE.TPL"); },
       2,
       "Laufzeitfehler 2"},
      {"statistics in a missing directory",
       {"TELEKOM = FEHLT/TELEKOM.ANS"},
       [](PackenTest &) {},
       255,
       "kann nicht angelegt werden."},
      {"call database of garbage",
       {"WRITEMSG = 1", "TELEKOM = TELEKOM.ANS"},
       [](PackenTest &t) {
         std::string garbage(99 * 50 + 17, '\0');
         for (std::size_t i = 0; i < garbage.size(); ++i)
           garbage[i] = static_cast<char>((i * 197 + 3) % 256);
         t.f.ProgFile("ZEVANO.CDB", garbage);
       },
       0,
       "Schliesse Statistikfile"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Config(c.config);
    StatementCase(*this);
    c.prepare(*this);
    const RunResult r = f.Run({"PACKEN"});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
    EXPECT_TRUE(Contains(r.output, c.console)) << r.output;
  }
}

// ---- full and read-only disks -------------------------------------------------------------

// The text of a log's last line, after its level mark and time.
std::string LastLineText(const std::string &log) {
  const std::size_t end = log.size() >= 2 ? log.size() - 2 : 0;
  const std::size_t start = log.rfind("\r\n", end > 0 ? end - 1 : 0);
  const std::string line = log.substr(start == std::string::npos ? 0 : start + 2);
  return line.size() > 12 ? line.substr(12) : line;
}

TEST_F(PackenTest, MaintenanceCopyThatFailsOnAFullDiskIsRemoved) {
  // The program directory on a small disk with room for a page: the filtered copy of the user
  // base (live callers) or of the call database (kept calls) does not fit.
  struct Case {
    const char *name;
    const char *temp;
    std::function<void(PackenTest &)> prepare;
  };
  const Case cases[] = {
      {"user base", "$TMPUSR$.$$$",
       [](PackenTest &t) {
         std::vector<std::string> names;
         std::vector<records::CallerRecord> callers{Caller("Weg Gegangen", 9)};
         for (int i = 0; i < 300; ++i) {
           names.push_back("User " + std::to_string(i));
           callers.push_back(Caller(names.back(), 9));
         }
         t.Users(names);
         t.f.Callers(callers);
         t.Calls({Call("User 1", 1, 3, 2026, 2)});
       }},
      {"call database", "$TMPCDB$.$$$",
       [](PackenTest &t) {
         t.Users({"Hans Meier"});
         t.f.Callers({Caller("Hans Meier", 9)});
         std::vector<records::CallRecord> calls{Call("Hans Meier", 1, 3, 2024, 2)}; // too old
         for (int i = 0; i < 300; ++i)
           calls.push_back(Call("Hans Meier", 2, 3, 2026, 1));
         t.Calls(calls);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Config({"HALTEZEIT = 90"});
    c.prepare(*this);
    SmallDisk disk(f.prog(), 1024 * 1024);
    if (!disk.Mounted())
      GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    disk.Fill(4096);
    const std::string calls_before = testing::ReadFileBytes(f.prog() + "ZEVANO.CDB");
    const std::size_t callers_before = f.CallerRecords().size();
    RunResult r = f.Run({"PACKEN"});
    EXPECT_EQ(r.exit_code, 101) << r.output;
    EXPECT_FALSE(std::filesystem::exists(f.prog() + c.temp));
    EXPECT_EQ(testing::ReadFileBytes(f.prog() + "ZEVANO.CDB"), calls_before);
    EXPECT_EQ(f.CallerRecords().size(), callers_before);

    // With room again, the next run packs.
    disk.Free();
    r = f.Run({"PACKEN"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_FALSE(std::filesystem::exists(f.prog() + c.temp));
    // The removed caller or the old call is gone.
    EXPECT_EQ(f.CallerRecords().size() + f.CallRecords().size(), 301u);
    testing::WriteFileBytes(f.root() + "ZEVUTIL.LOG", "");
  }
}

TEST_F(PackenTest, StatisticsOnAFullDiskLeaveThePreviousScreen) {
  const std::string dir = f.root() + "stat/";
  std::filesystem::create_directories(dir);
  testing::WriteFileBytes(dir + "TELEKOM.ANS", "the previous screen");
  Config({"TELEKOM = stat/TELEKOM.ANS"}); // beside the log, in the directory of the run
  Users({"Hans Meier"});
  f.Callers({Caller("Hans Meier", 9)});
  Calls({Call("Hans Meier", 1, 3, 2026, 2)});
  SmallDisk disk(dir, 64 * 1024);
  if (!disk.Mounted())
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
  disk.Fill(0);
  RunResult r = f.Run({"PACKEN"});
  EXPECT_EQ(r.exit_code, 101) << r.output;
  EXPECT_EQ(testing::ReadFileBytes(dir + "TELEKOM.ANS"), "the previous screen");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()),
            2); // the screen and the filler
  EXPECT_EQ(Log().find("ohne Fehler"), std::string::npos);

  disk.Free();
  r = f.Run({"PACKEN"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(testing::ReadFileBytes(dir + "TELEKOM.ANS"),
            util::StatisticsText({1, 2.0, "01.03", "01.03"}));
}

TEST_F(PackenTest, JamBaseOnAFullDiskIsAWriteErrorAndTheRunFails) {
  // Two statements due; the base made before the disk filled, or to be made by the run (whose
  // first try leaves a header file without its header: the second statement completes it,
  // and meets the full disk as well, not a missing file).
  for (const bool made_before : {true, false}) {
    SCOPED_TRACE(made_before ? "base made before" : "base made by the run");
    SetUp();
    Config({"WRITEMSG = 2"});
    StatementCase(*this);
    Calls({Call("Hans Meier", 1, 3, 2026, 2), Call("Eva Ernst", 2, 3, 2026, 4)});
    std::filesystem::remove_all(f.root() + "jam");
    std::filesystem::create_directories(f.root() + "jam");
    if (made_before) {
      msgbase::JamMessageBase jam(platform::CurrentClock());
      jam.SetBasePath(jam_base);
      ASSERT_EQ(jam.CreateBase(), 0);
    }
    SmallDisk disk(f.root() + "jam", 64 * 1024);
    if (!disk.Mounted())
      GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    disk.Fill(0);
    const RunResult r = f.Run({"PACKEN"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    for (const char *name : {"Hans Meier", "Eva Ernst"}) {
      EXPECT_TRUE(Contains(r.output, std::string("Error: Abrechnung fuer ") + name +
                                         " konnte nicht geschrieben werden: Fehler 101 bei "))
          << r.output;
    }
    for (const records::CallerRecord &caller : f.CallerRecords()) {
      if (caller.UserName.str() != "Otto Ohne") {
        EXPECT_EQ(caller.LastStatementDate, "04.02.26") << caller.UserName.str();
      }
    }
    EXPECT_EQ(LastLineText(Log()),
              ZEVANO_PROGRAM_VERSION " mit 2 Fehler(n) beendet (Errorlevel 1)\r\n");
    if (made_before) {
      EXPECT_EQ(testing::ReadFileBytes(jam_base + ".jdt"), "");
      EXPECT_EQ(testing::ReadFileBytes(jam_base + ".jdx"), "");
    }

    // With room again, the next run posts both.
    disk.Free();
    const RunResult again = f.Run({"PACKEN"});
    EXPECT_EQ(again.exit_code, 0) << again.output;
    EXPECT_TRUE(Contains(again.output, " 2 Abrechnungen erstellt ")) << again.output;
    testing::WriteFileBytes(f.root() + "ZEVUTIL.LOG", "");
  }
}

TEST_F(PackenTest, BaseThatRefusesWritesFailsAtOnceAndTheRestIsGivenUp) {
  // Five callers due, the base on a read-only disk: each refused statement fails at once (no
  // wait for a lock that nobody holds), and after three in a row the rest are given up.
  struct Case {
    const char *name;
    std::uint16_t area;
    std::string dir;
  };
  for (const Case &c : {Case{"Hudson", 1, f.msg()}, Case{"JAM", 2, f.root() + "jam"}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    Config({"WRITEMSG = " + std::to_string(c.area)});
    DueCallers(5);
    if (c.area == 2) {
      msgbase::JamMessageBase jam(platform::CurrentClock());
      jam.SetBasePath(jam_base);
      ASSERT_EQ(jam.CreateBase(), 0);
    }
    SmallDisk disk(c.dir, 1024 * 1024);
    if (!disk.Mounted() || !disk.ReadOnly(true))
      GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    const auto started = std::chrono::steady_clock::now();
    const RunResult r = f.Run({"PACKEN"});
    // A lock retry costs some 15 seconds a statement; five statements are far beyond this.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40));
    EXPECT_EQ(r.exit_code, 1) << r.output;
    const std::string log = Log();
    EXPECT_EQ(Occurrences(log, "konnte nicht geschrieben werden"), 3u) << log;
    EXPECT_NE(log.find("nimmt nichts an: die uebrigen Abrechnungen folgen beim naechsten Lauf"),
              std::string::npos)
        << log;
    EXPECT_TRUE(Contains(r.output, "nimmt nichts an")) << r.output;
    // The three statements, and the check before them that found the base not writable.
    EXPECT_TRUE(Contains(log, "nicht beschreibbar")) << log;
    EXPECT_EQ(LastLineText(log),
              ZEVANO_PROGRAM_VERSION " mit 4 Fehler(n) beendet (Errorlevel 1)\r\n");
    for (const records::CallerRecord &caller : f.CallerRecords())
      EXPECT_EQ(caller.LastStatementDate, "04.02.26") << caller.UserName.str();
    ASSERT_TRUE(disk.ReadOnly(false));
    testing::WriteFileBytes(f.root() + "ZEVUTIL.LOG", "");
  }
}

TEST_F(PackenTest, FullHudsonBaseTakesThreeStatementsAndTheRestIsGivenUp) {
  // A base whose message numbers are used up refuses every statement alike: three errors, then
  // one line for the rest, instead of an error for each of a board's callers.
  Config({"WRITEMSG = 1"});
  DueCallers(6);
  std::string info(406, '\0');
  info[2] = '\xFF'; // HighMsg 65535
  info[3] = '\xFF';
  testing::WriteFileBytes(f.msg() + "MSGINFO.BBS", info);
  const auto before = BaseFiles();
  const RunResult r = f.Run({"PACKEN"});
  EXPECT_EQ(r.exit_code, 1) << r.output;
  const std::string log = Log();
  EXPECT_EQ(Occurrences(log, "Hudson-Messagebase voll"), 3u) << log;
  EXPECT_NE(log.find("nimmt nichts an: die uebrigen Abrechnungen folgen beim naechsten Lauf"),
            std::string::npos)
      << log;
  EXPECT_EQ(LastLineText(log),
            ZEVANO_PROGRAM_VERSION " mit 3 Fehler(n) beendet (Errorlevel 1)\r\n");
  EXPECT_EQ(BaseFiles(), before);
  for (const records::CallerRecord &caller : f.CallerRecords())
    EXPECT_EQ(caller.LastStatementDate, "04.02.26") << caller.UserName.str();
}

} // namespace
} // namespace zevano::e2e
