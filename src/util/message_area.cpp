#include "util/message_area.h"

#include <optional>

#include "msgbase/message_writer.h"
#include "platform/exit.h"
#include "records/record_file.h"
#include "util/packen_files.h"

namespace zevano::util {

rafiles::MessageArea FindMessageArea(UtilState& state) {
  using rafiles::MessagesRaRecord;
  StepLine("Bestimme Msg-AreaType");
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
      if (!have) break;
      if (record.AreaNumber == wanted) {
        found = record;
        break;
      }
    }
  } else if (wanted >= 1 && wanted <= count) {
    MessagesRaRecord record;
    platform::Check(areas.ReadAt(wanted - 1u, record), path);
    found = record;
  }
  areas.Close();
  if (!found) {
    state.FatalStop("Error: Die in Zevano angegebene Areanummer existiert nicht.",
                    "Error: Die in ZEVANO.CFG angegebene Areanummer existiert nicht in RA");
  }
  const rafiles::MessageArea area = rafiles::ToMessageArea(*found, wanted);
  StepResult("Area #" + Num(wanted) + " [" + std::string(msgbase::BaseFormatName(area)) + "]");
  return area;
}

}  // namespace zevano::util
