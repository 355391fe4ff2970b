/*
 * Determines where the statements are to be written. A board with a MESSAGES.RA gets the area from
 * that file, and otherwise JAMBASE names the base directly. Both ways end in a MessageArea, or in
 * a fatal stop when there is none.
 */
#include "util/message_area.h"

#include <optional>

#include "msgbase/message_writer.h"
#include "platform/exit.h"
#include "records/record_file.h"
#include "records/text_helpers.h"
#include "util/packen_files.h"

namespace zevano::util {

namespace {

bool HasMessagesRa(const UtilState &state) {
  return state.ra_board && platform::FileExists(state.ra_dir + std::string(kMessagesRaName));
}

// JAMBASE as a path: relative to the program directory unless it is absolute.
std::string ConfiguredJamBase(const UtilState &state) {
  const std::string base = records::Trim(state.settings.jam_base);
  // The lengths are checked before the characters are read. "jam/abr" is put behind the program
  // directory, while "/jam/abr" and "C:\JAM\ABR" stay as they are.
  const bool absolute = (!base.empty() && (base[0] == '/' || base[0] == '\\')) ||
                        (base.size() >= 2 && base[1] == ':');
  return absolute ? base : state.program_dir + base;
}

} // namespace

bool StatementsWanted(const UtilState &state) {
  if (state.settings.statement_area != 0)
    return true;
  // Without RemoteAccess, JAMBASE alone asks for the statements: there is no area number.
  return !state.ra_board && !records::Trim(state.settings.jam_base).empty();
}

rafiles::MessageArea FindMessageArea(UtilState &state) {
  using rafiles::MessagesRaRecord;
  StepLine("Bestimme Msg-AreaType");
  // An existing MESSAGES.RA takes precedence over JAMBASE. With neither of them, the open below
  // fails and ends in the fatal stop.
  if (!HasMessagesRa(state) && !records::Trim(state.settings.jam_base).empty()) {
    rafiles::MessageArea area;
    area.AreaNumber = state.settings.statement_area;
    area.IsJam = true;
    area.JamBase = ConfiguredJamBase(state);
    StepResult("JAMBASE [JAM]");
    state.WriteLogLine(3, "Abrechnungen in JAM-Base " + area.JamBase);
    return area;
  }
  const std::string path = state.ra_dir + std::string(kMessagesRaName);
  records::RecordFile<MessagesRaRecord> areas;
  if (OpenWithRetry(areas.file(), path, platform::Access::kReadOnly, platform::Share::kDenyNone,
                    kRetryTicks) != 0) {
    state.FatalStop("Error: Datei " + path + " kann nicht geoeffnet werden",
                    "Error: Datei " + path + " konnte nicht geoeffnet werden");
  }
  const std::uint16_t wanted = state.settings.statement_area;
  const std::uint64_t count = CountOrStop(areas, path);
  std::optional<MessagesRaRecord> found;
  if (state.settings.ra_version == 250) {
    // A short last piece of the file is no record and is not looked at.
    records::RecordReader<MessagesRaRecord> reader(areas);
    for (;;) {
      MessagesRaRecord record;
      bool have = false;
      platform::Check(reader.Next(record, have), path);
      if (!have)
        break;
      // Area numbers need not follow the record order here, so the file is searched from the start
      // and the first match wins.
      if (record.AreaNumber == wanted) {
        found = record;
        break;
      }
    }
  } else if (wanted >= 1 && wanted <= count) {
    MessagesRaRecord record;
    // Area 5 is record 4 counted from 0. Area 0 or one beyond the count does not get here and
    // leaves found empty.
    platform::Check(areas.ReadAt(wanted - 1u, record), path);
    found = record;
  }
  areas.Close();
  if (!found) {
    state.FatalStop("Error: Die in Zevano angegebene Areanummer existiert nicht.",
                    "Error: Die in ZEVANO.CFG angegebene Areanummer existiert nicht in RA");
  }
  // Reading found relies on FatalStop not returning.
  const rafiles::MessageArea area = rafiles::ToMessageArea(*found, wanted);
  StepResult("Area #" + Num(wanted) + " [" + std::string(msgbase::BaseFormatName(area)) + "]");
  return area;
}

} // namespace zevano::util
