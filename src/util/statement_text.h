#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "records/caller_record.h"
#include "records/file_names.h"

namespace zevano::util {

inline constexpr std::string_view kTemplateName = records::kStatementTemplateFileName;
// Template lines are read up to this length; the rest of a longer line is cut.
inline constexpr std::size_t kTemplateLineLength = 255;
// Width of the statement's text lines.
inline constexpr std::size_t kStatementWidth = 78;

// What the keywords other than the user's own stand for.
struct StatementContext {
  std::string first_call_date; // VON: CallDate of the first call of the call database
  std::string last_call_date;  // BIS: CallDate of the last call
  std::string sender;          // FROMMSG
  std::string bbs_name;        // the BBS name of CONFIG.RA
};

// Called at the keyword ABRECHNUNG: appends the call listing to the text written so far.
using ListingWriter = std::function<void(std::string &text)>;

// The template's lines (each cut to 255 characters), each taken apart once into its plain
// pieces and its keywords, for the statements of a whole run: where a line's keywords are does
// not depend on what they stand for, as the scan never goes over an inserted text.
class StatementTemplate {
public:
  explicit StatementTemplate(std::vector<std::string> lines);

private:
  friend void AppendStatement(std::string &out, const StatementTemplate &statement_template,
                              const records::CallerRecord &user, const StatementContext &context,
                              const ListingWriter &listing);
  struct Piece {
    std::uint32_t at = 0;   // in the line: its plain text, or where the keyword stood
    std::uint32_t size = 0; // of the plain text
    int keyword = -1;       // or a plain text
  };
  std::vector<std::string> lines_;
  std::vector<Piece> pieces_;
  std::vector<std::size_t> first_piece_; // of each line, and the end of the last
};

// The statement text of one user from the template's lines (each at most 255 characters):
// keywords between "%" replaced, the text wrapped at 78 columns, lines ended by CR LF.
[[nodiscard]] std::string ExpandStatement(std::span<const std::string> template_lines,
                                          const records::CallerRecord &user,
                                          const StatementContext &context,
                                          const ListingWriter &listing);
// The same text appended to `out` (a message's text after its kludge line, say).
void AppendStatement(std::string &out, const StatementTemplate &statement_template,
                     const records::CallerRecord &user, const StatementContext &context,
                     const ListingWriter &listing);

// Reads the template (MESSAGE.TPL) once per run, its lines cut to 255 characters; a file that
// cannot be read is a run-time error stop.
[[nodiscard]] std::vector<std::string> ReadStatementTemplate(const std::string &path,
                                                             platform::Clock &clock);

} // namespace zevano::util
