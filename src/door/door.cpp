#include "door/door.h"

#include <algorithm>
#include <string>

#include "door/area_code.h"
#include "door/cost_screen.h"
#include "door/own_call.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/lock_wait.h"
#include "records/file_names.h"
#include "records/text_helpers.h"

namespace zevano::door {
namespace {

constexpr int kMessageRow = 18;
constexpr std::uint32_t kShortPause = 9;
constexpr std::uint32_t kHangUpPause = 18;

std::uint8_t Low(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

struct FatalText {
  std::string_view screen;
  std::string_view log;
};
constexpr FatalText kFatalTexts[] = {
    {"ZEVANO kann seine Konfigurationsdatei nicht finden",
     "ERROR: ZEVANO KANN SEINE KONFIGURATIONSDATEI NICHT FINDEN"},
    {"ZEVANO kann eine der Vorwahllisten nicht finden",
     "ERROR: ZEVANO KANN EINE DER VORWAHLLISTEN NICHT FINDEN"},
    {"ZEVANO kann die Feiertagsliste nicht finden",
     "ERROR: ZEVANO KANN DIE FEIERTAGSLISTE NICHT FINDEN"},
};

// The decimal value of two characters of a drop-file text, 0 when they are no number.
std::uint16_t TwoDigitValue(std::string_view text, std::size_t pos, long max) {
  if (pos >= text.size())
    return 0;
  const long v = records::NumberOrZero(text.substr(pos, 2));
  // A broken drop file must not send the costing through hours that do not exist.
  return v < 0 || v > max ? 0 : static_cast<std::uint16_t>(v);
}

// The cursor and colours of the moment, put back after a message on line 18.
struct ScreenSpot {
  std::uint8_t attr;
  int column;
  int row;
};

ScreenSpot RememberSpot(DoorIo &io) { return {io.SentAttr(), io.CursorColumn(), io.CursorRow()}; }

void RestoreSpot(DoorIo &io, const ScreenSpot &spot) {
  io.MoveCursor(spot.column, spot.row);
  // The foreground with its blink bit, then the background.
  io.SetForeground(static_cast<std::uint8_t>((spot.attr & 0x0F) | ((spot.attr & 0x80) ? 0x10 : 0)));
  io.SetBackground(static_cast<std::uint8_t>((spot.attr >> 4) & 0x07));
}

// The door ends on the short or the goodbye display: the host's text goes below the frame, in
// plain colours.
void CursorBelowFrame(Door &door) {
  DoorIo &io = door.io;
  io.MoveCursor(1, io.LowestTextRow() + 1);
  io.SetForeground(7);
  io.SetBackground(0);
}

// Keeps the display up as ANZEIGEDAUER says: for a host that redraws its menu the moment the
// door ends, the caller would never see it. A key ends the wait.
void HoldDisplay(Door &door) {
  DoorIo &io = door.io;
  const records::DoorConfig &cfg = door.state.config;
  if (!cfg.hold_for_key && cfg.hold_seconds == 0)
    return;
  constexpr std::uint32_t kMsPerTick = 55;
  const std::uint32_t wanted = cfg.hold_seconds * 1000U / kMsPerTick;
  const std::uint32_t start = platform::TicksOf(io.Clock().Now());
  for (;;) {
    if (io.KeyAvailable()) {
      (void)io.GetKey();
      return;
    }
    const std::uint32_t now = platform::TicksOf(io.Clock().Now());
    const std::uint32_t elapsed = (now + platform::kTicksPerDay - start) % platform::kTicksPerDay;
    if (!cfg.hold_for_key && elapsed >= wanted)
      return;
    const std::uint32_t left = cfg.hold_for_key ? 1000 : (wanted - elapsed) * kMsPerTick;
    io.Idle(static_cast<int>(std::min<std::uint32_t>(left, 1000)));
  }
}

} // namespace

KeySet Keys(std::string_view chars) {
  KeySet k;
  for (char c : chars)
    k.set(static_cast<unsigned char>(c));
  return k;
}

KeySet KeyRange(char first, char last) {
  KeySet k;
  for (int c = static_cast<unsigned char>(first); c <= static_cast<unsigned char>(last); ++c)
    k.set(static_cast<std::size_t>(c));
  return k;
}

std::string LiteralText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '`') {
      out += "``";
    } else if (u < 0x20 || u == 0x7F) {
      out += '^';
      out += static_cast<char>(u ^ 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

bool HasParameter(std::span<const std::string> params, std::string_view word) {
  const std::string wanted = records::UpCaseText(word);
  for (const std::string &p : params) {
    if (records::UpCaseText(p).find(wanted) != std::string::npos)
      return true;
  }
  return false;
}

void FatalFileError(Door &door, int code) {
  DoorIo &io = door.io;
  const FatalText &text = kFatalTexts[code >= 1 && code <= 3 ? code - 1 : 0];
  // The file is there when only its lock gate could not be used: say so, not that it is missing.
  const std::string gate = platform::GateProblem();
  io.ClearScreen();
  if (!gate.empty()) {
    io.WriteLine(LiteralText(gate));
    io.WriteLog("ERROR: " + gate);
  } else {
    io.WriteLine(text.screen);
    io.WriteLog(text.log);
  }
  while (!io.KeyAvailable())
    io.Idle(1000);
  io.WriteLine();
  io.WriteLine(io.BbsName() + "`f11: wird wieder geladen");
  io.WriteLog(kFatalEndLogLine);
  platform::ExitProgram(255);
}

void DoorTimeLeftHandler(Door &door, std::uint16_t minutes_left) {
  DoorIo &io = door.io;
  const DoorState &st = door.state;
  if (st.menu_active)
    return;
  const records::DoorConfig &cfg = st.config;
  const ScreenSpot spot = RememberSpot(io);

  io.SetForeground(Low(cfg.text.background));
  io.MoveCursor(Low(cfg.zeit.pos_x), Low(cfg.zeit.pos_y));
  io.SetBackground(Low(cfg.zeit.background));
  io.SetForeground(Low(cfg.zeit.color));
  const platform::DateTime now = io.Clock().Now();
  io.Write(records::TimeText(now.hour, now.minute, now.second, 0, true, false));
  io.SetForeground(Low(cfg.text.background));

  if (minutes_left == 0) {
    io.MoveCursor(1, kMessageRow);
    io.WriteLine("`c:`f12:`b0:          Zeitlimit erreicht ! Morgen wieder anrufen !         ");
  } else if (minutes_left <= 2) {
    io.MoveCursor(1, kMessageRow);
    io.WriteLine("`c:`f12:`b0:        Achtung ! Nur noch " + std::to_string(minutes_left) +
                 " Minuten\t\t\t\t Zeit !        ");
  }

  RestoreSpot(io, spot);
}

bool DoorInactivityHandler(Door &door, std::uint16_t idle_minutes) {
  DoorIo &io = door.io;
  // The idle watch runs in every key poll, also while the caller edits a menu field: the
  // cursor and the colours go back there after the message.
  const ScreenSpot spot = RememberSpot(io);
  io.MoveCursor(1, kMessageRow);
  if (idle_minutes == 2)
    io.WriteLine("`c:`f12:`b0: Bitte innerhalb der naechsten Minute eine Taste druecken ");
  // At three idle minutes or more: a poll that came late (the machine was busy or suspended)
  // must not let the caller stay on for ever.
  if (idle_minutes >= 3) {
    io.WriteLine("`c:`f12:`b0: Zu lange Daeumchen gedreht.... ");
    return true;
  }
  RestoreSpot(io, spot);
  return false;
}

void ShowEndScreen(Door &door) {
  DoorIo &io = door.io;
  io.ClearScreen();
  io.MoveCursor(30, 5);
  io.SetForeground(11);
  io.SetBackground(0);
  io.WriteLine(std::string("`c:") + std::string(kVersionText));
  io.SetForeground(15);
  io.WriteLine();
  platform::WaitTicks(io.Clock(), kShortPause);
}

tariff::ListOptions DoorListOptions(Door &door, bool verbose) {
  tariff::ListOptions options;
  options.verbose = verbose;
  options.write = [&door](std::string_view text) { door.io.Write(text); };
  options.fatal_file_error = [&door](int code) { FatalFileError(door, code); };
  return options;
}

void DetermineDoorZone(Door &door) {
  door.state.tariff.zone =
      tariff::DetermineZone(door.io.ProgramDir(), door.state.current_area_code.view(),
                            door.io.Clock(), DoorListOptions(door, false));
}

int RunDoor(Door &door, std::span<const std::string> params) {
  DoorIo &io = door.io;
  DoorState &st = door.state;
  io.SetUserActivity("Schaut sich seine Telefonkosten an");

  if (!io.UserAnsi() && !io.UserAvatar()) {
    io.WriteLine("Die Benutzung dieser Door setzt eingeschaltete ANSI- oder AVATAR-Emulation");
    io.WriteLine("voraus, bitte aendere Deine Einstellungen im Setup-Menu der Box.");
    io.WriteLine();
    io.WriteLine("Mit [RETURN] geht's weiter...");
    platform::ExitProgram(255);
  }

  io.WriteLog(kStartLogLine);
  std::string online = "\xFE User online: `f11:" + LiteralText(io.UserName());
  if (io.LocalMode())
    online += "`f3: (`f11:local`f3:)";
  io.WriteLine(online);

  const std::string login_time = io.LoginTime();
  st.login_hour = TwoDigitValue(login_time, 0, 23);
  st.login_minute = TwoDigitValue(login_time, 3, 59);
  st.login_day = TwoDigitValue(io.LoginDate(), 3, 31);

  records::DoorConfigHooks hooks;
  hooks.write = [&io](std::string_view text) { io.Write(text); };
  hooks.fatal_file_error = [&door](int code) { FatalFileError(door, code); };
  hooks.ctl_error = [&io](const std::vector<std::string> &lines) {
    for (const std::string &line : lines)
      io.WriteLine(line);
    platform::ExitProgram(0);
  };
  (void)records::ReadDoorConfig(io.ProgramDir(), st.config, io.Clock(), hooks);
  st.tariff.pending_surcharge = st.config.surcharge;

  if (HasParameter(params, "TEST")) {
    io.WriteLog("\xC7\xC4 Paramter: TEST (Vorwahlueberpruefung)");
    ValidateAreaCode(door);
    io.WriteLog(kEndLogLine);
    platform::ExitProgram(0);
  }

  ValidateAreaCode(door);
  st.start_area_code = st.current_area_code;
  st.tariff.zone = tariff::DetermineZone(io.ProgramDir(), st.current_area_code.view(), io.Clock(),
                                         DoorListOptions(door, true));
  st.tariff.holiday_tariff = tariff::DetermineHolidayTariff(
      io.ProgramDir(), io.Clock().Now(), io.Clock(), DoorListOptions(door, true));
  st.menu_active = false;
  st.last_second = kNoSecond;

  if (HasParameter(params, "KURZ")) {
    io.WriteLog("\xC7\xC4 Paramter: KURZ (Short-Display)");
    ShowCostScreen(door, records::kShortCostScreenFile);
    CursorBelowFrame(door);
    HoldDisplay(door);
    io.WriteLog(kEndLogLine);
    platform::ExitProgram(0);
  }
  if (HasParameter(params, "LOGOFF")) {
    io.WriteLog("\xC7\xC4 Paramter: LOGOFF (Logoff-Display)");
    ShowCostScreen(door, records::kGoodbyeScreenFile);
    CursorBelowFrame(door);
    io.WaitOutputSent();
    platform::WaitTicks(io.Clock(), kShortPause);
    HoldDisplay(door);
    io.WriteLog(kEndLogLine);
    io.SetDtr(false);
    platform::WaitTicks(io.Clock(), kHangUpPause);
    platform::ExitProgram(0);
  }

  // From here on the run is the caller's call, recorded once however it ends.
  st.own_call_pending = RecordsOwnCall(io);
  try {
    ShowCostScreen(door, records::kCostScreenFile);
    io.SetTimeLeftHook([&door](std::uint16_t minutes) { DoorTimeLeftHandler(door, minutes); });
    io.SetInactivityHook(
        [&door](std::uint16_t minutes) { return DoorInactivityHandler(door, minutes); });
    st.shown_rate = st.current_rate;
    st.shown_period = st.current_period;
    st.shown_units = st.units;
    CostLoop(door);
    // The screen's reading of the second the caller left is the call: shown, then recorded.
    UpdateCostScreen(door);
    st.left_cost_screen = true;

    st.menu_active = true;
    if (!(st.current_area_code == st.start_area_code))
      OfferAreaCodeTakeover(door);
  } catch (...) {
    // Hang-up, time used up, a stop: the call ends here.
    RecordOwnCallOnStop(door);
    throw;
  }
  RecordOwnCall(door);
  ShowEndScreen(door);
  io.SetForeground(10);
  io.SetBackground(0);
  io.MoveCursor(1, kMessageRow);
  io.Write(io.BbsName());
  io.SetForeground(11);
  io.WriteLine(" wird wieder geladen");
  io.WriteLog(kEndLogLine);
  return 0;
}

} // namespace zevano::door
