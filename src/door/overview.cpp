#include "door/overview.h"

#include <cmath>
#include <cstdio>

#include "door/cost_screen.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/open_retry.h"
#include "platform/paths.h"
#include "records/record_file.h"
#include "tariff/costing.h"

namespace zevano::door {
namespace {

// The heading and the line below it.
constexpr int kFirstLine = 4;

const std::string kHeadingTop = "\xDA" + std::string(77, '\xC4') + "\xBF";
constexpr std::string_view kHeadingText =
    "\xB3 Nr.   Vorwahl         Datum    Logon Minuten Tarif        Zone        Einh. \xB3";
const std::string kHeadingBottom = "\xC0" + std::string(77, '\xC4') + "\xD9";
constexpr std::string_view kPrompt = "  Weiter mit <RETURN>...\x01";

std::uint8_t Low(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

// A text of the record, filled with blanks to `width` characters and made safe to write (the
// records are outside input).
std::string Padded(std::string_view text, std::size_t width) {
  std::string out = LiteralText(text);
  if (text.size() < width)
    out.append(width - text.size(), ' ');
  return out;
}

void Colours(DoorIo &io, records::ColorPair c) {
  io.SetForeground(Low(c.color));
  io.SetBackground(Low(c.background));
}

void Heading(Door &door) {
  DoorIo &io = door.io;
  Colours(io, door.state.config.lst_header);
  io.WriteLine(kHeadingTop);
  io.WriteLine(kHeadingText);
  io.WriteLine(kHeadingBottom);
}

void Prompt(Door &door) {
  Colours(door.io, door.state.config.lst_return);
  door.io.WriteLine(kPrompt);
}

} // namespace

std::vector<OverviewPiece> OverviewLine(std::uint64_t record_number,
                                        const records::CallRecord &call,
                                        const records::DoorConfig &cfg) {
  char number[32];
  std::snprintf(number, sizeof number, " %4llu   ", static_cast<unsigned long long>(record_number));
  return {
      {number, cfg.lst_nummer},
      {Padded(call.AreaCode.view(), 16), cfg.lst_vorwahl},
      {Padded(call.CallDate.view(), 0) + "    ", cfg.lst_datum},
      {Padded(call.LogonTime.view(), 0) + " ", cfg.lst_logon},
      {Padded(call.Duration.view(), 0) + "  ", cfg.lst_time},
      {Padded(call.PeriodName.view(), 13), cfg.lst_tarif},
      {Padded(call.ZoneName.view(), 12), cfg.lst_zone},
      {Fixed(call.Units.value(), 0, 4) + "\r\n", cfg.lst_einheiten},
  };
}

void MonthlyOverview(Door &door) {
  using platform::Access;
  using platform::Share;
  DoorIo &io = door.io;
  DoorState &st = door.state;
  const records::DoorConfig &cfg = st.config;
  st.menu_active = true;
  bool found = false;
  long long total_units = 0;
  int line = kFirstLine;
  io.ClearScreen();
  Heading(door);

  const std::string path =
      platform::WithDirSeparator(io.ProgramDir()) + std::string(kCallDatabaseFile);
  records::RecordFile<records::CallRecord> file;
  int rc = platform::OpenWithRetry(io.Clock(), file, path, Access::kReadOnly, Share::kDenyNone);
  if (rc != 0) {
    io.WriteLine();
    io.WriteLine("`c: Datei ZEVANO.CDB nicht vorhanden oder gelocked");
    st.menu_active = false;
    return;
  }

  const std::string name = io.UserName();
  const int screen_length = io.ScreenLength();
  records::RecordReader<records::CallRecord> reader(file);
  records::CallRecord call;
  bool have = false;
  for (;;) {
    platform::Check(reader.Next(call, have), path);
    if (!have)
      break;
    if (call.UserName.view() != name)
      continue;
    found = true;
    ++line;
    for (const OverviewPiece &piece : OverviewLine(reader.Index() + 1, call, cfg)) {
      Colours(io, piece.colours);
      io.Write(piece.text);
    }
    total_units += static_cast<long long>(std::trunc(call.Units.value()));
    if (line > screen_length - 1) {
      io.WriteLine();
      Prompt(door);
      io.ClearScreen();
      Heading(door);
      line = kFirstLine;
    }
  }
  platform::Check(file.Close(), path);

  const records::Real48 total_cost =
      tariff::CostOfUnits(records::Real48(static_cast<double>(total_units)));
  if (!found) {
    Colours(io, cfg.lst_return);
    io.WriteLine("`c:Leider keine Eintraege gefunden");
  }
  Colours(io, cfg.lst_footer);
  io.RepeatChar('\xC4', 79);
  io.WriteLine();
  io.WriteLine("  Einheiten Gesamt: " + std::to_string(total_units) +
               "        Kosten Gesamt: " + Fixed(total_cost.value(), 2, 0));
  Colours(io, cfg.lst_return);
  io.WriteLine();
  io.WriteLine(kPrompt);
  st.menu_active = false;
}

} // namespace zevano::door
