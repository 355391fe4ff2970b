// The bundled sample installation: its ZEVANO.CFG reads cleanly in both programs and names every
// key, and make-sample.sh lays out a tree on which SPEICHERN records the sample calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "records/config.h"
#include "records/version.h"
#include "testing/temp_dir.h"
#include "util_fixture.h"

namespace zevano::e2e {
namespace {

const std::string kSampleDir = std::string(ZEVANO_SOURCE_DIR) + "/sample/";

TEST(SampleConfig, EveryKeyOnALineOfItsOwnWithItsDefault) {
  const std::string cfg = testing::ReadFileBytes(kSampleDir + "ZEVANO.CFG");
  const char *keys[] = {"USENUMBER",  "TRENNZEICHEN",     "AUFSCHLAG",      "HALTEZEIT",
                        "KEEPLOKAL",  "WRITEMSG",         "FROMMSG",        "MSGSUBJECT",
                        "ZEVUTILLOG", "LOGLEVEL",         "RAVERSION",      "TELEKOM",
                        "TEXTFARBE",  "HINTERGRUNDFARBE", "GEBUEHRENFARBE", "GEBUEHRENHINTERGRUND"};
  for (const char *key : keys)
    EXPECT_NE(cfg.find(std::string("\n") + key + " = "), std::string::npos) << key;
  // An empty value would stop the door: these two are shown commented out.
  for (const char *key : {"NETMAILFLAGS", "FILEATTACHFLAGS"})
    EXPECT_NE(cfg.find(std::string("\n;") + key + " = "), std::string::npos) << key;
  const char *places[] = {"EINGABE",    "VORWAHL", "ZEIT", "ABR",   "NETZADRESSE",
                          "FILEATTACH", "NETMAIL", "LAST", "NUMMER"};
  for (const char *p : places)
    for (const char *suffix : {"POSX", "POSY", "FARBE", "HINTERGRUND"})
      EXPECT_NE(cfg.find(std::string("\n") + p + suffix + " = "), std::string::npos) << p << suffix;
  for (const char *p :
       {"ONLINEZEIT", "EINHEITEN", "KOSTENPROEINHEIT", "KOSTEN", "RATIO", "TARIF", "ZONE"})
    for (const char *suffix : {"POSX", "POSY"})
      EXPECT_NE(cfg.find(std::string("\n") + p + suffix + " = "), std::string::npos) << p << suffix;
  for (const char *p : {"HEADER", "NUMMER", "VORWAHL", "DATUM", "LOGON", "TIME", "TARIF", "ZONE",
                        "EINHEITEN", "RETURN", "FOOTER"})
    for (const char *suffix : {"FARBE", "HINTERGRUND"})
      EXPECT_NE(cfg.find(std::string("\nLST") + p + suffix + " = "), std::string::npos)
          << p << suffix;
}

TEST(SampleConfig, BothReadersTakeItWithoutComplaint) {
  records::DoorConfig door;
  records::DoorConfigHooks hooks;
  std::string shown;
  hooks.write = [&](std::string_view t) { shown += t; };
  hooks.ctl_error = [&](const std::vector<std::string> &lines) {
    for (const auto &l : lines)
      ADD_FAILURE() << l;
  };
  hooks.fatal_file_error = [](int code) { ADD_FAILURE() << "cannot open, code " << code; };
  ASSERT_EQ(records::ReadDoorConfig(kSampleDir, door, platform::CurrentClock(), hooks),
            records::DoorConfigResult::kRead)
      << shown;
  const records::DoorConfig defaults;
  EXPECT_EQ(door.use_voice_number, defaults.use_voice_number);
  EXPECT_EQ(door.separator, defaults.separator);
  EXPECT_EQ(door.surcharge, defaults.surcharge);
  EXPECT_EQ(door.vorwahl.background, defaults.vorwahl.background);
  EXPECT_EQ(door.lst_footer.color, defaults.lst_footer.color);
  EXPECT_EQ(door.netmail_flags, "");

  records::UtilityConfig util;
  ASSERT_EQ(records::ReadUtilityConfigFile(kSampleDir + "ZEVANO.CFG", util), 0);
  EXPECT_FALSE(util.use_voice_number);
  EXPECT_EQ(util.separator, '-');
  EXPECT_EQ(util.surcharge, 45);
  EXPECT_EQ(util.keep_days, 30);
  EXPECT_TRUE(util.keep_local);
  EXPECT_EQ(util.statement_area, 0);
  EXPECT_EQ(util.statement_from, ZEVANO_PROGRAM_VERSION);
  EXPECT_EQ(util.statement_subject, "Deine Telefonkosten");
  EXPECT_EQ(util.log_file, "ZEVUTIL.LOG");
  EXPECT_EQ(util.log_level, 3);
  EXPECT_EQ(util.ra_version, 250);
  EXPECT_EQ(util.statistics_file, "TELEKOM.ANS");
}

// The sample settings screen KONFIG has a line of its own for every value the door writes into
// it: no two of its places share a row and column (the default places of the file-attach choice
// and of the netmail address do).
TEST(SampleConfig, SettingsPlacesAreDistinct) {
  records::DoorConfig door;
  ASSERT_EQ(records::ReadDoorConfig(kSampleDir, door, platform::CurrentClock()),
            records::DoorConfigResult::kRead);
  const struct {
    const char *name;
    const records::ScreenPlace &place;
  } places[] = {{"ABR", door.abr},
                {"NETZADRESSE", door.netzadresse},
                {"FILEATTACH", door.fileattach},
                {"NETMAIL", door.netmail},
                {"LAST", door.last},
                {"NUMMER", door.nummer}};
  for (const auto &a : places) {
    for (const auto &b : places) {
      if (&a.place != &b.place) {
        EXPECT_FALSE(a.place.pos_x == b.place.pos_x && a.place.pos_y == b.place.pos_y)
            << a.name << " and " << b.name;
      }
    }
  }
  EXPECT_EQ(door.fileattach.pos_y, 11);
}

TEST(SampleInstallation, SpeichernRecordsTheSampleCalls) {
  if (!HaveFaketime())
    GTEST_SKIP() << "faketime is not installed";
  if (ZevfixPath().empty())
    GTEST_SKIP() << "zevfix is not built";
  testing::TempDir dir;
  const std::string out = dir / "sample";
  RunOptions make;
  make.args = {out, ZevfixPath()};
  make.env = {{"HOME", dir.path()}};
  const RunResult made = RunProgram(kSampleDir + "make-sample.sh", make);
  ASSERT_EQ(made.exit_code, 0) << made.output;

  RunOptions run;
  run.args = {"SPEICHERN"};
  run.env = {{"RA", "C:\\RA\\"}, {"ZEVANO_DIR", out + "/ZEVANO/"}, {"ZEVANO_DRIVE_C", out}};
  run.cwd = out + "/ZEVANO";
  run.fake_time = "2026-03-04 23:55:00"; // a Wednesday
  const RunResult r = RunProgram(ZevutilPath(), run);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const auto calls = testing::ReadFileBytes(out + "/ZEVANO/ZEVANO.CDB");
  EXPECT_EQ(calls.size(), 6u * 99u);
  const std::string shown = Lines(r.output);
  for (const char *line :
       {"02203  City  Freizeit", "0221  City  Vormittag", "0221  City  Nachmittag  0 Einheiten",
        "0228  Region 50  Nachmittag", "089  Fern  Freizeit", "0221  City  Mondschein"})
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
  EXPECT_NE(testing::ReadFileBytes(out + "/ZEVANO/ZEVUTIL.LOG").find("Anruf ausgewertet"),
            std::string::npos);
}

} // namespace
} // namespace zevano::e2e
