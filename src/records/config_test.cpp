/*
 * Runs the two readers of ZEVANO.CFG, the strict one of the door and the lenient one of the
 * utility, on files built byte by byte and checks what they take from them. A test writes its
 * bytes into a fresh temporary directory, calls a reader through RunDoor or RunUtility, or
 * directly, and compares the filled config with literal values. One table gives the same file to
 * both readers to pin where they differ. Further tests cover the door's defaults, its error paths
 * and the layers below: ReadCtlEntry, which splits lines into key and value, CtlErrorLines, which
 * words the errors, and ApplyUtilityConfigLine, which applies one line. The error tests rely on
 * DoorConfigHooks: with a hook set the failure is recorded, without ctl_error the door ends by
 * throwing ProgramExit.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/exit.h"
#include "records/config.h"
#include "records/text_helpers.h"
#include "records/version.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace zevano::records {
namespace {

using testing::TempDir;
using testing::WriteFileBytes;

// What the door saw of one ZEVANO.CFG.
struct DoorRun {
  DoorConfigResult result;
  DoorConfig config;
  std::string out;
  // Stays empty unless the ctl_error hook is called, so it is meaningful only after a syntax
  // error.
  std::vector<std::string> error_lines;
  // A vector rather than a single code, so that a second call of the hook would show up as an
  // extra element.
  std::vector<int> fatal;
};

// Sets all three hooks, so a failing read comes back as a result instead of ending the test
// program. The hooks hold references to the local run and are locals themselves, so they must not
// be kept beyond this call.
DoorRun RunDoor(const TempDir &dir, platform::Clock &clock) {
  DoorRun run;
  DoorConfigHooks hooks;
  hooks.write = [&run](std::string_view t) { run.out.append(t); };
  hooks.fatal_file_error = [&run](int code) { run.fatal.push_back(code); };
  hooks.ctl_error = [&run](const std::vector<std::string> &lines) { run.error_lines = lines; };
  run.result = ReadDoorConfig(dir.path(), run.config, clock, hooks);
  return run;
}

// Meant for tests whose file exists. A missing file makes the door wait before its retry, so that
// test passes a fake clock instead.
DoorRun RunDoor(const TempDir &dir) { return RunDoor(dir, platform::CurrentClock()); }

// Uses EXPECT_EQ because the fatal ASSERT macros need a function returning void. If the read
// fails, the test goes on with whatever the config then holds.
UtilityConfig RunUtility(const TempDir &dir) {
  UtilityConfig config;
  EXPECT_EQ(ReadUtilityConfigFile(dir / "ZEVANO.CFG", config), 0);
  return config;
}

// Builds the three lines the door reports for a syntax error. The first holds the full path, which
// is why the callers need the directory; only the middle line depends on the kind of error.
std::vector<std::string> ErrorLines(const TempDir &dir, const std::string &detail) {
  return {"\xFE Error reading CTL file " + (dir / "ZEVANO.CFG"), detail,
          "\xFE Please correct and run again!"};
}

// Exactly 50 characters, with no blank near the cut: the first 40 end in "Nor" and the first 39 in
// "No", so a cut that is off by one changes the result and trimming cannot hide it.
const std::string kFiftyChars = "Sysop der Mailbox Irgendwo am Rhein, Nordrhein-Wes";

// One and the same file for both readers, row by row of their differences.
TEST(ConfigReaders, DifferencesOnTheSameFile) {
  // One file with a check for each reader. The door's check also gets the directory, because the
  // expected error lines contain the path of the file.
  struct Row {
    const char *aspect;
    std::string file;
    std::function<void(const TempDir &, const DoorRun &)> door;
    std::function<void(const UtilityConfig &)> utility;
  };
  // The lengths in the first two rows are exact. "AUFSCHLAG" and 80 blanks put the '=' in column
  // 90: the utility has cut the line at 80, finds no '=' and keeps the default 45. In the second
  // row "AUFSCHLAG = 6" is 13 characters, 242 blanks make 255, and the final 0 in column 256 is
  // lost to the door, which reads 6 and not 60. In the third row the utility's value is "30 ;
  // Sekunden", which is no number and gives 0.
  const std::vector<Row> rows = {
      {"line length: the '=' behind column 80", "AUFSCHLAG" + std::string(80, ' ') + "= 60\r\n",
       [](const TempDir &, const DoorRun &d) { EXPECT_EQ(d.config.surcharge, 60); },
       [](const UtilityConfig &u) { EXPECT_EQ(u.surcharge, 45); }},
      {"line length: the door stops reading at 255",
       "AUFSCHLAG = 6" + std::string(242, ' ') + "0\r\n",
       [](const TempDir &, const DoorRun &d) { EXPECT_EQ(d.config.surcharge, 6); },
       [](const UtilityConfig &u) { EXPECT_EQ(u.surcharge, 6); }},
      {"';' anywhere in the door, first column only in the utility",
       "AUFSCHLAG = 30 ; Sekunden\r\n",
       [](const TempDir &, const DoorRun &d) { EXPECT_EQ(d.config.surcharge, 30); },
       [](const UtilityConfig &u) { EXPECT_EQ(u.surcharge, 0); }},
      {"';' in the first column is a comment for both", ";AUFSCHLAG = 30\r\n",
       [](const TempDir &, const DoorRun &d) { EXPECT_EQ(d.config.surcharge, 45); },
       [](const UtilityConfig &u) { EXPECT_EQ(u.surcharge, 45); }},
      {"line without '='", "AUFSCHLAG = 50\r\nTEXTFARBE 3\r\n",
       [](const TempDir &dir, const DoorRun &d) {
         // A line without '=' ends the door's read with an error, while the utility passes over it
         // and keeps the 50 from the line before.
         EXPECT_EQ(d.result, DoorConfigResult::kSyntaxError);
         EXPECT_EQ(d.error_lines, ErrorLines(dir, "\xFE Missing '=' in line 2"));
       },
       [](const UtilityConfig &u) { EXPECT_EQ(u.surcharge, 50); }},
      {"short line: taken by the door, skipped by the utility", "AUFSCHLAG = 50\r\n= 5\r\n",
       [](const TempDir &dir, const DoorRun &d) {
         // "= 5" has three characters. The door still parses it and misses the key; the utility
         // ignores so short a line.
         EXPECT_EQ(d.result, DoorConfigResult::kSyntaxError);
         EXPECT_EQ(d.error_lines, ErrorLines(dir, "\xFE Missing identifier before '=' in line 2"));
       },
       [](const UtilityConfig &u) { EXPECT_EQ(u.surcharge, 50); }},
      {"key equal in the door, contained in the utility", "XAUFSCHLAG1 = 70\r\n",
       [](const TempDir &, const DoorRun &d) {
         // A key the door does not know is no error: the read succeeds and the default stays. The
         // utility finds AUFSCHLAG inside the longer key and takes the 70.
         EXPECT_EQ(d.result, DoorConfigResult::kRead);
         EXPECT_EQ(d.config.surcharge, 45);
       },
       [](const UtilityConfig &u) { EXPECT_EQ(u.surcharge, 70); }},
      {"indented lower-case key: both", "  aufschlag=60\r\n",
       [](const TempDir &, const DoorRun &d) { EXPECT_EQ(d.config.surcharge, 60); },
       [](const UtilityConfig &u) { EXPECT_EQ(u.surcharge, 60); }},
      {"value length: 255 in the door, 40 in the utility",
       "NETMAILFLAGS = " + std::string(100, 'A') + "\r\nFROMMSG=" + kFiftyChars + "\r\n",
       [](const TempDir &, const DoorRun &d) {
         // The door keeps all 100 characters. The utility's half of this row looks at FROMMSG
         // instead, where 40 of the 50 characters remain.
         EXPECT_EQ(d.config.netmail_flags, std::string(100, 'A'));
       },
       [](const UtilityConfig &u) { EXPECT_EQ(u.statement_from, kFiftyChars.substr(0, 40)); }},
      {"letter case: USENUMBER = voice", "USENUMBER = voice\r\n",
       [](const TempDir &, const DoorRun &d) { EXPECT_FALSE(d.config.use_voice_number); },
       [](const UtilityConfig &u) { EXPECT_TRUE(u.use_voice_number); }},
      {"USENUMBER exactly VOICE after trimming", "USENUMBER =   VOICE  \r\n",
       [](const TempDir &, const DoorRun &d) { EXPECT_TRUE(d.config.use_voice_number); },
       [](const UtilityConfig &u) { EXPECT_TRUE(u.use_voice_number); }},
      {"USENUMBER containing VOICE", "USENUMBER = VOICENUMMER\r\n",
       [](const TempDir &, const DoorRun &d) { EXPECT_FALSE(d.config.use_voice_number); },
       [](const UtilityConfig &u) { EXPECT_TRUE(u.use_voice_number); }},
      {"letter case: TRENNZEICHEN", "TRENNZEICHEN = x-\r\n",
       [](const TempDir &, const DoorRun &d) { EXPECT_EQ(d.config.separator, 'x'); },
       [](const UtilityConfig &u) { EXPECT_EQ(u.separator, 'X'); }},
      {"letter case kept for FROMMSG and MSGSUBJECT only",
       "MSGSUBJECT = Deine Kosten im Mai\r\nTELEKOM = c:\\ra\\stat.ans\r\n",
       [](const TempDir &, const DoorRun &d) { EXPECT_EQ(d.result, DoorConfigResult::kRead); },
       [](const UtilityConfig &u) {
         EXPECT_EQ(u.statement_subject, "Deine Kosten im Mai");
         // The utility turns this value into capitals, unlike the subject above, so the expected
         // path differs from the file in case.
         EXPECT_EQ(u.statistics_file, "C:\\RA\\STAT.ANS");
       }},
      {"missing value", "AUFSCHLAG = 50\r\n\r\n; layout\r\nZONEPOSX =\r\n",
       [](const TempDir &dir, const DoorRun &d) {
         EXPECT_EQ(d.result, DoorConfigResult::kSyntaxError);
         EXPECT_EQ(d.error_lines, ErrorLines(dir, "\xFE Missing value for 'ZONEPOSX' in line 4"));
       },
       [](const UtilityConfig &u) { EXPECT_EQ(u.surcharge, 50); }},
      {"a key given twice: the last one counts", "AUFSCHLAG = 50\r\nAUFSCHLAG = 20\r\n",
       [](const TempDir &, const DoorRun &d) { EXPECT_EQ(d.config.surcharge, 20); },
       [](const UtilityConfig &u) { EXPECT_EQ(u.surcharge, 20); }},
      {"empty file: defaults", "",
       [](const TempDir &, const DoorRun &d) {
         // An empty file is a successful read, not an error, and leaves the defaults in place.
         EXPECT_EQ(d.result, DoorConfigResult::kRead);
         EXPECT_EQ(d.config.surcharge, 45);
         EXPECT_EQ(d.config.separator, '-');
         EXPECT_FALSE(d.config.use_voice_number);
         EXPECT_EQ(d.config.lst_footer.color, 11);
       },
       [](const UtilityConfig &u) {
         EXPECT_EQ(u.surcharge, 45);
         EXPECT_EQ(u.separator, '-');
         EXPECT_FALSE(u.use_voice_number);
         EXPECT_EQ(u.statement_from, ZEVANO_PROGRAM_VERSION);
         EXPECT_EQ(u.log_file, kNoFileMarker);
       }},
  };
  // Both readers get the same bytes from the same path. A new directory for each row keeps a file
  // of one row from reaching the next.
  for (const Row &row : rows) {
    SCOPED_TRACE(row.aspect);
    TempDir dir;
    WriteFileBytes(dir / "ZEVANO.CFG", row.file);
    row.door(dir, RunDoor(dir));
    row.utility(RunUtility(dir));
  }
}

// Gives nearly every key its own number, so that a key stored in the wrong field fails the test.
// The numbers are handed out by a running counter, and the checks further down rely on the order
// of the name arrays here.
TEST(ReadDoorConfig, EveryKey) {
  TempDir dir;
  std::string file = "; every key of the door\r\n";
  // Four keys for each name, counted from 100: the name at index i starts at 100 + 4 * i. NUMMER
  // has index 8, so its column is 132 and its background 135.
  const char *places[] = {"EINGABE",    "VORWAHL", "ZEIT", "ABR",   "NETZADRESSE",
                          "FILEATTACH", "NETMAIL", "LAST", "NUMMER"};
  // The counter runs on from 136 with two keys for each name, so ZONE at index 6 gets 148 and 149.
  const char *positions[] = {"ONLINEZEIT", "EINHEITEN", "KOSTENPROEINHEIT", "KOSTEN", "RATIO",
                             "TARIF",      "ZONE"};
  int n = 100;
  for (const char *p : places)
    for (const char *suffix : {"POSX", "POSY", "FARBE", "HINTERGRUND"})
      file += std::string(p) + suffix + " = " + std::to_string(n++) + "\r\n";
  for (const char *p : positions)
    for (const char *suffix : {"POSX", "POSY"})
      file += std::string(p) + suffix + " = " + std::to_string(n++) + "\r\n";
  file += "TEXTFARBE = 200\r\nHINTERGRUNDFARBE = 201\r\n";
  file += "GEBUEHRENFARBE = 202\r\nGEBUEHRENHINTERGRUND = 203\r\n";
  const char *lists[] = {"HEADER", "NUMMER", "VORWAHL", "DATUM",     "LOGON", "TIME",
                         "TARIF",  "ZONE",   "RETURN",  "EINHEITEN", "FOOTER"};
  // The list colours restart at 300, two for each name: FOOTER at index 10 gets 320 and 321.
  // Changing the order of the names shifts the numbers expected below.
  n = 300;
  for (const char *l : lists) {
    file += "LST" + std::string(l) + "FARBE = " + std::to_string(n++) + "\r\n";
    file += "LST" + std::string(l) + "HINTERGRUND = " + std::to_string(n++) + "\r\n";
  }
  file += "NETMAILFLAGS = A1 B3\r\nFILEATTACHFLAGS = D8\r\nTRENNZEICHEN = /\r\n";
  // The number $3C is hexadecimal and must arrive as 60. UNBEKANNT and ZONEFARBE check that keys
  // without a field neither fail the read nor disturb the values checked below.
  file += "USENUMBER = VOICE\r\nAUFSCHLAG = $3C\r\nUNBEKANNT = 1\r\nZONEFARBE = 9\r\n";
  WriteFileBytes(dir / "ZEVANO.CFG", file);

  const DoorRun run = RunDoor(dir);
  // ASSERT, since the many comparisons below say nothing if the read failed.
  ASSERT_EQ(run.result, DoorConfigResult::kRead);
  const DoorConfig &c = run.config;
  auto place = [](const ScreenPlace &p, int first) {
    EXPECT_EQ(p.pos_x, first);
    EXPECT_EQ(p.pos_y, first + 1);
    EXPECT_EQ(p.color, first + 2);
    EXPECT_EQ(p.background, first + 3);
  };
  place(c.eingabe, 100);
  place(c.vorwahl, 104);
  place(c.zeit, 108);
  place(c.abr, 112);
  place(c.netzadresse, 116);
  place(c.fileattach, 120);
  place(c.netmail, 124);
  place(c.last, 128);
  place(c.nummer, 132);
  auto pos = [](const ScreenPos &p, int first) {
    EXPECT_EQ(p.pos_x, first);
    EXPECT_EQ(p.pos_y, first + 1);
  };
  pos(c.onlinezeit, 136);
  pos(c.einheiten, 138);
  pos(c.kostenproeinheit, 140);
  pos(c.kosten, 142);
  pos(c.ratio, 144);
  pos(c.tarif, 146);
  pos(c.zone, 148);
  auto pair = [](const ColorPair &p, int first) {
    EXPECT_EQ(p.color, first);
    EXPECT_EQ(p.background, first + 1);
  };
  pair(c.text, 200);
  pair(c.gebuehren, 202);
  pair(c.lst_header, 300);
  pair(c.lst_nummer, 302);
  pair(c.lst_vorwahl, 304);
  pair(c.lst_datum, 306);
  pair(c.lst_logon, 308);
  pair(c.lst_time, 310);
  pair(c.lst_tarif, 312);
  pair(c.lst_zone, 314);
  pair(c.lst_return, 316);
  pair(c.lst_einheiten, 318);
  pair(c.lst_footer, 320);
  EXPECT_EQ(c.netmail_flags, "A1 B3");
  EXPECT_EQ(c.fileattach_flags, "D8");
  EXPECT_EQ(c.separator, '/');
  EXPECT_TRUE(c.use_voice_number);
  EXPECT_EQ(c.surcharge, 60);
  // The OK follows the announcement only after a successful read; with a missing file the output
  // stops before it.
  EXPECT_EQ(run.out, "`f3:\xFE Lese Konfiguration ein   `f15:OK\r\n");
}

// Checks a config no reader has touched. The values and the expected rows are matched by index
// alone, so a new entry has to go into both arrays at the same place.
TEST(ReadDoorConfig, Defaults) {
  const DoorConfig c;
  const ScreenPlace places[] = {c.eingabe,    c.vorwahl, c.zeit, c.abr,   c.netzadresse,
                                c.fileattach, c.netmail, c.last, c.nummer};
  // In the order column, row, colour, background.
  const std::uint16_t expected[][4] = {{46, 13, 15, 0}, {29, 5, 0, 10},  {2, 2, 0, 7},
                                       {31, 9, 14, 0},  {31, 10, 12, 0}, {31, 10, 11, 0},
                                       {31, 12, 10, 0}, {60, 5, 14, 0},  {37, 7, 0, 11}};
  for (std::size_t i = 0; i < std::size(places); ++i) {
    EXPECT_EQ(places[i].pos_x, expected[i][0]) << i;
    EXPECT_EQ(places[i].pos_y, expected[i][1]) << i;
    EXPECT_EQ(places[i].color, expected[i][2]) << i;
    EXPECT_EQ(places[i].background, expected[i][3]) << i;
  }
  const ScreenPos positions[] = {c.onlinezeit, c.einheiten, c.kostenproeinheit, c.kosten, c.ratio,
                                 c.tarif,      c.zone};
  const std::uint16_t expected_pos[][2] = {{29, 7},  {29, 8},  {29, 9}, {61, 5},
                                           {29, 12}, {29, 11}, {29, 10}};
  for (std::size_t i = 0; i < std::size(positions); ++i) {
    EXPECT_EQ(positions[i].pos_x, expected_pos[i][0]) << i;
    EXPECT_EQ(positions[i].pos_y, expected_pos[i][1]) << i;
  }
  const ColorPair pairs[] = {c.text,        c.gebuehren, c.lst_header,    c.lst_nummer,
                             c.lst_vorwahl, c.lst_datum, c.lst_logon,     c.lst_time,
                             c.lst_tarif,   c.lst_zone,  c.lst_einheiten, c.lst_return,
                             c.lst_footer};
  // Colour, then background. The order follows the array above, where lst_einheiten comes before
  // lst_return, the reverse of the key list in EveryKey.
  const std::uint16_t expected_pairs[][2] = {{0, 7},  {4, 7},  {11, 0}, {4, 0}, {15, 0},
                                             {2, 0},  {14, 0}, {1, 0},  {4, 0}, {9, 0},
                                             {12, 0}, {3, 0},  {11, 0}};
  for (std::size_t i = 0; i < std::size(pairs); ++i) {
    EXPECT_EQ(pairs[i].color, expected_pairs[i][0]) << i;
    EXPECT_EQ(pairs[i].background, expected_pairs[i][1]) << i;
  }
  EXPECT_TRUE(c.netmail_flags.empty());
  EXPECT_TRUE(c.fileattach_flags.empty());
}

// The reader must reset the whole config first. The surcharge is replaced by the file anyway; the
// proof is netmail_flags, which the file does not mention and which must still come back empty.
TEST(ReadDoorConfig, EarlierValuesDoNotSurviveAnotherRead) {
  TempDir dir;
  WriteFileBytes(dir / "ZEVANO.CFG", "AUFSCHLAG = 10\r\n");
  DoorConfig c;
  c.surcharge = 99;
  c.netmail_flags = "A1";
  ASSERT_EQ(ReadDoorConfig(dir.path(), c, platform::CurrentClock()), DoorConfigResult::kRead);
  EXPECT_EQ(c.surcharge, 10);
  EXPECT_TRUE(c.netmail_flags.empty());
}

// The wait before the retry passes on the fake clock, so the test can demand at least 3000 ms
// without taking that long. The fatal hook must be called once, with code 1, and the reader then
// returns kNotOpened.
TEST(ReadDoorConfig, MissingFileIsFatalCodeOneAfterTheRetry) {
  TempDir dir;
  testing::FakeClock clock(testing::At(2024, 10, 2, 12));
  const DoorRun run = RunDoor(dir, clock);
  EXPECT_EQ(run.result, DoorConfigResult::kNotOpened);
  EXPECT_EQ(run.fatal, std::vector<int>{1});
  EXPECT_EQ(run.out, "`f3:\xFE Lese Konfiguration ein   ");
  EXPECT_GE(clock.SleptMs(), 3000u);
}

// Without ctl_error the door sends the error lines to the write hook, each ended by CR LF, and
// then leaves through ProgramExit.
TEST(ReadDoorConfig, SyntaxErrorWithoutHookWritesAndEndsWithCodeZero) {
  TempDir dir;
  WriteFileBytes(dir / "ZEVANO.CFG", "; Farben\r\nTEXTFARBE 3\r\n");
  std::string out;
  DoorConfigHooks hooks;
  hooks.write = [&out](std::string_view t) { out.append(t); };
  DoorConfig c;
  try {
    (void)ReadDoorConfig(dir.path(), c, platform::CurrentClock(), hooks);
    // Reached only if the reader returns normally; without it the test would pass although nothing
    // was thrown.
    ADD_FAILURE() << "did not end the program";
  } catch (const platform::ProgramExit &e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(out, "`f3:\xFE Lese Konfiguration ein   \xFE Error reading CTL file " +
                     (dir / "ZEVANO.CFG") + "\r\n\xFE Missing '=' in line 2\r\n" +
                     "\xFE Please correct and run again!\r\n");
}

TEST(ReadCtlEntry, EntriesAndLineNumbers) {
  using namespace std::string_literals;
  TempDir dir;
  // The s suffix keeps the NUL byte inside the text, where a plain literal would end the string
  // early. The literal is split after \xFF because a hex escape would swallow the following "a" as
  // another digit.
  WriteFileBytes(dir / "X.CTL", "; Kopf\r\n"
                                "\r\n"
                                "  aufschlag=60\r\n"
                                "\t m\x81ller\t= Wert = mit Gleich ; Kommentar\xFF\r\n"
                                "KEY = \xFF"
                                "a b\x00 \r\n"
                                "   ;\r\n"
                                "LAST=1\x1a"
                                "NOCH = etwas\r\n"s);
  platform::TextReader reader;
  ASSERT_EQ(reader.Open(dir / "X.CTL"), 0);
  // The caller owns the line count and starts it at 0. ReadCtlEntry advances it over skipped lines
  // too, so the first entry reports 3.
  int line = 0;
  std::string key, value;
  struct Want {
    CtlEntryResult result;
    const char *key;
    std::string value;
    int line;
  };
  const Want wants[] = {
      {CtlEntryResult::kEntry, "AUFSCHLAG", "60", 3},
      {CtlEntryResult::kEntry, "M\x9ALLER", "Wert = mit Gleich", 4},
      {CtlEntryResult::kEntry, "KEY", std::string("a b", 3), 5},
      {CtlEntryResult::kEntry, "LAST", "1", 7},
      {CtlEntryResult::kEnd, "", "", 7},
      {CtlEntryResult::kEnd, "", "", 7},
  };
  // The calls share one reader and one line count, so the rows must stay in file order. Reading on
  // after the end is allowed: it gives kEnd again, with key and value empty and the line still 7.
  for (const Want &w : wants) {
    EXPECT_EQ(ReadCtlEntry(reader, line, key, value), w.result) << w.line;
    EXPECT_EQ(key, w.key);
    EXPECT_EQ(value, w.value);
    EXPECT_EQ(line, w.line);
  }
}

TEST(ReadCtlEntry, Errors) {
  struct Row {
    std::string file;
    CtlEntryResult result;
    std::string key;
    int line;
  };
  // The rows also fix the order of the checks. "\t=\t" lacks both key and value and is reported as
  // a missing identifier; in "zoneposx = ; 5" the comment is removed first, so the value counts as
  // missing.
  const Row rows[] = {
      {"TEXTFARBE 3\r\n", CtlEntryResult::kMissingEquals, "", 1},
      {"A=1\r\n= 5\r\n", CtlEntryResult::kMissingIdentifier, "", 2},
      {"ZONEPOSX =\r\n", CtlEntryResult::kMissingValue, "ZONEPOSX", 1},
      {"zoneposx = ; 5\r\n", CtlEntryResult::kMissingValue, "ZONEPOSX", 1},
      {"\t=\t\r\n", CtlEntryResult::kMissingIdentifier, "", 1},
      // The value lies behind column 255 and is not read.
      {"KEY =" + std::string(260, ' ') + "5\r\n", CtlEntryResult::kMissingValue, "KEY", 1},
  };
  for (const Row &r : rows) {
    TempDir dir;
    WriteFileBytes(dir / "E.CTL", r.file);
    platform::TextReader reader;
    ASSERT_EQ(reader.Open(dir / "E.CTL"), 0);
    int line = 0;
    std::string key, value;
    CtlEntryResult result;
    // Passes over good entries such as A=1 until the first error or the end of the file.
    do {
      result = ReadCtlEntry(reader, line, key, value);
    } while (result == CtlEntryResult::kEntry);
    EXPECT_EQ(result, r.result) << r.file;
    EXPECT_EQ(line, r.line) << r.file;
    // The key is compared only for a missing value, the one error whose text names it.
    if (r.result == CtlEntryResult::kMissingValue) {
      EXPECT_EQ(key, r.key) << r.file;
    }
  }
}

TEST(CtlErrorLines, Texts) {
  EXPECT_EQ(CtlErrorLines(CtlEntryResult::kMissingValue, "C:\\ZEVANO\\ZEVANO.CFG", 12, "ZONEPOSX"),
            (std::vector<std::string>{"\xFE Error reading CTL file C:\\ZEVANO\\ZEVANO.CFG",
                                      "\xFE Missing value for 'ZONEPOSX' in line 12",
                                      "\xFE Please correct and run again!"}));
  // Index 1 is the middle line, the only one that changes with the error.
  EXPECT_EQ(CtlErrorLines(CtlEntryResult::kMissingEquals, "A", 3, "")[1],
            "\xFE Missing '=' in line 3");
  EXPECT_EQ(CtlErrorLines(CtlEntryResult::kMissingIdentifier, "A", 1, "")[1],
            "\xFE Missing identifier before '=' in line 1");
  // Neither an entry nor the end of the file is an error, so there is nothing to report and the
  // list is empty.
  EXPECT_TRUE(CtlErrorLines(CtlEntryResult::kEntry, "A", 1, "K").empty());
  EXPECT_TRUE(CtlErrorLines(CtlEntryResult::kEnd, "A", 1, "").empty());
}

TEST(ConfigReaders, TextsWrittenInUtf8) {
  struct Row {
    const char *aspect;
    std::string value;    // as written in the file
    std::string expected; // as the readers take it
  };
  // A value is converted as a whole or not at all: it must be valid UTF-8 and fit code page 437
  // completely. With the euro sign, which that code page lacks, even the convertible umlaut stays
  // as two bytes. The invalid rows stay raw as well: C1 81 would be an overlong "A", and ED A0 80
  // encodes the surrogate U+D800.
  const Row rows[] = {
      {"umlauts", "Domstadt-Box K\xC3\xB6ln", "Domstadt-Box K\x94ln"},
      {"box characters and sharp s",
       "\xE2\x95\x94 Stra\xC3\x9F"
       "e",
       "\xC9 Stra\xE1"
       "e"},
      {"code page 437 as written", "Domstadt-Box K\x94ln", "Domstadt-Box K\x94ln"},
      {"a character the code page lacks keeps the text raw", "K\xC3\xB6ln \xE2\x82\xAC",
       "K\xC3\xB6ln \xE2\x82\xAC"},
      {"an overlong form is no UTF-8", "A\xC1\x81", "A\xC1\x81"},
      {"a cut sequence is no UTF-8", "K\xC3", "K\xC3"},
      {"a surrogate is no UTF-8", "X\xED\xA0\x80", "X\xED\xA0\x80"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.aspect);
    TempDir dir;
    // The same value goes under four keys, so that both readers and each of their text fields must
    // convert it alike.
    WriteFileBytes(dir / "ZEVANO.CFG", "BOXNAME = " + row.value + "\r\nSYSOPNAME = " + row.value +
                                           "\r\nFROMMSG = " + row.value +
                                           "\r\nMSGSUBJECT = " + row.value + "\r\n");
    const BoardConfig board = ReadBoardConfig(dir.path());
    EXPECT_EQ(board.bbs_name, row.expected);
    EXPECT_EQ(board.sysop_name, row.expected);
    const UtilityConfig u = RunUtility(dir);
    EXPECT_EQ(u.board_name, row.expected);
    EXPECT_EQ(u.statement_from, row.expected);
    EXPECT_EQ(u.statement_subject, row.expected);
  }
  // A name of a file stays as written, UTF-8 included.
  UtilityConfig u;
  ApplyUtilityConfigLine("JAMBASE = msgs/K\xC3\xB6ln", u);
  EXPECT_EQ(u.jam_base, "msgs/K\xC3\xB6ln");
  // Thirty characters of a name, not thirty bytes.
  TempDir dir;
  // Forty umlauts are 80 bytes in the file. The conversion has to come before the cut to 30:
  // cutting 30 bytes first would leave 15 characters.
  std::string umlauts;
  for (int i = 0; i < 40; ++i)
    umlauts += "\xC3\xA4";
  WriteFileBytes(dir / "ZEVANO.CFG", "BOXNAME = " + umlauts + "\r\n");
  EXPECT_EQ(ReadBoardConfig(dir.path()).bbs_name, std::string(30, '\x84'));
}

// Feeds single lines to a fresh config, without a file, to pin how the utility searches keys, cuts
// and trims values and converts numbers.
TEST(ApplyUtilityConfigLine, Rules) {
  struct Row {
    std::vector<std::string> lines;
    std::function<void(const UtilityConfig &)> check;
  };
  // Numbers are cut to the width of their field: 70000 leaves 4464 in 16 bits and 258 leaves 2 in
  // 8 bits. " ;AUFSCHLAG=10" is read, because the ';' is not in the first column and the key is
  // merely searched for. USENUMBER=DATA does not undo an earlier voice. An empty value leaves the
  // separator alone, while a single blank becomes the separator. With 68 blanks before the 12, the
  // line cut keeps the digits, but the first 40 characters of the value are blank, so the result
  // is 0.
  const std::vector<Row> rows = {
      {{"AUFSCHLAG=$3C"}, [](const UtilityConfig &u) { EXPECT_EQ(u.surcharge, 60); }},
      {{"AUFSCHLAG=70000"}, [](const UtilityConfig &u) { EXPECT_EQ(u.surcharge, 70000 & 0xFFFF); }},
      {{"AUFSCHLAG=abc"}, [](const UtilityConfig &u) { EXPECT_EQ(u.surcharge, 0); }},
      {{" ;AUFSCHLAG=10"}, [](const UtilityConfig &u) { EXPECT_EQ(u.surcharge, 10); }},
      {{"HALTEZEIT 10"}, [](const UtilityConfig &u) { EXPECT_EQ(u.keep_days, 30); }},
      {{"HALTEZEIT=60"}, [](const UtilityConfig &u) { EXPECT_EQ(u.keep_days, 60); }},
      {{"LOGLEVEL=258"}, [](const UtilityConfig &u) { EXPECT_EQ(u.log_level, 2); }},
      {{"LOGLEVEL = 5"}, [](const UtilityConfig &u) { EXPECT_EQ(u.log_level, 5); }},
      {{"RAVERSION=202", "WRITEMSG=12"},
       [](const UtilityConfig &u) {
         EXPECT_EQ(u.ra_version, 202);
         EXPECT_EQ(u.statement_area, 12);
       }},
      {{"KEEPLOKAL = nein"}, [](const UtilityConfig &u) { EXPECT_FALSE(u.keep_local); }},
      {{"KEEPLOKAL = nein", "KEEPLOKAL = ja"},
       [](const UtilityConfig &u) { EXPECT_TRUE(u.keep_local); }},
      {{"USENUMBER=voice", "USENUMBER=DATA"},
       [](const UtilityConfig &u) { EXPECT_TRUE(u.use_voice_number); }},
      {{"trennzeichen=/"}, [](const UtilityConfig &u) { EXPECT_EQ(u.separator, '/'); }},
      {{"TRENNZEICHEN="}, [](const UtilityConfig &u) { EXPECT_EQ(u.separator, '-'); }},
      {{"TRENNZEICHEN= "}, [](const UtilityConfig &u) { EXPECT_EQ(u.separator, ' '); }},
      {{"FROMMSG =   Sysop Karl \t"},
       [](const UtilityConfig &u) { EXPECT_EQ(u.statement_from, "Sysop Karl"); }},
      {{"FROMMSG=  "}, [](const UtilityConfig &u) { EXPECT_EQ(u.statement_from, " "); }},
      {{"FROMMSG=" + std::string(45, ' ') + "X"},
       [](const UtilityConfig &u) { EXPECT_EQ(u.statement_from, " "); }},
      {{"FROMMSG = " + kFiftyChars}, // cut to 40 first, blank included, then trimmed
       [](const UtilityConfig &u) { EXPECT_EQ(u.statement_from, kFiftyChars.substr(0, 39)); }},
      {{"FROMMSG=" + kFiftyChars},
       [](const UtilityConfig &u) { EXPECT_EQ(u.statement_from, kFiftyChars.substr(0, 40)); }},
      {{"ZEVUTILLOG = zevutil.log", "TELEKOM=st\x84t.ans"},
       [](const UtilityConfig &u) {
         // The value is raised to capitals here, while the path in jam_base below keeps its case.
         EXPECT_EQ(u.log_file, "ZEVUTIL.LOG");
         EXPECT_EQ(u.statistics_file, "ST\x84T.ANS"); // a to z only
       }},
      {{"jambase = msgs/Zevano", "BoxName = Die Box"}, // paths and names as written
       [](const UtilityConfig &u) {
         EXPECT_EQ(u.jam_base, "msgs/Zevano");
         EXPECT_EQ(u.board_name, "Die Box");
       }},
      // The key is cut to 40 characters before it is searched.
      {{std::string(31, 'x') + "AUFSCHLAG=5"},
       [](const UtilityConfig &u) { EXPECT_EQ(u.surcharge, 5); }},
      {{std::string(32, 'x') + "AUFSCHLAG=5"},
       [](const UtilityConfig &u) { EXPECT_EQ(u.surcharge, 45); }},
      // The line is cut to 80 characters before the value is taken.
      {{"AUFSCHLAG=" + std::string(68, ' ') + "12" + "3"},
       [](const UtilityConfig &u) { EXPECT_EQ(u.surcharge, 0); }},
      {{"AUFSCHLAG=  12" + std::string(66, ' ') + "3"},
       [](const UtilityConfig &u) { EXPECT_EQ(u.surcharge, 12); }},
      {{"FROMMSGSUBJECT=Hallo"},
       [](const UtilityConfig &u) {
         // The key contains both FROMMSG and MSGSUBJECT, sharing the letters MSG. The search does
         // not stop at the first match, so one line sets both fields.
         EXPECT_EQ(u.statement_from, "Hallo");
         EXPECT_EQ(u.statement_subject, "Hallo");
       }},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A new config for each row, but one for all lines within it, so rows with two lines show how
    // the second acts on the first.
    UtilityConfig u;
    for (const auto &l : rows[i].lines)
      ApplyUtilityConfigLine(l, u);
    SCOPED_TRACE(rows[i].lines.front());
    rows[i].check(u);
  }
}

// A missing file is reported through the return value, here 2, and the config keeps its defaults.
TEST(ReadUtilityConfigFile, MissingFileGivesTheOpenError) {
  TempDir dir;
  UtilityConfig u;
  EXPECT_EQ(ReadUtilityConfigFile(dir / "ZEVANO.CFG", u), 2);
  EXPECT_EQ(u.surcharge, 45);
}

} // namespace
} // namespace zevano::records
