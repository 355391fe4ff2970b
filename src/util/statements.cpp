#include "util/statements.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "msgbase/message.h"
#include "msgbase/message_writer.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "records/le_codec.h"
#include "records/record_file.h"
#include "records/short_text.h"
#include "records/text_helpers.h"
#include "util/call_index.h"
#include "util/message_area.h"
#include "util/packen_digest.h"
#include "util/packen_files.h"
#include "util/packen_names.h"
#include "util/progress_bar.h"
#include "util/startup.h"
#include "util/statement_intents.h"

namespace zevano::util {
namespace {

using platform::Access;
using platform::Share;

using CallerFile = records::RecordFile<RawRecord<records::kCallerRecordSize>>;
using CallFile = records::RecordFile<RawRecord<records::kCallRecordSize>>;

std::string TodayText(const platform::DateTime &today) {
  return records::TwoDigits(today.day) + "." + records::TwoDigits(today.month) + "." +
         records::TwoDigits(today.year % 100);
}

// The console and log lines of a message base that did not close cleanly.
void ReportUnclosedBase(UtilState &state, std::string_view base, int rc) {
  const std::string failure = "Messagebase " + std::string(base) +
                              " nicht korrekt geschlossen (Fehler " +
                              Num(static_cast<std::uint64_t>(rc)) + ")";
  ErrorLine("Error: " + failure);
  state.WriteLogLine(1, "Error: " + failure);
  ++state.failures;
}

// The message base of the area, as an intent names it.
std::string BaseIdentity(const rafiles::MessageArea &area, const std::string &hudson_dir) {
  if (area.IsJam)
    return "JAM " + platform::ResolvePath(area.JamBase);
  return "HMB " + platform::ResolvePath(hudson_dir) + " #" +
         Num(static_cast<std::uint64_t>(area.AreaNumber));
}

// The day after `day`.
platform::DateTime NextDay(platform::DateTime day) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (day.year % 4 == 0 && day.year % 100 != 0) || day.year % 400 == 0;
  const int in_month = day.month == 2 && leap ? 29 : kDays[(day.month + 11) % 12];
  if (++day.day > in_month) {
    day.day = 1;
    if (++day.month > 12) {
      day.month = 1;
      ++day.year;
    }
  }
  return day;
}

// The day of a LastStatementDate "dd.mm.yy" (years below 80 are 20xx).
std::optional<platform::DateTime> DayOf(std::string_view text) {
  if (text.size() != 8 || text[2] != '.' || text[5] != '.')
    return std::nullopt;
  int values[3] = {};
  for (int i = 0; i < 3; ++i) {
    const char a = text[static_cast<std::size_t>(3 * i)];
    const char b = text[static_cast<std::size_t>(3 * i + 1)];
    if (a < '0' || a > '9' || b < '0' || b > '9')
      return std::nullopt;
    values[i] = (a - '0') * 10 + (b - '0');
  }
  platform::DateTime day;
  day.day = values[0];
  day.month = values[1];
  day.year = values[2] < 80 ? 2000 + values[2] : 1900 + values[2];
  if (day.month < 1 || day.month > 12 || day.day < 1 || day.day > 31)
    return std::nullopt;
  return day;
}

// Makes the base whole after the batches `left` and finds their statements in it: the
// recipients of those written, when the run was today's (another day's users are not due).
std::vector<std::string> RecoverIntents(UtilState &state, msgbase::MessageWriter &writer,
                                        const std::vector<StatementIntent> &left,
                                        const std::string &base_identity,
                                        const std::string &today_text) {
  std::vector<std::vector<std::uint8_t>> batches;
  msgbase::MessageProbe probe;
  for (const StatementIntent &intent : left) {
    if (intent.base != base_identity || intent.day != left.front().day) {
      state.WriteLogLine(2, "Unterbrochene Abrechnungen vom " + intent.day + " fuer " +
                                intent.base + " nicht geprueft");
      continue;
    }
    batches.push_back(intent.state);
    probe.recipients.insert(probe.recipients.end(), intent.recipients.begin(),
                            intent.recipients.end());
  }
  if (batches.empty())
    return {};
  const std::optional<platform::DateTime> day = DayOf(left.front().day);
  if (day)
    probe.days = {*day, NextDay(*day)};
  probe.from = state.settings.statement_from;
  probe.subject = state.settings.statement_subject;
  probe.text_start = kPidKludge;
  state.WriteLogLine(2, "Unterbrochene Abrechnungen vom " + left.front().day + " werden geprueft");
  std::vector<std::string> found;
  if (const msgbase::PostResult r = writer.Recover(batches, probe, found); !r.ok()) {
    const std::string failure =
        "Messagebase nach unterbrochenem Lauf nicht pruefbar: " + msgbase::DescribeFailure(r);
    state.FatalStop("Error: " + failure, "Error: " + failure);
  }
  if (left.front().day != today_text)
    return {};
  return found;
}

} // namespace

std::vector<std::string> MessageBlocks(std::string_view statement_text) {
  std::vector<std::string> blocks;
  blocks.reserve((kPidKludge.size() + statement_text.size()) / kMessageBlockSize + 2);
  blocks.emplace_back(kPidKludge);
  for (std::size_t at = 0; at < statement_text.size();) {
    std::string &last = blocks.back();
    const std::size_t take = std::min(kMessageBlockSize - last.size(), statement_text.size() - at);
    last.append(statement_text.substr(at, take));
    at += take;
    if (last.size() == kMessageBlockSize)
      blocks.emplace_back();
  }
  return blocks;
}

std::uint64_t CreateStatements(UtilState &state, const std::string &template_path,
                               CallDigest *digest) {
  const rafiles::MessageArea area = FindMessageArea(state);
  // Set below, where what a written statement completes is known.
  msgbase::WrittenHandler on_written;
  msgbase::BatchHandler on_batch;
  msgbase::MessageWriterChoice choice = msgbase::MakeMessageWriter(
      area, state.ra_msgbase_dir,
      [&on_written](const msgbase::PostResult &written) { return on_written(written); },
      [&state](const msgbase::PostResult &closed) {
        ReportUnclosedBase(state, closed.file, closed.error);
      },
      [&on_batch](const msgbase::BatchIntent &batch) { return on_batch(batch); });
  if (!choice.writer)
    state.FatalStop(choice.refusal, choice.refusal_log);
  CheckStatementNeeds(state, area, template_path);
  msgbase::MessageWriter &writer = *choice.writer;

  const std::string caller_path = state.program_dir + std::string(kCallerBaseName);
  const std::string call_path = state.program_dir + std::string(kCallBaseName);

  // Held while LastStatementDate is written, so that a packing elsewhere cannot lose it; held
  // since the maintenance of this run when it hands its due users over.
  std::shared_ptr<platform::NamedLock> caller_lock;
  if (digest != nullptr && digest->caller_lock && digest->caller_lock->Held())
    caller_lock = std::move(digest->caller_lock);
  else
    caller_lock = std::make_shared<platform::NamedLock>();
  const bool held_since_maintenance = caller_lock->Held();
  AcquireDatabaseLock(*caller_lock, caller_path);
  StepLine("ZeVaNo-Userbase oeffnen");
  CallerFile callers;
  OpenOrCreate(callers, caller_path, Access::kReadWrite, Share::kDenyNone, kRetryTicks);
  const std::uint64_t caller_count = CountOrStop(callers, caller_path);
  // Opened under the user base's lock, which every run of the statements holds.
  StatementIntentFile intents;
  const std::string intent_path = state.program_dir + std::string(kStatementIntentName);
  platform::Check(intents.Open(intent_path), intent_path);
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
      context.von = records::GetText<5>(first.bytes, call_off::kCallDate).str();
      context.bis = records::GetText<5>(last.bytes, call_off::kCallDate).str();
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
  // places, for writing the date back field by field), not the whole file. The maintenance of
  // this run found them already when the user base has been locked since.
  constexpr std::size_t kCaller = records::kCallerRecordSize;
  std::vector<DueUser> due_users;
  NameTable due;
  std::vector<std::size_t> due_numbers; // each due user's number in `due`
  if (held_since_maintenance && SameDay(digest->day, today) && digest->callers == caller_count) {
    due_users = std::move(digest->due_users);
    for (const DueUser &u : due_users)
      due_numbers.push_back(due.Insert(RecordName(u.bytes)));
  } else {
    std::uint64_t seen = 0;
    ScanRecordChunks(callers.file(), kCaller, 0, caller_path,
                     [&](std::span<const std::uint8_t> chunk, std::uint64_t first) {
                       for (std::size_t at = 0;
                            at < chunk.size() && first + at / kCaller < caller_count;
                            at += kCaller) {
                         const std::span<const std::uint8_t> raw = chunk.subspan(at, kCaller);
                         ++seen;
                         if (!StatementDue(raw, today))
                           continue;
                         due_numbers.push_back(due.Insert(RecordName(raw)));
                         DueUser &u = due_users.emplace_back();
                         u.index = first + at / kCaller;
                         std::copy(raw.begin(), raw.end(), u.bytes.begin());
                       }
                     });
    // The records counted at the open must all be there.
    if (seen < caller_count)
      platform::Check(platform::dos_error::kDiskRead, caller_path);
  }

  const std::string listing_header = CallListingHeader();
  std::optional<StatementTemplate> statement_template; // read at the first statement due
  std::optional<CallIndex> index;
  bool call_found = false; // the call-found flag: set by a listing that listed a call
  std::uint64_t posted = 0;
  // A base that refuses writes refuses the next statement as well: after a few in a row the
  // rest wait for the next run (their LastStatementDate stays as it is).
  constexpr int kRefusalsToGiveUp = 3;
  int refusals = 0; // in a row

  // The writer holds statements until it has written a batch of them. A user's log lines and
  // LastStatementDate wait until his statement is on disk (and with them those of the users
  // after him), so that a caller counts as billed only with his statement written, and the log
  // reads as if each had been written at once.
  struct Pending {
    std::uint64_t index;
    std::string name;
    bool posted; // a statement was posted for him; otherwise he had no call
  };
  std::deque<Pending> pending;
  // The users whose LastStatementDate is to be written, in file order; written after each
  // statement handed to the writer, for all the users it completed.
  std::vector<std::uint64_t> dated;
  std::vector<std::uint8_t> dated_span;
  auto write_dates = [&] {
    // Only the field is written, as the other fields belong to the door. Under the user
    // base's lock (held for this whole step and taken by every program writing the file) the
    // fields of users close to one another go in one write, with the bytes between them as
    // read just before; a user alone gets his field written by itself.
    constexpr std::uint64_t kJoinBytes = 1024; // at most this far from the field before
    const records::ShortText<8> date(today_text);
    constexpr std::size_t kField = decltype(date)::kFieldSize;
    for (std::size_t a = 0; a < dated.size();) {
      std::size_t b = a + 1;
      while (b < dated.size() && dated[b] > dated[b - 1] &&
             (dated[b] - dated[b - 1]) * kCaller <= kJoinBytes)
        ++b;
      const std::uint64_t from = dated[a] * kCaller + caller_off::kLastStatementDate;
      const std::uint64_t to = dated[b - 1] * kCaller + caller_off::kLastStatementDate + kField;
      dated_span.assign(static_cast<std::size_t>(to - from), 0);
      if (b > a + 1) {
        std::size_t got = 0;
        platform::Check(callers.file().ReadAt(from, dated_span, got), caller_path);
        if (got != dated_span.size())
          platform::Check(platform::dos_error::kDiskRead, caller_path);
      }
      for (std::size_t k = a; k < b; ++k)
        records::PutText(
            dated_span,
            static_cast<std::size_t>(dated[k] * kCaller + caller_off::kLastStatementDate - from),
            date);
      platform::Check(callers.file().WriteAt(from, dated_span), caller_path);
      a = b;
    }
    dated.clear();
  };
  // The dates of the users whose statements are on disk, then the intents of their batches
  // are done with: every batch announced has been reported by the time a Post returns.
  auto settle = [&] {
    write_dates();
    platform::Check(intents.Clear(), intent_path);
  };
  auto complete = [&](const Pending &p, const msgbase::PostResult *result) {
    if (LogWants(state, 5))
      state.WriteLogLine(5, "Abrechnung faellig fuer " + p.name);
    bool done = true;
    if (result == nullptr) {
      state.WriteLogLine(5, "Abrechnung nicht erstellt (kein Anruf im Abrechnungszeitraum)");
    } else if (result->ok()) {
      if (LogWants(state, 4))
        state.WriteLogLine(4, "Abrechnung wurde erstellt fuer " + p.name);
      ++posted;
      refusals = 0;
    } else {
      // Not recorded as done: the next run of the day tries again.
      done = false;
      const std::string failure =
          "Abrechnung fuer " + p.name +
          " konnte nicht geschrieben werden: " + msgbase::DescribeFailure(*result);
      ErrorLine("Error: " + failure);
      state.WriteLogLine(1, "Error: " + failure);
      ++state.failures;
      refusals = msgbase::RefusesWrites(*result) ? refusals + 1 : 0;
      if (refusals == kRefusalsToGiveUp) {
        const std::string given_up = "Messagebase " + result->file +
                                     " nimmt nichts an: die uebrigen Abrechnungen "
                                     "folgen beim naechsten Lauf";
        ErrorLine("Error: " + given_up);
        state.WriteLogLine(1, "Error: " + given_up);
      }
    }
    if (done)
      dated.push_back(p.index);
  };
  // Completes the users without a statement at the front; once given up, nobody after.
  auto complete_unposted = [&] {
    if (refusals == kRefusalsToGiveUp)
      pending.clear();
    while (!pending.empty() && !pending.front().posted) {
      complete(pending.front(), nullptr);
      pending.pop_front();
    }
  };
  auto complete_posted = [&](const msgbase::PostResult &result) {
    complete_unposted();
    if (pending.empty())
      return; // given up
    complete(pending.front(), &result);
    pending.pop_front();
    complete_unposted();
  };
  on_written = [&](const msgbase::PostResult &written) {
    complete_posted(written);
    return refusals < kRefusalsToGiveUp;
  };
  const std::string base_identity = BaseIdentity(area, state.ra_msgbase_dir);
  on_batch = [&](const msgbase::BatchIntent &batch) {
    msgbase::PostResult result;
    const StatementIntent intent{today_text, base_identity, batch.state, batch.recipients};
    if (const int rc = intents.Append(intent)) {
      result.status = msgbase::PostStatus::kFileError;
      result.error = rc;
      result.file = platform::ResolvePath(intent_path);
    }
    return result;
  };
  // An error stop leaves what is held unwritten: its users are not dated.
  struct AbandonOnExit {
    msgbase::MessageWriter &writer;
    ~AbandonOnExit() { writer.Abandon(); }
  } abandon_on_exit{writer};

  // What a run stopped in the middle of its batches left: its statements that reached the
  // base count as posted; a batch cut short is taken out of the base again.
  std::vector<bool> already_posted(due_users.size(), false);
  {
    std::vector<StatementIntent> left;
    platform::Check(intents.ReadAll(left), intent_path);
    if (!left.empty()) {
      const std::vector<std::string> found =
          RecoverIntents(state, writer, left, base_identity, today_text);
      std::vector<std::string> unmatched = found;
      std::uint64_t recovered = 0;
      for (std::size_t k = 0; k < due_users.size(); ++k) {
        const std::string name(RecordName(due_users[k].bytes));
        if (const auto it = std::find(unmatched.begin(), unmatched.end(), name);
            it != unmatched.end()) {
          unmatched.erase(it);
          already_posted[k] = true;
          dated.push_back(due_users[k].index);
          ++recovered;
          state.WriteLogLine(4, "Abrechnung war schon geschrieben fuer " + name);
        }
      }
      state.WriteLogLine(2, Num(recovered) + " Abrechnungen aus dem unterbrochenen Lauf gefunden");
    }
    settle();
  }
  {
    ProgressBar bar(caller_count);
    for (std::size_t k = 0; k < due_users.size(); ++k) {
      const DueUser &due_user = due_users[k];
      if (refusals == kRefusalsToGiveUp)
        break;
      if (already_posted[k])
        continue;
      const std::uint64_t i = due_user.index;
      bar.Advance(i); // the users before it
      {
        const records::CallerRecord user = records::CallerRecord::Decode(due_user.bytes);
        if (!statement_template)
          statement_template.emplace(ReadStatementTemplate(template_path));
        const std::string &name = user.UserName.str();
        auto listing = [&](std::string &text) {
          call_found = false;
          if (!index)
            index = IndexCalls(call_path, due, digest, today);
          if (!index->readable) {
            platform::Console &con = platform::CurrentConsole();
            con.WriteLine();
            con.WriteLine(CentredText("Datei ZEVANO.CDB nicht vorhanden oder gelocked"));
            con.Flush();
            return;
          }
          // As WriteCallListing writes it, the lines straight from the calls' bytes.
          const std::span<const std::size_t> calls = index->Of(due_numbers[k]);
          // The user's calls lie scattered over the list: ask for all of them at once.
          for (const std::size_t position : calls)
            index->Prefetch(position);
          text += listing_header;
          double unit_total = 0.0;
          for (const std::size_t position : calls) {
            const DueCall &c = index->Call(position);
            AppendCallListingLine(text, c.number, c.fields);
            text += "\r\n";
            unit_total += std::trunc(Real48Value(c.fields.data() + kListingUnits));
          }
          AppendCallListingFooter(text, unit_total);
          call_found = !calls.empty();
        };
        // The MessageBlocks one after the other: the kludge line, then the text.
        msgbase::OutgoingMessage message;
        message.text.reserve(4096); // a statement of some thirty calls without growing
        message.text = kPidKludge;
        AppendStatement(message.text, *statement_template, user, context, listing);

        pending.push_back({i, name, call_found});
        if (call_found) {
          message.from = state.settings.statement_from;
          message.to = name;
          message.subject = state.settings.statement_subject;
          message.netmail = area.IsNetmail;
          message.origin = {state.ra_address[0], state.ra_address[1], state.ra_address[2],
                            state.ra_address[3]};
          message.destination = message.origin;
          // Refused at once: the statements held before it have been completed by now.
          if (const msgbase::PostResult result = writer.Post(std::move(message)); !result.ok())
            complete_posted(result);
        } else {
          complete_unposted();
        }
        settle();
      }
      bar.Advance(i + 1);
    }
    bar.Advance(caller_count);
  }
  // The statements still held.
  if (const msgbase::PostResult closed = writer.Close(); closed.error != 0)
    ReportUnclosedBase(state, closed.file, closed.error);
  complete_unposted();
  settle();
  platform::Check(intents.Close(), intent_path);
  platform::CurrentConsole().Back(32);
  StepResult(" " + Num(posted) + " Abrechnungen erstellt ");
  state.WriteLogLine(2, Num(posted) + " Abrechnungen erstellt");

  StepLine("ZeVaNo-Userbase schliessen");
  platform::Check(callers.Close(), caller_path);
  state.WriteLogLine(4, "ZeVaNo-Userbase wurde geschlossen");
  StepResult("OK");
  return posted;
}

} // namespace zevano::util
