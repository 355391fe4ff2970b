/*
 * Does the calendar arithmetic of a hand-driven test clock through timegm and gmtime_r, in UTC, so
 * the host's time zone never shifts a result.
 */
#include "testing/fake_clock.h"

#include <ctime>

namespace zevano::testing {

platform::DateTime At(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  // Noon serves only the weekday lookup.
  tm.tm_hour = 12;
  const time_t t = timegm(&tm);
  std::tm out{};
  gmtime_r(&t, &out);
  platform::DateTime d;
  d.year = year;
  d.month = month;
  d.day = day;
  d.hour = hour;
  d.minute = minute;
  d.second = second;
  d.hundredths = 0;
  d.weekday = out.tm_wday;
  return d;
}

void FakeClock::Advance(std::uint64_t milliseconds) {
  std::uint64_t total_ms =
      ((static_cast<std::uint64_t>(now_.hour) * 60 + now_.minute) * 60 + now_.second) * 1000 +
      now_.hundredths * 10 + sub_ms_ + milliseconds;
  const std::uint64_t day_ms = 86400ULL * 1000;
  // timegm normalises day + 1, so 31 December becomes 1 January of the next year.
  while (total_ms >= day_ms) {
    total_ms -= day_ms;
    std::tm tm{};
    tm.tm_year = now_.year - 1900;
    tm.tm_mon = now_.month - 1;
    tm.tm_mday = now_.day + 1;
    tm.tm_hour = 12;
    const time_t t = timegm(&tm);
    std::tm out{};
    gmtime_r(&t, &out);
    now_.year = out.tm_year + 1900;
    now_.month = out.tm_mon + 1;
    now_.day = out.tm_mday;
    now_.weekday = out.tm_wday;
  }
  now_.hour = static_cast<int>(total_ms / 3600000);
  now_.minute = static_cast<int>(total_ms / 60000 % 60);
  now_.second = static_cast<int>(total_ms / 1000 % 60);
  now_.hundredths = static_cast<int>(total_ms / 10 % 100);
  // Now() shows hundredths only; the remaining 0 to 9 ms carry over, so ten advances of 1 ms move
  // it by one hundredth.
  sub_ms_ = total_ms % 10;
}

} // namespace zevano::testing
