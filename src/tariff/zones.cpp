#include "tariff/zones.h"

#include "platform/clock.h"
#include "platform/open_retry.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "records/text_helpers.h"

namespace zevano::tariff {
namespace {

constexpr int kZoneListMissing = 2;
constexpr int kHolidayListMissing = 3;

void Write(const ListOptions &options, std::string_view text) {
  if (options.verbose && options.write)
    options.write(text);
}

// Opens a list of the program directory; one retry after a pause, as other nodes may hold it.
bool OpenList(platform::TextReader &reader, const std::string &program_dir,
              std::string_view file_name, platform::Clock &clock) {
  const std::string path = platform::WithDirSeparator(program_dir) + std::string(file_name);
  return platform::RetryOnce(clock, [&] { return reader.Open(path); }) == 0;
}

std::string_view Head(std::string_view line) noexcept { return line.substr(0, kListLineLength); }

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

} // namespace

bool ZoneLineHolds(std::string_view line, std::string_view area_code) noexcept {
  return !area_code.empty() && Head(line).find(area_code) != std::string_view::npos;
}

bool SearchZoneList(const std::string &program_dir, std::string_view file_name,
                    std::string_view area_code, platform::Clock &clock,
                    const ListOptions &options) {
  Write(options, "`f3:\xFE Durchsuche Tarifzonenfile `f11:");
  Write(options, file_name);
  Write(options, " ");

  platform::TextReader reader;
  if (!OpenList(reader, program_dir, file_name, clock)) {
    if (options.fatal_file_error)
      options.fatal_file_error(kZoneListMissing);
    return false;
  }
  bool hit = false;
  std::string line;
  while (!hit && reader.ReadLine(line))
    hit = ZoneLineHolds(line, area_code);
  reader.Close();

  Write(options, hit ? "`f15:FOUND" : "`f12:NOT FOUND");
  Write(options, kLineEnd);
  return hit;
}

TariffZone DetermineZone(const std::string &program_dir, std::string_view area_code,
                         platform::Clock &clock, const ListOptions &options) {
  if (SearchZoneList(program_dir, kCityList, area_code, clock, options))
    return TariffZone::City;
  if (SearchZoneList(program_dir, kRegion50List, area_code, clock, options))
    return TariffZone::Region50;
  if (SearchZoneList(program_dir, kRegion200List, area_code, clock, options))
    return TariffZone::Region200;
  return TariffZone::Fern;
}

long HolidayLineValue(std::string_view line) noexcept {
  std::string_view rest = Head(line);
  if (rest.find(';') != std::string_view::npos)
    return 0;
  while (rest.size() > 3 && !IsDigit(rest.front()))
    rest.remove_prefix(1);
  if (rest.size() <= 3)
    return 0;
  return records::NumberOrZero(rest);
}

bool DetermineHolidayTariff(const std::string &program_dir, const platform::DateTime &today,
                            platform::Clock &clock, const ListOptions &options) {
  Write(options, "`f3:\xFE Wochenend-/Feiertagstarif gueltig  ");

  bool holiday = today.weekday == 0 || today.weekday == 6 ||
                 (today.month == 12 && (today.day == 24 || today.day == 31));
  if (!holiday) {
    platform::TextReader reader;
    if (OpenList(reader, program_dir, kHolidayList, clock)) {
      const long wanted = static_cast<long>(today.day) * 100 + today.month;
      std::string line;
      while (!holiday && reader.ReadLine(line))
        holiday = HolidayLineValue(line) == wanted;
      reader.Close();
    } else if (options.fatal_file_error) {
      options.fatal_file_error(kHolidayListMissing);
    }
  }

  Write(options, holiday ? "`f15:JA" : "`f12:NEIN");
  Write(options, kLineEnd);
  return holiday;
}

} // namespace zevano::tariff
