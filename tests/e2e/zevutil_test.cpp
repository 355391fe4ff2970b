// zevutil as the sysop's batch file runs it: start-up, dispatch, the log and SPEICHERN.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/testing/child_testing.h"
#include "records/text_helpers.h"
#include "records/version.h"
#include "shell_testing.h"
#include "small_disk.h"
#include "tariff/costing.h"
#include "tariff/tariff_table.h"
#include "testing/temp_dir.h"
#include "util_fixture.h"

namespace zevano::e2e {
namespace {

using records::CallRecord;
using testing::PathExists;
using testing::ReadFileBytes;

// What the console shows, CR LF as LF, code page 437 as UTF-8 (as the tests write it).
std::string Shown(std::string_view cp437) { return platform::Cp437ToUtf8(cp437); }

// Whether the text holds the needle, line ends compared as LF.
bool Contains(const std::string &haystack, const std::string &needle) {
  // Both sides pass through Lines, so a needle written with "\r\n" and one written with "\n" give
  // the same answer. A check made through here therefore proves nothing about line ends; where
  // they matter, the tests compare the bytes of ReadFileBytes directly.
  return Lines(haystack).find(Lines(needle)) != std::string::npos;
}

// The log with the "hh:mm:ss" of every line that has one replaced by "TT:TT:TT".
std::string MaskedLog(const std::string &log) {
  // Looks at a fixed twelve characters at the start of each line: level mark, blank, eight
  // characters of time, two blanks. Lines of another shape, such as the header with the date, stay
  // as they are and must match in full.
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string out = log;
  std::size_t start = 0;
  while (start < out.size()) {
    // substr cuts at the end of the text, so the last line may give fewer than twelve characters;
    // the size test has to come before the indexing. start is below out.size() here, so substr
    // cannot throw.
    const std::string_view l = std::string_view(out).substr(start, 12);
    // The accepted marks '!' to '%' are five neighbouring characters, one for each log level from
    // 1 to 5. The hour must begin with a blank, 1 or 2: "!  9:05:03  " is masked, while "!
    // 09:05:03  " is not and then fails the comparison. Eight characters replace eight, so the
    // offsets behind them stay right.
    if (l.size() == 12 && l[0] >= '!' && l[0] <= '%' && l[1] == ' ' &&
        (l[2] == ' ' || l[2] == '1' || l[2] == '2') && digit(l[3]) && l[4] == ':' && l[5] >= '0' &&
        l[5] <= '5' && digit(l[6]) && l[7] == ':' && l[8] >= '0' && l[8] <= '5' && digit(l[9]) &&
        l[10] == ' ' && l[11] == ' ')
      out.replace(start + 2, 8, "TT:TT:TT");
    const std::size_t end = out.find('\n', start);
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return out;
}

// The banner's title: the program's name and version, centred in 80 columns.
std::string CentredVersion() {
  // Half the title's length is taken off column 40, rounded down: 20 and 21 characters both get 30
  // blanks. The subtraction is unsigned, so the title may have at most 81 characters before it
  // wraps.
  return std::string(40 - records::kProgramVersion.size() / 2, ' ') +
         std::string(records::kProgramVersion);
}

// Builds the start of a progress line: the square, a blank, and the title padded to 37 columns, so
// a result begins in column 40. "RA-Userbase oeffnen" has 19 characters and gets 18 blanks. The
// title must not be longer than 37, since the subtraction is unsigned, and must be ASCII, so that
// bytes and columns agree.
std::string StepText(std::string_view title) {
  std::string s = "\xFE ";
  s += title;
  s.append(37 - title.size(), ' ');
  return Shown(s);
}

// Gives each test a board of its own, since gtest builds a new fixture object per test. Most
// expectations contain dates such as 04.03.2026 and depend on the faked clock, so without faketime
// the test bodies are skipped instead of failing.
class ZevutilTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!HaveFaketime())
      GTEST_SKIP() << "faketime is not installed (apt-get install faketime)";
  }
  // Built before SetUp runs and kept until the test is over. Tests that need a second board
  // without the records of the first make a further UtilFixture beside it.
  UtilFixture f;
};

// ---- Start-up, dispatch and exit codes -------------------------------------------------------

TEST_F(ZevutilTest, CommandWordSelectsByContainsAfterUpperCasing) {
  const std::string help = "ZEVUTIL kann mit einem der folgenden Parameter aufgerufen werden:";
  const std::string unknown = "\nZEVUTIL wurde mit unbekannten Parameter aufgerufen\n";
  // Each row has the arguments, the exit code and a text that must appear. Help asked for with "?"
  // ends with 0, the same help shown for want of a parameter with 255. In the last row a valid
  // second word does not rescue an unknown first one.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string expect;
  } cases[] = {
      {{"speichern"}, 0, Shown("\xFE ZEVUTIL shutting down...............\n")},
      {{"xxSpeichernYY"}, 0, StepText("LastCaller-Datei auslesen")},
      {{"/?"}, 0, help},
      {{"?", "SPEICHERN"}, 0, help}, // only the first parameter counts
      {{}, 255, help},
      {{"LOESCHEN", "SPEICHERN"}, 255, unknown},
  };
  // The rows run one after the other on the same board, so a later row meets the files an earlier
  // one left behind.
  for (const auto &c : cases) {
    const RunResult r = f.Run(c.args);
    const std::string out = Lines(r.output);
    EXPECT_EQ(r.exit_code, c.code) << out;
    EXPECT_TRUE(Contains(out, c.expect)) << out;
    EXPECT_FALSE(Contains(out, "\x1b")) << "no colours or cursor codes when not on a terminal";
  }
}

TEST_F(ZevutilTest, BannerAndHelpText) {
  const RunResult r = f.Run({});
  // The line is built in code page 437 and converted afterwards, because one 0xC4 becomes three
  // bytes of UTF-8: 78 columns are 234 bytes in the expected text.
  const std::string rule = Shown(std::string(78, '\xC4'));
  EXPECT_EQ(Lines(r.output),
            "\n" + rule + "\n\n" + CentredVersion() + "\n\n" + rule +
                "\n\n"
                "\n"
                "ZEVUTIL kann mit einem der folgenden Parameter aufgerufen werden:\n"
                "\n"
                "SPEICHERN    Speichert die Daten der letzten Anrufer in der "
                "ZeVaNo-Database.\n"
                "             Dieser Befehl sollte nach jedem Logoff eines Users "
                "ausgefuehrt\n"
                "             werden.\n"
                "\n"
                "PACKEN       wartet die internen Datenbanken von ZeVaNo und "
                "erstellt falls\n"
                "             noetig Abrechnungen per Mail.\n"
                "             Dieser Befehl sollte nur einmal taeglich ausgefuehrt "
                "werden\n"
                "\n"
                "?            Gibt diese Hilfe aus.\n");
  EXPECT_EQ(r.exit_code, 255);
}

TEST_F(ZevutilTest, RaVariableShorterThanTwoCharactersStops) {
  // One character and an empty value are the two cases below the limit of two; both must be
  // treated as if the variable were not set.
  for (const char *ra : {"x", ""}) {
    RunOptions o = f.Options({"SPEICHERN"});
    o.env["RA"] = ra;
    const RunResult r = RunProgram(ZevutilPath(), o);
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_TRUE(Contains(Lines(r.output), StepText("Suche RA-Verzeichnis") +
                                              "Error: Environmentvariable RA nicht gesetzt\n"))
        << r.output;
    // The RA directory is looked for before ZEVANO.CFG is read. At this stop the name of the log
    // is not yet known, so the message can reach the console but not the log.
    EXPECT_EQ(ReadFileBytes(f.root() + "ZEVUTIL.LOG"), "");
  }
}

TEST_F(ZevutilTest, LogLevelZeroCreatesTheLogEmpty) {
  f.Config({"ZEVUTILLOG = ZEVUTIL.LOG", "LOGLEVEL = 0"});
  // Removed first, so that the file found after the run must have been created by it.
  std::filesystem::remove(f.root() + "ZEVUTIL.LOG");
  f.LastCalls({{"Hans Meier", 28800, "09:00", "09:10"}});
  const RunResult r = f.Run({"SPEICHERN"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(PathExists(f.root() + "ZEVUTIL.LOG"));
  EXPECT_EQ(ReadFileBytes(f.root() + "ZEVUTIL.LOG"), "");
  // The log level governs the log alone: the call is recorded although no line is written about
  // it.
  EXPECT_EQ(f.CallRecords().size(), 1u);
}

TEST_F(ZevutilTest, WithoutLogFileNothingIsWrittenAndRaVersionGoesUnchecked) {
  // RAVERSION 300 is neither of the versions the error message of the next test allows, yet the
  // run ends with 0, because no ZEVUTILLOG entry is given. The next test has that entry and stops
  // on a wrong version.
  f.Config({"LOGLEVEL = 5", "RAVERSION = 300"});
  const RunResult r = f.Run({"SPEICHERN"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(ReadFileBytes(f.root() + "ZEVUTIL.LOG"), "");
}

TEST_F(ZevutilTest, InvalidRaVersionStopsWithMessageAndLogLine) {
  // The log's name is given in small letters while the test reads ZEVUTIL.LOG, which on a
  // case-sensitive file system proves the upper-casing. Level 1 keeps the log to the '!' lines.
  f.Config({"ZEVUTILLOG = zevutil.log", "LOGLEVEL = 1", "RAVERSION = 201"});
  f.LastCalls({{"Hans Meier", 28800, "09:00", "09:10"}});
  const RunResult r = f.Run({"Speichern"});
  EXPECT_EQ(r.exit_code, 255);
  // "OK" comes before the error: the file was read without trouble, and the version is judged
  // afterwards. The console names the versions that are allowed, the log names the entry that is
  // wrong.
  EXPECT_TRUE(Contains(Lines(r.output),
                       StepText("ZeVaNo-Konfiguration auslesen") +
                           "OK\n\nError: RA-Version weder 2.xx noch 2.5x laut ZEVANO.CFG\n"))
      << r.output;
  // The name is upper-cased; the log lies in the current directory.
  EXPECT_EQ(MaskedLog(ReadFileBytes(f.root() + "ZEVUTIL.LOG")),
            "\r\n----------  04.03.2026, " ZEVANO_PROGRAM_VERSION "\r\n"
            "! TT:TT:TT  " ZEVANO_PROGRAM_VERSION " mit Parameter Speichern gestartet\r\n"
            "! TT:TT:TT  Error: Eintrag \"RAVERSION\" in ZEVANO.CFG hat ungueltigen Wert\r\n");
  // The stop comes before the call database is filled, so the waiting call is left for a later
  // run.
  EXPECT_TRUE(f.CallRecords().empty());
}

TEST_F(ZevutilTest, EveryRunAppendsItsHeaderAndLinesToTheLog) {
  f.Config({"ZEVUTILLOG = ZEVUTIL.LOG", "LOGLEVEL = 1"});
  // The line already in the file must still be first after both runs, which shows that the log is
  // appended to and not written anew.
  testing::WriteFileBytes(f.root() + "ZEVUTIL.LOG", "alte Zeile\r\n");
  ASSERT_EQ(f.Run({"SPEICHERN"}, "2026-03-04 09:05:03").exit_code, 0);
  ASSERT_EQ(f.Run({"SPEICHERN"}, "2026-03-05 10:00:00").exit_code, 0);
  const std::string log = ReadFileBytes(f.root() + "ZEVUTIL.LOG");
  // Every header starts with an empty line of its own, so the runs stay apart whatever the file
  // held before. The two dates come from the two faked start times.
  EXPECT_EQ(MaskedLog(log),
            "alte Zeile\r\n"
            "\r\n----------  04.03.2026, " ZEVANO_PROGRAM_VERSION "\r\n"
            "! TT:TT:TT  " ZEVANO_PROGRAM_VERSION " mit Parameter SPEICHERN gestartet\r\n"
            "! TT:TT:TT  " ZEVANO_PROGRAM_VERSION " ohne Fehler beendet (Errorlevel 0)\r\n"
            "\r\n----------  05.03.2026, " ZEVANO_PROGRAM_VERSION "\r\n"
            "! TT:TT:TT  " ZEVANO_PROGRAM_VERSION " mit Parameter SPEICHERN gestartet\r\n"
            "! TT:TT:TT  " ZEVANO_PROGRAM_VERSION " ohne Fehler beendet (Errorlevel 0)\r\n");
  // An hour below 10 is right-aligned with a blank.
  EXPECT_TRUE(Contains(log, "!  9:05:0")) << log;
}

TEST_F(ZevutilTest, LogThatCannotBeOpenedIsLeftAloneAndStops) {
  // A directory of that name can be neither appended to nor created.
  f.Config({"ZEVUTILLOG = ZEVUTIL.LOG", "LOGLEVEL = 5"});
  // The name has to be free before a directory can take it.
  std::filesystem::remove(f.root() + "ZEVUTIL.LOG");
  std::filesystem::create_directory(f.root() + "ZEVUTIL.LOG");
  const RunResult r = f.Run({"SPEICHERN"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_TRUE(Contains(Lines(r.output),
                       "OK\n\nError: Kann Logfile ZEVUTIL.LOG weder oeffnen noch anlegen\n"))
      << r.output;
  // The failed run must neither remove nor replace what it found under the log's name.
  EXPECT_TRUE(std::filesystem::is_directory(f.root() + "ZEVUTIL.LOG"));
}

TEST_F(ZevutilTest, MissingConfigurationStopsNamingTheFile) {
  std::filesystem::remove(f.prog() + "ZEVANO.CFG");
  const RunResult r = f.Run({"SPEICHERN"});
  EXPECT_EQ(r.exit_code, 255);
  // The line break directly after the padded title shows that the step broke off without its "OK".
  // The expected path is f.prog() with the file name joined on, so f.prog() must end with a
  // separator.
  EXPECT_TRUE(Contains(Lines(r.output), StepText("ZeVaNo-Konfiguration auslesen") +
                                            "\nError: Datei " + f.prog() +
                                            "ZEVANO.CFG kann nicht geoeffnet werden.\n"))
      << r.output;
}

TEST_F(ZevutilTest, ConfigRaOfOneBlockIsReadAndAShorterOneIsARunTimeError) {
  // 6331 bytes are exactly one block, and 0x0200 is the 512 shown as the version. One byte less,
  // as in the second half, makes the read fail with run-time error 100, which is also the exit
  // code.
  f.ConfigRa(0x0200, 6331);
  RunResult r = f.Run({"SPEICHERN"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(
      Contains(Lines(r.output), StepText("RA-Konfiguration auslesen") + "OK (Version-ID: 512)\n"));
  // The system directory was written without its final separator.
  EXPECT_TRUE(Contains(r.output, StepText("LastCaller-Datei auslesen") + "OK (0 Eintraege)"));

  f.ConfigRa(0x0200, 6330);
  r = f.Run({"SPEICHERN"});
  EXPECT_EQ(r.exit_code, 100) << r.output;
  EXPECT_TRUE(Contains(r.output, "Laufzeitfehler 100")) << r.output;
  // The run-time error ends the program at the step where it occurs, so the title of the next step
  // must not appear.
  EXPECT_FALSE(Contains(r.output, "LastCaller-Datei"));
}

TEST_F(ZevutilTest, MissingConfigRaIsAFatalStop) {
  std::filesystem::remove(f.ra() + "CONFIG.RA");
  const RunResult r = f.Run({"SPEICHERN"});
  EXPECT_EQ(r.exit_code, 255);
  // The part that console and log have in common: the console adds a full stop and a line feed,
  // the log ends the line without the full stop. The log is available here because ZEVANO.CFG is
  // read before CONFIG.RA.
  const std::string text = "Error: Datei " + f.ra() + "CONFIG.RA kann nicht geoeffnet werden";
  EXPECT_TRUE(
      Contains(Lines(r.output), StepText("RA-Konfiguration auslesen") + "\n" + text + ".\n"))
      << r.output;
  EXPECT_TRUE(
      Contains(MaskedLog(ReadFileBytes(f.root() + "ZEVUTIL.LOG")), "! TT:TT:TT  " + text + "\r\n"));
}

// A gate that cannot be used names itself and its lock directory; nothing claims that a file of
// the board is missing, and a held lock ends the run within the wait deadline.
TEST_F(ZevutilTest, UnusableLockGatesAreNamedAndHeldOnesEndTheRunInTime) {
  f.LastCalls({{"Anna Muster", 28800, "10:00", "10:05"}});
  // A directory made for this test keeps its gates apart from those of other runs on the machine
  // and lets the test change the mode as it needs.
  testing::TempDir locks;
  RunOptions options = f.Options({"SPEICHERN"});
  options.env["ZEVANO_LOCK_DIR"] = locks.path();
  // Two seconds are enough to tell waiting from giving up at once, and the message further down
  // has to repeat the number.
  options.env["ZEVANO_LOCK_WAIT"] = "2";

  // A lock directory everybody may write to is not used.
  ASSERT_EQ(::chmod(locks.path().c_str(), 01777), 0);
  RunResult r = RunProgram(ZevutilPath(), options);
  EXPECT_EQ(r.exit_code, 255);
  // The first gate the run needs is the one for opening ZEVANO.CFG, with the prefix
  // "zevano-share-". That is why this failure appears at the configuration, while the held lock of
  // the database below has the prefix "zevano-lock-".
  EXPECT_TRUE(Contains(Lines(r.output),
                       "ZEVANO.CFG kann nicht geoeffnet werden.\nSperrdatei zevano-share-"))
      << r.output;
  EXPECT_TRUE(
      Contains(r.output, " im Sperrverzeichnis " + locks.path() +
                             " nicht benutzbar: das Sperrverzeichnis ist fuer alle Benutzer "
                             "beschreibbar"))
      << r.output;
  // With access for the owner alone the directory is accepted again, so the following runs get as
  // far as the locks themselves.
  ASSERT_EQ(::chmod(locks.path().c_str(), 0700), 0);

  // Another run holding the call database's lock: this one gives up after the deadline.
  ::setenv("ZEVANO_LOCK_DIR", locks.path().c_str(), 1);
  // The lock object is created with new and not deleted, so no destructor can let go of the lock
  // when the lambda returns; it stays held until the child is killed. The variable is set around
  // this call for the child's sake, while the programs get theirs through options.
  platform::test::Child holder(
      [&] { return (new platform::NamedLock)->Acquire(f.prog() + "ZEVANO.CDB", 0); });
  ::unsetenv("ZEVANO_LOCK_DIR");
  // The result 0 shows that the child has the lock. Starting the program before that would be a
  // race, which the program could win.
  ASSERT_EQ(holder.Result(), 0);
  const auto start = std::chrono::steady_clock::now();
  r = RunProgram(ZevutilPath(), options);
  // A wide margin over the two seconds of the deadline: a slow machine must not fail the test, a
  // run that waits without end must.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  // A run-time error's number is also the exit code, here 5, as it is with 100 for the short
  // CONFIG.RA.
  EXPECT_EQ(r.exit_code, 5) << r.output;
  EXPECT_TRUE(
      Contains(r.output, "Laufzeitfehler 5 (" + f.prog() + "ZEVANO.CDB: Sperrdatei zevano-lock-"))
      << r.output;
  EXPECT_TRUE(
      Contains(r.output, " im Sperrverzeichnis " + locks.path() +
                             " nicht benutzbar: seit 2 s von einem anderen Prozess gehalten"))
      << r.output;
  // A run that gave up waiting has written nothing, so the call is still there for the run after
  // the lock is free.
  EXPECT_TRUE(f.CallRecords().empty());

  holder.Kill();
  // Once its holder is gone the lock can be taken without any clearing up by hand, and the call
  // skipped before is now recorded.
  r = RunProgram(ZevutilPath(), options);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(f.CallRecords().size(), 1u);
  // No gate file is left, not even the one belonging to the killed process or to the run that gave
  // up.
  EXPECT_TRUE(std::filesystem::is_empty(locks.path()));
}

TEST_F(ZevutilTest, OnATerminalTheCursorComesBackOnEveryWayOut) {
  const std::string hide = "\x1b[?25l";
  const std::string show = "\x1b[?25h";
  // signal 0 means that none is sent, and a code of -1 is what a run ended by a signal reports.
  // The rows cover the ways out: help, a missing parameter, a complete run and the two signals.
  const struct {
    const char *what;
    std::vector<std::string> args;
    int signal;
    int code;
  } cases[] = {
      {"help", {"?"}, 0, 0},
      {"no parameter", {}, 0, 255},
      {"a whole run", {"SPEICHERN"}, 0, 0},
      {"SIGTERM during the shutdown", {"SPEICHERN"}, SIGTERM, -1},
      {"SIGINT during the shutdown", {"SPEICHERN"}, SIGINT, -1},
  };
  for (const auto &c : cases) {
    const RunResult r =
        RunProgramOnTerminal(ZevutilPath(), f.Options(c.args), c.signal, c.signal ? 600 : 0);
    EXPECT_EQ(r.exit_code, c.code) << c.what << "\n" << r.output;
    const auto hidden = r.output.find(hide);
    ASSERT_NE(hidden, std::string::npos) << c.what;
    // The cursor may be hidden and shown more than once, so the last of each is compared: a show
    // before the last hide would leave the user without a cursor. The check for npos has to stop
    // the test, because npos is the largest value and would pass the comparison below.
    const auto shown = r.output.rfind(show);
    ASSERT_NE(shown, std::string::npos) << c.what << "\n" << r.output;
    EXPECT_GT(shown, r.output.rfind(hide)) << c.what;
    EXPECT_NE(r.output.find("\x1b[0;1;36m"), std::string::npos) << c.what << ": light cyan title";
  }
  // NO_COLOR: no colours, the cursor is still handled.
  RunOptions o = f.Options({"SPEICHERN"});
  o.env["NO_COLOR"] = "1";
  const RunResult r = RunProgramOnTerminal(ZevutilPath(), o);
  EXPECT_EQ(r.exit_code, 0);
  // Searches for the beginning the colour sequences share. The cursor sequences begin with
  // "\x1b[?" and so are not caught by it.
  EXPECT_EQ(r.output.find("\x1b[0;"), std::string::npos);
  EXPECT_NE(r.output.rfind(show), std::string::npos);
}

// ---- SPEICHERN -----------------------------------------------------------------------------

// The whole console and log of a run with every kind of entry: a call recorded before, a local
// login ignored, a new caller, a known caller, a caller missing in USERS.BBS.
TEST_F(ZevutilTest, TranscriptOfARunWithEveryKindOfEntry) {
  // Level 5 lets the lines of all five marks through, so the whole log can be compared. "nein" in
  // small letters must work like the "NEIN" of a later test.
  f.Config({"ZEVUTILLOG = ZEVUTIL.LOG", "LOGLEVEL = 5", "KEEPLOKAL = nein"});
  f.Users({{"Anna Alt", "0221-1111", ""}, {"Bernd Neu", "0211-2222", ""}});
  f.LastCalls({{"Anna Alt", 28800, "08:00", "08:10"},
               {"Sysop", 0, "08:20", "08:30"},
               {"Bernd Neu", 14400, "09:15", "09:45"},
               {"Carla Fremd", 2400, "10:00", "10:01"}});
  // Name and logon time are the only fields filled in, and the run still reports this call as
  // recorded (#1). These two are thus enough for a match, without the date.
  std::vector<CallRecord> before(1);
  before[0].UserName = records::ShortText<35>("Anna Alt");
  before[0].LogonTime = records::ShortText<5>("08:00");
  testing::WriteFileBytes(f.prog() + "ZEVANO.CDB", [&] {
    // Encode writes into the span it is given and cannot enlarge the string, so the string must
    // have the 99 bytes of a record beforehand.
    std::string bytes(99, '\0');
    before[0].Encode(std::span(reinterpret_cast<std::uint8_t *>(bytes.data()), 99));
    return bytes;
  }());
  records::CallerRecord known;
  known.UserName = records::ShortText<35>("Bernd Neu");
  known.AreaCode = records::ShortText<10>("0211");
  // Differs from the date of the run, so the later comparison with the whole record would notice
  // if the run renewed the date of a known caller.
  known.LastStatementDate = records::ShortText<8>("01.01.26");
  f.Callers({known});

  const RunResult r = f.Run({"SPEICHERN"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::vector<CallRecord> calls = f.CallRecords();
  ASSERT_EQ(calls.size(), 3u);
  // Index 0 is the record from before. The local login leaves none, so the two new calls follow at
  // 1 and 2.
  const CallRecord &bernd = calls[1];
  const CallRecord &carla = calls[2];
  const std::string rule = Shown(std::string(78, '\xC4'));
  // The surcharge is drawn anew for a run, so units and durations cannot be written down as
  // constants. They are taken from the records, which ties console and log to what was stored. A
  // rounded value of 1 takes the singular, 3 gives "3 Einheiten".
  auto units = [](const CallRecord &c) {
    const long n = std::lround(c.Units.value());
    return n == 1 ? std::string("1 Einheit") : std::to_string(n) + " Einheiten";
  };
  // The order of the steps is part of the expectation: files are opened, area code changes, offset
  // and tariff settled, and then the calls taken in the order of LASTCALL.BBS. Numbers after "#"
  // count from 1. The last caller gets #3 because the missing record of the first one has already
  // taken #2.
  const std::string expected_console =
      "\n" + rule + "\n\n" + CentredVersion() + "\n\n" + rule + "\n\n" +
      StepText("Suche Programmpfad") + f.prog() + "\n" + StepText("Suche RA-Verzeichnis") + f.ra() +
      "\n" + StepText("ZeVaNo-Konfiguration auslesen") + "OK\n" +
      StepText("RA-Konfiguration auslesen") + "OK (Version-ID: 512)\n" +
      StepText("LastCaller-Datei auslesen") + "OK (4 Eintraege)\n" +
      StepText("ZeVaNo-Database oeffnen") + "OK (1 Eintraege)\n" + StepText("RA-Userbase oeffnen") +
      "OK (2 Eintraege)\n" + StepText("ZeVaNo-Userbase oeffnen") + "OK (1 Eintraege)\n" +
      StepText("LastCaller-Datei wird geschlossen") + "OK\n" +
      StepText("Suche nach Vorwahl-Aenderung") + "Keine Aenderungen\n" +
      StepText("Offset-Position ZeVaNo-Database") + "#0\n" +
      StepText("Wochenend-/Feiertagstarif gueltig") + "NEIN\n" +
      Shown("\xFE Anruf: Anna Alt                      ") + "bereits eingetragen (#1)\n" +
      // Recorded by a run that ended before her caller record: it is made now.
      StepText("Suche User in ZeVaNo-Userbase") + "Neueintrag angelegt (#2)\n" +
      Shown("\xFE Anruf: Sysop                         ") + "Lokaler Login nicht eingetragen\n" +
      Shown("\xFE Anruf: Bernd Neu                     ") + "0211  Region 50  Vormittag  " +
      units(bernd) + "\n" + StepText("Suche User in ZeVaNo-Userbase") +
      "bereits eingetragen (#1)\n" + Shown("\xFE Anruf: Carla Fremd                   ") +
      "?????  Fern  Vormittag  " + units(carla) + "\n" + StepText("Suche User in ZeVaNo-Userbase") +
      "Neueintrag angelegt (#3)\n" + StepText("ZeVaNo-Database wird geschlossen") + "OK\n" +
      StepText("RA-Userbase wird geschlossen") + "OK\n" +
      StepText("ZeVaNo-Userbase wird geschlossen") + "OK\n" +
      Shown("\xFE ZEVUTIL shutting down...............\n");
  EXPECT_EQ(Lines(r.output), expected_console);

  // The mark tells the level: '!' is 1 and '%' is 5. The line about the user found in USERS.BBS
  // appears for the known caller alone: the first call takes its data from the stored record, and
  // the last caller is not in that file.
  const std::string expected_log =
      "\r\n----------  04.03.2026, " ZEVANO_PROGRAM_VERSION "\r\n"
      "! TT:TT:TT  " ZEVANO_PROGRAM_VERSION " mit Parameter SPEICHERN gestartet\r\n"
      "\" TT:TT:TT  RA-Konfiguration ausgelesen\r\n"
      "$ TT:TT:TT  LastCaller-Datei wurde geoeffnet (4 Eintraege)\r\n"
      "\" TT:TT:TT  Lastcaller-Datei ausgelesen\r\n"
      "$ TT:TT:TT  ZeVaNo-Database wurde geoeffnet (1 Eintraege)\r\n"
      "$ TT:TT:TT  RA-Userbase wurde geoeffnet (2 Eintraege)\r\n"
      "$ TT:TT:TT  ZeVaNo-Userbase wurde geoeffnet (1 Eintraege)\r\n"
      "$ TT:TT:TT  LastCaller-Datei wurde geschlossen\r\n"
      "# TT:TT:TT  Keine Aenderungen der Vorwahl\r\n"
      "$ TT:TT:TT  Offsetposition der ZeVaNo-Database ist #0\r\n"
      "\" TT:TT:TT  Wochenend-/Feiertagstarif ist nicht gueltig\r\n"
      "$ TT:TT:TT  Anruf von Anna Alt\r\n"
      "$ TT:TT:TT  Anruf bereits in ZeVaNo-Database eingetragen (#1)\r\n"
      "$ TT:TT:TT  Suche in ZeVaNo-Userbase nach Eintrag fuer Anna Alt\r\n"
      "$ TT:TT:TT  Neueintrag mit Standardwerten angelegt (#2)\r\n"
      "$ TT:TT:TT  Anruf von Sysop\r\n"
      "$ TT:TT:TT  Lokaler Login ignoriert\r\n"
      "$ TT:TT:TT  Anruf von Bernd Neu\r\n"
      "% TT:TT:TT  User in RA-Userbase gefunden (#2)\r\n"
      "# TT:TT:TT  Anruf ausgewertet: 0211  Region 50  Vormittag  " +
      bernd.Duration.str() + "  " + units(bernd) +
      "\r\n"
      "\" TT:TT:TT  Anruf wurde in ZeVaNo-Database geschrieben\r\n"
      "$ TT:TT:TT  Suche in ZeVaNo-Userbase nach Eintrag fuer Bernd Neu\r\n"
      "$ TT:TT:TT  Eintrag existiert (#1)\r\n"
      "$ TT:TT:TT  Anruf von Carla Fremd\r\n"
      "# TT:TT:TT  Anruf ausgewertet: ?????  Fern  Vormittag  " +
      carla.Duration.str() + "  " + units(carla) +
      "\r\n"
      "\" TT:TT:TT  Anruf wurde in ZeVaNo-Database geschrieben\r\n"
      "$ TT:TT:TT  Suche in ZeVaNo-Userbase nach Eintrag fuer Carla Fremd\r\n"
      "$ TT:TT:TT  Neueintrag mit Standardwerten angelegt (#3)\r\n"
      "$ TT:TT:TT  ZeVaNo-Database wurde geschlossen\r\n"
      "$ TT:TT:TT  RA-Userbase wurde geschlossen\r\n"
      "$ TT:TT:TT  ZeVaNo-Userbase wurde geschlossen\r\n"
      "! TT:TT:TT  " ZEVANO_PROGRAM_VERSION " ohne Fehler beendet (Errorlevel 0)\r\n";
  EXPECT_EQ(MaskedLog(ReadFileBytes(f.root() + "ZEVUTIL.LOG")), expected_log);

  // The records themselves.
  EXPECT_EQ(bernd.UserName.str(), "Bernd Neu");
  EXPECT_EQ(bernd.AreaCode.str(), "0211");
  EXPECT_EQ(bernd.CallDate.str(), "04.03");
  EXPECT_EQ(bernd.CallDay, 4);
  EXPECT_EQ(bernd.CallYear, 2026);
  EXPECT_EQ(bernd.LogonTime.str(), "09:15");
  EXPECT_EQ(bernd.PeriodName.str(), "Vormittag");
  EXPECT_EQ(bernd.ZoneName.str(), "Region 50");
  EXPECT_EQ(bernd.RecordMark, 'H');
  EXPECT_EQ(bernd.Duration.size(), 6u);
  const std::string raw = ReadFileBytes(f.prog() + "ZEVANO.CDB");
  ASSERT_EQ(raw.size(), 3u * 99u);
  // 2 * 99 + 98 is the last byte of the third record, so the mark is the final byte of the 99 on
  // disk. The check on the raw file does not depend on the decoding used by CallRecords.
  EXPECT_EQ(raw[2 * 99 + 98], 'H');

  const auto callers = f.CallerRecords();
  ASSERT_EQ(callers.size(), 3u);
  // The whole record is compared: a further call by a known caller leaves it unchanged.
  EXPECT_EQ(callers[0], known);
  EXPECT_EQ(callers[1].UserName.str(), "Anna Alt");
  EXPECT_EQ(callers[1].AreaCode.str(), ""); // as her recorded call has it
  EXPECT_EQ(callers[1].LastStatementDate.str(), "04.03.26");
  EXPECT_EQ(callers[2].UserName.str(), "Carla Fremd");
  EXPECT_EQ(callers[2].AreaCode.str(), "?????");
  EXPECT_EQ(callers[2].StatementDay, 1);
  EXPECT_EQ(callers[2].DeletedMark, 0);
  EXPECT_EQ(callers[2].LastStatementDate.str(), "04.03.26");
}

TEST_F(ZevutilTest, OnlyTheLastTenCallsAreExamined) {
  // One count below the limit of ten and one above it. A new board per pass keeps the records of
  // the first out of the second.
  for (const int count : {3, 25}) {
    UtilFixture g;
    std::vector<FixtureCall> calls;
    for (int i = 0; i < count; ++i)
      calls.push_back({"User " + std::to_string(i), 28800, "09:" + records::TwoDigits(i), "09:59"});
    g.LastCalls(calls);
    const RunResult r = g.Run({"SPEICHERN"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const auto recorded = g.CallRecords();
    const int expected = std::min(count, 10);
    ASSERT_EQ(recorded.size(), static_cast<std::size_t>(expected));
    // Records keep the order of the file. With 25 calls the expected ones are 15 to 24, with 3
    // they are 0 to 2. The number on the console below is still that of all entries in the file,
    // not of those examined.
    for (int i = 0; i < expected; ++i)
      EXPECT_EQ(recorded[i].UserName.str(), "User " + std::to_string(count - expected + i));
    EXPECT_TRUE(Contains(r.output, "OK (" + std::to_string(count) + " Eintraege)"));
  }
}

TEST_F(ZevutilTest, RunningTwiceRecordsNoCallTwice) {
  f.Users({{"Anna Alt", "0221-1", ""}});
  std::vector<FixtureCall> calls;
  // Logon times 10:00 to 13:00: the caller is the same throughout, so the time alone keeps the
  // four calls apart.
  for (int i = 0; i < 4; ++i)
    calls.push_back(
        {"Anna Alt", 9600, "1" + std::to_string(i) + ":00", "1" + std::to_string(i) + ":30"});
  f.LastCalls(calls);
  ASSERT_EQ(f.Run({"SPEICHERN"}).exit_code, 0);
  const std::string first = ReadFileBytes(f.prog() + "ZEVANO.CDB");
  const RunResult second = f.Run({"SPEICHERN"});
  ASSERT_EQ(second.exit_code, 0);
  // The database must be the same byte for byte, so the second run may neither append nor rewrite
  // a record with a newly drawn surcharge.
  EXPECT_EQ(ReadFileBytes(f.prog() + "ZEVANO.CDB"), first);
  for (int n = 1; n <= 4; ++n)
    EXPECT_TRUE(Contains(second.output, "bereits eingetragen (#" + std::to_string(n) + ")\r\n"));
  EXPECT_EQ(f.CallerRecords().size(), 1u);
  // One call more: only that one is recorded, behind the others.
  calls.push_back({"Anna Alt", 9600, "15:00", "15:01"});
  // The file is written with all five calls, so the third run meets the four recorded ones again
  // and has to pass over them to reach the new one.
  f.LastCalls(calls);
  ASSERT_EQ(f.Run({"SPEICHERN"}).exit_code, 0);
  const auto recorded = f.CallRecords();
  ASSERT_EQ(recorded.size(), 5u);
  EXPECT_EQ(recorded[4].LogonTime.str(), "15:00");
}

TEST_F(ZevutilTest, CallersAreLookedUpAtTheirFirstRecordInBothUserBases) {
  // Names held twice, names that differ in their last character or in their length only,
  // a name of the full 35 characters and a caller new to ZEVANO.USR calling twice.
  const std::string longest(35, 'L');
  // 34 characters that are also the start of the full name. It stands before the full name in
  // USERS.BBS, so a search that compared just the beginning would stop there and give 0201.
  const std::string cut = longest.substr(0, 34);
  f.Users({{"Anna Alt", "0221-1", ""},
           {"Anna Alu", "0228-1", ""},
           {"Anna Al", "0211-1", ""},
           {"Anna Alt", "0201-1", ""},
           {cut, "0201-2", ""},
           {longest, "0211-3", ""},
           {"Bernd Neu", "0228-2", ""}});
  auto caller = [](const std::string &name, const char *code) {
    records::CallerRecord c;
    c.UserName = records::ShortText<35>(name);
    c.AreaCode = records::ShortText<10>(code);
    return c;
  };
  // The record numbers expected below come from this order: the name held twice is at #2 and #4,
  // the full-length name at #3 and the first caller's at #5.
  f.Callers({caller("Anna Alu", "0228"), caller("Bernd Neu", "0228"), caller(longest, "0211"),
             caller("Bernd Neu", "0201"), caller("Anna Alt", "0221")});
  f.LastCalls({{"Anna Alt", 9600, "10:00", "10:05"},
               {"Carla Fremd", 9600, "10:10", "10:15"},
               {longest, 9600, "10:20", "10:25"},
               {"Bernd Neu", 9600, "10:30", "10:35"},
               {"Carla Fremd", 9600, "10:40", "10:45"}});
  const RunResult r = f.Run({"SPEICHERN"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const auto recorded = f.CallRecords();
  ASSERT_EQ(recorded.size(), 5u);
  EXPECT_EQ(recorded[0].AreaCode.str(), "0221"); // USERS.BBS #1, not #4
  EXPECT_EQ(recorded[1].AreaCode.str(), "?????");
  EXPECT_EQ(recorded[2].AreaCode.str(), "0211"); // the full name, not the one a character short
  EXPECT_EQ(recorded[3].AreaCode.str(), "0228");
  const std::string out = Lines(r.output);
  const std::string search = StepText("Suche User in ZeVaNo-Userbase");
  // One result per call, in the order of the calls. The new caller gets #6 on the first call and
  // must be found at #6 on the second, so a record added during a run has to be visible to later
  // searches of the same run.
  const std::vector<std::string> found = {"bereits eingetragen (#5)", "Neueintrag angelegt (#6)",
                                          "bereits eingetragen (#3)", "bereits eingetragen (#2)",
                                          "bereits eingetragen (#6)"};
  // Each search starts behind the previous match, which makes the order count. ++at moves past the
  // line just found, and the assertion before it is needed: npos plus one is 0 and would start
  // again from the top.
  std::size_t at = 0;
  for (const std::string &result : found) {
    at = out.find(search + result + "\n", at);
    ASSERT_NE(at, std::string::npos) << result << "\n" << out;
    ++at;
  }
  const auto callers = f.CallerRecords();
  ASSERT_EQ(callers.size(), 6u);
  EXPECT_EQ(callers[5].UserName.str(), "Carla Fremd");
}

TEST_F(ZevutilTest, CallRecordedWithoutItsCallerGetsTheCallerOnTheRerun) {
  // The disk fills between the two appends: the call lands in the last page of ZEVANO.CDB,
  // ZEVANO.USR (empty) needs a new page. The rerun finds the call recorded and makes the
  // caller's record.
  f.Users({{"Anna Alt", "0221-1", ""}});
  f.LastCalls({{"Anna Alt", 9600, "10:00", "10:05"}});
  // Gives the database a page that is only partly used. A second record of 99 bytes fits into it
  // without new space, while the empty caller file would need a page of its own.
  CallRecord old;
  old.UserName = records::ShortText<35>("Fruehere Anruferin");
  testing::WriteFileBytes(f.prog() + "ZEVANO.CDB", [&] {
    std::string bytes(99, '\0');
    old.Encode(std::span(reinterpret_cast<std::uint8_t *>(bytes.data()), 99));
    return bytes;
  }());
  SmallDisk disk(f.prog(), 256 * 1024);
  if (!disk.Mounted())
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
  disk.Fill(0);
  RunResult r = f.Run({"SPEICHERN"});
  // The failed write is run-time error 101. The call has been stored by then and its caller has
  // not, which is the state the rerun must be able to mend.
  EXPECT_EQ(r.exit_code, 101) << r.output;
  ASSERT_EQ(f.CallRecords().size(), 2u);
  EXPECT_TRUE(f.CallerRecords().empty());

  disk.Free();
  r = f.Run({"SPEICHERN"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // The call is found at #2 and not stored again, but the search for the caller still takes place
  // and adds the missing record. If a known call were skipped entirely, its caller would never get
  // one.
  EXPECT_TRUE(Contains(r.output, "bereits eingetragen (#2)\r\n" +
                                     StepText("Suche User in ZeVaNo-Userbase") +
                                     "Neueintrag angelegt (#1)\r\n"))
      << r.output;
  EXPECT_EQ(f.CallRecords().size(), 2u);
  const auto callers = f.CallerRecords();
  ASSERT_EQ(callers.size(), 1u);
  EXPECT_EQ(callers[0].UserName.str(), "Anna Alt");
  EXPECT_EQ(callers[0].AreaCode.str(), "0221");
  EXPECT_EQ(callers[0].StatementDay, 1);
  EXPECT_EQ(callers[0].LastStatementDate.str(), "04.03.26");

  // A third run finds both.
  r = f.Run({"SPEICHERN"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(f.CallerRecords().size(), 1u);
  EXPECT_EQ(f.CallRecords().size(), 2u);
}

TEST_F(ZevutilTest, ControlCharactersOfANameAreShownAsGlyphs) {
  // A caller's name must neither send terminal commands nor fake console lines.
  const std::string name = "Bo\x07\r\n\xFE Fake\x1B[2J\x08\x09";
  // The same name stands in both files, so the call finds its user and the name passes through the
  // normal path to the console.
  f.Users({{name, "0221-1", ""}});
  f.LastCalls({{name, 9600, "10:00", "10:05"}});
  const RunResult r = f.Run({"SPEICHERN"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(Contains(r.output, "Anruf: Bo\u2022\u266A\u25D9\u25A0 Fake\u2190[2J\u25D8\u25CB"))
      << r.output;
  // The output is searched as it came, without Lines, so the '\r' in this list also requires that
  // the console ends its lines with a plain line feed here. '\n' cannot be in the list for that
  // reason; the check after the loop covers it by looking for a line begun by the name.
  for (const char control : {'\x07', '\x1B', '\x08', '\x09', '\r'})
    EXPECT_EQ(r.output.find(control), std::string::npos) << int(control);
  EXPECT_EQ(r.output.find("\n\u25A0 Fake"), std::string::npos);
}

TEST_F(ZevutilTest, DuplicateCheckLooksAtTheLast100RecordsOnly) {
  // 150 old records; the call matching record #1 lies outside the window and is recorded again,
  // the one matching #60 inside it is not.
  std::string bytes;
  // Index 0 is record #1 and index 59 is #60. The others have a different name and time, so they
  // can match neither call.
  for (int i = 0; i < 150; ++i) {
    CallRecord c;
    c.UserName = records::ShortText<35>(i == 0 || i == 59 ? "Anna Alt" : "Sonstwer");
    c.LogonTime = records::ShortText<5>(i == 0 ? "08:00" : (i == 59 ? "09:00" : "07:00"));
    std::string raw(99, '\0');
    c.Encode(std::span(reinterpret_cast<std::uint8_t *>(raw.data()), 99));
    bytes += raw;
  }
  f.ProgFile("ZEVANO.CDB", bytes);
  f.LastCalls({{"Anna Alt", 9600, "08:00", "08:05"}, {"Anna Alt", 9600, "09:00", "09:05"}});
  const RunResult r = f.Run({"SPEICHERN"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // 150 records less the 100 that are looked at: the search starts behind #50 and covers #51 to
  // #150. #60 lies within and #1 does not, so one record is added and the file ends with 151.
  EXPECT_TRUE(Contains(r.output, StepText("Offset-Position ZeVaNo-Database") + "#50\r\n"));
  EXPECT_TRUE(Contains(r.output, "bereits eingetragen (#60)"));
  const auto recorded = f.CallRecords();
  ASSERT_EQ(recorded.size(), 151u);
  EXPECT_EQ(recorded[150].LogonTime.str(), "08:00");
}

TEST_F(ZevutilTest, CallOverMidnightCostsTwentyMinutesPlusSurcharge) {
  f.Users({{"Nacht Eule", "0221-1", ""}});
  f.LastCalls({{"Nacht Eule", 19200, "23:50", "00:10"}});
  ASSERT_EQ(f.Run({"SPEICHERN"}, "2026-03-05 00:11:00").exit_code, 0);
  const auto recorded = f.CallRecords();
  ASSERT_EQ(recorded.size(), 1u);
  // From 23:50 to 00:10 are 1200 seconds; a plain subtraction of the two times would give -85200.
  // What is left after taking off 1200 must be the surcharge.
  const int surcharge = DurationSeconds(recorded[0].Duration.str()) - 1200;
  EXPECT_GE(surcharge, 45);
  EXPECT_LE(surcharge, 104);
  tariff::TariffContext working_day;
  // The period is that of the logon hour, 23, and not of the logoff after midnight. A context with
  // its default values stands for a working day, and 5 March 2026 is a Thursday.
  EXPECT_EQ(recorded[0].PeriodName, tariff::TariffPeriodName(working_day, 23));
  // Dated by the day of the run.
  EXPECT_EQ(recorded[0].CallDate.str(), "05.03");
  EXPECT_GT(recorded[0].Units.value(), 0.0);
}

TEST_F(ZevutilTest, SurchargeIsOneDrawPerRunBetween45And104Seconds) {
  // The entry gives the lower end: 45 plus 0 to 59 seconds makes the range 45 to 104.
  f.Config({"AUFSCHLAG = 45"});
  std::vector<FixtureCall> calls;
  // The calls last from 5 minutes (00:05 to 00:10) to 40 minutes (07:05 to 07:45). With lengths
  // that differ, a surcharge that depended on the length would show up as several values. Eight
  // calls also stay within the ten that are examined.
  for (int i = 0; i < 8; ++i)
    calls.push_back({"User " + std::to_string(i), 28800, "0" + std::to_string(i) + ":05",
                     "0" + std::to_string(i) + ":" + records::TwoDigits(10 + i * 5)});
  f.LastCalls(calls);
  ASSERT_EQ(f.Run({"SPEICHERN"}).exit_code, 0);
  const auto recorded = f.CallRecords();
  ASSERT_EQ(recorded.size(), calls.size());
  std::set<int> surcharges;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    surcharges.insert(DurationSeconds(recorded[i].Duration.str()) -
                      SpanSeconds(calls[i].logon, calls[i].logoff));
  }
  // A set holds equal values once, so a size of 1 means that all eight calls got the same
  // surcharge.
  ASSERT_EQ(surcharges.size(), 1u);
  EXPECT_GE(*surcharges.begin(), 45);
  EXPECT_LE(*surcharges.begin(), 104);
}

TEST_F(ZevutilTest, LocalLoginsKeptWithZeroUnitsOrIgnoredWithKeepLokalNein) {
  f.Users({{"Sysop", "0221-1", ""}});
  f.LastCalls({{"Sysop", 0, "11:00", "11:30"}});
  ASSERT_EQ(f.Run({"SPEICHERN"}).exit_code, 0);
  auto recorded = f.CallRecords();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].Units.value(), 0.0);
  EXPECT_EQ(recorded[0].ZoneName.str(), "City");
  // The surcharge is added to a local login too, at least 45 seconds on top of the 1800. It costs
  // nothing because the units are 0, not because the time is.
  EXPECT_GE(DurationSeconds(recorded[0].Duration.str()), 1800 + 45);

  UtilFixture g;
  g.Config({"KEEPLOKAL = NEIN"});
  g.LastCalls({{"Sysop", 0, "11:00", "11:30"}});
  const RunResult r = g.Run({"SPEICHERN"});
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_TRUE(g.CallRecords().empty());
  EXPECT_TRUE(g.CallerRecords().empty());
  EXPECT_TRUE(Contains(r.output, "Lokaler Login nicht eingetragen\r\n")) << r.output;
}

TEST_F(ZevutilTest, AreaCodeRulesForEveryKindOfPhoneNumber) {
  struct Case {
    std::string data, voice, expected, zone;
  };
  const std::vector<Case> with_hyphen = {
      {"0211-123456", "", "0211", "Region 50"},
      {"0211/123456", "", "0211/", "Fern"},       // no separator, more than 6: first five
      {"123456", "654321", "?????", "Fern"},      // both at most 6, no separator
      {"-123456", "", "", "Fern"},                // separator first: empty area code
      {"123456", "0228-99", "0228", "Region 50"}, // the second number's separator
      {"12345", "02203/12345", "02203", "City"},  // the second number's first five
      {"0221-1", "0201-2", "0221", "City"},       // the data number comes first
      {"0201-4", "", "0201", "Region 200"},
      {"01234567890123-", "", "0123456789", "Fern"}, // cut to 10 characters
  };
  std::vector<FixtureUser> users;
  std::vector<FixtureCall> calls;
  // One more call is added after the loop and only the last ten are examined, so the table may
  // have nine rows at most. The logon times below also rely on an index of a single digit.
  ASSERT_LT(with_hyphen.size(), 10u);
  for (std::size_t i = 0; i < with_hyphen.size(); ++i) {
    const std::string name = "Kunde " + std::to_string(i);
    users.push_back({name, with_hyphen[i].data, with_hyphen[i].voice});
    calls.push_back({name, 9600, "12:0" + std::to_string(i), "12:30"});
  }
  calls.push_back({"Nicht Im Userfile", 9600, "13:00", "13:05"});
  f.Users(users);
  f.LastCalls(calls);
  ASSERT_EQ(f.Run({"SPEICHERN"}).exit_code, 0);
  auto recorded = f.CallRecords();
  ASSERT_EQ(recorded.size(), calls.size());
  for (std::size_t i = 0; i < with_hyphen.size(); ++i) {
    EXPECT_EQ(recorded[i].AreaCode.str(), with_hyphen[i].expected) << with_hyphen[i].data;
    EXPECT_EQ(recorded[i].ZoneName.str(), with_hyphen[i].zone) << with_hyphen[i].data;
  }
  EXPECT_EQ(recorded.back().AreaCode.str(), "?????");
  EXPECT_EQ(recorded.back().ZoneName.str(), "Fern");

  // The voice number first, and another separator (upper-cased from the file).
  UtilFixture g;
  // The separator becomes "X", so "0221X1" and "0228X2" can be split while the hyphens and the
  // small x of the other numbers count as ordinary characters. With "voice" the second number of a
  // user is tried before the first.
  g.Config({"USENUMBER = voice", "TRENNZEICHEN = x"});
  g.Users({{"Kunde A", "0221X1", "0228X2"},
           {"Kunde B", "0211-12", "22-3"},
           {"Kunde C", "0201x55", ""}});
  g.LastCalls({{"Kunde A", 9600, "12:00", "12:10"},
               {"Kunde B", 9600, "12:01", "12:10"},
               {"Kunde C", 9600, "12:02", "12:10"}});
  ASSERT_EQ(g.Run({"SPEICHERN"}).exit_code, 0);
  recorded = g.CallRecords();
  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_EQ(recorded[0].AreaCode.str(), "0228");
  EXPECT_EQ(recorded[1].AreaCode.str(), "0211-"); // voice too short, data number's first five
  EXPECT_EQ(recorded[2].AreaCode.str(), "0201x"); // separators are compared exactly
}

TEST_F(ZevutilTest, AreaCodeChangesApplyToTheirCallAndTheFileIsDeleted) {
  f.Users({{"Anna Alt", "0201-1", ""}, {"Bernd Neu", "0201-2", ""}});
  f.LastCalls({{"Anna Alt", 9600, "10:00", "10:05"},
               {"Bernd Neu", 9600, "10:10", "10:15"},
               {"Anna Alt", 9600, "10:20", "10:25"}});
  // The date in a change is month and day, so "03-04" is 4 March, the day of the run. Name and
  // time are left to the caller, to make changes that fit a call and others that do not.
  auto change = [](std::string name, std::string code, std::string time) {
    records::AreaCodeChange c;
    c.UserName = records::ShortText<35>(name);
    c.NewAreaCode = records::ShortText<10>(code);
    c.LoginDate = records::ShortText<5>("03-04");
    c.LoginTime = records::ShortText<5>(time);
    return c;
  };
  // Two changes for the same call, one with a logon time that no call has and one for a name that
  // did not call. All four are counted and logged, but just the first two concern a call that is
  // recorded.
  f.AreaCodeChanges({change("Anna Alt", "0211", "10:20"), change("Anna Alt", "0221", "10:20"),
                     change("Bernd Neu", "0228", "09:59"), change("Zoe Nie", "0221", "10:10")});
  const RunResult r = f.Run({"SPEICHERN"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // The file is removed even though two of its changes found no call; they are not kept for a
  // later run.
  EXPECT_FALSE(PathExists(f.prog() + "NNEWNMBR.TDT"));
  EXPECT_TRUE(Contains(r.output, StepText("Suche nach Vorwahl-Aenderung") + "4 Aenderungen\r\n"));
  const auto recorded = f.CallRecords();
  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_EQ(recorded[0].AreaCode.str(), "0201");
  EXPECT_EQ(recorded[1].AreaCode.str(), "0201"); // another logon time: not this call
  EXPECT_EQ(recorded[2].AreaCode.str(), "0221"); // the later record wins
  EXPECT_EQ(recorded[2].ZoneName.str(), "City");
  const std::string log = MaskedLog(ReadFileBytes(f.root() + "ZEVUTIL.LOG"));
  EXPECT_TRUE(Contains(log, "% TT:TT:TT  Vorwahlaenderung: Anna Alt (0211)\r\n"
                            "% TT:TT:TT  Vorwahlaenderung: Anna Alt (0221)\r\n"
                            "% TT:TT:TT  Vorwahlaenderung: Bernd Neu (0228)\r\n"
                            "% TT:TT:TT  Vorwahlaenderung: Zoe Nie (0221)\r\n"
                            "# TT:TT:TT  4 Aenderungen der Vorwahl\r\n"))
      << log;
  // The callers' records take the area code the call was costed with.
  EXPECT_EQ(f.CallerRecords()[0].AreaCode.str(), "0201");
}

TEST_F(ZevutilTest, WeekendAndHolidayDecidedForTheDayOfTheRun) {
  f.LastCalls({{"Freitag Abend", 9600, "22:00", "22:30"}});
  // Recorded on Saturday: the weekend tariff.
  RunResult r = f.Run({"SPEICHERN"}, "2026-03-07 00:30:00");
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_TRUE(Contains(r.output, StepText("Wochenend-/Feiertagstarif gueltig") + "JA\r\n"));
  tariff::TariffContext holiday;
  holiday.holiday_tariff = true;
  // The hour comes from the call, 22, but the kind of day from the run on Saturday. Friday evening
  // is therefore charged as weekend.
  EXPECT_EQ(f.CallRecords()[0].PeriodName, tariff::TariffPeriodName(holiday, 22));

  // 25 December from FEIERTAG.CTL, a Friday in 2026.
  UtilFixture g;
  g.LastCalls({{"Weihnachten", 9600, "10:00", "10:30"}});
  r = g.Run({"SPEICHERN"}, "2026-12-25 11:00:00");
  EXPECT_TRUE(Contains(r.output, StepText("Wochenend-/Feiertagstarif gueltig") + "JA\r\n"));
  g.ProgFile("FEIERTAG.CTL", "2512 \r\n"); // a trailing blank makes the line useless
  // A new logon time, because a call with the name and time of the one recorded above would count
  // as already entered.
  g.LastCalls({{"Weihnachten", 9600, "10:40", "10:50"}});
  r = g.Run({"SPEICHERN"}, "2026-12-25 11:00:00");
  EXPECT_TRUE(Contains(r.output, StepText("Wochenend-/Feiertagstarif gueltig") + "NEIN\r\n"));
}

TEST_F(ZevutilTest, MissingRecordFilesAndListsAreCreatedOrTakenAsEmpty) {
  for (const char *name :
       {"ZEVANO.CDB", "ZEVANO.USR", "CITY.KST", "REGIO50.KST", "REGIO200.KST", "FEIERTAG.CTL"})
    std::filesystem::remove(f.prog() + name);
  f.Users({{"Anna Alt", "0221-1", ""}});
  f.LastCalls({{"Anna Alt", 9600, "10:00", "10:05"}});
  const RunResult r = f.Run({"SPEICHERN"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const auto recorded = f.CallRecords();
  ASSERT_EQ(recorded.size(), 1u);
  // 0221 belongs to "City" while the lists are there. With the lists missing no code can be found
  // in them, and the call falls into the zone for everything else.
  EXPECT_EQ(recorded[0].ZoneName.str(), "Fern");
  EXPECT_EQ(f.CallerRecords().size(), 1u);
}

TEST_F(ZevutilTest, MissingUserBaseOrLastCallerFileIsAFatalStopBeforeAnyWrite) {
  f.LastCalls({{"Anna Alt", 9600, "10:00", "10:05"}});
  std::filesystem::remove(f.msg() + "USERS.BBS");
  RunResult r = f.Run({"SPEICHERN"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_TRUE(Contains(Lines(r.output), StepText("RA-Userbase oeffnen") + "\nError: Datei " +
                                            f.msg() + "USERS.BBS kann nicht geoeffnet werden.\n"))
      << r.output;
  // All files are opened before the first call is handled, so a missing user base leaves the call
  // database as it was.
  EXPECT_TRUE(f.CallRecords().empty());
  EXPECT_TRUE(Contains(ReadFileBytes(f.root() + "ZEVUTIL.LOG"),
                       "  Error: Datei " + f.msg() + "USERS.BBS kann nicht geoeffnet werden\r\n"));

  // USERS.BBS is still missing at this point. The error names LASTCALL.BBS all the same, because
  // that file is read earlier in the run.
  std::filesystem::remove(f.sys() + "LASTCALL.BBS");
  r = f.Run({"SPEICHERN"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_TRUE(Contains(Lines(r.output), StepText("LastCaller-Datei auslesen") + "\nError: Datei " +
                                            f.sys() +
                                            "LASTCALL.BBS kann nicht geoeffnet werden.\n"))
      << r.output;
}

// A Unix user of its own for one test, removed again.
class UnixUser {
public:
  // The process number in the name keeps test runs at the same time from asking for the same user.
  // -U makes a group with the user's name, which As() relies on, and -M leaves out the home
  // directory.
  explicit UnixUser(const std::string &prefix) : name_(prefix + std::to_string(::getpid())) {
    int status = 0;
    const std::string made =
        Shell("useradd -M -U -s /usr/sbin/nologin " + ShellQuote(name_), &status);
    ok_ = status == 0;
    if (ok_)
      uid_ = Shell("id -u " + ShellQuote(name_)).substr(0, 10);
    // id ends its output with a line break, which must not get into paths built from the number.
    // Ten characters hold the largest 32-bit id, 4294967295; whatever is not a digit at the end is
    // removed.
    while (!uid_.empty() && (uid_.back() < '0' || uid_.back() > '9'))
      uid_.pop_back();
    error_ = made;
  }
  ~UnixUser() {
    // Only a user this object added is deleted; if useradd failed, the name may belong to someone
    // else.
    if (ok_)
      Shell("userdel " + ShellQuote(name_));
  }
  // A copy would delete the same user a second time, or while the first object still needs it.
  UnixUser(const UnixUser &) = delete;
  UnixUser &operator=(const UnixUser &) = delete;
  [[nodiscard]] bool Ok() const { return ok_ && !uid_.empty(); }
  [[nodiscard]] const std::string &Name() const { return name_; }
  [[nodiscard]] const std::string &Uid() const { return uid_; }
  [[nodiscard]] const std::string &Error() const { return error_; }
  // setpriv's options that run a program as this user.
  [[nodiscard]] std::vector<std::string> As() const {
    // --clear-groups drops the additional groups of root, which would otherwise stay with the
    // process and could open files the user has no right to.
    return {"--reuid=" + name_, "--regid=" + name_, "--clear-groups"};
  }

private:
  std::string name_, uid_, error_;
  bool ok_ = false;
};

// Another local user who made the old default lock directory first (/dev/shm/zevano-<uid of the
// board's user>, mode 0777, as after a reboot) no longer stops the board: its runs keep their
// gates in "locks" of the program directory, which that user can neither make first nor enter.
TEST_F(ZevutilTest, AnotherLocalUserCannotTakeTheLockDirectory) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root: adds the board's user and another Unix user";
  UnixUser board("zevbrd");
  UnixUser other("zevoth");
  ASSERT_TRUE(board.Ok()) << board.Error();
  ASSERT_TRUE(other.Ok()) << other.Error();
  f.LastCalls({{"Anna Muster", 28800, "10:00", "10:05"}});
  // The board's files go to the board's user. Mode 0755 lets the other user pass through the two
  // directories but not write in them, so that a refused mkdir is due to the rights and not to an
  // unreachable path.
  Shell("chown -R " + ShellQuote(board.Name() + ":" + board.Name()) + " " + ShellQuote(f.root()) +
        " && chmod 0755 " + ShellQuote(f.root()) + " " + ShellQuote(f.prog()));
  const std::string old_default = "/dev/shm/zevano-" + board.Uid();
  const std::string locks = f.prog() + "locks";
  // Runs a shell command as the given user and reports whether it succeeded. The command is quoted
  // as a whole, so the outer shell passes it on in one piece and the inner one interprets it.
  const auto as = [](const UnixUser &user, const std::string &command) {
    std::string line = "setpriv";
    for (const auto &option : user.As())
      line += " " + option;
    int status = 0;
    Shell(line + " sh -c " + ShellQuote(command), &status);
    return status == 0;
  };
  ASSERT_TRUE(
      as(other, "mkdir " + ShellQuote(old_default) + " && chmod 0777 " + ShellQuote(old_default)));
  // Failure is expected here, before any run: the directory does not exist yet, and the other user
  // cannot get in first.
  EXPECT_FALSE(as(other, "mkdir " + ShellQuote(locks)));

  // The real clock: libfaketime's semaphore is root's.
  RunOptions options = f.Options({"SPEICHERN"}, "");
  std::vector<std::string> args = board.As();
  args.push_back(ZevutilPath());
  // setpriv takes its own options first, then the program, then that program's arguments.
  // Everything is therefore put in front of the SPEICHERN already in the list.
  options.args.insert(options.args.begin(), args.begin(), args.end());
  const RunResult r = RunProgram("/usr/bin/setpriv", options);
  // Cleared away before the checks, since an ASSERT that fails leaves the test at once and would
  // leave the directory in /dev/shm.
  Shell("rm -rf " + ShellQuote(old_default));
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(f.CallRecords().size(), 1u);
  struct stat st {};
  // lstat does not follow a symbolic link, so a link put in place of the directory would be seen
  // as such and not through its target. The mask 07777 also takes in the set-id and sticky bits.
  ASSERT_EQ(::lstat(locks.c_str(), &st), 0);
  EXPECT_EQ(std::to_string(st.st_uid), board.Uid());
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_FALSE(as(other, "touch " + ShellQuote(locks + "/zevano-lock-x")));
}

TEST_F(ZevutilTest, ConcurrentRunsRecordEveryCallExactlyOnce) {
  std::vector<FixtureUser> users;
  std::vector<FixtureCall> calls;
  // Ten calls, as many as one run examines, so each of the runs sees all of them and tries to
  // record them.
  for (int i = 0; i < 10; ++i) {
    users.push_back({"Kunde " + std::to_string(i), "0221-" + std::to_string(i), ""});
    calls.push_back({"Kunde " + std::to_string(i), 9600, "10:" + records::TwoDigits(i), "10:30"});
  }
  f.Users(users);
  f.LastCalls(calls);
  std::vector<std::unique_ptr<RunningProgram>> runs;
  // All five are started before the first is waited for. Waiting inside this loop would run them
  // in turn and test nothing about their locking.
  for (int i = 0; i < 5; ++i)
    runs.push_back(std::make_unique<RunningProgram>(ZevutilPath(), f.Options({"SPEICHERN"})));
  for (auto &run : runs) {
    const RunResult r = run->Wait();
    EXPECT_EQ(r.exit_code, 0) << r.output;
  }
  const auto recorded = f.CallRecords();
  ASSERT_EQ(recorded.size(), 10u);
  std::set<std::string> seen;
  for (const auto &c : recorded)
    seen.insert(c.UserName.str() + "@" + c.LogonTime.str());
  // Ten records that give ten different pairs of name and time: none is missing and none is there
  // twice. The file size below adds that no record was written in part or over another.
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(f.CallerRecords().size(), 10u);
  EXPECT_EQ(ReadFileBytes(f.prog() + "ZEVANO.CDB").size(), 10u * 99u);
}

// A batch file that pipes the console into a reader that has already ended (head, a logger
// that died): the run does not end half-way, between a call and its caller's record.
TEST_F(ZevutilTest, ConsoleThatGoesNowhereDoesNotEndTheRunHalfWay) {
  f.Users({{"Anna Alt", "0221-1", ""}, {"Bernd Neu", "0211-2", ""}, {"Carla Fremd", "0228-3", ""}});
  f.LastCalls({{"Anna Alt", 9600, "10:00", "10:05"},
               {"Bernd Neu", 9600, "10:10", "10:15"},
               {"Carla Fremd", 9600, "10:20", "10:25"}});
  // The program's path is passed as $0, so it needs no quoting inside the script. The pause lets
  // true end first, so the program writes to a pipe that nobody reads. The exit code goes to
  // standard error because standard output is that same pipe.
  RunOptions o = f.Options(
      {"-c", "{ sleep 0.5; \"$0\" SPEICHERN; echo \"exit $?\" >&2; } | true", ZevutilPath()});
  const RunResult r = RunProgram("/bin/sh", o);
  EXPECT_TRUE(Contains(r.output, "exit 0\n")) << r.output;
  EXPECT_EQ(f.CallRecords().size(), 3u);
  EXPECT_EQ(f.CallerRecords().size(), 3u);
}

// Run as cron runs it (the console to /dev/null, standard error mailed), every way a run fails
// still reaches the sysop on standard error; a console on the same file as standard error (a
// journal, a log of both) gets each line once.
TEST_F(ZevutilTest, FailuresAlsoGoToStandardErrorWhenTheConsoleIsNoTerminal) {
  const std::string cfg = f.prog() + "ZEVANO.CFG";
  // The setup runs in the same shell as the program. RA is already in the environment there, so
  // the plain assignment "RA=x" changes the value the program receives.
  const struct {
    std::string args;
    std::string setup; // shell commands before the run
    std::string error;
    int exit_code;
  } cases[] = {
      {"SPEICHERN", "mv " + cfg + " " + cfg + ".off",
       "zevutil: Error: Datei " + cfg + " kann nicht geoeffnet werden.\n", 255},
      {"SPEICHERN", "RA=x", "zevutil: Error: Environmentvariable RA nicht gesetzt\n", 255},
      {"PACKEN", "truncate -s 100 " + f.ra() + "CONFIG.RA", "zevutil: Laufzeitfehler 100", 100},
      {"NICHTS", "", "zevutil: ZEVUTIL wurde mit unbekannten Parameter aufgerufen\n", 255},
      {"", "", "zevutil: ZEVUTIL kann mit einem der folgenden Parameter aufgerufen werden:\n", 255},
  };
  for (const auto &c : cases) {
    // Written again for each row, since one row moves ZEVANO.CFG away and another cuts CONFIG.RA
    // short; a row must fail for its own reason.
    f.ConfigRa();
    f.Config({});
    // The console goes to /dev/null, so r.output holds what was written to standard error and the
    // exit code that the shell adds. The arguments stand unquoted so that the empty text gives no
    // argument at all instead of an empty one.
    RunOptions o = f.Options({"-c",
                              c.setup + (c.setup.empty() ? "" : "; ") + "\"$0\" " + c.args +
                                  " >/dev/null; echo \"exit $?\" >&2",
                              ZevutilPath()});
    const RunResult r = RunProgram("/bin/sh", o);
    EXPECT_TRUE(Contains(r.output, c.error)) << c.args << " " << c.setup << "\n" << r.output;
    EXPECT_TRUE(Contains(r.output, "exit " + std::to_string(c.exit_code) + "\n")) << r.output;
    // The square begins the progress lines of the console, so finding one would mean that more
    // than the failure had been sent to standard error.
    EXPECT_EQ(r.output.find(Shown("\xFE")), std::string::npos)
        << "the console went to standard error";
    std::filesystem::remove(cfg + ".off");
  }
  // Here both streams end in the same place. The message is already there from the console, and
  // the copy with the prefix "zevutil: " must be left out.
  const RunResult both = f.Run({"NICHTS"});
  EXPECT_EQ(both.output.find("zevutil: "), std::string::npos) << both.output;
}

// Started with a umask that lets others read and write (a node's batch file, cron, by hand),
// the utility still creates the board's files for its user and group only.
TEST_F(ZevutilTest, FilesItCreatesAreNotForOthers) {
  f.Config({"ZEVUTILLOG = ZEVUTIL.LOG", "LOGLEVEL = 1"});
  f.LastCalls({{"Anna Muster", 28800, "10:00", "10:05"}});
  f.Users({{"Anna Muster", "0221-1", ""}});
  // An existing file would keep its old mode, so all three must be missing for the run to create
  // them.
  for (const char *name : {"ZEVUTIL.LOG", "ZEVANO.CDB", "ZEVANO.USR"})
    std::filesystem::remove(std::string(name) == "ZEVUTIL.LOG" ? f.root() + name : f.prog() + name);
  // umask 000 takes no rights away. The 0660 expected below must therefore come from the program
  // itself.
  RunOptions o = f.Options({"-c", "umask 000 && exec \"$0\" SPEICHERN", ZevutilPath()});
  const RunResult r = RunProgram("/bin/sh", o);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  for (const std::string &path :
       {f.root() + "ZEVUTIL.LOG", f.prog() + "ZEVANO.CDB", f.prog() + "ZEVANO.USR"}) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 0777, 0660u) << path;
  }
}

// Damaged BBS files end with a message or a run-time error stop, never with a crash, and leave
// the record files holding whole records.
TEST_F(ZevutilTest, DamagedBbsFilesNeverCrashTheRun) {
  std::string garbage;
  // A fixed start value gives the same bytes in every run, so a failure can be repeated. The
  // multiplication wraps at 32 bits, which is defined for unsigned numbers. Bits 16 to 23 are used
  // because the lowest bits of such a sequence repeat after a few steps.
  std::uint32_t x = 12345;
  // 118 * 7 + 50 are 876 bytes: seven complete LASTCALL.BBS records and the beginning of an
  // eighth. Taken as USERS.BBS, the same bytes are less than one record of 1016.
  for (int i = 0; i < 118 * 7 + 50; ++i) {
    x = x * 1103515245u + 12345u;
    garbage.push_back(static_cast<char>(x >> 16));
  }
  const std::string all_ff(1016 * 3 + 100, '\xFF');
  const struct {
    const char *what;
    std::string lastcall, users;
  } cases[] = {
      {"garbage", garbage, garbage},
      {"length bytes 255", std::string(118 * 4, '\xFF'), all_ff},
      {"partial records", garbage.substr(0, 117), garbage.substr(0, 1015)},
      {"empty", "", ""},
  };
  for (const auto &c : cases) {
    UtilFixture g;
    testing::WriteFileBytes(g.sys() + "LASTCALL.BBS", c.lastcall);
    testing::WriteFileBytes(g.msg() + "USERS.BBS", c.users);
    const RunResult r = g.Run({"SPEICHERN"});
    // Success or a run-time error between 2 and 103 will do. A crash by a signal or the general
    // stop with 255 would fall outside.
    EXPECT_TRUE(r.exit_code == 0 || (r.exit_code >= 2 && r.exit_code <= 103))
        << c.what << ": " << r.exit_code << "\n"
        << r.output;
    EXPECT_EQ(ReadFileBytes(g.prog() + "ZEVANO.CDB").size() % 99, 0u) << c.what;
    EXPECT_EQ(ReadFileBytes(g.prog() + "ZEVANO.USR").size() % 68, 0u) << c.what;
    // Whole records count and a remainder is dropped: 876 / 118 gives 7, 472 / 118 gives 4 and 117
    // / 118 gives 0. Ten is the limit, as for sound files. Damaged contents do not keep a call
    // from being recorded.
    EXPECT_EQ(g.CallRecords().size(), c.lastcall.size() / 118 > 10 ? 10 : c.lastcall.size() / 118)
        << c.what;
  }

  // CONFIG.RA full of 0xFF: directory texts clamped to their 60 characters.
  UtilFixture h;
  // One full block, so the read itself succeeds, and the version comes out as 0xFFFF, 65535. The
  // directory names are then unusable, and the run must stop at the first file it looks for
  // through them.
  testing::WriteFileBytes(h.ra() + "CONFIG.RA", std::string(6331, '\xFF'));
  const RunResult r = h.Run({"SPEICHERN"});
  EXPECT_EQ(r.exit_code, 255) << r.output;
  EXPECT_TRUE(Contains(r.output, "OK (Version-ID: 65535)"));
  EXPECT_TRUE(Contains(r.output, "LASTCALL.BBS kann nicht geoeffnet werden."));
}

} // namespace
} // namespace zevano::e2e
