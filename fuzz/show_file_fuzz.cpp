// ShowFile over any display file: the paging with its line and column count and page prompt,
// hot keys pressed at any moment, files that call up other files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorrt/display_file.h"
#include "doorrt/testing/fake_door_services.h"
#include "memory_file.h"
#include "platform/exit.h"
#include "testing/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace zevano;
  static testing::TempDir dir;
  if (size < 4)
    return 0;
  const std::uint8_t screen_length = data[0];
  const std::uint8_t paging = data[1] & 1;
  const std::size_t key_count = data[2] % 16;
  const std::uint8_t key_gap = data[3];
  std::string_view rest(reinterpret_cast<const char *>(data + 4), size - 4);
  const std::string_view keys = rest.substr(0, std::min(rest.size(), key_count));
  rest.remove_prefix(keys.size());

  // The file, and a second one it may call up by ^K!.
  fuzz::PutFile(dir / "FUZZ.ANS", std::string(rest));
  fuzz::PutFile(dir / "INNER.ANS", std::string(rest.substr(0, rest.size() / 2)));

  // PageCounter never reports more bytes than it was given.
  doorrt::PageCounter counter(screen_length);
  for (std::string_view left = rest; !left.empty();) {
    const std::size_t n = counter.Take(left);
    if (n == 0 || n > left.size())
      __builtin_trap();
    left.remove_prefix(n);
    if (counter.PageFull())
      counter.NextPage();
  }

  doorrt::test::FakeSession f;
  f.door.program_dir = dir.path();
  f.door.endless_enter = true;
  records::PutWord(f.door.exit_info, doorrt::exit_info_offset::kScreenLength, screen_length);
  int at = 0;
  for (const char c : keys)
    f.door.AddKeys(std::string(1, c), data[1] & 2, at += key_gap);
  try {
    const std::uint8_t result = f.session.display.ShowFile("FUZZ", "QqSs", paging);
    if (result > 2 &&
        std::string_view("QqSs").find(static_cast<char>(result)) == std::string_view::npos)
      __builtin_trap();
  } catch (const platform::ProgramExit &) {
  }
  if (f.session.display.Running() || !f.session.display.HotKeys().empty())
    __builtin_trap();
  return 0;
}
