/*
 * Decides where PACKEN's statements are to be written and tests that place before it is needed.
 * The settings first tell whether statements are wanted at all; a lookup then yields one message
 * area, either built from JAMBASE or taken from a record of MESSAGES.RA. The check takes that area
 * and derives from it the folder and file names to test, by JAM or Hudson format. The lookup stops
 * the run when it finds no area, while the check gathers its problems and lets the run go on.
 * Console, log and failure count are shared through the state passed in.
 */
#include "util/message_area.h"

#include <optional>
#include <vector>

#include "msgbase/hudson_format.h"
#include "msgbase/jam_format.h"
#include "msgbase/message_writer.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "records/record_file.h"
#include "records/text_helpers.h"
#include "util/packen_files.h"

namespace zevano::util {

namespace {

bool HasMessagesRa(const UtilState &state) {
  // The disk is asked only on a board with RemoteAccess; without it a leftover file in ra_dir
  // counts for nothing.
  return state.ra_board && platform::FileExists(state.ra_dir + std::string(kMessagesRaName));
}

// JAMBASE as a path: relative to the program directory unless it is absolute.
std::string ConfiguredJamBase(const UtilState &state) {
  const std::string base = records::Trim(state.settings.jam_base);
  // A drive letter counts as absolute even without a separator behind it: "C:JAM" stays as it is,
  // while "jam/bill" under "/zev/" becomes "/zev/jam/bill".
  const bool absolute = (!base.empty() && (base[0] == '/' || base[0] == '\\')) ||
                        (base.size() >= 2 && base[1] == ':');
  return absolute ? base : state.program_dir + base;
}

// The folder of a native path: everything before its last separator.
std::string FolderOf(const std::string &native) {
  const std::size_t slash = native.rfind('/');
  // The two edge cases keep the result from being empty: "bill" gives "." and "/bill" gives "/",
  // while "/jam/bill" gives "/jam".
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : native.substr(0, slash);
}

// The problems of a base's folder and files; a JAM base's folder is made when it is missing
// (then the folder is returned).
std::string CheckBaseFiles(UtilState &state, const std::string &folder, const std::string &what,
                           const std::vector<std::string> &files,
                           std::vector<std::string> &problems, bool make_folder) {
  // Stays empty when the folder was there already, which is how the caller tells whether to report
  // a new one.
  std::string made;
  if (!platform::IsDirectory(folder)) {
    if (!make_folder || !platform::MakeDirectories(folder)) {
      problems.push_back("Verzeichnis " + folder + " der " + what + " fehlt" +
                         (make_folder ? " und kann nicht angelegt werden" : ""));
      // Without the folder there are no files to test, so this one problem stands for them.
      return {};
    }
    made = folder;
    state.WriteLogLine(1, "Verzeichnis " + folder + " der " + what + " angelegt");
  }
  if (!platform::MayWrite(folder))
    problems.push_back("Verzeichnis " + folder + " der " + what + " ist nicht beschreibbar");
  // A file that does not exist yet is no problem; only one that exists and refuses writing is.
  for (const std::string &file : files)
    if (platform::FileExists(file) && !platform::MayWrite(file))
      problems.push_back("Datei " + file + " der " + what + " ist nicht beschreibbar");
  return made;
}

} // namespace

void CheckStatementNeeds(UtilState &state, const rafiles::MessageArea &area,
                         const std::string &template_path) {
  StepLine(state.console, "Abrechnungsziel pruefen");
  std::vector<std::string> problems;
  std::string made;
  if (area.is_jam) {
    // The base is a path without extension; each of the four JAM files is this name with its
    // extension appended.
    const std::string base = platform::ResolvePath(area.jam_base);
    std::vector<std::string> files;
    for (const char *ext : {msgbase::kJamHeaderExt, msgbase::kJamTextExt, msgbase::kJamIndexExt,
                            msgbase::kJamLastReadExt})
      files.push_back(base + ext);
    made = CheckBaseFiles(state, FolderOf(base), "JAM-Base", files, problems, true);
  } else {
    std::string dir = platform::ResolvePath(state.ra_msgbase_dir);
    // An empty directory setting would leave the folder test without a name, so it becomes the
    // current directory.
    if (dir.empty())
      dir = ".";
    std::vector<std::string> files;
    for (const char *name : {msgbase::kMsgInfoName, msgbase::kMsgIdxName, msgbase::kMsgToIdxName,
                             msgbase::kMsgTxtName, msgbase::kMsgHdrName})
      files.push_back(platform::ResolvePath(platform::WithDirSeparator(dir) + name));
    (void)CheckBaseFiles(state, dir, "Hudson-Base", files, problems, false);
  }
  // Tested even when the base already has problems, so one run reports them all.
  if (!platform::MayRead(template_path))
    problems.push_back("Vorlage " + template_path + " fehlt oder ist nicht lesbar");
  if (problems.empty()) {
    // A folder made on the way is named here only when nothing else failed; the log has it in
    // either case.
    StepResult(state.console, made.empty() ? "OK" : "OK (" + made + " angelegt)");
    return;
  }
  for (const std::string &problem : problems) {
    ErrorLine(state.console, "Error: " + problem);
    state.WriteLogLine(1, "Error: " + problem);
  }
  ++state.failures; // one part of the run, however many problems it found
}

bool StatementsWanted(const UtilState &state) {
  // With RemoteAccess, area number 0 switches the statements off even if JAMBASE is set.
  if (state.settings.statement_area != 0)
    return true;
  // Without RemoteAccess, JAMBASE alone asks for the statements: there is no area number.
  return !state.ra_board && !records::Trim(state.settings.jam_base).empty();
}

rafiles::MessageArea FindMessageArea(UtilState &state) {
  using rafiles::MessagesRaRecord;
  StepLine(state.console, "Bestimme Msg-AreaType");
  // When MESSAGES.RA is absent and JAMBASE is blank, this branch is passed over and the open below
  // ends in the fatal stop.
  if (!HasMessagesRa(state) && !records::Trim(state.settings.jam_base).empty()) {
    rafiles::MessageArea area;
    area.area_number = state.settings.statement_area;
    area.is_jam = true;
    area.jam_base = ConfiguredJamBase(state);
    StepResult(state.console, "JAMBASE [JAM]");
    state.WriteLogLine(3, "Abrechnungen in JAM-Base " + area.jam_base);
    return area;
  }
  const std::string path = state.ra_dir + std::string(kMessagesRaName);
  records::RecordFile<MessagesRaRecord> areas;
  if (OpenWithRetry(state.clock, areas.file(), path, platform::Access::kReadOnly,
                    platform::Share::kDenyNone, kRetryTicks) != 0) {
    state.FatalStop("Error: Datei " + path + " kann nicht geoeffnet werden",
                    "Error: Datei " + path + " konnte nicht geoeffnet werden");
  }
  // A short last piece of the file is no record and is not looked at.
  std::vector<MessagesRaRecord> area_records;
  // The records are read into memory in one go, so the file can be closed before the search.
  platform::Check(areas.ReadRange(0, CountOrStop(areas, path), area_records), path);
  areas.Close();
  const std::uint16_t wanted = state.settings.statement_area;
  const std::optional<std::size_t> found =
      rafiles::FindAreaRecord(area_records, wanted, state.settings.ra_version);
  // Nothing below tests the result again: reading the found record relies on the fatal stop not
  // returning.
  if (!found) {
    state.FatalStop("Error: Die in Zevano angegebene Areanummer existiert nicht.",
                    "Error: Die in ZEVANO.CFG angegebene Areanummer existiert nicht in RA");
  }
  const rafiles::MessageArea area = rafiles::ToMessageArea(area_records[*found], wanted);
  StepResult(state.console,
             "Area #" + Num(wanted) + " [" + std::string(msgbase::BaseFormatName(area)) + "]");
  return area;
}

} // namespace zevano::util
