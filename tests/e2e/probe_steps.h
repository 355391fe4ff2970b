#pragma once
// What the probe doors share in reading their steps and reporting keys.
#include <cstdio>
#include <string>

namespace zevano::e2e {

// A step's text with each \xHH turned into that byte.
inline std::string Unescape(const std::string &s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// A key as two lower-case hex digits.
inline std::string Hex(char c) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(c));
  return buf;
}

} // namespace zevano::e2e
