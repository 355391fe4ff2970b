#pragma once
// Shell commands for the whole-program tests that drive other programs (tmux, telnet, the
// installed wrapper): a word quoted for sh, and a command's output.
#include <cstdio>
#include <string>

namespace zevano::e2e {

// `s` as one word for sh, whatever it holds.
inline std::string ShellQuote(const std::string &s) {
  std::string out = "'";
  for (const char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  return out + "'";
}

// A shell command's standard output; its exit status in `status` when asked for.
inline std::string ShellOutput(const std::string &cmd, int *status = nullptr) {
  std::string out;
  FILE *p = ::popen(cmd.c_str(), "r");
  if (!p)
    return out;
  char buf[4096];
  while (const std::size_t n = std::fread(buf, 1, sizeof buf, p))
    out.append(buf, n);
  const int rc = ::pclose(p);
  if (status)
    *status = rc;
  return out;
}

// A shell command's output and standard error.
inline std::string Shell(const std::string &cmd, int *status = nullptr) {
  return ShellOutput(cmd + " 2>&1", status);
}

} // namespace zevano::e2e
