#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door_io.h"
#include "records/config.h"
#include "records/real48.h"
#include "records/short_text.h"
#include "records/version.h"
#include "tariff/tariff_table.h"

namespace zevano::door {

inline constexpr std::string_view kVersionText = records::kProgramVersion;
inline constexpr std::string_view kStartLogLine = "\xD2 " ZEVANO_PROGRAM_VERSION " gestartet";
inline constexpr std::string_view kEndLogLine =
    "\xD0 " ZEVANO_PROGRAM_VERSION " beendet (Errorlevel 0)";
inline constexpr std::string_view kFatalEndLogLine =
    "\xD0 " ZEVANO_PROGRAM_VERSION " beendet [FEHLER, Errorlevel = 255]";

// LastSecond before the first update, and LastKey after a command was handled.
inline constexpr std::uint16_t kNoSecond = 99;
inline constexpr char kCommandDone = '\xB1'; // 177

// The door's state for one run.
struct DoorState {
  records::DoorConfig config;

  std::uint16_t login_hour = 0;
  std::uint16_t login_minute = 0;
  std::uint16_t login_day = 0;

  records::ShortText<10> current_area_code;
  records::ShortText<10> start_area_code;
  tariff::TariffContext tariff{.program = tariff::TariffContext::Program::kDoor};

  // A menu, the overview or a closing prompt owns the screen: the clock is not drawn.
  bool menu_active = false;
  std::uint16_t last_second = kNoSecond;

  // The cost screen's values and the ones last written by the update.
  std::int32_t online_seconds = 0;
  records::Real48 current_rate;
  records::ShortText<10> current_period;
  records::Real48 units;
  records::Real48 cost;
  std::string zone_text;
  records::Real48 shown_units;
  records::Real48 shown_rate;
  records::ShortText<10> shown_period;
  // Length of the seconds-per-unit and period texts on the screen, so that a shorter text
  // replacing a longer one leaves none of it standing.
  std::size_t rate_text_length = 0;
  std::size_t period_text_length = 0;
  char last_key = 0;

  // The door records this run's call itself (started from a drop file of a BBS that keeps no
  // last-caller file for SPEICHERN): set once the cost screen is up, cleared when recorded.
  bool own_call_pending = false;
  // The caller left the cost screen: its last reading (online_seconds, shown_units) is the
  // call, whatever the closing question takes.
  bool left_cost_screen = false;
};

// The door's run: its state and its runtime.
struct Door {
  DoorIo &io;
  DoorState state;
};

} // namespace zevano::door
