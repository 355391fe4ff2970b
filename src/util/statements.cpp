#include "util/statements.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <memory>

#include "msgbase/message.h"
#include "msgbase/message_writer.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/open_retry.h"
#include "platform/text_file.h"
#include "records/le_codec.h"
#include "records/record_file.h"
#include "records/short_text.h"
#include "records/text_helpers.h"
#include "tariff/costing.h"
#include "util/maintenance.h"
#include "util/message_area.h"
#include "util/packen_digest.h"
#include "util/packen_files.h"
#include "util/packen_names.h"
#include "util/startup.h"

namespace zevano::util {
namespace {

using platform::Access;
using platform::Share;

constexpr double kPricePerUnit = tariff::kUnitPrice;  // DM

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

// The value with two decimals, as printf's "%.2f" writes it (without its cost).
std::string TwoDecimals(double value) {
  char buf[400];
  const auto printed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  if (printed.ec != std::errc()) return Format("%.2f", value);
  return std::string(buf, static_cast<std::size_t>(printed.ptr - buf));
}

// A whole number held as a real, in decimal (any size; -0 is 0).
std::string WholeText(double whole) {
  if (whole > -1e15 && whole < 1e15) return std::to_string(static_cast<long long>(whole));
  return Format("%.0f", whole + 0.0);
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


std::string TodayText(const platform::DateTime& today) {
  return records::TwoDigits(today.day) + "." + records::TwoDigits(today.month) + "." +
         records::TwoDigits(today.year % 100);
}

// Reads MESSAGE.TPL once per run; its lines cut to 255 characters.
std::vector<std::string> ReadTemplate(const std::string& path) {
  platform::TextReader reader;
  const int rc =
      platform::RetryOnce([&] { return reader.Open(path, Share::kDenyWrite); }, kRetryTicks);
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
  text.reserve(4096);  // a statement of some thirty calls without growing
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
  std::string line;
  line.reserve(80);
  auto left = [&](std::string_view text, std::size_t width) {
    line += text;
    if (text.size() < width) line.append(width - text.size(), ' ');
  };
  auto right = [&](const std::string& text, std::size_t width) {
    if (text.size() < width) line.append(width - text.size(), ' ');
    line += text;
  };
  line += ' ';
  right(std::to_string(number), 4);
  line += "   ";
  left(call.AreaCode.view(), 16);
  line += call.CallDate.view();
  line += "    ";
  line += call.LogonTime.view();
  line += ' ';
  line += call.Duration.view();
  line += "  ";
  left(call.PeriodName.view(), 13);
  left(call.ZoneName.view(), 12);
  right(WholeText(std::round(call.Units.value())), 4);
  return line;
}

void AppendCallListingLine(std::string& text, std::uint64_t number,
                           std::span<const std::uint8_t> call) {
  // The line is put together in place, then appended at once.
  char line[160];
  std::size_t at = 0;
  auto put = [&](std::string_view t) {
    std::memcpy(line + at, t.data(), t.size());
    at += t.size();
  };
  auto blanks = [&](std::size_t n) {
    std::memset(line + at, ' ', n);
    at += n;
  };
  // A ShortText field of the record: its length byte (at most the field's capacity) and text.
  auto field = [&](std::size_t offset, std::size_t capacity) {
    const std::size_t n = std::min<std::size_t>(call[offset], capacity);
    return std::string_view(reinterpret_cast<const char*>(call.data()) + offset + 1, n);
  };
  auto left = [&](std::string_view t, std::size_t width) {
    put(t);
    if (t.size() < width) blanks(width - t.size());
  };
  auto right = [&](std::string_view t, std::size_t width) {
    if (t.size() < width) blanks(width - t.size());
    put(t);
  };
  line[at++] = ' ';
  char digits[24];
  const auto printed = std::to_chars(digits, digits + sizeof digits, number);
  right(std::string_view(digits, static_cast<std::size_t>(printed.ptr - digits)), 4);
  blanks(3);
  left(field(36, 10), 16);  // AreaCode
  put(field(47, 5));        // CallDate
  blanks(4);
  put(field(53, 5));  // LogonTime
  blanks(1);
  put(field(59, 6));  // Duration
  blanks(2);
  left(field(66, 10), 13);  // PeriodName
  left(field(77, 10), 12);  // ZoneName
  text.append(line, at);
  // Units: a whole number of any size (a few hundred digits at most).
  const std::string units = WholeText(std::round(Real48Value(call.data() + kUnitsOffset)));
  if (units.size() < 4) text.append(4 - units.size(), ' ');
  text += units;
}

std::string CallListingHeader() {
  return "\r\n\xDA" + std::string(76, '\xC4') +
         "\xBF\r\n"
         "\xB3 Nr.   Vorwahl         Datum    Logon Minuten Tarif        Zone        Einh.\xB3\r\n"
         "\xC0" +
         std::string(76, '\xC4') + "\xD9\r\n";
}

std::string CallListingFooter(double unit_total) {
  return std::string(79, '\xC4') + "\r\n  Einheiten Gesamt: " + WholeText(unit_total) +
         "        Kosten Gesamt: " + TwoDecimals(unit_total * kPricePerUnit) + " DM\r\n\r\n";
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

// The calls of the users due today, gathered in one pass instead of a pass over the whole
// call database per statement. With the digest of this run's maintenance (same day, every due
// user known to it, the call database still beginning with its records) only the calls
// appended since then are read.
class CallIndex {
 public:
  bool readable = false;  // false: the call database could not be opened

  // Positions (for Call) of the calls of due user number n (the numbers of `due`), in file
  // order.
  [[nodiscard]] std::span<const std::size_t> Of(std::size_t n) const {
    return std::span<const std::size_t>(order_).subspan(begin_[n], begin_[n + 1] - begin_[n]);
  }
  [[nodiscard]] const DueCall& Call(std::size_t position) const { return calls_[position]; }
  void Prefetch(std::size_t position) const noexcept {
    const auto* at = reinterpret_cast<const char*>(&calls_[position]);
    __builtin_prefetch(at);
    __builtin_prefetch(at + sizeof(DueCall) - 1);
  }
  // Takes the calls (each marked with its user's number, in file order) and groups them by
  // user; the calls themselves stay where they are.
  void Group(std::vector<DueCall> calls, std::size_t users) {
    calls_ = std::move(calls);
    begin_.assign(users + 1, 0);
    for (const DueCall& c : calls_) ++begin_[c.due + 1];
    for (std::size_t n = 0; n < users; ++n) begin_[n + 1] += begin_[n];
    std::vector<std::size_t> next(begin_.begin(), begin_.end() - 1);
    order_.resize(calls_.size());
    for (std::size_t i = 0; i < calls_.size(); ++i) order_[next[calls_[i].due]++] = i;
  }

 private:
  std::vector<DueCall> calls_;
  std::vector<std::size_t> order_;  // positions in calls_, grouped by user
  std::vector<std::size_t> begin_;
};

CallIndex IndexCalls(const std::string& call_path, const NameTable& due, CallDigest* digest,
                     const platform::DateTime& today) {
  CallIndex index;
  std::vector<DueCall> found;
  CallFile calls;
  if (OpenWithRetry(calls.file(), call_path, Access::kReadOnly, Share::kDenyNone, kRetryTicks) !=
      0) {
    index.Group(std::move(found), due.size());
    return index;
  }
  index.readable = true;
  std::uint64_t count = 0;
  platform::Check(calls.Count(count), call_path);
  std::uint64_t from = 0;
  if (digest && SameDay(digest->day, today)) {
    // The maintenance's numbers of the users due now.
    constexpr std::uint32_t kNone = 0xFFFFFFFF;
    std::vector<std::uint32_t> now_of(digest->due.size(), kNone);
    bool all_known = true;
    for (std::size_t n = 0; n < due.size() && all_known; ++n) {
      const auto k = digest->due.Find(due.Name(n));
      if (k) {
        now_of[*k] = static_cast<std::uint32_t>(n);
      } else {
        all_known = false;
      }
    }
    if (all_known && DigestFits(*digest, calls, count, call_path)) {
      // The maintenance's calls, renumbered in place.
      found = std::move(digest->due_calls);
      digest->due_calls.clear();
      std::erase_if(found, [&](DueCall& c) {
        if (now_of[c.due] == kNone) return true;
        c.due = now_of[c.due];
        return false;
      });
      from = digest->records;
    }
  }
  records::RecordReader<CallBytes> reader(calls, from, kScanChunkBytes);
  for (;;) {
    std::span<const std::uint8_t> raw;
    platform::Check(reader.NextRaw(raw), call_path);
    if (raw.empty()) break;
    if (const auto number = due.Find(RecordName(raw))) {
      found.push_back({static_cast<std::uint32_t>(*number), reader.Index() + 1,
                       CallBytes::Decode(raw)});
    }
  }
  calls.Close();
  index.Group(std::move(found), due.size());
  return index;
}

// The console and log lines of a message base that did not close cleanly.
void ReportUnclosedBase(UtilState& state, std::string_view base, int rc) {
  const std::string failure = "Messagebase " + std::string(base) +
                              " nicht korrekt geschlossen (Fehler " +
                              Num(static_cast<std::uint64_t>(rc)) + ")";
  ErrorLine("Error: " + failure);
  state.WriteLogLine(1, "Error: " + failure);
  ++state.failures;
}

}  // namespace

std::uint64_t CreateStatements(UtilState& state, const std::string& template_path,
                               CallDigest* digest) {
  const rafiles::MessageArea area = FindMessageArea(state);
  msgbase::MessageWriterChoice choice = msgbase::MakeMessageWriter(
      area, state.ra_msgbase_dir, [&state](const msgbase::PostResult& closed) {
        ReportUnclosedBase(state, closed.file, closed.error);
      });
  if (!choice.writer) state.FatalStop(choice.refusal, choice.refusal_log);
  msgbase::MessageWriter& writer = *choice.writer;

  const std::string caller_path = state.program_dir + std::string(kCallerBaseName);
  const std::string call_path = state.program_dir + std::string(kCallBaseName);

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

  // One pass over the user base finds the users due; their records are kept (with their
  // places, for writing the date back field by field), not the whole file.
  constexpr std::size_t kCaller = records::kCallerRecordSize;
  struct DueUser {
    std::uint64_t index;
    std::array<std::uint8_t, kCaller> bytes;
  };
  std::vector<DueUser> due_users;
  NameTable due;
  {
    std::uint64_t seen = 0;
    ScanRecordChunks(callers.file(), kCaller, 0, caller_path,
                     [&](std::span<const std::uint8_t> chunk, std::uint64_t first) {
      for (std::size_t at = 0; at < chunk.size() && first + at / kCaller < caller_count;
           at += kCaller) {
        const std::span<const std::uint8_t> raw = chunk.subspan(at, kCaller);
        ++seen;
        if (!StatementDue(raw, today)) continue;
        due.Insert(RecordName(raw));
        DueUser& u = due_users.emplace_back();
        u.index = first + at / kCaller;
        std::copy(raw.begin(), raw.end(), u.bytes.begin());
      }
    });
    // The records counted at the open must all be there.
    if (seen < caller_count) platform::Check(platform::dos_error::kDiskRead, caller_path);
  }

  const std::string listing_header = CallListingHeader();
  std::optional<std::vector<std::string>> template_lines;  // read at the first statement due
  std::optional<CallIndex> index;
  bool call_found = false;  // the call-found flag: set by a listing that listed a call
  std::uint64_t posted = 0;
  // A base that refuses writes refuses the next statement as well: after a few in a row the
  // rest wait for the next run (their LastStatementDate stays as it is).
  constexpr int kRefusalsToGiveUp = 3;
  int refusals = 0;  // in a row
  {
    ProgressBar bar(caller_count);
    for (const DueUser& due_user : due_users) {
      if (refusals == kRefusalsToGiveUp) break;
      const std::uint64_t i = due_user.index;
      bar.Advance(i);  // the users before it
      {
        const records::CallerRecord user = records::CallerRecord::Decode(due_user.bytes);
        if (!template_lines) template_lines = ReadTemplate(template_path);
        const std::string& name = user.UserName.str();
        auto listing = [&](std::string& text) {
          call_found = false;
          if (!index) index = IndexCalls(call_path, due, digest, today);
          if (!index->readable) {
            platform::Console& con = platform::CurrentConsole();
            con.WriteLine();
            con.WriteLine(CentredText("Datei ZEVANO.CDB nicht vorhanden oder gelocked"));
            con.Flush();
            return;
          }
          // As WriteCallListing writes it, the lines straight from the calls' bytes.
          std::span<const std::size_t> calls;
          if (const auto number = due.Find(name)) calls = index->Of(*number);
          // The user's calls lie scattered over the list: ask for all of them at once.
          for (const std::size_t position : calls) index->Prefetch(position);
          text += listing_header;
          double unit_total = 0.0;
          for (const std::size_t position : calls) {
            const DueCall& c = index->Call(position);
            AppendCallListingLine(text, c.number, c.call.bytes);
            text += "\r\n";
            unit_total += std::trunc(Real48Value(c.call.bytes.data() + kUnitsOffset));
          }
          text += CallListingFooter(unit_total);
          call_found = !calls.empty();
        };
        const std::string text = ExpandStatement(*template_lines, user, context, listing);
        if (LogWants(state, 5)) state.WriteLogLine(5, "Abrechnung faellig fuer " + name);

        bool done = true;
        if (call_found) {
          msgbase::OutgoingMessage message;
          message.from = state.settings.statement_from;
          message.to = name;
          message.subject = state.settings.statement_subject;
          // The MessageBlocks one after the other: the kludge line, then the text.
          message.text.reserve(kPidKludge.size() + text.size());
          message.text = kPidKludge;
          message.text += text;
          message.netmail = area.IsNetmail;
          message.origin = {state.ra_address[0], state.ra_address[1], state.ra_address[2],
                            state.ra_address[3]};
          message.destination = message.origin;
          const msgbase::PostResult result = writer.Post(message);
          if (result.ok()) {
            if (LogWants(state, 4)) state.WriteLogLine(4, "Abrechnung wurde erstellt fuer " + name);
            ++posted;
            refusals = 0;
          } else {
            // Not recorded as done: the next run of the day tries again.
            done = false;
            const std::string failure = "Abrechnung fuer " + name +
                                        " konnte nicht geschrieben werden: " +
                                        msgbase::DescribeFailure(result);
            ErrorLine("Error: " + failure);
            state.WriteLogLine(1, "Error: " + failure);
            ++state.failures;
            refusals = msgbase::RefusesWrites(result) ? refusals + 1 : 0;
            if (refusals == kRefusalsToGiveUp) {
              const std::string given_up =
                  "Messagebase " + result.file + " nimmt nichts an: die uebrigen Abrechnungen "
                  "folgen beim naechsten Lauf";
              ErrorLine("Error: " + given_up);
              state.WriteLogLine(1, "Error: " + given_up);
            }
          }
        } else {
          state.WriteLogLine(5, "Abrechnung nicht erstellt (kein Anruf im Abrechnungszeitraum)");
        }

        if (done) {
          // Only the field is written: the door may be changing the caller's other settings.
          std::array<std::uint8_t, 9> field{};
          records::PutText(field, 0, records::ShortText<8>(today_text));
          platform::Check(
              callers.file().WriteAt(i * records::kCallerRecordSize + kLastStatementDateOffset,
                                     field),
              caller_path);
        }
      }
      bar.Advance(i + 1);
    }
    bar.Advance(caller_count);
  }
  if (const msgbase::PostResult closed = writer.Close(); closed.error != 0)
    ReportUnclosedBase(state, closed.file, closed.error);
  platform::CurrentConsole().Back(32);
  StepResult(" " + Num(posted) + " Abrechnungen erstellt ");
  state.WriteLogLine(2, Num(posted) + " Abrechnungen erstellt");

  StepLine("ZeVaNo-Userbase schliessen");
  platform::Check(callers.Close(), caller_path);
  state.WriteLogLine(4, "ZeVaNo-Userbase wurde geschlossen");
  StepResult("OK");
  return posted;
}

}  // namespace zevano::util
