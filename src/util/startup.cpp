#include "util/startup.h"

#include <new>
#include <span>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/open_retry.h"
#include "platform/paths.h"
#include "rafiles/config_ra.h"
#include "records/config.h"
#include "records/file_names.h"
#include "records/text_helpers.h"
#include "util/packen.h"
#include "util/speichern.h"

namespace zevano::util {
namespace {

constexpr std::size_t kBannerRuleLength = 78;
constexpr std::uint16_t kRaVersion202 = 202;
constexpr std::uint16_t kRaVersion250 = 250;
constexpr std::size_t kSurchargeSpread = 60; // the random part of the surcharge: 0..59 s
constexpr int kHeapOverflow = 203;           // run-time error of a failed allocation

constexpr std::string_view kHelpLines[] = {
    "",
    "ZEVUTIL kann mit einem der folgenden Parameter aufgerufen werden:",
    "",
    "SPEICHERN    Speichert die Daten der letzten Anrufer in der ZeVaNo-Database.",
    "             Dieser Befehl sollte nach jedem Logoff eines Users ausgefuehrt",
    "             werden.",
    "",
    "PACKEN       wartet die internen Datenbanken von ZeVaNo und erstellt falls",
    "             noetig Abrechnungen per Mail.",
    "             Dieser Befehl sollte nur einmal taeglich ausgefuehrt werden",
    "",
    "?            Gibt diese Hilfe aus.",
};

[[noreturn]] void ShowCursorAndExit(platform::Console &con, int code) {
  con.SetCursorVisible(true);
  con.Flush();
  platform::ExitProgram(code);
}

// Opens the log for appending: one retry, then created when it does not exist. An existing
// log that stays locked is never truncated. Every line lands at the end in one write, also
// with other runs appending at the same time.
bool OpenLog(platform::File &log, const std::string &name, platform::Clock &clock) {
  using platform::Share;
  if (platform::RetryOnce(
          clock, [&] { return log.OpenAppend(name, Share::kDenyNone); }, kRetryTicks) == 0)
    return true;
  if (platform::FileExists(name))
    return false;
  if (log.CreateNewAppend(name, Share::kDenyNone) == 0)
    return true;
  // Another run may have created it in the meantime.
  return log.OpenAppend(name, Share::kDenyNone) == 0;
}

// The run-time error stop's message; returns the error number, the exit code.
int RunTimeErrorMessage(platform::Console &con, int error, const std::string &what) {
  con.WriteLine();
  con.SetColor(kLightRed);
  std::string text = "Laufzeitfehler " + std::to_string(error);
  if (!what.empty())
    text += " (" + what + ")";
  con.WriteLine(text);
  con.Alert(text);
  con.SetColor(kLightGrey);
  return error;
}

// An error in light red on the current line, also as an alert.
void AlertColored(platform::Console &con, std::string_view text) {
  WriteColored(con, kLightRed, text);
  con.Alert(text);
}

std::string DateText(const platform::DateTime &d) {
  return records::TwoDigits(d.day) + "." + records::TwoDigits(d.month) + "." +
         std::to_string(d.year);
}

} // namespace

std::string CentredText(std::string_view text) {
  const std::size_t half = text.size() / 2;
  std::string line(half < 40 ? 40 - half : 0, ' ');
  line += text;
  return line;
}

void ShowBanner(platform::Console &con) {
  const std::string rule(kBannerRuleLength, '\xC4');
  con.ClearScreen();
  con.WriteLine();
  con.SetColor(kLightGrey);
  con.WriteLine(rule);
  con.WriteLine();
  con.SetColor(kLightCyan);
  con.WriteLine(CentredText(kVersionText));
  con.WriteLine();
  con.SetColor(kLightGrey);
  con.WriteLine(rule);
  con.WriteLine();
  con.Flush();
}

void ShowHelp(platform::Console &con) {
  con.SetColor(kLightRed);
  for (std::string_view line : kHelpLines)
    con.WriteLine(line);
  con.SetColor(kLightGrey);
  con.Flush();
}

Command SelectCommand(std::string_view parameter) {
  const std::string word = records::UpCaseAscii(parameter);
  if (word.find("SPEICHERN") != std::string::npos)
    return Command::kSpeichern;
  if (word.find("PACKEN") != std::string::npos)
    return Command::kPacken;
  if (word.find('?') != std::string::npos)
    return Command::kHelp;
  return Command::kUnknown;
}

void PascalRandom::Randomize(platform::Clock &clock) {
  const platform::DateTime now = clock.Now();
  const auto hi = static_cast<std::uint32_t>((now.hour << 8) | now.minute);
  const auto lo = static_cast<std::uint32_t>((now.second << 8) | now.hundredths);
  seed_ = (hi << 16) | lo;
}

std::uint16_t PascalRandom::Next(std::uint16_t range) noexcept {
  seed_ = seed_ * 134775813u + 1u;
  return static_cast<std::uint16_t>((static_cast<std::uint64_t>(seed_) * range) >> 32);
}

void FindProgramDir(UtilState &state) {
  StepLine(state.console, "Suche Programmpfad");
  state.program_dir = platform::ProgramDir();
  StepResult(state.console, state.program_dir);
}

void FindRaDir(UtilState &state, bool ra_optional) {
  const std::string ra = platform::GetEnv("RA").value_or("");
  StepLine(state.console, "Suche RA-Verzeichnis");
  if (ra.size() < 2 && ra_optional) {
    // A board without RemoteAccess: PACKEN keeps to the program's own files.
    state.ra_board = false;
    StepResult(state.console, "keins (Box ohne RemoteAccess)");
    return;
  }
  if (ra.size() < 2) {
    AlertColored(state.console, "Error: Environmentvariable RA nicht gesetzt");
    state.console.WriteLine();
    ShowCursorAndExit(state.console, kExitFatal);
  }
  state.ra_dir = platform::WithDirSeparator(ra);
  StepResult(state.console, state.ra_dir);
}

void ReadConfiguration(UtilState &state, PascalRandom &random) {
  StepLine(state.console, "ZeVaNo-Konfiguration auslesen");
  const std::string cfg_path = state.program_dir + std::string(records::kConfigFileName);
  const auto read = [&] {
    state.settings = records::UtilityConfig{};
    return records::ReadUtilityConfigFile(cfg_path, state.settings);
  };
  if (platform::RetryOnce(state.clock, read, kRetryTicks) != 0) {
    ErrorLine(state.console, CannotOpenText(cfg_path) + ".");
    ShowCursorAndExit(state.console, kExitFatal);
  }
  state.log_level = state.settings.log_level;
  state.configured_surcharge = static_cast<std::uint16_t>(
      state.settings.surcharge + random.Next(static_cast<std::uint16_t>(kSurchargeSpread)));
  StepResult(state.console, "OK");

  if (state.settings.log_file == records::kNoFileMarker)
    return;
  if (!OpenLog(state.log, state.settings.log_file, state.clock)) {
    ErrorLine(state.console,
              "Error: Kann Logfile " + state.settings.log_file + " weder oeffnen noch anlegen");
    ShowCursorAndExit(state.console, kExitFatal);
  }
  if (state.log_level >= 1) {
    state.WriteLogRaw("\r\n----------  " + DateText(state.clock.Now()) + ", " +
                      std::string(kVersionText) + "\r\n");
    state.WriteLogLine(1, std::string(kVersionText) + " mit Parameter " + state.first_parameter +
                              " gestartet");
  }
  if (state.settings.ra_version != kRaVersion202 && state.settings.ra_version != kRaVersion250) {
    ErrorLine(state.console, "Error: RA-Version weder 2.xx noch 2.5x laut ZEVANO.CFG");
    state.WriteLogLine(1, "Error: Eintrag \"RAVERSION\" in ZEVANO.CFG hat ungueltigen Wert");
    state.CloseLog();
    ShowCursorAndExit(state.console, kExitFatal);
  }
}

void ReadRaConfig(UtilState &state) {
  if (!state.ra_board) {
    state.bbs_name = state.settings.board_name;
    state.WriteLogLine(2, "Box ohne RemoteAccess: keine RA-Konfiguration");
    return;
  }
  StepLine(state.console, "RA-Konfiguration auslesen");
  const std::string path = state.ra_dir + records::kConfigRaFileName;
  platform::File file;
  if (platform::OpenWithRetry(state.clock, file, path, platform::Access::kReadOnly,
                              platform::Share::kDenyNone, kRetryTicks) != 0)
    state.FatalStop(CannotOpenText(path) + ".", CannotOpenText(path));
  // A file shorter than the one block is a read error: a run-time error stop.
  std::vector<std::uint8_t> block(rafiles::kConfigRaSize);
  platform::Check(file.ReadExact(block), path);
  platform::Check(file.Close(), path);
  const rafiles::ConfigRa config = rafiles::ConfigRa::Decode(block);
  state.ra_system_dir = rafiles::RaDirWithBackslash(config.SystemPath.view());
  state.ra_msgbase_dir = rafiles::RaDirWithBackslash(config.MsgBasePath.view());
  state.ra_address = {config.Address.Zone, config.Address.Net, config.Address.Node,
                      config.Address.Point};
  state.bbs_name = config.BbsName.str();
  StepResult(state.console, "OK (Version-ID: " + std::to_string(config.Version) + ")");
  state.WriteLogLine(2, "RA-Konfiguration ausgelesen");
}

int EndRun(UtilState &state) {
  ShutdownDots(state.console, state.clock);
  if (state.failures > 0) {
    state.WriteLogLine(1, std::string(kVersionText) + " mit " + std::to_string(state.failures) +
                              " Fehler(n) beendet (Errorlevel " + std::to_string(kExitPartial) +
                              ")");
    state.CloseLog();
    return kExitPartial;
  }
  state.WriteLogLine(1, std::string(kVersionText) + " ohne Fehler beendet (Errorlevel 0)");
  state.CloseLog();
  return kExitOk;
}

int UtilityMain(const std::vector<std::string> &args, platform::Clock &clock,
                platform::Console &con) {
  int code = kExitOk;
  try {
    UtilState state(clock, con);
    con.SetCursorVisible(false);
    ShowBanner(con);
    if (args.empty()) {
      ShowHelp(con);
      con.Alert(kHelpLines[1]);
      ShowCursorAndExit(con, kExitFatal);
    }
    state.first_parameter = args.front();
    PascalRandom random;
    switch (SelectCommand(state.first_parameter)) {
    case Command::kSpeichern:
      FindProgramDir(state);
      FindRaDir(state);
      random.Randomize(clock);
      ReadConfiguration(state, random);
      ReadRaConfig(state);
      RecordLastCalls(state);
      code = EndRun(state);
      break;
    case Command::kPacken:
      FindProgramDir(state);
      FindRaDir(state, true);
      ReadConfiguration(state, random);
      ReadRaConfig(state);
      RunPacken(state);
      code = EndRun(state);
      break;
    case Command::kHelp:
      ShowHelp(con);
      ShowCursorAndExit(con, kExitOk);
    case Command::kUnknown:
      con.WriteLine();
      AlertColored(con, "ZEVUTIL wurde mit unbekannten Parameter aufgerufen");
      con.WriteLine();
      ShowCursorAndExit(con, kExitFatal);
    }
  } catch (const platform::ProgramExit &e) {
    code = e.code;
  } catch (const std::bad_alloc &) {
    // Turbo Pascal's number for a heap overflow.
    code = RunTimeErrorMessage(con, kHeapOverflow, {});
  } catch (const platform::RunTimeErrorStop &e) {
    // Every file of the run was closed when the state went out of scope.
    code = RunTimeErrorMessage(con, e.error, e.what);
  }
  con.SetCursorVisible(true);
  con.Flush();
  return code;
}

} // namespace zevano::util
