// The message file other nodes leave for this node's caller (NODE<n>.RA in the node-file
// directory of CONFIG.RA), shown as the door shows it after a clear screen: text taken as
// outside input (no programs, no display files, no macros), ^A waiting for Enter, the caller's
// keys pressed meanwhile. Input: a byte (bit 0: ANSI, bit 1: AVATAR, bits 2-7: the node
// number), the caller's keys, then the message file (see SplitParts).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorrt/node_files.h"
#include "doorrt/testing/fake_door_services.h"
#include "memory_file.h"
#include "platform/exit.h"
#include "rafiles/config_ra.h"
#include "records/short_text.h"

using namespace zevano;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1)
    return 0;
  const auto [keys, messages] = fuzz::SplitParts<2>(data + 1, size - 1);
  doorrt::test::FakeSession f;
  doorrt::test::FakeDoor &door = f.door;
  door.ansi = data[0] & 1;
  door.avatar = data[0] & 2;
  door.node = static_cast<std::uint8_t>(1 + (data[0] >> 2));
  door.endless_enter = true;
  door.bbs_config[rafiles::config_ra_offset::kMultiLine] = 1;
  const std::string node_dir = "/fuzz/node/";
  records::PutText(door.bbs_config, rafiles::config_ra_offset::kNodeFilesDir,
                   records::ShortText<60>(node_dir));
  const std::string file = node_dir + "NODE" + std::to_string(door.node) + ".RA";
  fuzz::PutFile(file, messages);
  door.AddKeys(keys);
  try {
    doorrt::ShowNodeMessages(door, f.session.codes);
  } catch (const platform::ProgramExit &) {
  } catch (const doorrt::test::FakeDoor::NoMoreKeys &) {
  }
  if (door.column < 1 || door.column > 80 || door.row < 1 || door.row > 25)
    __builtin_trap();
  return 0;
}
