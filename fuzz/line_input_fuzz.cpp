// The caller's keys into the runtime's own line input and field editor, as a started door
// reads them: escape sequences, extended keys, control characters, a line longer than the
// buffer. Input: a mode byte (bit 0: field editor, bit 1: cursor at the start, bit 2: codes on),
// the field's length, the initial text's length, the initial text, then the keys.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "doorrt/testing/runtime_testing.h"
#include "fuzz_support.h"

using namespace zevano;

namespace {

using fuzz::Require;

// Backtick codes on: line input doubles a typed backtick, the editor refuses it.
struct CodesOn final : doorrt::TextCodeStage {
  [[nodiscard]] bool CodesEnabled() const override { return true; }
};

// One door started once; every input is another prompt of the same run.
doorrt::test::TestBed &Bed() {
  static doorrt::test::TestBed *bed = [] {
    auto *b = new doorrt::test::TestBed;
    if (b->Start())
      __builtin_trap();
    return b;
  }();
  return *bed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 3)
    return 0;
  doorrt::test::TestBed &bed = Bed();
  doorrt::Runtime &rt = *bed.rt;
  static CodesOn codes;
  const std::uint8_t mode = data[0];
  const int max_length = 1 + data[1] % 80;
  std::string_view rest(reinterpret_cast<const char *>(data + 3), size - 3);
  std::string text(rest.substr(0, std::min<std::size_t>(data[2], rest.size())));
  rest.remove_prefix(text.size());
  rt.SetCodeStage(mode & 4 ? &codes : nullptr);
  // The keys, then enough line ends to finish any escape sequence and the prompt.
  bed.line->Type(std::string(rest) + "\r\r\r\r");
  if (mode & 1) {
    const doorrt::CharSet allowed = doorrt::CharRange(0x20, 0xFE);
    const std::uint8_t code =
        rt.EditField(text, max_length, allowed, doorrt::Chars("\r\x01\x02\x06"), '_', mode & 2);
    Require(text.size() <= static_cast<std::size_t>(max_length));
    Require(code == '\r' || code <= doorrt::edit_exit::kFull);
  } else {
    const std::string line = rt.ReadLine();
    Require(line.size() <= doorrt::kLineInputMax);
  }
  rt.FlushKeys();
  (void)bed.line->TakeSent();
  bed.line->calls.clear();
  return 0;
}
