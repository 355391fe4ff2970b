/*
 * Chooses the writer that fits an area's base format, or explains why the area gets none. Each
 * refusal returns before a writer is made, so the writer pointer stays null and the two German
 * texts say why, while success leaves both texts empty. The handlers are moved into the writer.
 */
#include "msgbase/message_writer.h"

#include <string>
#include <utility>

#include "msgbase/hudson_writer.h"
#include "records/text_helpers.h"

namespace zevano::msgbase {

MessageWriterChoice MakeMessageWriter(const rafiles::MessageArea &area, std::string_view hudson_dir,
                                      WrittenHandler on_written,
                                      CloseFailureHandler on_close_failure, BatchHandler on_batch,
                                      platform::Clock &clock) {
  const std::string number = std::to_string(area.area_number);
  MessageWriterChoice choice;
  if (!area.is_jam) {
    if (!IsValidHudsonBoard(area.area_number)) {
      choice.refusal = "Error: Hudson-Area #" + number + " liegt nicht im Bereich 1 bis 200.";
      choice.refusal_log = "Error: Die in ZEVANO.CFG angegebene Hudson-Area " + number +
                           " liegt nicht im Bereich 1 bis 200";
      return choice;
    }
    choice.writer = NewHudsonMessageWriter(hudson_dir, area.area_number, std::move(on_written),
                                           std::move(on_close_failure), std::move(on_batch), clock);
    return choice;
  }
  // Only the check trims: a path of blanks is refused, any other goes to the writer as configured.
  if (records::Trim(area.jam_base).empty()) {
    choice.refusal = "Error: Fuer Area #" + number + " ist kein JAM-Pfad eingetragen.";
    choice.refusal_log =
        "Error: Fuer Area #" + number + " ist in MESSAGES.RA kein JAM-Pfad eingetragen";
    return choice;
  }
  // The JAM writer takes no close failure handler, so on_close_failure goes unused for a JAM area.
  choice.writer =
      NewJamMessageWriter(area.jam_base, std::move(on_written), std::move(on_batch), clock);
  return choice;
}

std::string_view BaseFormatName(const rafiles::MessageArea &area) {
  return area.is_jam ? "JAM" : "HMB";
}

} // namespace zevano::msgbase
