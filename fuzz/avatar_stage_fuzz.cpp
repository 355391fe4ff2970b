// The whole output device of a started door over any text: the AVATAR stage with every
// command (complete, cut off, with rectangles anywhere), the local ANSI interpreter behind it,
// and what goes to the caller. Nothing may write outside the 80 x 25 screen.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "doorrt/runtime.h"
#include "testing/bbs_fixture.h"
#include "testing/drop_files.h"
#include "testing/fake_clock.h"
#include "testing/fake_line.h"
#include "testing/temp_dir.h"

namespace {

using namespace zevano;

struct Door {
  testing::TempDir dir;
  testing::FakeClock clock{testing::At(1996, 12, 21, 14, 3, 27)};
  testing::FakeLine *line = nullptr;
  std::unique_ptr<doorrt::Runtime> rt;

  Door() {
    testing::BbsFixture bbs(dir.path());
    bbs.Write();
    const std::string node = dir.MakeDir("NODE1");
    testing::WriteFileBytes(bbs.RaDir() + "ENGLISH.RAL", "PROMPTS=1\r\n");
    testing::WriteLanguageRa(bbs.RaDir() + "LANGUAGE.RA", {{"English", "ENGLISH.RAL", ""}});
    testing::WriteExitInfo(node + "EXITINFO.BBS", testing::MakeExitInfo("Fuzz", true));
    doorrt::RuntimeEnvironment env;
    env.clock = &clock;
    env.program_dir = bbs.ProgramDir();
    env.current_dir = node;
    const std::string ra = bbs.RaDir();
    env.get_env = [ra](const char *name) -> std::optional<std::string> {
      if (std::string_view(name) == "RA")
        return ra;
      return std::nullopt;
    };
    env.open_line = [this](std::uint16_t) -> std::unique_ptr<platform::Line> {
      auto l = std::make_unique<testing::FakeLine>(clock);
      line = l.get();
      return l;
    };
    rt = std::make_unique<doorrt::Runtime>(std::move(env));
    rt->DetectScreen();
    rt->InitRuntime();
    rt->StartDoor();
  }
};

void Check(doorrt::Runtime &rt) {
  const auto &s = rt.screen();
  if (s.Column() < 1 || s.Column() > 80 || s.Row() < 1 || s.Row() > s.WindowBottom())
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static Door door;
  doorrt::Runtime &rt = *door.rt;
  if (size == 0)
    return 0;
  // The first byte picks the caller's terminal and whether the status line is shown.
  rt.SetCallerTerminal(data[0] & 2, data[0] & 1);
  rt.SetWindowBottom(data[0] & 4 ? 23 : 25);
  rt.WriteLocalAt(1, 24, "status", 0x70);
  std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  // 0xFF cuts the text into several writes: commands may span them.
  while (!text.empty()) {
    const auto cut = text.find('\xFF');
    rt.Write(text.substr(0, cut));
    Check(rt);
    if (cut == std::string_view::npos)
      break;
    text.remove_prefix(cut + 1);
  }
  if ((data[0] & 4) && rt.screen().RowText(24).substr(0, 6) != "status")
    __builtin_trap();
  // Whatever is held back is completed by enough zero bytes; the next input starts afresh.
  rt.Write(std::string(300, '\0'));
  rt.SetWindowBottom(25);
  rt.ClearScreen();
  rt.SetAvatarInsertMode(false);
  door.line->TakeSent();
  return 0;
}
