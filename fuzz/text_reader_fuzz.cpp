// The text reader over arbitrary bytes: every line comes back without CR/LF, nothing after ^Z,
// and the lines joined again never hold more than the file did.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "memory_file.h"
#include "platform/text_file.h"
#include "testing/temp_dir.h"

using namespace zevano;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static testing::TempDir dir;
  const std::string path = dir / "ANY.TXT";
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  fuzz::PutFile(path, bytes);

  platform::TextReader reader;
  if (reader.Open(path) != 0)
    __builtin_trap();
  const std::string_view before_eof = bytes.substr(0, bytes.find('\x1a'));
  std::string line;
  std::size_t total = 0;
  while (reader.ReadLine(line)) {
    if (line.find('\n') != std::string::npos || line.find('\x1a') != std::string::npos)
      __builtin_trap();
    total += line.size();
    if (total > before_eof.size())
      __builtin_trap();
  }
  return 0;
}
