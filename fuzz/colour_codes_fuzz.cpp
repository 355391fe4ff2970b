// The code language of the output device over any text: backtick codes, RemoteAccess control
// codes and macros, prompts that show prompts, display files that show themselves, codes split
// across writes, as the sysop's own texts and as outside text (node messages).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorrt/testing/fake_door_services.h"
#include "platform/exit.h"
#include "testing/temp_dir.h"

namespace {

using namespace zevano;

struct Tree {
  testing::TempDir dir;
  Tree() {
    testing::WriteFileBytes(dir / "SELF.ANS", "s\x0B!SELF|`f1");
    testing::WriteFileBytes(dir / "A.ANS", "`c:\x0B]068\x06"
                                           "A\x0B[4");
    testing::WriteFileBytes(dir / "PAGE.ANS", "1\r\n2\r\n3\r\n4\r\n\x01x\x0C");
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static Tree tree;
  if (size == 0)
    return 0;
  doorrt::test::FakeSession f;
  doorrt::test::FakeDoor &door = f.door;
  const std::uint8_t flags = data[0];
  door.ansi = flags & 1;
  door.avatar = flags & 2;
  door.local_mode = flags & 4;
  door.program_dir = tree.dir.path();
  door.endless_enter = true;
  door.prompts[68] = "YN= Continue? [Yes/no/=]";
  door.prompts[100] = "`f14:\x0B]100";
  door.prompts[101] = "\x0B!SELF|\x0B";
  door.prompts[102] = "`g+1";
  records::PutWord(door.exit_info, doorrt::exit_info_offset::kScreenLength, flags >> 4);
  std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  try {
    auto &codes = f.session.codes;
    codes.SetBacktickCodes(!(flags & 8));
    // 0xFF separates the writes; the byte after it chooses how the next write is shown.
    while (!text.empty()) {
      const auto cut = text.find('\xFF');
      const std::string_view write = text.substr(0, cut);
      if (flags & 0x80) {
        doorrt::CodeInterpreter::OutsideText outside(codes);
        door.Write(write);
      } else {
        door.Write(write);
      }
      if (cut == std::string_view::npos || cut + 1 >= text.size())
        break;
      if (text[cut + 1] & 1)
        door.AddKeys(text.substr(cut + 1, 2));
      text.remove_prefix(cut + 2);
    }
  } catch (const platform::ProgramExit &) {
  } catch (const doorrt::test::FakeDoor::NoMoreKeys &) {
  }
  if (door.column < 1 || door.column > 80 || door.row < 1 || door.row > 25)
    __builtin_trap();
  return 0;
}
