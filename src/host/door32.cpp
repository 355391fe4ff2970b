#include "host/door32.h"

namespace zevano::host {

std::string Door32Text(const Door32Fields &f) {
  std::string text;
  auto line = [&text](const std::string &value) { text += value + "\r\n"; };
  line(std::to_string(f.comm_type));
  line(std::to_string(f.handle));
  line(std::to_string(f.baud));
  // Names and the BBS id are cleaned here too: a line break in one would shift every field.
  line(CleanCallerName(f.bbs_id));
  line(std::to_string(f.user_record));
  line(CleanCallerName(f.real_name));
  line(CleanCallerName(f.alias));
  line(std::to_string(f.security));
  line(std::to_string(f.minutes_left));
  line(std::to_string(static_cast<int>(f.emulation)));
  line(std::to_string(f.node));
  return text;
}

std::string CleanCallerName(std::string_view raw) {
  std::string name;
  bool blank = false;
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == ' ' || byte == '\t') {
      blank = !name.empty();
      continue;
    }
    if (byte < 0x21 || byte > 0x7E)
      continue;
    if (blank)
      name.push_back(' ');
    blank = false;
    name.push_back(c);
  }
  if (name.size() > kMaxCallerName)
    name.resize(kMaxCallerName);
  while (!name.empty() && name.back() == ' ')
    name.pop_back();
  return name;
}

} // namespace zevano::host
