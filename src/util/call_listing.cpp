#include "util/call_listing.h"

#include <algorithm>
#include <array>
#include <bit>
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

} // namespace

std::string TwoDecimals(double value) {
  // The double is m * 2^e exactly; its hundredfold rounded half to even (printf rounds the
  // exact value) is worked out in whole numbers while they fit, which is some twenty times
  // faster than the general conversion and gives the same text.
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased = static_cast<int>(bits >> 52 & 0x7FF);
  if (biased < 0x3FF + 49) { // below 2^49, so the hundredfold of its whole part fits
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int e = -1074; // a subnormal's
    if (biased != 0) {
      m |= std::uint64_t{1} << 52;
      e = biased - 1075;
    }
    std::uint64_t hundredths = 0; // e is -4 or less here
    if (e > -64) {
      const std::uint64_t scaled = m * 100; // below 2^60
      const int shift = -e;
      hundredths = scaled >> shift;
      const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
      const std::uint64_t half = std::uint64_t{1} << (shift - 1);
      if (rest > half || (rest == half && (hundredths & 1) != 0))
        ++hundredths;
    } // else below 2^-11: 0.00
    char buf[32];
    char *at = buf;
    if ((bits >> 63) != 0)
      *at++ = '-'; // as printf: "-0.00" for a negative value that rounds to nothing
    at = std::to_chars(at, buf + sizeof buf - 3, hundredths / 100).ptr;
    *at++ = '.';
    *at++ = static_cast<char>('0' + hundredths % 100 / 10);
    *at++ = static_cast<char>('0' + hundredths % 10);
    return std::string(buf, static_cast<std::size_t>(at - buf));
  }
  char buf[400];
  const auto printed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  if (printed.ec != std::errc())
    return Format("%.2f", value);
  return std::string(buf, static_cast<std::size_t>(printed.ptr - buf));
}

namespace {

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

namespace {

// The line from a record in a zero-padded copy (only the bytes from the area code on are read),
// so that every text field can be taken as sixteen bytes at once (the widest field and its
// padding fit in them); the line is put together in place, each field's bytes past its text
// then blanked, and appended at once.
using PaddedRecord = std::array<std::uint8_t, records::kCallRecordSize + 16>;
void AppendLine(std::string &text, std::uint64_t number, const PaddedRecord &record) {
  char line[176];
  std::size_t at = 0;
  // A ShortText field (its length byte at most the field's capacity) left-aligned in `width`
  // columns (0: as long as its text).
  auto field = [&](std::size_t offset, std::size_t capacity, std::size_t width) {
    const std::size_t n = std::min<std::size_t>(record[offset], capacity);
    std::memcpy(line + at, record.data() + offset + 1, 16);
    std::memset(line + at + n, ' ', 16);
    at += std::max(n, width);
  };
  auto blanks = [&](std::size_t n) {
    std::memset(line + at, ' ', 4);
    at += n;
  };
  // A number right-aligned in at least `width` columns.
  auto right = [&](std::string_view digits, std::size_t width) {
    if (digits.size() < width) {
      std::memset(line + at, ' ', width);
      at += width - digits.size();
    }
    std::memcpy(line + at, digits.data(), digits.size());
    at += digits.size();
  };
  line[at++] = ' ';
  char digits[24];
  const auto printed = std::to_chars(digits, digits + sizeof digits, number);
  right(std::string_view(digits, static_cast<std::size_t>(printed.ptr - digits)), 4);
  blanks(3);
  field(call_off::kAreaCode, 10, 16);
  field(call_off::kCallDate, 5, 0);
  blanks(4);
  field(call_off::kLogonTime, 5, 0);
  blanks(1);
  field(call_off::kDuration, 6, 0);
  blanks(2);
  field(call_off::kPeriodName, 10, 13);
  field(call_off::kZoneName, 10, 12);
  // Units: a whole number of any size (a few hundred digits at most).
  const double units = std::round(Real48Value(record.data() + call_off::kUnits));
  if (units > -1e15 && units < 1e15) {
    const auto whole = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(units));
    right(std::string_view(digits, static_cast<std::size_t>(whole.ptr - digits)), 4);
    text.append(line, at);
    return;
  }
  text.append(line, at);
  const std::string wide = WholeText(units);
  if (wide.size() < 4)
    text.append(4 - wide.size(), ' ');
  text += wide;
}

} // namespace

void AppendCallListingLine(std::string &text, std::uint64_t number,
                           std::span<const std::uint8_t> call) {
  PaddedRecord record;
  if (call.size() >= records::kCallRecordSize) { // a whole record: a copy of known length
    std::memcpy(record.data(), call.data(), records::kCallRecordSize);
    std::memset(record.data() + records::kCallRecordSize, 0, 16);
  } else {
    record.fill(0);
    std::memcpy(record.data(), call.data(), call.size());
  }
  AppendLine(text, number, record);
}

void AppendCallListingLine(std::string &text, std::uint64_t number, const ListingFields &fields) {
  PaddedRecord record;
  std::memset(record.data(), 0, kListingFirst); // not read; set for the tools that check
  std::memcpy(record.data() + kListingFirst, fields.data(), fields.size());
  std::memset(record.data() + kListingFirst + fields.size(), 0,
              record.size() - kListingFirst - fields.size());
  AppendLine(text, number, record);
}

ListingFields ListingFieldsOf(std::span<const std::uint8_t> call) {
  ListingFields fields{};
  const std::size_t n =
      call.size() > kListingFirst ? std::min(fields.size(), call.size() - kListingFirst) : 0;
  if (n > 0)
    std::memcpy(fields.data(), call.data() + kListingFirst, n);
  return fields;
}

std::string CallListingHeader() {
  return "\r\n\xDA" + std::string(76, '\xC4') +
         "\xBF\r\n"
         "\xB3 Nr.   Vorwahl         Datum    Logon Minuten Tarif        Zone        Einh.\xB3\r\n"
         "\xC0" +
         std::string(76, '\xC4') + "\xD9\r\n";
}

std::string CallListingFooter(double unit_total) {
  std::string text;
  AppendCallListingFooter(text, unit_total);
  return text;
}

void AppendCallListingFooter(std::string &text, double unit_total) {
  text.append(79, '\xC4');
  text += "\r\n  Einheiten Gesamt: ";
  text += WholeText(unit_total);
  text += "        Kosten Gesamt: ";
  text += TwoDecimals(unit_total * kPricePerUnit);
  text += " DM\r\n\r\n";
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
