#include "util/call_listing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tariff/costing.h"
#include "util/packen_digest.h"

namespace zevano::util {
namespace {

constexpr double kPricePerUnit = tariff::kUnitPrice; // DM

std::string Format(const char *format, double value) {
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, format, value);
  if (n < 0)
    return {};
  if (static_cast<std::size_t>(n) < sizeof buf)
    return std::string(buf, static_cast<std::size_t>(n));
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), format, value);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

// The value with two decimals, as printf's "%.2f" writes it (without its cost).
std::string TwoDecimals(double value) {
  char buf[400];
  const auto printed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  if (printed.ec != std::errc())
    return Format("%.2f", value);
  return std::string(buf, static_cast<std::size_t>(printed.ptr - buf));
}

// A whole number held as a real, in decimal (any size; -0 is 0).
std::string WholeText(double whole) {
  if (whole > -1e15 && whole < 1e15)
    return std::to_string(static_cast<long long>(whole));
  return Format("%.0f", whole + 0.0);
}

} // namespace

std::string CallListingLine(std::uint64_t number, const records::CallRecord &call) {
  std::string line;
  line.reserve(80);
  auto left = [&](std::string_view text, std::size_t width) {
    line += text;
    if (text.size() < width)
      line.append(width - text.size(), ' ');
  };
  auto right = [&](const std::string &text, std::size_t width) {
    if (text.size() < width)
      line.append(width - text.size(), ' ');
    line += text;
  };
  line += ' ';
  right(std::to_string(number), 4);
  line += "   ";
  left(call.AreaCode.view(), 16);
  line += call.CallDate.view();
  line += "    ";
  line += call.LogonTime.view();
  line += ' ';
  line += call.Duration.view();
  line += "  ";
  left(call.PeriodName.view(), 13);
  left(call.ZoneName.view(), 12);
  right(WholeText(std::round(call.Units.value())), 4);
  return line;
}

void AppendCallListingLine(std::string &text, std::uint64_t number,
                           std::span<const std::uint8_t> call) {
  // The line is put together in place, then appended at once.
  char line[160];
  std::size_t at = 0;
  auto put = [&](std::string_view t) {
    std::memcpy(line + at, t.data(), t.size());
    at += t.size();
  };
  auto blanks = [&](std::size_t n) {
    std::memset(line + at, ' ', n);
    at += n;
  };
  // A ShortText field of the record: its length byte (at most the field's capacity) and text.
  auto field = [&](std::size_t offset, std::size_t capacity) {
    const std::size_t n = std::min<std::size_t>(call[offset], capacity);
    return std::string_view(reinterpret_cast<const char *>(call.data()) + offset + 1, n);
  };
  auto left = [&](std::string_view t, std::size_t width) {
    put(t);
    if (t.size() < width)
      blanks(width - t.size());
  };
  auto right = [&](std::string_view t, std::size_t width) {
    if (t.size() < width)
      blanks(width - t.size());
    put(t);
  };
  line[at++] = ' ';
  char digits[24];
  const auto printed = std::to_chars(digits, digits + sizeof digits, number);
  right(std::string_view(digits, static_cast<std::size_t>(printed.ptr - digits)), 4);
  blanks(3);
  left(field(call_off::kAreaCode, 10), 16); // AreaCode
  put(field(call_off::kCallDate, 5));       // CallDate
  blanks(4);
  put(field(call_off::kLogonTime, 5)); // LogonTime
  blanks(1);
  put(field(call_off::kDuration, 6)); // Duration
  blanks(2);
  left(field(call_off::kPeriodName, 10), 13); // PeriodName
  left(field(call_off::kZoneName, 10), 12);   // ZoneName
  text.append(line, at);
  // Units: a whole number of any size (a few hundred digits at most).
  const std::string units = WholeText(std::round(Real48Value(call.data() + call_off::kUnits)));
  if (units.size() < 4)
    text.append(4 - units.size(), ' ');
  text += units;
}

std::string CallListingHeader() {
  return "\r\n\xDA" + std::string(76, '\xC4') +
         "\xBF\r\n"
         "\xB3 Nr.   Vorwahl         Datum    Logon Minuten Tarif        Zone        Einh.\xB3\r\n"
         "\xC0" +
         std::string(76, '\xC4') + "\xD9\r\n";
}

std::string CallListingFooter(double unit_total) {
  return std::string(79, '\xC4') + "\r\n  Einheiten Gesamt: " + WholeText(unit_total) +
         "        Kosten Gesamt: " + TwoDecimals(unit_total * kPricePerUnit) + " DM\r\n\r\n";
}

bool WriteCallListing(std::span<const ListedCall> calls, std::string &text) {
  text += CallListingHeader();
  double unit_total = 0.0;
  for (const ListedCall &listed : calls) {
    text += CallListingLine(listed.number, listed.call);
    text += "\r\n";
    unit_total += std::trunc(listed.call.Units.value());
  }
  text += CallListingFooter(unit_total);
  return !calls.empty();
}

} // namespace zevano::util
