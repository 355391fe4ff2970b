#pragma once
// Internal to the platform layer: the parts of a native (already translated) path.
#include <string>

namespace zevano::platform::posix {

// The directory part of a native path: "." for a bare name, "/" for a name in the root.
inline std::string ParentOf(const std::string &path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

} // namespace zevano::platform::posix
