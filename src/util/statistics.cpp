#include "util/statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>

#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/open_retry.h"
#include "platform/paths.h"
#include "records/call_record.h"
#include "records/real48.h"
#include "records/record_file.h"
#include "records/short_text.h"
#include "records/text_helpers.h"
#include "tariff/costing.h"
#include "util/packen_digest.h"
#include "util/packen_files.h"

namespace zevano::util {
namespace {

using platform::Access;
using platform::Share;

constexpr double kPricePerUnit = tariff::kUnitPrice; // DM

// printf-style formatting of one number.
template <class... Args> std::string Format(const char *format, Args... args) {
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, format, args...);
  if (n < 0)
    return {};
  if (static_cast<std::size_t>(n) < sizeof buf)
    return std::string(buf, static_cast<std::size_t>(n));
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), format, args...);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

// The integer part of a sum of units, as a real (any size, no overflow); -0 shows as 0.
double WholeUnits(double units) { return std::trunc(units) + 0.0; }

constexpr std::string_view kEsc = "\x1B";

std::string Esc(std::string_view sequence) { return std::string(kEsc) + std::string(sequence); }
std::string Times(char c, std::size_t n) { return std::string(n, c); }
std::string Blanks(std::size_t n) { return std::string(n, ' '); }

// The left frame of a content row and the right frame after its text (bold/plain variants).
std::string RowStart() {
  return Esc("[9C") + Esc("[30;46m") + "\xB3" + Blanks(2) + Esc("[37m") + "\xB3";
}
std::string RowEnd(std::string_view frame_colour) {
  return Esc(frame_colour) + "\xB3" + Blanks(2) + Esc("[37m") + "\xB3" + Esc("[40m");
}
std::string EmptyRow() { return RowStart() + Blanks(55) + RowEnd("[30m"); }

// A number right-aligned in its column of `width` behind `blanks` blanks (and `colour`, when
// given): a wider number takes its extra characters from those blanks, keeping one, so that
// the frame stays where it is.
std::string Column(std::size_t blanks, std::string_view colour, std::size_t width,
                   const std::string &number) {
  const std::size_t over = number.size() > width ? number.size() - width : 0;
  const std::size_t lead = over < blanks ? blanks - over : 1;
  return Blanks(lead) + std::string(colour) + Blanks(width - std::min(width, number.size())) +
         number;
}

} // namespace

std::string StatisticsText(const StatisticsFigures &f) {
  const double whole = WholeUnits(f.units);
  const double cost = f.units * kPricePerUnit;
  const double average = f.calls == 0 ? 0.0 : f.units / static_cast<double>(f.calls);
  const std::string plain = Esc("[0;30;46m");

  std::vector<std::string> lines;
  lines.push_back(Esc("[?7h") + Esc("[40m") + Esc("[2J") + Esc("[40m"));
  lines.push_back(Esc("[0;1m") + Esc("[9C") + Esc("[30;46m") + "\xDA" + Esc("[37m") +
                  Times('\xC4', 61) + "\xBF" + Esc("[40m"));
  lines.push_back(Esc("[9C") + Esc("[30;46m") + "\xB3" + Blanks(2) + "\xDA" + Times('\xC4', 55) +
                  "\xBF" + Blanks(2) + Esc("[37m") + "\xB3" + Esc("[40m"));
  lines.push_back(EmptyRow());
  lines.push_back(RowStart() + Blanks(4) + plain + "Die User dieses Systems bescherten der " +
                  Esc("[35m") + "TELEKOM" + Blanks(5) + RowEnd("[1;30m"));
  lines.push_back(RowStart() + Blanks(6) + plain + "vom " + Esc("[34m") + f.first_call_date + " " +
                  Esc("[30m") + "bis zum " + Esc("[34m") + f.last_call_date + " " + Esc("[30m") +
                  "folgende Gewinne :" + Blanks(7) + RowEnd("[1m"));
  lines.push_back(EmptyRow());
  lines.push_back(RowStart() + Blanks(5) + plain + "Anrufe" + Blanks(9) + "Einheiten" + Blanks(12) +
                  "Kosten" + Blanks(8) + RowEnd("[1m"));
  lines.push_back(EmptyRow());
  lines.push_back(RowStart() +
                  Column(5, plain, 5, Format("%llu", static_cast<unsigned long long>(f.calls))) +
                  Column(11, Esc("[1;33m"), 5, Format("%.0f", whole)) +
                  Column(14, Esc("[0;31;46m"), 6, Format("%.2f", cost)) + " " + Esc("[30m") + "DM" +
                  Blanks(6) + RowEnd("[1m"));
  for (int i = 0; i < 3; ++i)
    lines.push_back(EmptyRow());
  lines.push_back(RowStart() + Blanks(4) + plain + "Jeder Anrufer verbrauchte durchschnittlich" +
                  Blanks(9) + RowEnd("[1m"));
  lines.push_back(EmptyRow());
  lines.push_back(RowStart() + Column(21, plain, 4, Format("%.2f", average)) +
                  " Einheiten pro Anruf." + Blanks(9) + RowEnd("[1m"));
  lines.push_back(EmptyRow());
  lines.push_back(Esc("[9C") + Esc("[30;46m") + "\xB3" + Blanks(2) + Esc("[37m") + "\xC0" +
                  Times('\xC4', 55) + Esc("[30m") + "\xD9" + Blanks(2) + Esc("[37m") + "\xB3" +
                  Esc("[40m"));
  lines.push_back(Esc("[9C") + Esc("[30;46m") + "\xC0" + Times('\xC4', 61) + Esc("[37m") + "\xD9" +
                  Esc("[40m"));
  lines.push_back(Esc("[58C") + Esc("[36m") + std::string(kVersionText) + Esc("[0m"));

  std::string text;
  for (const std::string &line : lines)
    text += line + "\r\n";
  return text;
}

void WriteStatistics(UtilState &state, const CallDigest *digest) {
  const std::string &path = state.settings.statistics_file;
  if (path == records::kNoFileMarker)
    return;

  state.WriteLogLine(2, "Statistik wird erstellt");
  // The new screen is written beside the file and takes its place in one rename: a run that
  // fails (a full disk) leaves the previous screen.
  const std::string native = platform::ResolvePath(path);
  const std::size_t slash = native.rfind('/');
  const std::string temp_path =
      (slash == std::string::npos ? std::string() : native.substr(0, slash + 1)) +
      std::string(kTempStatisticsName);
  TemporaryCopy temp_copy(temp_path);
  platform::File out;
  if (platform::RetryOnce(
          state.clock, [&] { return out.Create(temp_path, Access::kWriteOnly, Share::kDenyWrite); },
          kRetryTicks) != 0) {
    state.FatalStop("Error: Datei " + path + " kann nicht angelegt werden.",
                    "Error: Datei " + path + " kann nicht angelegt werden");
  }
  state.WriteLogLine(4, "Statistik-Outputfile wurde geoeffnet");

  StepLine(state.console, "ZeVaNo-Database oeffnen");
  const std::string call_path = state.program_dir + std::string(kCallBaseName);
  records::RecordFile<CallBytes> calls;
  OpenOrCreate(state.clock, calls, call_path, Access::kReadOnly, Share::kDenyNone,
               kCallBaseRetryTicks);
  const std::uint64_t count = CountOrStop(calls, call_path);
  StepResult(state.console, "OK (" + Num(count) + " Eintraege)");
  state.WriteLogLine(4, "ZeVaNo-Database wurde geoeffnet (" + Num(count) + " Eintraege)");

  StatisticsFigures figures;
  StepLine(state.console, "Berechne Gesamteinheiten aller User");
  {
    // What the maintenance of this run counted need not be read again: only the calls
    // appended since then.
    std::uint64_t from = 0;
    std::array<std::uint8_t, 6> last_date{}; // CallDate of the last call
    if (digest && DigestFits(*digest, calls, count, call_path)) {
      from = figures.calls = digest->records;
      figures.units = digest->units;
      if (digest->records > 0) {
        figures.first_call_date =
            records::GetText<5>(digest->first.bytes, call_off::kCallDate).str();
        std::copy_n(digest->last.bytes.begin() + call_off::kCallDate, 6, last_date.begin());
      }
    }
    records::RecordReader<CallBytes> reader(calls, from, kScanChunkBytes);
    for (;;) {
      std::span<const std::uint8_t> raw;
      platform::Check(reader.NextRaw(raw), call_path);
      if (raw.empty())
        break;
      if (figures.calls == 0)
        figures.first_call_date = records::GetText<5>(raw, call_off::kCallDate).str();
      std::copy_n(raw.begin() + call_off::kCallDate, last_date.size(), last_date.begin());
      figures.units += records::Real48::FromBytes(raw.subspan(call_off::kUnits, 6)).value();
      ++figures.calls;
    }
    if (figures.calls > 0)
      figures.last_call_date = records::GetText<5>(last_date, 0).str();
  }
  const std::string whole = Format("%.0f", WholeUnits(figures.units));
  StepResult(state.console, "OK (" + whole + " Einheiten)");
  state.WriteLogLine(3, "Gesamteinheiten aller User: " + whole + " Einheiten");

  StepLine(state.console, "ZeVaNo-Database schliessen");
  platform::Check(calls.Close(), call_path);
  state.WriteLogLine(4, "ZeVaNo-Database wurde geschlossen");
  StepResult(state.console, "OK");

  StepLine(state.console, "Schreibe Statistikfile");
  const std::string text = StatisticsText(figures);
  platform::Check(
      out.Write(std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size())), path);
  StepResult(state.console, "OK");

  StepLine(state.console, "Schliesse Statistikfile");
  platform::Check(out.Sync(), path);
  platform::Check(out.Close(), path);
  ReplaceByTemporary(temp_path, path);
  temp_copy.Placed();
  StepResult(state.console, "OK");
  state.WriteLogLine(4, "Statistik-Outputfile wurde geschlossen");
}

} // namespace zevano::util
