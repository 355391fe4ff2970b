#include "door/cost_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "door/area_code.h"
#include "door/config_menu.h"
#include "door/door.h"
#include "door/overview.h"
#include "platform/clock.h"
#include "records/file_names.h"
#include "records/text_helpers.h"
#include "tariff/costing.h"

namespace zevano::door {
namespace {

std::uint8_t Low(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

// Writes one field at its place in its colours; the foreground is then the background colour,
// so that the resting cursor shows nothing. `cover` blanks are added where a longer text stood.
void WriteField(Door &door, records::ScreenPos pos, records::ColorPair colours,
                std::string_view text, std::size_t cover = 0) {
  DoorIo &io = door.io;
  io.MoveCursor(Low(pos.pos_x), Low(pos.pos_y));
  io.SetForeground(Low(colours.color));
  io.SetBackground(Low(colours.background));
  std::string out(text);
  if (cover > out.size())
    out.append(cover - out.size(), ' ');
  io.Write(out);
  io.SetForeground(Low(door.state.config.text.background));
}

records::ScreenPos Pos(const records::ScreenPlace &place) { return {place.pos_x, place.pos_y}; }

// Seconds from the login to now, with the surcharge still pending.
std::int32_t OnlineSecondsAt(const DoorState &st, const platform::DateTime &now) {
  return tariff::ElapsedSeconds(
             st.login_day, st.login_hour, st.login_minute, 0, static_cast<std::uint16_t>(now.day),
             static_cast<std::uint16_t>(now.hour), static_cast<std::uint16_t>(now.minute),
             static_cast<std::uint16_t>(now.second)) +
         st.tariff.pending_surcharge;
}

// Units from the login to now; the round-up test divides by the rate found before.
records::Real48 UnitsAt(DoorState &st, const platform::DateTime &now) {
  st.tariff.call_seconds = st.online_seconds;
  st.tariff.round_up_rate = st.current_rate;
  const records::Real48 units = tariff::ChargeUnits(
      st.tariff, st.login_hour, st.login_minute, 0, static_cast<std::uint16_t>(now.hour),
      static_cast<std::uint16_t>(now.minute), static_cast<std::uint16_t>(now.second));
  st.tariff.pending_surcharge = st.config.surcharge;
  return units;
}

void WriteUnits(Door &door) {
  const DoorState &st = door.state;
  WriteField(door, st.config.einheiten, st.config.text, UnitsText(st.units));
}
void WriteCost(Door &door) {
  const DoorState &st = door.state;
  WriteField(door, st.config.kosten, st.config.gebuehren, CostText(st.cost));
}
void WriteRate(Door &door) {
  DoorState &st = door.state;
  const std::string text = RateText(st.current_rate);
  WriteField(door, st.config.ratio, st.config.text, text, st.rate_text_length);
  st.rate_text_length = text.size();
}
void WritePeriod(Door &door) {
  DoorState &st = door.state;
  WriteField(door, st.config.tarif, st.config.text, st.current_period.view(),
             st.period_text_length);
  st.period_text_length = st.current_period.size();
}

// A key of the cost loop. An extended key arrives as character 0 and its scan code; it is read
// whole and counts as character 0, so that a scan code is never taken for a command letter.
char ReadKey(DoorIo &io) {
  const char c = io.GetKey();
  if (c == 0)
    (void)io.GetKey();
  return c;
}

bool IsCommandKey(char c) {
  switch (c) {
  case '\r':
  case '-':
  case 'H':
  case 'K':
  case 'M':
  case 'h':
  case 'k':
  case 'm':
    return true;
  default:
    return false;
  }
}

void Dispatch(Door &door) {
  DoorIo &io = door.io;
  DoorState &st = door.state;
  switch (st.last_key) {
  case 'h':
  case 'H':
    st.menu_active = true;
    io.WriteLog("\xC7\xC4 Hilfsmenu");
    io.ShowFile(records::kHelpScreenFile, "QqSs");
    io.WaitForKey(Keys("\r\x1b"));
    st.menu_active = false;
    break;
  case '\r':
    ChangeAreaCode(door);
    io.WriteLog("\xC7\xC4 Vorwahlaenderung");
    break;
  case 'k':
  case 'K':
    ConfigMenu(door);
    io.WriteLog("\xC7\xC4 Konfigurationsmenu");
    break;
  case 'm':
  case 'M':
    MonthlyOverview(door);
    io.WriteLog("\xC7\xC4 Monatsuebersicht");
    break;
  default:
    return;
  }
  ShowCostScreen(door, records::kCostScreenFile);
  st.last_key = kCommandDone;
}

// Milliseconds to the next clock second.
int MsToNextSecond(platform::Clock &clock) {
  const int left = (100 - clock.Now().hundredths) * 10;
  return std::clamp(left, 10, 1000);
}

} // namespace

std::string Fixed(double value, int decimals, int width) {
  // Halves round away from zero, as the door always showed them.
  const double scale = std::pow(10.0, decimals);
  const double rounded = std::round(value * scale) / scale;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, rounded);
  return buf;
}

std::string UnitsText(records::Real48 units) {
  return std::to_string(static_cast<long long>(std::trunc(units.value())));
}

std::string CostText(records::Real48 cost) { return Fixed(cost.value(), 2, 3) + " DM "; }

std::string RateText(records::Real48 rate) { return Fixed(rate.value(), 1, 0) + " Sekunden"; }

std::string OnlineTimeText(std::int32_t online_seconds) {
  const std::int32_t s = online_seconds % 60;
  const std::string seconds = (s >= 0 && s < 10 ? "0" : "") + std::to_string(s);
  return std::to_string(online_seconds / 60) + ":" + seconds + " Minuten";
}

CostReading ReadingAt(const DoorState &st, const platform::DateTime &now) {
  DoorState at = st;
  at.online_seconds = OnlineSecondsAt(at, now);
  // The units' round-up test needs the rate the screen found; before the first screen there
  // is none yet.
  if (at.current_rate.value() == 0.0)
    at.current_rate = tariff::SecondsPerUnit(at.tariff, static_cast<std::uint16_t>(now.hour));
  records::Real48 units = UnitsAt(at, now);
  if (units.value() < st.shown_units.value())
    units = st.shown_units;
  return {at.online_seconds, units};
}

void ShowOnlineTime(Door &door) {
  DoorIo &io = door.io;
  const records::DoorConfig &cfg = door.state.config;
  io.SetForeground(Low(cfg.text.background));
  io.MoveCursor(Low(cfg.onlinezeit.pos_x), Low(cfg.onlinezeit.pos_y));
  io.SetForeground(Low(cfg.text.color));
  io.SetBackground(Low(cfg.text.background));
  io.Write(OnlineTimeText(door.state.online_seconds));
  io.MoveCursor(1, 3);
}

void ShowCostScreen(Door &door, std::string_view name) {
  DoorIo &io = door.io;
  DoorState &st = door.state;
  const records::DoorConfig &cfg = st.config;
  io.ShowFile(name, "QqSs");
  const platform::DateTime now = io.Clock().Now();
  st.online_seconds = OnlineSecondsAt(st, now);
  const auto hour = static_cast<std::uint16_t>(now.hour);
  st.current_rate = tariff::SecondsPerUnit(st.tariff, hour);
  st.current_period = tariff::TariffPeriodName(st.tariff, hour);
  st.units = UnitsAt(st, now);
  // A redraw after a menu never shows fewer units than the screen showed before it.
  if (st.units.value() < st.shown_units.value())
    st.units = st.shown_units;
  st.cost = tariff::CostOfUnits(st.units);
  st.zone_text = std::string(tariff::ZoneDisplayName(st.tariff.zone));
  // The display file was drawn anew: no longer text of ours stands behind the fields.
  st.rate_text_length = 0;
  st.period_text_length = 0;

  WriteField(door, Pos(cfg.vorwahl), cfg.text, LiteralText(st.current_area_code.view()) + "   ");
  ShowOnlineTime(door);
  io.SetForeground(Low(cfg.text.background));
  WriteUnits(door);
  WriteField(door, cfg.kostenproeinheit, cfg.text, tariff::kUnitPriceText);
  WriteCost(door);
  WriteRate(door);
  WritePeriod(door);
  WriteField(door, cfg.zone, cfg.text, st.zone_text);
}

bool UpdateCostScreen(Door &door) {
  DoorIo &io = door.io;
  DoorState &st = door.state;
  const platform::DateTime now = io.Clock().Now();
  if (now.second == st.last_second)
    return false;
  st.last_second = static_cast<std::uint16_t>(now.second);
  st.online_seconds = OnlineSecondsAt(st, now);
  DoorTimeLeftHandler(door, 30);
  ShowOnlineTime(door);
  io.SetForeground(Low(st.config.text.background));
  st.units = UnitsAt(st, now);
  if (st.units.value() > st.shown_units.value()) {
    st.shown_units = st.units;
    WriteUnits(door);
    st.cost = tariff::CostOfUnits(st.units);
    WriteCost(door);
  }
  const auto hour = static_cast<std::uint16_t>(now.hour);
  st.current_rate = tariff::SecondsPerUnit(st.tariff, hour);
  if (!(st.current_rate == st.shown_rate)) {
    st.shown_rate = st.current_rate;
    WriteRate(door);
  }
  st.current_period = tariff::TariffPeriodName(st.tariff, hour);
  if (!(st.current_period == st.shown_period)) {
    st.shown_period = st.current_period;
    WritePeriod(door);
  }
  return true;
}

void CostLoop(Door &door) {
  DoorIo &io = door.io;
  DoorState &st = door.state;
  do {
    if (io.KeyAvailable())
      st.last_key = ReadKey(io);
    Dispatch(door);
    if (io.KeyAvailable())
      st.last_key = ReadKey(io);
    if (!IsCommandKey(st.last_key))
      UpdateCostScreen(door);
    // Nothing more to do before the next second or the next key: give the time away.
    if (!IsCommandKey(st.last_key) && !io.KeyAvailable())
      io.Idle(MsToNextSecond(io.Clock()));
  } while (st.last_key != '-');
}

} // namespace zevano::door
