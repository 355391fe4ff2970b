// The door's settings menu driven by arbitrary keys (extended keys included) on the fake
// runtime: it ends with "x", waits for more keys, or stops the door, but never runs round
// without reading a key and never loses the caller's record or another caller's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/config_menu.h"
#include "door/testing/fake_door_io.h"
#include "memory_file.h"
#include "platform/exit.h"
#include "records/record_file.h"
#include "testing/bbs_fixture.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

using namespace zevano;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static testing::FakeClock clock(testing::At(2026, 3, 4, 10, 0, 0));
  static testing::TempDir dir;
  static bool lists = false;
  if (!lists) {
    fuzz::PutFile(dir / "CITY.KST", std::string_view("0221\r\n"));
    fuzz::PutFile(dir / "REGIO50.KST", std::string_view("0228\r\n"));
    fuzz::PutFile(dir / "REGIO200.KST", std::string_view("089\r\n"));
    lists = true;
  }
  if (size == 0)
    return 0;
  const records::CallerRecord other = testing::MakeCaller("Other Caller", "089", "01.03.26");
  records::CallerRecord hans = testing::MakeCaller("Hans Muster", "0221", "01.03.26");
  hans.NetmailChoice = data[0] & 1;
  // The caller base as a memory file: written and read back without the disk.
  std::string base(2 * records::CallerRecord::kSize, '\0');
  const auto bytes = std::span(reinterpret_cast<std::uint8_t *>(base.data()), base.size());
  other.Encode(bytes.first(records::CallerRecord::kSize));
  hans.Encode(bytes.subspan(records::CallerRecord::kSize));
  fuzz::PutFile(dir / "ZEVANO.USR", base);

  door::FakeDoorIo io(clock);
  io.program_dir = dir.path();
  io.display_files["FALSCH"] = "F";
  const bool flags = (data[0] & 2) != 0;
  io.has_flags = [flags](std::string_view) { return flags; };
  io.Type(std::string_view(reinterpret_cast<const char *>(data) + 1, size - 1));
  door::Door door{io, {}};
  door.state.current_area_code = "0221";
  door.state.start_area_code = "0221";
  bool saved = false;
  try {
    door::ConfigMenu(door);
    saved = true;
  } catch (const door::FakeDoorIo::NoMoreKeys &) {
  } catch (const platform::ProgramExit &) {
  } catch (const door::FakeDoorIo::Runaway &) {
    std::abort(); // a menu that goes round without reading keys
  }
  const std::string after = fuzz::MemoryFiles().Bytes(dir / "ZEVANO.USR");
  if (after.size() != base.size())
    std::abort();
  const auto back = std::span(reinterpret_cast<const std::uint8_t *>(after.data()), after.size());
  std::vector<records::CallerRecord> file{
      records::CallerRecord::Decode(back.first(records::CallerRecord::kSize)),
      records::CallerRecord::Decode(back.subspan(records::CallerRecord::kSize))};
  if (!(file[0] == other) || file[1].UserName.view() != "Hans Muster")
    std::abort();
  if (saved && (file[1].StatementDay < 1 || file[1].StatementDay > 31))
    std::abort();
  return 0;
}
