#include "util/statements.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "msgbase/hudson_writer.h"
#include "msgbase/jam_message_base.h"
#include "msgbase/message.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/text_file.h"
#include "records/le_codec.h"
#include "records/record_file.h"
#include "records/short_text.h"
#include "records/text_helpers.h"
#include "util/maintenance.h"
#include "util/message_area.h"
#include "util/packen_files.h"
#include "util/startup.h"

namespace zevano::util {
namespace {

using platform::Access;
using platform::Share;

constexpr double kPricePerUnit = 0.12;  // DM
constexpr std::size_t kLastStatementDateOffset = 59;
constexpr std::size_t kStatementDayOffset = 47;

std::string Format(const char* format, double value) {
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, format, value);
  if (n < 0) return {};
  if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), format, value);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

std::string LeftAligned(std::string_view text, std::size_t width) {
  std::string s(text);
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string RightAligned(std::string_view text, std::size_t width) {
  std::string s;
  if (text.size() < width) s.assign(width - text.size(), ' ');
  s += text;
  return s;
}

// --- keywords -------------------------------------------------------------------------------

enum class Keyword { kVorname, kNachname, kVon, kBis, kVorwahl, kAbsender, kProgId, kBoxName,
                     kAbrechnung };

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
  if (candidate.size() > 10) return std::nullopt;
  const std::string upper = records::UpCaseAscii(candidate);
  for (const auto& [name, keyword] : kTable) {
    if (upper == name) return keyword;
  }
  return std::nullopt;
}

struct UserKeywords {
  std::string first_name;
  std::string last_name;
  std::string area_code;
};

UserKeywords KeywordsOf(const records::CallerRecord& user) {
  UserKeywords k;
  const std::string& name = user.UserName.str();
  const std::size_t space = name.find(' ');
  if (space == std::string::npos) {
    k.first_name = k.last_name = name;
  } else {
    k.first_name = name.substr(0, space);
    k.last_name = name.substr(space + 1);
  }
  k.area_code = user.AreaCode.str();
  return k;
}

// Replaces the keywords of one template line. The scan runs over the line as it changes; after
// an inserted text it goes on behind it, and a "%" right there starts no keyword.
void ReplaceKeywords(std::string& line, const UserKeywords& user, const StatementContext& context,
                     const ListingWriter& listing, std::string& text) {
  std::size_t pos = 0;
  while (pos < line.size()) {
    if (line[pos] != '%') {
      ++pos;
      continue;
    }
    const std::size_t close = line.find('%', pos + 1);
    if (close == std::string::npos) break;  // no closing "%": nothing more can start here
    const std::optional<Keyword> keyword =
        FindKeyword(std::string_view(line).substr(pos + 1, close - pos - 1));
    if (!keyword) {
      ++pos;
      continue;
    }
    std::string_view replacement;
    switch (*keyword) {
      case Keyword::kVorname: replacement = user.first_name; break;
      case Keyword::kNachname: replacement = user.last_name; break;
      case Keyword::kVon: replacement = context.von; break;
      case Keyword::kBis: replacement = context.bis; break;
      case Keyword::kVorwahl: replacement = user.area_code; break;
      case Keyword::kAbsender: replacement = context.sender; break;
      case Keyword::kProgId: replacement = kVersionText; break;
      case Keyword::kBoxName: replacement = context.bbs_name; break;
      case Keyword::kAbrechnung:
        if (listing) listing(text);
        break;
    }
    line.replace(pos, close - pos + 1, replacement);
    pos += replacement.size();
    if (pos < line.size() && line[pos] == '%') ++pos;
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
  void WriteLine(std::string& out) {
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

using CallerFile = records::RecordFile<RawRecord<records::kCallerRecordSize>>;
using CallFile = records::RecordFile<RawRecord<records::kCallRecordSize>>;

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};

std::string_view NameIn(std::span<const std::uint8_t> record) {
  const std::size_t len = std::min<std::size_t>(record[0], 35);
  return {reinterpret_cast<const char*>(record.data() + 1), len};
}

// Whether a LastStatementDate "DD.MM.YY" is today, compared as numbers.
bool IsToday(const records::ShortText<8>& date, const platform::DateTime& today) {
  const std::string& s = date.str();
  auto part = [&](std::size_t at) {
    return at < s.size() ? records::NumberOrZero(std::string_view(s).substr(at, 2)) : 0L;
  };
  return part(0) == today.day && part(3) == today.month && part(6) == today.year % 100;
}

std::string TodayText(const platform::DateTime& today) {
  return records::TwoDigits(today.day) + "." + records::TwoDigits(today.month) + "." +
         records::TwoDigits(today.year % 100);
}

void WriteAll(platform::File& file, std::string_view text, const std::string& name) {
  platform::Check(
      file.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
      name);
}

// The statement text goes through the temporary text file of the program directory, as other
// tools of the board may expect it there while a statement is being made.
std::string ThroughTemporaryFile(const std::string& path, const std::string& text) {
  {
    platform::File temp;
    platform::Check(temp.Create(path, Access::kReadWrite, Share::kDenyWrite), path);
    WriteAll(temp, text, path);
    platform::Check(temp.Close(), path);
  }
  std::string back;
  {
    platform::File temp;
    platform::Check(temp.Open(path, Access::kReadOnly, Share::kDenyWrite), path);
    const std::int64_t size = temp.Size();
    if (size < 0) platform::RunTimeError(platform::dos_error::kDiskRead, path);
    back.resize(static_cast<std::size_t>(size));
    platform::Check(temp.ReadExact(std::span(reinterpret_cast<std::uint8_t*>(back.data()),
                                             back.size())),
                    path);
    platform::Check(temp.Close(), path);
  }
  platform::Check(platform::DeleteFile(path), path);
  return back;
}

// Reads MESSAGE.TPL once per run; its lines cut to 255 characters.
std::vector<std::string> ReadTemplate(const std::string& path) {
  platform::TextReader reader;
  int rc = reader.Open(path, Share::kDenyWrite);
  if (rc != 0) {
    platform::WaitTicks(kRetryTicks);
    rc = reader.Open(path, Share::kDenyWrite);
  }
  platform::Check(rc, path);
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line)) {
    if (line.size() > kTemplateLineLength) line.resize(kTemplateLineLength);
    lines.push_back(line);
  }
  platform::Check(reader.Error(), path);
  reader.Close();
  return lines;
}

}  // namespace

std::string ExpandStatement(std::span<const std::string> template_lines,
                            const records::CallerRecord& user, const StatementContext& context,
                            const ListingWriter& listing) {
  const UserKeywords keywords = KeywordsOf(user);
  std::string text;
  PendingText pending;
  bool long_line = false;
  for (const std::string& template_line : template_lines) {
    std::string line = template_line.substr(0, kTemplateLineLength);
    // An empty line after a wrapped one ends the carried paragraph.
    if (line.empty() && long_line) {
      line = "\r";
      long_line = false;
    }
    ReplaceKeywords(line, keywords, context, listing, text);
    pending.Append(line);
    pending.Append(" ");
    if (pending.size() > kStatementWidth) long_line = true;
    pending.WriteLine(text);
  }
  while (!pending.empty()) pending.WriteLine(text);
  return text;
}

std::string CallListingLine(std::uint64_t number, const records::CallRecord& call) {
  std::string line = " ";
  line += RightAligned(std::to_string(number), 4);
  line += "   ";
  line += LeftAligned(call.AreaCode.view(), 16);
  line += call.CallDate.view();
  line += "    ";
  line += call.LogonTime.view();
  line += " ";
  line += call.Duration.view();
  line += "  ";
  line += LeftAligned(call.PeriodName.view(), 13);
  line += LeftAligned(call.ZoneName.view(), 12);
  line += RightAligned(Format("%.0f", std::round(call.Units.value()) + 0.0), 4);
  return line;
}

std::string CallListingHeader() {
  return "\r\n\xDA" + std::string(76, '\xC4') +
         "\xBF\r\n"
         "\xB3 Nr.   Vorwahl         Datum    Logon Minuten Tarif        Zone        Einh.\xB3\r\n"
         "\xC0" +
         std::string(76, '\xC4') + "\xD9\r\n";
}

std::string CallListingFooter(double unit_total) {
  return std::string(79, '\xC4') + "\r\n  Einheiten Gesamt: " + Format("%.0f", unit_total + 0.0) +
         "        Kosten Gesamt: " + Format("%.2f", unit_total * kPricePerUnit) + " DM\r\n\r\n";
}

bool WriteCallListing(std::span<const ListedCall> calls, std::string& text) {
  text += CallListingHeader();
  double unit_total = 0.0;
  for (const ListedCall& listed : calls) {
    text += CallListingLine(listed.number, listed.call);
    text += "\r\n";
    unit_total += std::trunc(listed.call.Units.value());
  }
  text += CallListingFooter(unit_total);
  return !calls.empty();
}

std::vector<std::string> MessageBlocks(std::string_view statement_text) {
  std::vector<std::string> blocks;
  blocks.reserve((kPidKludge.size() + statement_text.size()) / kMessageBlockSize + 2);
  blocks.emplace_back(kPidKludge);
  for (std::size_t at = 0; at < statement_text.size();) {
    std::string& last = blocks.back();
    const std::size_t take = std::min(kMessageBlockSize - last.size(), statement_text.size() - at);
    last.append(statement_text.substr(at, take));
    at += take;
    if (last.size() == kMessageBlockSize) blocks.emplace_back();
  }
  return blocks;
}

namespace {

// A user's calls as the call database holds them, gathered in one pass for all users due today
// instead of a pass over the whole file per statement.
struct CallIndex {
  bool readable = false;  // false: the call database could not be opened
  std::unordered_map<std::string, std::vector<std::pair<std::uint64_t, RawRecord<99>>>, NameHash,
                     std::equal_to<>>
      calls;
};

CallIndex IndexCalls(const std::string& call_path, const std::vector<std::string>& due_names) {
  CallIndex index;
  for (const std::string& name : due_names) index.calls.try_emplace(name);
  CallFile calls;
  if (OpenWithRetry(calls.file(), call_path, Access::kReadOnly, Share::kDenyNone, kRetryTicks) !=
      0) {
    return index;
  }
  index.readable = true;
  records::RecordReader<RawRecord<records::kCallRecordSize>> reader(calls, 0, 1 << 20);
  for (;;) {
    std::span<const std::uint8_t> raw;
    platform::Check(reader.NextRaw(raw), call_path);
    if (raw.empty()) break;
    const auto found = index.calls.find(NameIn(raw));
    if (found != index.calls.end()) {
      found->second.emplace_back(reader.Index() + 1, RawRecord<99>::Decode(raw));
    }
  }
  calls.Close();
  return index;
}

}  // namespace

std::uint64_t CreateStatements(UtilState& state, const std::string& template_path) {
  const rafiles::MessageArea area = FindMessageArea(state);
  // The board counts of the Hudson base cover boards 1 to 200 only.
  if (!area.IsJam && !msgbase::IsValidHudsonBoard(area.AreaNumber)) {
    state.FatalStop("Error: Hudson-Area #" + Num(area.AreaNumber) +
                        " liegt nicht im Bereich 1 bis 200.",
                    "Error: Die in ZEVANO.CFG angegebene Hudson-Area " + Num(area.AreaNumber) +
                        " liegt nicht im Bereich 1 bis 200");
  }

  const std::string caller_path = state.program_dir + std::string(kCallerBaseName);
  const std::string call_path = state.program_dir + std::string(kCallBaseName);
  const std::string temp_path = state.program_dir + std::string(kStatementTempName);

  // Held while LastStatementDate is written, so that a packing elsewhere cannot lose it.
  platform::NamedLock caller_lock;
  AcquireDatabaseLock(caller_lock, caller_path);
  StepLine("ZeVaNo-Userbase oeffnen");
  CallerFile callers;
  OpenOrCreate(callers, caller_path, Access::kReadWrite, Share::kDenyNone, kRetryTicks);
  const std::uint64_t caller_count = CountOrStop(callers, caller_path);
  StepResult("OK (" + Num(caller_count) + " Eintraege)");
  state.WriteLogLine(4, "ZeVaNo-Userbase wurde geoeffnet (" + Num(caller_count) + " Eintraege)");

  StatementContext context;
  context.sender = state.settings.statement_from;
  context.bbs_name = state.bbs_name;
  StepLine("Bestimme Database-Zeitraum");
  {
    CallFile calls;
    OpenOrCreate(calls, call_path, Access::kReadOnly, Share::kDenyNone, kCallBaseRetryTicks);
    const std::uint64_t count = CountOrStop(calls, call_path);
    state.WriteLogLine(4, "ZeVaNo-Database wurde geoeffnet (" + Num(count) + " Eintraege)");
    if (count > 0) {
      RawRecord<records::kCallRecordSize> first, last;
      platform::Check(calls.ReadAt(0, first), call_path);
      platform::Check(calls.ReadAt(count - 1, last), call_path);
      context.von = records::GetText<5>(first.bytes, 47).str();
      context.bis = records::GetText<5>(last.bytes, 47).str();
      state.WriteLogLine(3, "ZeVaNo-Database umfasst Zeitraum vom " + context.von + " bis " +
                                context.bis);
      StepResult(context.von + " - " + context.bis);
    } else {
      // Without calls there is no period, and nobody gets a statement.
      state.WriteLogLine(3, "ZeVaNo-Database ist leer, kein Zeitraum");
      StepResult("keine Eintraege");
    }
    StepLine("ZeVaNo-Database schliessen");
    platform::Check(calls.Close(), call_path);
    state.WriteLogLine(4, "ZeVaNo-Database wurde geschlossen");
    StepResult("OK");
  }

  StepLine("Erstelle Monatsabrechnungen");
  state.WriteLogLine(2, "Monatsabrechnungen werden erstellt");
  const platform::DateTime today = platform::CurrentClock().Now();
  const std::string today_text = TodayText(today);

  std::vector<RawRecord<records::kCallerRecordSize>> users;
  platform::Check(callers.ReadRange(0, caller_count, users), caller_path);
  auto is_due = [&](const RawRecord<records::kCallerRecordSize>& raw) {
    return raw.bytes[kStatementDayOffset] == today.day &&
           !IsToday(records::GetText<8>(raw.bytes, kLastStatementDateOffset), today);
  };
  std::vector<std::string> due_names;
  for (const auto& raw : users) {
    if (is_due(raw)) due_names.emplace_back(NameIn(raw.bytes));
  }

  std::optional<std::vector<std::string>> template_lines;  // read at the first statement due
  std::optional<CallIndex> index;
  bool call_found = false;  // the call-found flag: set by a listing that listed a call
  std::uint64_t posted = 0;
  {
    ProgressBar bar(caller_count);
    for (std::uint64_t i = 0; i < users.size(); ++i) {
      const auto& raw = users[i];
      if (is_due(raw)) {
        const records::CallerRecord user = records::CallerRecord::Decode(raw.bytes);
        if (!template_lines) template_lines = ReadTemplate(template_path);
        const std::string& name = user.UserName.str();
        auto listing = [&](std::string& text) {
          call_found = false;
          if (!index) index = IndexCalls(call_path, due_names);
          if (!index->readable) {
            platform::Console& con = platform::CurrentConsole();
            con.WriteLine();
            con.WriteLine(CentredText("Datei ZEVANO.CDB nicht vorhanden oder gelocked"));
            con.Flush();
            return;
          }
          std::vector<ListedCall> listed;
          const auto found = index->calls.find(std::string_view(name));
          if (found != index->calls.end()) {
            listed.reserve(found->second.size());
            for (const auto& [number, call] : found->second) {
              listed.push_back({number, records::CallRecord::Decode(call.bytes)});
            }
          }
          call_found = WriteCallListing(listed, text);
        };
        const std::string text = ExpandStatement(*template_lines, user, context, listing);
        const std::vector<std::string> blocks =
            MessageBlocks(ThroughTemporaryFile(temp_path, text));
        state.WriteLogLine(5, "Abrechnung faellig fuer " + name);

        bool done = true;
        if (call_found) {
          msgbase::OutgoingMessage message;
          message.from = state.settings.statement_from;
          message.to = name;
          message.subject = state.settings.statement_subject;
          for (const std::string& block : blocks) message.text += block;
          message.netmail = area.IsNetmail;
          message.origin = {state.ra_address[0], state.ra_address[1], state.ra_address[2],
                            state.ra_address[3]};
          message.destination = message.origin;
          const msgbase::PostResult result =
              area.IsJam ? msgbase::WriteJamMessage(area.JamBase, message)
                         : msgbase::WriteHudsonMessage(state.ra_msgbase_dir, area.AreaNumber,
                                                       message);
          if (result.ok()) {
            state.WriteLogLine(4, "Abrechnung wurde erstellt fuer " + name);
            ++posted;
          } else {
            // Not recorded as done: the next run of the day tries again.
            done = false;
            const std::string failure = "Abrechnung fuer " + name +
                                        " konnte nicht geschrieben werden: " +
                                        msgbase::DescribeFailure(result);
            ErrorLine("Error: " + failure);
            state.WriteLogLine(1, "Error: " + failure);
          }
        } else {
          state.WriteLogLine(5, "Abrechnung nicht erstellt (kein Anruf im Abrechnungszeitraum)");
        }

        if (done) {
          platform::Check(callers.Update(i,
                                         [&](RawRecord<records::kCallerRecordSize>& r) {
                                           if (NameIn(r.bytes) != name) return;
                                           records::PutText(r.bytes, kLastStatementDateOffset,
                                                           records::ShortText<8>(today_text));
                                         }),
                          caller_path);
        }
      }
      bar.Advance(i + 1);
    }
  }
  StepResult(std::string(32, '\b') + " " + Num(posted) + " Abrechnungen erstellt ");
  state.WriteLogLine(2, Num(posted) + " Abrechnungen erstellt");

  StepLine("ZeVaNo-Userbase schliessen");
  platform::Check(callers.Close(), caller_path);
  state.WriteLogLine(4, "ZeVaNo-Userbase wurde geschlossen");
  StepResult("OK");
  return posted;
}

}  // namespace zevano::util
