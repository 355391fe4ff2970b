#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/call_record.h"
#include "records/caller_record.h"
#include "records/file_names.h"
#include "records/version.h"
#include "util/util_state.h"

namespace zevano::util {

inline constexpr std::string_view kTemplateName = records::kStatementTemplateFileName;
// Template lines are read up to this length; the rest of a longer line is cut.
inline constexpr std::size_t kTemplateLineLength = 255;
// Width of the statement's text lines.
inline constexpr std::size_t kStatementWidth = 78;
inline constexpr std::size_t kMessageBlockSize = 255;
// The kludge line that opens every statement.
inline constexpr std::string_view kPidKludge = "\x01PID: " ZEVANO_PROGRAM_VERSION "\r";

// What the keywords other than the user's own stand for.
struct StatementContext {
  std::string von;       // CallDate of the first call of the call database
  std::string bis;       // CallDate of the last call
  std::string sender;    // FROMMSG
  std::string bbs_name;  // the BBS name of CONFIG.RA
};

// Called at the keyword ABRECHNUNG: appends the call listing to the text written so far.
using ListingWriter = std::function<void(std::string& text)>;

// The statement text of one user from the template's lines (each at most 255 characters):
// keywords between "%" replaced, the text wrapped at 78 columns, lines ended by CR LF.
[[nodiscard]] std::string ExpandStatement(std::span<const std::string> template_lines,
                                          const records::CallerRecord& user,
                                          const StatementContext& context,
                                          const ListingWriter& listing);

// One call of a user's listing: its record number in the call database (from 1) and the call.
struct ListedCall {
  std::uint64_t number = 0;
  records::CallRecord call;
};

// One line of the call listing (76 characters for ordinary values), without line end.
[[nodiscard]] std::string CallListingLine(std::uint64_t number, const records::CallRecord& call);
// The same line appended to `text`, read straight from the call's bytes (a CallRecord's 99).
void AppendCallListingLine(std::string& text, std::uint64_t number,
                           std::span<const std::uint8_t> call);

// The frame of the listing: an empty line and the three header lines.
[[nodiscard]] std::string CallListingHeader();

// The listing's totals: the rule, units and cost, an empty line.
[[nodiscard]] std::string CallListingFooter(double unit_total);

// The call listing for `calls` (a user's calls in file order), header, lines and totals.
// Returns whether a call was listed (the call-found flag).
bool WriteCallListing(std::span<const ListedCall> calls, std::string& text);

// The message text as blocks of at most 255 characters: block 0 starts with the PID kludge,
// every block but the last holds exactly 255 characters.
[[nodiscard]] std::vector<std::string> MessageBlocks(std::string_view statement_text);

// PACKEN's statements: every user whose statement day is today and who has not had a
// statement today gets one, posted into the Hudson or JAM area WRITEMSG when the call database
// holds calls of his. Returns the number of messages posted. The template is MESSAGE.TPL in
// the current directory unless another path is given. With the digest of this run's
// maintenance only the calls appended since then are read from the call database.
struct CallDigest;
std::uint64_t CreateStatements(UtilState& state,
                               const std::string& template_path = std::string(kTemplateName),
                               CallDigest* digest = nullptr);

}  // namespace zevano::util
