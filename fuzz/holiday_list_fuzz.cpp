// The holiday list over arbitrary FEIERTAG.CTL bytes, on 3 October of a working day.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "memory_file.h"
#include "platform/text_file.h"
#include "tariff/zones.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

using namespace zevano;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static testing::FakeClock clock(testing::At(2024, 10, 3, 12)); // a Thursday
  static testing::TempDir dir;
  const std::string path = dir / "FEIERTAG.CTL";
  fuzz::PutFile(path, std::string_view(reinterpret_cast<const char *>(data), size));

  tariff::ListOptions options;
  options.verbose = true;
  std::string out;
  options.write = [&out](std::string_view t) { out.append(t); };
  options.fatal_file_error = [](int) { __builtin_trap(); }; // the list is there
  const bool holiday = tariff::DetermineHolidayTariff(dir.path(), clock.Now(), clock, options);

  // The same answer line by line.
  platform::TextReader reader;
  if (reader.Open(path) != 0)
    __builtin_trap();
  bool expected = false;
  std::string line;
  while (!expected && reader.ReadLine(line)) {
    const long v = tariff::HolidayLineValue(line);
    if (v < 0)
      __builtin_trap();
    expected = v == 310;
  }
  if (holiday != expected)
    __builtin_trap();
  if (out.find(holiday ? "`f15:JA\r\n" : "`f12:NEIN\r\n") == std::string::npos)
    __builtin_trap();
  return 0;
}
