#include "records/text_helpers.h"

#include <cstdio>

namespace zevano::records {

char UpCaseChar(char c) noexcept {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z')
    return static_cast<char>(u - 32);
  switch (u) {
  case 0x81:
    return '\x9A'; // ü
  case 0x82:
    return '\x90'; // é
  case 0x84:
    return '\x8E'; // ä
  case 0x86:
    return '\x8F'; // å
  case 0x87:
    return '\x80'; // ç
  case 0x91:
    return '\x92'; // æ
  case 0x94:
    return '\x99'; // ö
  case 0xA4:
    return '\xA5'; // ñ
  default:
    return c;
  }
}

std::string UpCaseText(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    c = UpCaseChar(c);
  return out;
}

std::string UpCaseAscii(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
  return out;
}

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\0' || c == '\xFF'; }

std::string TrimRight(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && IsBlank(text[n - 1]))
    --n;
  return std::string(text.substr(0, n));
}

std::string TrimLeft(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i]))
    ++i;
  return std::string(text.substr(i));
}

std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

std::string TwoDigits(int value) {
  // Dates and times, many of them in a run, without printf; anything else as "%02d" has it.
  if (value >= 0 && value <= 99)
    return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", value);
  return buf;
}

std::string TimeText(int hour, int minute, int second, int hundredths, bool with_seconds,
                     bool with_hundredths) {
  std::string t = TwoDigits(hour);
  t.push_back(':');
  t.append(TwoDigits(minute));
  if (with_seconds) {
    t.push_back(':');
    t.append(TwoDigits(second));
  }
  if (with_hundredths) {
    t.push_back('.');
    t.append(TwoDigits(hundredths));
  }
  return t;
}

bool ParseNumber(std::string_view text, long &value) noexcept {
  value = 0;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size())
    return false;
  long v = 0;
  std::size_t digits = 0;
  if (text[i] == '$') {
    ++i;
    for (; i < text.size(); ++i, ++digits) {
      const char c = text[i];
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return false;
      if (v > 0x7FFFFFFF / 16)
        return false;
      v = v * 16 + d;
    }
  } else {
    for (; i < text.size(); ++i, ++digits) {
      const char c = text[i];
      if (c < '0' || c > '9')
        return false;
      if (v > (0x7FFFFFFF - (c - '0')) / 10)
        return false;
      v = v * 10 + (c - '0');
    }
  }
  if (digits == 0)
    return false;
  value = negative ? -v : v;
  return true;
}

long NumberOrZero(std::string_view text) noexcept {
  long v = 0;
  return ParseNumber(text, v) ? v : 0;
}

} // namespace zevano::records
