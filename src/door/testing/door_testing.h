#pragma once
#include <functional>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/door_state.h"
#include "door/testing/fake_door_io.h"
#include "platform/exit.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace zevano::door {

// The exit code a body ends the program with, or -1 when it returns.
inline int ExitCodeOf(const std::function<void()> &body) {
  try {
    body();
  } catch (const platform::ProgramExit &e) {
    return e.code;
  }
  return -1;
}

// A door run on the fake runtime: a program directory with the zone lists (0221 in CITY.KST,
// 0228 in REGIO50.KST, 089 in REGIO200.KST) and an empty holiday list, the fake clock on
// Wednesday 4 March 2026, and a caller who logged in at 10:00 with the number 0221-123456.
struct DoorFixture {
  testing::TempDir dir;
  testing::FakeClock clock{testing::At(2026, 3, 4, 10, 0, 0)};
  FakeDoorIo io{clock};
  Door door{io, {}};

  DoorFixture() {
    io.program_dir = dir.path();
    testing::WriteFileBytes(dir / "CITY.KST", "0221 Koeln\r\n02203 Porz\r\n");
    testing::WriteFileBytes(dir / "REGIO50.KST", "0228 Bonn\r\n");
    testing::WriteFileBytes(dir / "REGIO200.KST", "089 Muenchen\r\n");
    testing::WriteFileBytes(dir / "FEIERTAG.CTL", "; Feiertage\r\n2512\r\n");
    testing::WriteFileBytes(dir / "ZEVANO.CFG", "; Vorgaben\r\n");
  }

  // The state the start-up leaves for a cost screen: login time and day, the surcharge, the
  // area code and its zone.
  void Start(tariff::TariffZone zone, std::string_view area_code = "0221") {
    DoorState &st = door.state;
    st.login_hour = 10;
    st.login_minute = 0;
    st.login_day = 4;
    st.tariff.pending_surcharge = st.config.surcharge;
    st.tariff.zone = zone;
    st.current_area_code = area_code;
    st.start_area_code = area_code;
  }

  void SetTime(int hour, int minute, int second) {
    clock.Set(testing::At(2026, 3, 4, hour, minute, second));
  }
};

} // namespace zevano::door
