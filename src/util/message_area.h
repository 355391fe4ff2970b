#pragma once
#include "rafiles/messages_ra.h"
#include "records/file_names.h"
#include "util/util_state.h"

namespace zevano::util {

inline constexpr std::string_view kMessagesRaName = records::kMessagesRaFileName;

// Whether PACKEN writes statements: WRITEMSG is not 0, or, on a board without RemoteAccess,
// JAMBASE names a base.
[[nodiscard]] bool StatementsWanted(const UtilState &state);

// Where there is no MESSAGES.RA (a board without RemoteAccess, or none in RaDir) and JAMBASE is
// set: that JAM base (relative to the program directory unless absolute). Otherwise:
// the message area WRITEMSG in RaDir's MESSAGES.RA: under RemoteAccess 2.5x (RAVERSION 250) the
// first record carrying that area number, otherwise record number WRITEMSG. A file that cannot
// be opened or an area that does not exist is a fatal stop, before any statement is made.
[[nodiscard]] rafiles::MessageArea FindMessageArea(UtilState &state);

// What the statements of the month's first run need, checked on every run so that the sysop
// hears of it before: the base's folder (a JAM base's missing folder is made, and logged), that
// it and the base's files may be written, and that the template can be read. Each problem is an
// error line on the console and standard error and in the log; together they count as one
// failure of the run (exit code 1), which goes on.
void CheckStatementNeeds(UtilState &state, const rafiles::MessageArea &area,
                         const std::string &template_path);

} // namespace zevano::util
