// The door's start from what the BBS leaves: CONFIG.RA (BBS detection, version, system and
// node directories), MODEM.RA, LANGUAGE.RA with the .RAL file it names, EXITINFO.BBS and
// DORINFO1.DEF, through Runtime::StartDoor and the exit handling that writes EXITINFO.BBS back.
// Then the paging hours of that CONFIG.RA, PAGESTAT.RA and LIMITS.RA as the sysop keys and the
// status line read them. The log hooks write nothing. Input: CONFIG.RA, MODEM.RA, LANGUAGE.RA,
// FUZZ.RAL, EXITINFO.BBS, DORINFO1.DEF, PAGESTAT.RA, LIMITS.RA (see SplitParts); every file is
// in the start directory /fuzz/node/, the BBS's own ones also in /fuzz/ra/.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "doorrt/runtime.h"
#include "doorrt/sysop_files.h"
#include "fuzz_support.h"
#include "memory_file.h"
#include "testing/fake_clock.h"
#include "testing/fake_line.h"

using namespace zevano;

namespace {

using fuzz::Require;

struct QuietLog final : doorrt::LogHooks {
  void WriteLog(doorrt::Runtime &, std::string_view) override {}
};

void PutBoth(const std::string &name, std::string_view bytes) {
  fuzz::PutFile("/fuzz/node/" + name, bytes);
  fuzz::PutFile("/fuzz/ra/" + name, bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static testing::FakeClock clock(testing::At(2026, 3, 4, 10, 0, 0));
  static QuietLog quiet;
  const auto parts = fuzz::SplitParts<8>(data, size);
  PutBoth("CONFIG.RA", parts[0]);
  PutBoth("MODEM.RA", parts[1]);
  PutBoth("LANGUAGE.RA", parts[2]);
  PutBoth("FUZZ.RAL", parts[3]);
  PutBoth("EXITINFO.BBS", parts[4]);
  PutBoth("DORINFO1.DEF", parts[5]);
  PutBoth("PAGESTAT.RA", parts[6]);
  PutBoth("LIMITS.RA", parts[7]);

  doorrt::RuntimeEnvironment env;
  env.clock = &clock;
  env.program_dir = "/fuzz/prog/";
  env.current_dir = "/fuzz/node";
  env.get_env = [](const char *name) -> std::optional<std::string> {
    if (std::string_view(name) == "RA")
      return "/fuzz/ra";
    return std::nullopt;
  };
  env.open_line = [](std::uint16_t) -> std::unique_ptr<platform::Line> {
    return std::make_unique<testing::FakeLine>(clock);
  };
  doorrt::Runtime rt(std::move(env));
  rt.SetLogHooks(&quiet);
  bool started = false;
  (void)rt.Run([&] {
    rt.DetectScreen();
    rt.InitRuntime();
    rt.StartDoor();
    started = true;
  });
  if (started) {
    // A started door wrote its record back, whole.
    Require(fuzz::MemoryFiles().Bytes("/fuzz/node/EXITINFO.BBS").size() >= doorrt::kExitInfoSize ||
            fuzz::MemoryFiles().Bytes("/fuzz/ra/EXITINFO.BBS").size() >= doorrt::kExitInfoSize);
  }

  const doorrt::PagingState state = doorrt::ReadPagingState("/fuzz/node/PAGESTAT.RA");
  Require(state == doorrt::PagingState::kByHours || state == doorrt::PagingState::kOff ||
          state == doorrt::PagingState::kOn);
  for (int hour : {0, 10, 23}) {
    const platform::DateTime now = testing::At(2026, 3, 1 + hour % 7, hour, 59, 0);
    (void)doorrt::PagingAllowed(state, rt.bbs_config(), now);
    (void)doorrt::PagingAllowed(doorrt::PagingState::kByHours, rt.bbs_config(), now);
  }
  for (const std::uint16_t level :
       {std::uint16_t{0}, std::uint16_t{10}, std::uint16_t{100}, std::uint16_t{65535}}) {
    const auto limits = doorrt::FindLimits("/fuzz/node/LIMITS.RA", "/fuzz/ra/LIMITS.RA", level);
    if (!limits)
      continue;
    Require(limits->security <= level);
    for (const unsigned baud : {0u, 300u, 2400u, 14400u, 33600u})
      (void)limits->DownloadLimit(static_cast<std::uint16_t>(baud));
    for (const int used : {-100, 0, 30, 32767})
      Require(doorrt::MinutesLeftFor(*limits, static_cast<std::int16_t>(used)) >= 1);
  }
  return 0;
}
