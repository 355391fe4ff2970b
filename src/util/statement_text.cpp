#include "util/statement_text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "platform/exit.h"
#include "platform/open_retry.h"
#include "platform/text_file.h"
#include "records/text_helpers.h"
#include "util/util_state.h"

namespace zevano::util {
namespace {

// --- keywords -------------------------------------------------------------------------------

enum class Keyword {
  kVorname,
  kNachname,
  kVon,
  kBis,
  kVorwahl,
  kAbsender,
  kProgId,
  kBoxName,
  kAbrechnung
};

std::optional<Keyword> FindKeyword(std::string_view candidate) {
  static constexpr std::array<std::pair<std::string_view, Keyword>, 9> kTable{{
      {"VORNAME", Keyword::kVorname},
      {"NACHNAME", Keyword::kNachname},
      {"VON", Keyword::kVon},
      {"BIS", Keyword::kBis},
      {"VORWAHL", Keyword::kVorwahl},
      {"ABSENDER", Keyword::kAbsender},
      {"PROGID", Keyword::kProgId},
      {"BOXNAME", Keyword::kBoxName},
      {"ABRECHNUNG", Keyword::kAbrechnung},
  }};
  constexpr std::size_t kLongest = 10;
  if (candidate.size() > kLongest)
    return std::nullopt;
  // Upper-cased in place: a template line may hold many candidates between two "%".
  char upper[kLongest];
  for (std::size_t i = 0; i < candidate.size(); ++i) {
    const char c = candidate[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  const std::string_view key(upper, candidate.size());
  for (const auto &[name, keyword] : kTable) {
    if (key == name)
      return keyword;
  }
  return std::nullopt;
}

// The user's keywords, as views of his record's texts.
struct UserKeywords {
  std::string_view first_name;
  std::string_view last_name;
  std::string_view area_code;
};

UserKeywords KeywordsOf(const records::CallerRecord &user) {
  UserKeywords k;
  const std::string_view name = user.UserName.view();
  const std::size_t space = name.find(' ');
  if (space == std::string_view::npos) {
    k.first_name = k.last_name = name;
  } else {
    k.first_name = name.substr(0, space);
    k.last_name = name.substr(space + 1);
  }
  k.area_code = user.AreaCode.view();
  return k;
}

// What a keyword stands for, appended to `out`; ABRECHNUNG appends the listing to `text` (the
// statement so far) at once.
void AppendKeyword(Keyword keyword, const UserKeywords &user, const StatementContext &context,
                   const ListingWriter &listing, std::string &out, std::string &text) {
  switch (keyword) {
  case Keyword::kVorname:
    out.append(user.first_name);
    break;
  case Keyword::kNachname:
    out.append(user.last_name);
    break;
  case Keyword::kVon:
    out.append(context.first_call_date);
    break;
  case Keyword::kBis:
    out.append(context.last_call_date);
    break;
  case Keyword::kVorwahl:
    out.append(user.area_code);
    break;
  case Keyword::kAbsender:
    out.append(context.sender);
    break;
  case Keyword::kProgId:
    out.append(kVersionText);
    break;
  case Keyword::kBoxName:
    out.append(context.bbs_name);
    break;
  case Keyword::kAbrechnung:
    if (listing)
      listing(text);
    break;
  }
}

// The text waiting to be written, taken from the front line by line. Kept with a start offset
// so that a long carried text is not moved for every line taken off it.
class PendingText {
public:
  void Append(std::string_view s) { text_ += s; }
  [[nodiscard]] std::size_t size() const noexcept { return text_.size() - start_; }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }

  // One output line: all of the text when it has at most 78 characters, else its longest
  // prefix of at most 78 characters ending in a blank, else its first 78 characters.
  void WriteLine(std::string &out) {
    const std::string_view rest = std::string_view(text_).substr(start_);
    std::size_t take = rest.size();
    if (take > kStatementWidth) {
      const std::size_t blank = rest.substr(0, kStatementWidth).rfind(' ');
      take = blank == std::string_view::npos ? kStatementWidth : blank + 1;
    }
    out.append(rest.substr(0, take));
    out += "\r\n";
    start_ += take;
    if (start_ == text_.size()) {
      text_.clear();
      start_ = 0;
    } else if (start_ > 4096 && start_ > text_.size() / 2) {
      text_.erase(0, start_);
      start_ = 0;
    }
  }

private:
  std::string text_;
  std::size_t start_ = 0;
};

} // namespace

// Reads MESSAGE.TPL once per run; its lines cut to 255 characters.
std::vector<std::string> ReadStatementTemplate(const std::string &path, platform::Clock &clock) {
  platform::TextReader reader;
  const int rc = platform::RetryOnce(
      clock, [&] { return reader.Open(path, platform::Share::kDenyWrite); }, kRetryTicks);
  platform::Check(rc, path);
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line)) {
    if (line.size() > kTemplateLineLength)
      line.resize(kTemplateLineLength);
    lines.push_back(line);
  }
  platform::Check(reader.Error(), path);
  reader.Close();
  return lines;
}

StatementTemplate::StatementTemplate(std::vector<std::string> lines) : lines_(std::move(lines)) {
  // The scan of a line from left to right: plain text up to the next "%"; a "%" without a
  // closing one ends the keywords of the line; a word between two "%" that is no keyword leaves
  // its first "%" as text; a "%" right behind a keyword starts none.
  for (std::string &line : lines_) {
    if (line.size() > kTemplateLineLength)
      line.resize(kTemplateLineLength);
  }
  for (const std::string &text : lines_) {
    first_piece_.push_back(pieces_.size());
    const std::string_view line(text);
    auto plain = [&](std::size_t from, std::size_t to) {
      if (to <= from)
        return;
      if (!pieces_.empty() && pieces_.size() > first_piece_.back() && pieces_.back().keyword < 0 &&
          pieces_.back().at + pieces_.back().size == from) {
        pieces_.back().size += static_cast<std::uint32_t>(to - from);
        return;
      }
      pieces_.push_back(
          {static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to - from), -1});
    };
    std::size_t pos = 0;
    while (pos < line.size()) {
      if (line[pos] != '%') {
        const std::size_t next = std::min(line.find('%', pos), line.size());
        plain(pos, next);
        pos = next;
        continue;
      }
      const std::size_t close = line.find('%', pos + 1);
      if (close == std::string_view::npos)
        break;
      const std::optional<Keyword> keyword = FindKeyword(line.substr(pos + 1, close - pos - 1));
      if (!keyword) {
        plain(pos, pos + 1);
        ++pos;
        continue;
      }
      pieces_.push_back({static_cast<std::uint32_t>(pos), 0, static_cast<int>(*keyword)});
      pos = close + 1;
      if (pos < line.size() && line[pos] == '%') {
        plain(pos, pos + 1);
        ++pos;
      }
    }
    plain(std::min(pos, line.size()), line.size());
  }
  first_piece_.push_back(pieces_.size());
}

std::string ExpandStatement(std::span<const std::string> template_lines,
                            const records::CallerRecord &user, const StatementContext &context,
                            const ListingWriter &listing) {
  std::string text;
  text.reserve(4096); // a statement of some thirty calls without growing
  AppendStatement(
      text,
      StatementTemplate(std::vector<std::string>(template_lines.begin(), template_lines.end())),
      user, context, listing);
  return text;
}

void AppendStatement(std::string &text, const StatementTemplate &statement_template,
                     const records::CallerRecord &user, const StatementContext &context,
                     const ListingWriter &listing) {
  const UserKeywords keywords = KeywordsOf(user);
  PendingText pending;
  bool long_line = false;
  std::string line; // one for all lines, so that it keeps its room
  line.reserve(2 * kTemplateLineLength);
  const auto &pieces = statement_template.pieces_;
  for (std::size_t l = 0; l < statement_template.lines_.size(); ++l) {
    const std::string_view source = statement_template.lines_[l];
    line.clear();
    if (source.empty() && long_line) {
      // An empty line after a wrapped one ends the carried paragraph.
      line.push_back('\r');
      long_line = false;
    } else {
      for (std::size_t k = statement_template.first_piece_[l];
           k < statement_template.first_piece_[l + 1]; ++k) {
        const StatementTemplate::Piece &piece = pieces[k];
        if (piece.keyword < 0)
          line.append(source.substr(piece.at, piece.size));
        else
          AppendKeyword(static_cast<Keyword>(piece.keyword), keywords, context, listing, line,
                        text);
      }
    }
    // Each line goes on with a blank; one that fits with nothing carried is written at once.
    if (pending.empty() && line.size() < kStatementWidth) {
      text += line;
      text += " \r\n";
      continue;
    }
    pending.Append(line);
    pending.Append(" ");
    if (pending.size() > kStatementWidth)
      long_line = true;
    pending.WriteLine(text);
  }
  while (!pending.empty())
    pending.WriteLine(text);
}

} // namespace zevano::util
