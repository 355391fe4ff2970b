#pragma once
// What the door makes of a caller's phone number, checked for every number a drop file gives.
#include <string>

#include "door/area_code.h"
#include "fuzz_support.h"

namespace zevano::fuzz {

// The number fits its field; its area code, by either separator, is a prefix of at most ten
// characters, and a usable number's area code starts with 0.
inline void RequirePhoneParsing(const std::string &phone) {
  Require(phone.size() <= door::kPhoneNumberLength);
  for (const char separator : {'-', '/'}) {
    const std::string code = door::AreaCodeOf(phone, separator);
    Require(code.size() <= 10 && phone.starts_with(code));
    if (door::IsUsablePhoneNumber(phone, separator))
      Require(code.size() >= 2 && code[0] == '0');
  }
}

} // namespace zevano::fuzz
