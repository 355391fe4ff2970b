#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "util/util_state.h"

namespace zevano::util {

// The banner: screen cleared, title kVersionText between two lines of 78 x 0xC4.
void ShowBanner(platform::Console &con);
// The help text in light red; the colour goes back to light grey.
void ShowHelp(platform::Console &con);
// (40 - length div 2) blanks and the text: how the banner centres its title.
[[nodiscard]] std::string CentredText(std::string_view text);

// The command a parameter selects, tested in this order by "contains" after a-z upper-casing.
enum class Command { kSpeichern, kPacken, kHelp, kUnknown };
[[nodiscard]] Command SelectCommand(std::string_view parameter);

// Turbo Pascal's generator: seeded from the time of day, Random(n) in 0..n-1.
class PascalRandom {
public:
  void Randomize(platform::Clock &clock); // from the time of day
  void Seed(std::uint32_t seed) noexcept { seed_ = seed; }
  [[nodiscard]] std::uint16_t Next(std::uint16_t range) noexcept;

private:
  std::uint32_t seed_ = 0;
};

// Start-up steps shared by SPEICHERN and PACKEN; each writes its step line.
void FindProgramDir(UtilState &state);
// RaDir from the RA variable. Without it the run stops, unless `ra_optional` (PACKEN): then the
// board is one without RemoteAccess (UtilState::ra_board false).
void FindRaDir(UtilState &state, bool ra_optional = false);
// ZEVANO.CFG, ConfiguredSurcharge, the log and the RAVERSION check.
void ReadConfiguration(UtilState &state, PascalRandom &random);
// CONFIG.RA: RaSystemDir, RaMsgBaseDir, RaAddress, BbsName; on a board without RemoteAccess
// only BbsName, from BOXNAME.
void ReadRaConfig(UtilState &state);
// The shutdown: dots, end line in the log, log closed; returns the exit code (0, or the one of
// a run with failures). A run that got this far ends by returning, not by an exit.
[[nodiscard]] int EndRun(UtilState &state);

// The whole program: args are the parameters without the program name; the clock and the
// console are the run's. Returns the exit code; every way out (fatal stops, run-time error
// stops) ends here with the files closed and the cursor visible.
[[nodiscard]] int UtilityMain(const std::vector<std::string> &args, platform::Clock &clock,
                              platform::Console &console);

} // namespace zevano::util
