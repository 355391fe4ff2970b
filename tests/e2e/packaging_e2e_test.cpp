// The installed package as a sysop meets it: `cmake --install` into a temporary prefix, a
// board laid out there by zevano-newboard, and the shipped examples (the cron line, the systemd
// units) run as cron and systemd run them.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell_testing.h"
#include "testing/temp_dir.h"

namespace zevano::e2e {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool Has(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

std::string Replaced(std::string text, const std::string &from, const std::string &to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The exit code of a status from Shell.
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The package's tree under a prefix of its own, made once for all tests.
class Installed : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    root_ = new testing::TempDir();
    int status = 0;
    const std::string out =
        Shell(ShellQuote(ZEVANO_CMAKE_COMMAND) + " --install " + ShellQuote(ZEVANO_BINARY_DIR) +
                  " --prefix " + ShellQuote(Prefix()) + " >/dev/null",
              &status);
    ASSERT_EQ(status, 0) << out;
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  static std::string Prefix() { return root_->path() + "usr"; }
  static std::string Bin(const std::string &program) { return Prefix() + "/bin/" + program; }

  // A new board in its own directory; the advice zevano-newboard gave.
  std::string NewBoard(const std::string &ra = "") {
    fs::create_directories(dir_.path() + "srv");
    int status = 0;
    advice_ = Shell(ShellQuote(Bin("zevano-newboard")) + " " + ShellQuote(Board()) +
                        (ra.empty() ? "" : " " + ShellQuote(ra)),
                    &status);
    EXPECT_EQ(status, 0) << advice_;
    return advice_;
  }
  [[nodiscard]] std::string Board() const { return dir_.path() + "srv/zevano"; }

  // The shipped cron line's command for this board, run as cron runs it: sh -c with cron's few
  // variables, standard output and error both to what cron mails.
  std::string RunCronLine(int *status) const {
    std::string line;
    std::istringstream crontab(ReadFile(ZEVANO_SOURCE_DIR "/packaging/examples/crontab"));
    for (std::string l; std::getline(crontab, l);)
      if (!l.empty() && l[0] != '#')
        line = l;
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 6; ++i) // minute hour day month weekday user
      fields >> field;
    std::string command;
    std::getline(fields, command);
    command = Replaced(Replaced(command, "/srv/zevano", Board()), "/usr/bin/", Prefix() + "/bin/");
    return Shell("cd / && env -i PATH=/usr/bin:/bin SHELL=/bin/sh HOME=" + ShellQuote(dir_.path()) +
                     " LOGNAME=$(id -un) /bin/sh -c " + ShellQuote(command),
                 status);
  }

  testing::TempDir dir_{};
  std::string advice_;

private:
  static testing::TempDir *root_;
};

testing::TempDir *Installed::root_ = nullptr;

// With or without RemoteAccess, the new board holds what its ZEVANO.CFG names and the door
// looks for, for the board's user and group only, and its advice fits the board.
TEST_F(Installed, ANewBoardHasWhatItsSettingsNameAndAdviceThatFits) {
  const struct {
    std::string ra;
    bool speichern; // the advice names SPEICHERN
  } cases[] = {{"", false}, {"/srv/ra", true}};
  for (const auto &c : cases) {
    fs::remove_all(Board());
    const std::string advice = NewBoard(c.ra);
    const std::string b = Board() + "/";
    for (const char *file : {"ZEVANO.CFG", "ENGLISH.RAL", "ZEVANO.CDB", "ZEVANO.USR", "ZEVUTIL.LOG",
                             "ZEVANO.LOG", "MESSAGE.TPL", "zevano.env"}) {
      struct stat st {};
      ASSERT_EQ(::stat((b + file).c_str(), &st), 0) << file;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << file;
      EXPECT_EQ(st.st_mode & 007, 0u) << file << " is open to others";
    }
    EXPECT_TRUE(fs::is_directory(b + "msgs")) << "JAMBASE = msgs/ZEVANO needs its folder";
    const std::string env = ReadFile(b + "zevano.env");
    EXPECT_TRUE(Has(env, "\nTZ=Europe/Berlin\n")) << env;
    EXPECT_TRUE(Has(env, "German time")) << env;
    EXPECT_EQ(Has(env, "\nRA=" + c.ra + "\n"), !c.ra.empty()) << env;
    EXPECT_EQ(Has(advice, "SPEICHERN"), c.speichern) << advice;
    EXPECT_TRUE(Has(advice, c.ra.empty() ? "JAMBASE" : "WRITEMSG")) << advice;
  }
}

// The cron line as shipped: a healthy board's run mails nothing; a broken board's failure is
// mailed (its console goes to /dev/null).
TEST_F(Installed, TheCronLineMailsWhatFailsAndNothingElse) {
  NewBoard();
  int status = 0;
  std::string mailed = RunCronLine(&status);
  EXPECT_EQ(ExitCode(status), 0) << mailed;
  EXPECT_EQ(mailed, "");
  fs::remove(Board() + "/ZEVANO.CFG");
  mailed = RunCronLine(&status);
  EXPECT_EQ(ExitCode(status), 255);
  EXPECT_EQ(mailed,
            "zevutil: Error: Datei " + Board() + "/ZEVANO.CFG kann nicht geoeffnet werden.\n");
}

// A board without RemoteAccess that takes the sample's JAMBASE = msgs/ZEVANO: every daily run
// makes the base's missing folder (logged) and mails what the month's first run would lack,
// long before the 1st.
TEST_F(Installed, EveryDailyRunTellsWhatTheStatementsWouldLack) {
  NewBoard();
  const std::string cfg = Board() + "/ZEVANO.CFG";
  WriteFile(cfg, Replaced(ReadFile(cfg), "\n;JAMBASE = msgs/ZEVANO", "\nJAMBASE = msgs/ZEVANO"));
  fs::remove(Board() + "/msgs");
  int status = 0;
  std::string mailed = RunCronLine(&status);
  EXPECT_EQ(ExitCode(status), 0) << mailed;
  EXPECT_EQ(mailed, "");
  EXPECT_TRUE(fs::is_directory(Board() + "/msgs"));
  EXPECT_TRUE(Has(ReadFile(Board() + "/ZEVUTIL.LOG"),
                  "Verzeichnis " + Board() + "/msgs der JAM-Base angelegt"));
  fs::remove(Board() + "/MESSAGE.TPL");
  mailed = RunCronLine(&status);
  EXPECT_EQ(ExitCode(status), 1);
  EXPECT_EQ(mailed, "zevutil: Error: Vorlage MESSAGE.TPL fehlt oder ist nicht lesbar\n");
}

// The systemd units as shipped, with the board's paths: systemd-analyze finds nothing wrong,
// and the service's command started as systemd starts it (the unit's environment file,
// directory and umask; standard output and error both on the journal's stream) fails with the
// error once on that stream, which `systemctl status` and the journal show.
TEST_F(Installed, TheSystemdServiceFailsVisibly) {
  NewBoard();
  const std::string units = dir_.path() + "units/";
  fs::create_directories(units);
  const std::string service = Replaced(
      Replaced(
          Replaced(Replaced(ReadFile(ZEVANO_SOURCE_DIR "/packaging/examples/zevano-packen.service"),
                            "/srv/zevano", Board()),
                   "/usr/bin/", Prefix() + "/bin/"),
          "User=bbs", "User=" + ShellOutput("id -un | tr -d '\\n'")),
      "Group=bbs", "Group=" + ShellOutput("id -gn | tr -d '\\n'"));
  WriteFile(units + "zevano-packen.service", service);
  fs::copy_file(ZEVANO_SOURCE_DIR "/packaging/examples/zevano-packen.timer",
                units + "zevano-packen.timer");
  int status = 0;
  if (!ShellOutput("command -v systemd-analyze").empty()) {
    const std::string verified =
        Shell("systemd-analyze verify --man=no " + ShellQuote(units + "zevano-packen.service") +
                  " " + ShellQuote(units + "zevano-packen.timer"),
              &status);
    EXPECT_EQ(status, 0) << verified;
    EXPECT_EQ(verified, "");
  }
  auto value = [&](const std::string &key) {
    const std::size_t at = service.find("\n" + key + "=");
    return at == std::string::npos
               ? std::string()
               : service.substr(at + key.size() + 2,
                                service.find('\n', at + 1) - at - key.size() - 2);
  };
  const std::string run = "cd " + ShellQuote(value("WorkingDirectory")) + " && umask " +
                          value("UMask") + " && env -i PATH=/usr/bin:/bin sh -c 'set -a && . " +
                          ShellQuote(value("EnvironmentFile")) + " && exec \"$@\"' sh " +
                          value("ExecStart");
  std::string journal = Shell(run, &status);
  EXPECT_EQ(ExitCode(status), 0) << journal;
  fs::remove(Board() + "/ZEVANO.CFG");
  journal = Shell(run, &status);
  EXPECT_EQ(ExitCode(status), 255) << journal;
  const std::string error =
      "Error: Datei " + Board() + "/ZEVANO.CFG kann nicht geoeffnet werden.\n";
  ASSERT_TRUE(Has(journal, error)) << journal;
  EXPECT_EQ(journal.find(error), journal.rfind(error)) << "the line twice:\n" << journal;
}

} // namespace
} // namespace zevano::e2e
