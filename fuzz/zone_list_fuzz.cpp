// Zone lists over arbitrary bytes: the first byte gives the length of the area code that
// follows (at most 10), the rest is CITY.KST.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "memory_file.h"
#include "tariff/zones.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

using namespace zevano;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static testing::FakeClock clock(testing::At(2024, 10, 2, 12));
  static testing::TempDir dir;
  static bool others_written = false;
  if (!others_written) {
    fuzz::PutFile(dir / "REGIO50.KST", std::string_view("0228\r\n"));
    fuzz::PutFile(dir / "REGIO200.KST", std::string_view(""));
    others_written = true;
  }
  if (size == 0)
    return 0;
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const std::size_t code_length = std::min<std::size_t>({input[0] % 11u, size - 1});
  const std::string_view area_code = input.substr(1, code_length);
  const std::string_view list = input.substr(1 + code_length);
  fuzz::PutFile(dir / "CITY.KST", list);

  tariff::ListOptions options;
  options.verbose = true;
  std::size_t lines = 0;
  options.write = [&lines](std::string_view t) { lines += t == tariff::kLineEnd; };
  options.fatal_file_error = [](int) { __builtin_trap(); };
  const tariff::TariffZone zone = tariff::DetermineZone(dir.path(), area_code, clock, options);

  const bool in_city = tariff::SearchZoneList(dir.path(), tariff::kCityList, area_code, clock);
  const bool in_region50 =
      !area_code.empty() && std::string_view("0228").find(area_code) != std::string_view::npos;
  if (in_city != (zone == tariff::TariffZone::City))
    __builtin_trap();
  if (!in_city && in_region50 != (zone == tariff::TariffZone::Region50))
    __builtin_trap();
  if (zone == tariff::TariffZone::Region200)
    __builtin_trap();
  if (lines != (in_city ? 1u : in_region50 ? 2u : 3u))
    __builtin_trap();
  return 0;
}
