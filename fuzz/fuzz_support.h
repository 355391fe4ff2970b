#pragma once
// What every fuzz target needs beside its input: a check that stops the run as a crash, and a
// console that shows nothing (the utility writes its steps there).
#include <string_view>

#include "platform/console.h"

namespace zevano::fuzz {

// A property of the program that does not hold: a finding.
inline void Require(bool ok) {
  if (!ok)
    __builtin_trap();
}

struct SilentConsole final : platform::Console {
  void Write(std::string_view) override {}
  void SetColor(int) override {}
  void ClearScreen() override {}
  void SetCursorVisible(bool) override {}
  void Flush() override {}
  void Alert(std::string_view) override {}
  void Layout(std::string_view) override {}
};

} // namespace zevano::fuzz
