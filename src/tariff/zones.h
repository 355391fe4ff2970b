#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "records/file_names.h"
#include "tariff/tariff_table.h"

namespace zevano::tariff {

inline constexpr std::string_view kCityList = records::kCityListFileName;
inline constexpr std::string_view kRegion50List = records::kRegion50ListFileName;
inline constexpr std::string_view kRegion200List = records::kRegion200ListFileName;
inline constexpr std::string_view kHolidayList = records::kHolidayListFileName;

// Only this many characters of a list line are looked at.
inline constexpr std::size_t kListLineLength = 80;

// What `write` receives to end a line.
inline constexpr std::string_view kLineEnd = "\r\n";

// How a program wants the list searches to behave. The defaults are the utility's: silent, and
// a list that cannot be opened counts as a list without hits.
struct ListOptions {
  // Write the progress lines (the door at start-up).
  bool verbose = false;
  // Receives the progress texts, with the door's colour codes, and kLineEnd to end a line.
  std::function<void(std::string_view)> write;
  // Called with 2 (zone list) or 3 (holiday list) when a list cannot be opened after the retry;
  // it is expected to end the program. Without it, or should it return, the utility's rule holds.
  std::function<void(int)> fatal_file_error;
};

// Whether a zone-list line holds the area code: anywhere in its first 80 characters. An empty
// area code is in no line.
[[nodiscard]] bool ZoneLineHolds(std::string_view line, std::string_view area_code) noexcept;

// Whether the list file_name in program_dir has a line holding the area code. A failed open is
// retried once after 55 ticks of `clock`.
[[nodiscard]] bool SearchZoneList(const std::string &program_dir, std::string_view file_name,
                                  std::string_view area_code, platform::Clock &clock,
                                  const ListOptions &options = {});

// City when CITY.KST holds the area code, else Region50 (REGIO50.KST), else Region200
// (REGIO200.KST), else Fern. A list behind the first hit is not opened.
[[nodiscard]] TariffZone DetermineZone(const std::string &program_dir, std::string_view area_code,
                                       platform::Clock &clock, const ListOptions &options = {});

// The number a FEIERTAG.CTL line stands for (day x 100 + month), or 0 when the line is a comment
// (holds ";"), has three characters or fewer after the leading non-digits are dropped, or is
// not exactly a number.
[[nodiscard]] long HolidayLineValue(std::string_view line) noexcept;

// Whether `today` has the weekend/holiday tariff: Saturday, Sunday, 24 and 31 December, and the
// dates of FEIERTAG.CTL in program_dir. The list is opened only on the other days; `clock`
// times the pause before its retry.
[[nodiscard]] bool DetermineHolidayTariff(const std::string &program_dir,
                                          const platform::DateTime &today, platform::Clock &clock,
                                          const ListOptions &options = {});

} // namespace zevano::tariff
