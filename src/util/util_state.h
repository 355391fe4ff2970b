#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/open_retry.h"
#include "records/config.h"
#include "records/version.h"

namespace zevano::util {

inline constexpr std::string_view kVersionText = records::kProgramVersion;

// Console colours of the utility (text colour only).
inline constexpr int kLightGrey = 7;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kWhite = 15;

// Width of a step title, after the box and the blank.
inline constexpr std::size_t kStepTitleWidth = 37;
// A log line's text is at most this long.
inline constexpr std::size_t kMaxLogText = 255;

// Exit codes of the utility.
inline constexpr int kExitOk = 0;
// The run went to its end, but a part of it failed (a statement, a message base's closing).
inline constexpr int kExitPartial = 1;
inline constexpr int kExitFatal = 255;

// Ticks to wait before the single retry of a failed open.
inline constexpr std::uint32_t kRetryTicks = platform::kOpenRetryTicks;

// The utility's run-wide state: set during start-up, fixed for the rest of the run. It carries
// the clock and the console the program was started with, for every step to take from it.
struct UtilState {
  UtilState(platform::Clock &run_clock, platform::Console &run_console)
      : clock(run_clock), console(run_console) {}

  platform::Clock &clock;
  platform::Console &console;
  std::string first_parameter; // the command word as typed (letter case kept)
  std::string program_dir;     // ProgramDir, ending in the directory separator
  std::string ra_dir;          // RaDir, ending in the directory separator
  records::UtilityConfig settings;
  std::uint16_t configured_surcharge = 0; // ConfiguredSurcharge, seconds
  platform::File log;                     // open when a log file is configured
  std::uint8_t log_level = 0;             // LogLevel

  // False on a board without RemoteAccess (PACKEN without the RA variable): no CONFIG.RA, no
  // USERS.BBS, no MESSAGES.RA.
  bool ra_board = true;

  // Set by ReadRaConfig (or, on a board without RemoteAccess, from ZEVANO.CFG).
  std::string ra_system_dir;                 // RaSystemDir: holds LASTCALL.BBS
  std::string ra_msgbase_dir;                // RaMsgBaseDir: holds USERS.BBS and the Hudson base
  std::array<std::uint16_t, 4> ra_address{}; // RaAddress: zone, net, node, point
  std::string bbs_name;                      // BbsName

  // Parts of the run that failed without ending it (each reported where it failed).
  std::uint64_t failures = 0;

  // Writes one log line when the log is open and level <= LogLevel:
  // level mark, blank, "hh:mm:ss" (hour right-aligned), two blanks, the text, CR LF.
  void WriteLogLine(int level, std::string_view text);
  // Writes the line as is (the run header); only when the log is open.
  void WriteLogRaw(std::string_view line);
  void CloseLog() noexcept;

  // The fatal stop: error line on the console, log (1), log closed, cursor shown, exit 255.
  [[noreturn]] void FatalStop(std::string_view console_text, std::string_view log_text);
};

// The log line for a level and a text at the given time of day, CR LF included.
[[nodiscard]] std::string FormatLogLine(int level, int hour, int minute, int second,
                                        std::string_view text);

// Step lines on the utility's console.
// "\xFE " and the title padded to 37, light blue, no line end.
void StepLine(platform::Console &con, std::string_view title);
// The step's result in white, ending the line.
void StepResult(platform::Console &con, std::string_view text);
// A line end, the message in light red, a line end.
void ErrorLine(platform::Console &con, std::string_view text);
// Text in a colour without line end.
void WriteColored(platform::Console &con, int color, std::string_view text);

// The shutdown dots: "\xFE ZEVUTIL shutting down" and 15 dots with 1/2-tick waits, light grey
// and the cursor shown afterwards; the waits on `clock`.
void ShutdownDots(platform::Console &con, platform::Clock &clock);

// The start of a "Datei ... kann nicht geoeffnet werden" message naming a file.
[[nodiscard]] std::string CannotOpenText(std::string_view path);

} // namespace zevano::util
