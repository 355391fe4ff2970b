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
  ErrorLine(state.console, "Error: " + failure);
  state.WriteLogLine(1, "Error: " + failure);
  ++state.failures;
}

// The message base of the area, as an intent names it.
std::string BaseIdentity(const rafiles::MessageArea &area, const std::string &hudson_dir) {
  if (area.is_jam)
    return "JAM " + platform::ResolvePath(area.jam_base);
  return "HMB " + platform::ResolvePath(hudson_dir) + " #" +
         Num(static_cast<std::uint64_t>(area.area_number));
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

// One run of the statements: the users due today get theirs, posted through the area's
// writer. The writer holds statements until it has written a batch of them; a user's log
// lines and LastStatementDate wait until his statement is on disk (and with them those of the
// users after him), so that a caller counts as billed only with his statement written, and the
// log reads as if each had been written at once.
class StatementRun {
public:
  StatementRun(UtilState &state, const std::string &template_path, CallDigest *digest)
      : state_(state), console_(state.console), template_path_(template_path), digest_(digest),
        caller_path_(state.program_dir + std::string(kCallerBaseName)),
        call_path_(state.program_dir + std::string(kCallBaseName)),
        intent_path_(state.program_dir + std::string(kStatementIntentName)) {}
  StatementRun(const StatementRun &) = delete;
  StatementRun &operator=(const StatementRun &) = delete;
  // An error stop leaves what is held unwritten: its users are not dated.
  ~StatementRun() {
    if (writer_)
      writer_->Abandon();
  }

  std::uint64_t Run() {
    OpenWriter();
    OpenUserBase();
    DeterminePeriod();
    BeginStatements();
    if (MaintenanceFoundDueUsers())
      TakeDueUsersFromMaintenance();
    else
      FindDueUsers();
    TakeOverInterruptedRun();
    PostStatements();
    FinishStatements();
    CloseUserBase();
    return posted_;
  }

private:
  // A base that refuses writes refuses the next statement as well: after a few in a row the
  // rest wait for the next run (their LastStatementDate stays as it is).
  static constexpr int kRefusalsToGiveUp = 3;
  static constexpr std::size_t kCaller = records::kCallerRecordSize;

  struct Pending {
    std::uint64_t index;
    std::string name;
    bool posted; // a statement was posted for him; otherwise he had no call
  };

  // The area and its writer; nothing is opened yet.
  void OpenWriter() {
    area_ = FindMessageArea(state_);
    msgbase::MessageWriterChoice choice = msgbase::MakeMessageWriter(
        area_, state_.ra_msgbase_dir,
        [this](const msgbase::PostResult &written) { return OnWritten(written); },
        [this](const msgbase::PostResult &closed) {
          ReportUnclosedBase(state_, closed.file, closed.error);
        },
        [this](const msgbase::BatchIntent &batch) { return OnBatch(batch); }, state_.clock);
    if (!choice.writer)
      state_.FatalStop(choice.refusal, choice.refusal_log);
    writer_ = std::move(choice.writer);
    CheckStatementNeeds(state_, area_, template_path_);
  }

  // The user base, locked while LastStatementDate is written so that a packing elsewhere cannot
  // lose it; locked since the maintenance of this run when it hands its due users over.
  void OpenUserBase() {
    if (digest_ != nullptr && digest_->caller_lock && digest_->caller_lock->Held())
      caller_lock_ = std::move(digest_->caller_lock);
    else
      caller_lock_ = std::make_shared<platform::NamedLock>();
    held_since_maintenance_ = caller_lock_->Held();
    AcquireDatabaseLock(*caller_lock_, caller_path_);
    StepLine(console_, "ZeVaNo-Userbase oeffnen");
    OpenOrCreate(state_.clock, callers_, caller_path_, Access::kReadWrite, Share::kDenyNone,
                 kRetryTicks);
    caller_count_ = CountOrStop(callers_, caller_path_);
    // Opened under the user base's lock, which every run of the statements holds.
    platform::Check(intents_.Open(intent_path_), intent_path_);
    StepResult(console_, "OK (" + Num(caller_count_) + " Eintraege)");
    state_.WriteLogLine(4,
                        "ZeVaNo-Userbase wurde geoeffnet (" + Num(caller_count_) + " Eintraege)");
  }

  // The period of the statements: the dates of the first and the last call.
  void DeterminePeriod() {
    context_.sender = state_.settings.statement_from;
    context_.bbs_name = state_.bbs_name;
    StepLine(console_, "Bestimme Database-Zeitraum");
    CallFile calls;
    OpenOrCreate(state_.clock, calls, call_path_, Access::kReadOnly, Share::kDenyNone,
                 kCallBaseRetryTicks);
    const std::uint64_t count = CountOrStop(calls, call_path_);
    state_.WriteLogLine(4, "ZeVaNo-Database wurde geoeffnet (" + Num(count) + " Eintraege)");
    if (count > 0) {
      RawRecord<records::kCallRecordSize> first, last;
      platform::Check(calls.ReadAt(0, first), call_path_);
      platform::Check(calls.ReadAt(count - 1, last), call_path_);
      context_.first_call_date = records::GetText<5>(first.bytes, call_off::kCallDate).str();
      context_.last_call_date = records::GetText<5>(last.bytes, call_off::kCallDate).str();
      state_.WriteLogLine(3, "ZeVaNo-Database umfasst Zeitraum vom " + context_.first_call_date +
                                 " bis " + context_.last_call_date);
      StepResult(console_, context_.first_call_date + " - " + context_.last_call_date);
    } else {
      // Without calls there is no period, and nobody gets a statement.
      state_.WriteLogLine(3, "ZeVaNo-Database ist leer, kein Zeitraum");
      StepResult(console_, "keine Eintraege");
    }
    StepLine(console_, "ZeVaNo-Database schliessen");
    platform::Check(calls.Close(), call_path_);
    state_.WriteLogLine(4, "ZeVaNo-Database wurde geschlossen");
    StepResult(console_, "OK");
  }

  // The statements are for today's date, read once.
  void BeginStatements() {
    StepLine(console_, "Erstelle Monatsabrechnungen");
    state_.WriteLogLine(2, "Monatsabrechnungen werden erstellt");
    today_ = state_.clock.Now();
    today_text_ = TodayText(today_);
  }

  // Whether the maintenance of this run found today's due users in the user base as it is
  // now: locked since, taken for today, and no record added or removed in between.
  [[nodiscard]] bool MaintenanceFoundDueUsers() const {
    return held_since_maintenance_ && SameDay(digest_->day, today_) &&
           digest_->callers == caller_count_;
  }
  void TakeDueUsersFromMaintenance() {
    due_users_ = std::move(digest_->due_users);
    for (const DueUser &u : due_users_)
      due_numbers_.push_back(due_.Insert(RecordName(u.bytes)));
  }
  // One pass over the user base finds the users due; their records are kept (with their
  // places, for writing the date back field by field), not the whole file.
  void FindDueUsers() {
    std::uint64_t seen = 0;
    ScanRecordChunks(callers_.file(), kCaller, 0, caller_path_,
                     [&](std::span<const std::uint8_t> chunk, std::uint64_t first) {
                       for (std::size_t at = 0;
                            at < chunk.size() && first + at / kCaller < caller_count_;
                            at += kCaller) {
                         const std::span<const std::uint8_t> raw = chunk.subspan(at, kCaller);
                         ++seen;
                         if (!StatementDue(raw, today_))
                           continue;
                         due_numbers_.push_back(due_.Insert(RecordName(raw)));
                         DueUser &u = due_users_.emplace_back();
                         u.index = first + at / kCaller;
                         std::copy(raw.begin(), raw.end(), u.bytes.begin());
                       }
                     });
    // The records counted at the open must all be there.
    if (seen < caller_count_)
      platform::Check(platform::dos_error::kDiskRead, caller_path_);
  }

  // What a run stopped in the middle of its batches left: its statements that reached the
  // base count as posted; a batch cut short is taken out of the base again.
  void TakeOverInterruptedRun() {
    base_identity_ = BaseIdentity(area_, state_.ra_msgbase_dir);
    already_posted_.assign(due_users_.size(), false);
    std::vector<StatementIntent> left;
    platform::Check(intents_.ReadAll(left), intent_path_);
    if (!left.empty())
      MarkRecovered(RecoverIntents(state_, *writer_, left, base_identity_, today_text_));
    Settle();
  }
  // The due users whose statements the interrupted run wrote, one for each found.
  void MarkRecovered(std::vector<std::string> unmatched) {
    std::uint64_t recovered = 0;
    for (std::size_t k = 0; k < due_users_.size(); ++k) {
      const std::string name(RecordName(due_users_[k].bytes));
      if (const auto it = std::find(unmatched.begin(), unmatched.end(), name);
          it != unmatched.end()) {
        unmatched.erase(it);
        already_posted_[k] = true;
        dated_.push_back(due_users_[k].index);
        ++recovered;
        state_.WriteLogLine(4, "Abrechnung war schon geschrieben fuer " + name);
      }
    }
    state_.WriteLogLine(2, Num(recovered) + " Abrechnungen aus dem unterbrochenen Lauf gefunden");
  }

  void PostStatements() {
    ProgressBar bar(console_, caller_count_);
    for (std::size_t k = 0; k < due_users_.size(); ++k) {
      if (refusals_ == kRefusalsToGiveUp)
        break;
      if (already_posted_[k])
        continue;
      const std::uint64_t i = due_users_[k].index;
      bar.Advance(i); // the users before it
      PostStatementOf(k);
      bar.Advance(i + 1);
    }
    bar.Advance(caller_count_);
  }

  // The statement of due user k, handed to the writer when it lists a call.
  void PostStatementOf(std::size_t k) {
    const records::CallerRecord user = records::CallerRecord::Decode(due_users_[k].bytes);
    if (!statement_template_)
      statement_template_.emplace(ReadStatementTemplate(template_path_, state_.clock));
    const std::string &name = user.UserName.str();
    // The MessageBlocks one after the other: the kludge line, then the text.
    msgbase::OutgoingMessage message;
    message.text.reserve(4096); // a statement of some thirty calls without growing
    message.text = kPidKludge;
    AppendStatement(message.text, *statement_template_, user, context_,
                    [this, k](std::string &text) { AppendListing(text, k); });

    pending_.push_back({due_users_[k].index, name, call_found_});
    if (call_found_) {
      message.from = state_.settings.statement_from;
      message.to = name;
      message.subject = state_.settings.statement_subject;
      message.netmail = area_.is_netmail;
      message.origin = {state_.ra_address[0], state_.ra_address[1], state_.ra_address[2],
                        state_.ra_address[3]};
      message.destination = message.origin;
      // Refused at once: the statements held before it have been completed by now.
      if (const msgbase::PostResult result = writer_->Post(std::move(message)); !result.ok())
        CompletePosted(result);
    } else {
      CompleteUnposted();
    }
    Settle();
  }

  // The listing of due user k's calls, as WriteCallListing writes it, the lines straight from
  // the calls' bytes; sets the call-found flag when it lists a call.
  void AppendListing(std::string &text, std::size_t k) {
    call_found_ = false;
    if (!index_)
      index_ = IndexCalls(call_path_, due_, digest_, today_, state_.clock);
    if (!index_->readable) {
      console_.WriteLine();
      console_.WriteLine(CentredText("Datei ZEVANO.CDB nicht vorhanden oder gelocked"));
      console_.Flush();
      return;
    }
    const std::span<const std::size_t> calls = index_->Of(due_numbers_[k]);
    // The user's calls lie scattered over the list: ask for all of them at once.
    for (const std::size_t position : calls)
      index_->Prefetch(position);
    text += listing_header_;
    double unit_total = 0.0;
    for (const std::size_t position : calls) {
      const DueCall &c = index_->Call(position);
      AppendCallListingLine(text, c.number, c.fields);
      text += "\r\n";
      unit_total += std::trunc(Real48Value(c.fields.data() + kListingUnits));
    }
    AppendCallListingFooter(text, unit_total);
    call_found_ = !calls.empty();
  }

  // The writer's handlers.
  bool OnWritten(const msgbase::PostResult &written) {
    CompletePosted(written);
    return refusals_ < kRefusalsToGiveUp;
  }
  msgbase::PostResult OnBatch(const msgbase::BatchIntent &batch) {
    msgbase::PostResult result;
    const StatementIntent intent{today_text_, base_identity_, batch.state, batch.recipients};
    if (const int rc = intents_.Append(intent)) {
      result.status = msgbase::PostStatus::kFileError;
      result.error = rc;
      result.file = platform::ResolvePath(intent_path_);
    }
    return result;
  }

  // The user at the front of the pending ones, with the result of his statement (none: he
  // had no call): his log lines, and his date when he is done with.
  void CompleteUser(const Pending &p, const msgbase::PostResult *result) {
    if (LogWants(state_, 5))
      state_.WriteLogLine(5, "Abrechnung faellig fuer " + p.name);
    bool done = true;
    if (result == nullptr) {
      state_.WriteLogLine(5, "Abrechnung nicht erstellt (kein Anruf im Abrechnungszeitraum)");
    } else if (result->ok()) {
      if (LogWants(state_, 4))
        state_.WriteLogLine(4, "Abrechnung wurde erstellt fuer " + p.name);
      ++posted_;
      refusals_ = 0;
    } else {
      // Not recorded as done: the next run of the day tries again.
      done = false;
      ReportRefusedStatement(p, *result);
    }
    if (done)
      dated_.push_back(p.index);
  }
  void ReportRefusedStatement(const Pending &p, const msgbase::PostResult &result) {
    const std::string failure = "Abrechnung fuer " + p.name + " konnte nicht geschrieben werden: " +
                                msgbase::DescribeFailure(result);
    ErrorLine(console_, "Error: " + failure);
    state_.WriteLogLine(1, "Error: " + failure);
    ++state_.failures;
    refusals_ = msgbase::RefusesWrites(result) ? refusals_ + 1 : 0;
    if (refusals_ == kRefusalsToGiveUp) {
      const std::string given_up = "Messagebase " + result.file +
                                   " nimmt nichts an: die uebrigen Abrechnungen "
                                   "folgen beim naechsten Lauf";
      ErrorLine(console_, "Error: " + given_up);
      state_.WriteLogLine(1, "Error: " + given_up);
    }
  }
  // Completes the users without a statement at the front; once given up, nobody after.
  void CompleteUnposted() {
    if (refusals_ == kRefusalsToGiveUp)
      pending_.clear();
    while (!pending_.empty() && !pending_.front().posted) {
      CompleteUser(pending_.front(), nullptr);
      pending_.pop_front();
    }
  }
  // The posted batch's next statement has been written or has failed.
  void CompletePosted(const msgbase::PostResult &result) {
    CompleteUnposted();
    if (pending_.empty())
      return; // given up
    CompleteUser(pending_.front(), &result);
    pending_.pop_front();
    CompleteUnposted();
  }

  // The dates of the users whose statements are on disk, then the intents of their batches
  // are done with: every batch announced has been reported by the time a Post returns.
  void Settle() {
    WriteDates();
    platform::Check(intents_.Clear(), intent_path_);
  }
  // Only the field is written, as the other fields belong to the door. Under the user base's
  // lock (held for this whole step and taken by every program writing the file) the fields of
  // users close to one another go in one write, with the bytes between them as read just
  // before; a user alone gets his field written by itself.
  void WriteDates() {
    constexpr std::uint64_t kJoinBytes = 1024; // at most this far from the field before
    const records::ShortText<8> date(today_text_);
    constexpr std::size_t kField = decltype(date)::kFieldSize;
    for (std::size_t a = 0; a < dated_.size();) {
      std::size_t b = a + 1;
      while (b < dated_.size() && dated_[b] > dated_[b - 1] &&
             (dated_[b] - dated_[b - 1]) * kCaller <= kJoinBytes)
        ++b;
      const std::uint64_t from = dated_[a] * kCaller + caller_off::kLastStatementDate;
      const std::uint64_t to = dated_[b - 1] * kCaller + caller_off::kLastStatementDate + kField;
      dated_span_.assign(static_cast<std::size_t>(to - from), 0);
      if (b > a + 1) {
        std::size_t got = 0;
        platform::Check(callers_.file().ReadAt(from, dated_span_, got), caller_path_);
        if (got != dated_span_.size())
          platform::Check(platform::dos_error::kDiskRead, caller_path_);
      }
      for (std::size_t k = a; k < b; ++k)
        records::PutText(
            dated_span_,
            static_cast<std::size_t>(dated_[k] * kCaller + caller_off::kLastStatementDate - from),
            date);
      platform::Check(callers_.file().WriteAt(from, dated_span_), caller_path_);
      a = b;
    }
    dated_.clear();
  }

  // The statements still held, the last dates, and the count on the console and in the log.
  void FinishStatements() {
    if (const msgbase::PostResult closed = writer_->Close(); closed.error != 0)
      ReportUnclosedBase(state_, closed.file, closed.error);
    CompleteUnposted();
    Settle();
    platform::Check(intents_.Close(), intent_path_);
    console_.Back(32);
    StepResult(console_, " " + Num(posted_) + " Abrechnungen erstellt ");
    state_.WriteLogLine(2, Num(posted_) + " Abrechnungen erstellt");
  }

  void CloseUserBase() {
    StepLine(console_, "ZeVaNo-Userbase schliessen");
    platform::Check(callers_.Close(), caller_path_);
    state_.WriteLogLine(4, "ZeVaNo-Userbase wurde geschlossen");
    StepResult(console_, "OK");
  }

  UtilState &state_;
  platform::Console &console_; // the run's, from its state
  const std::string &template_path_;
  CallDigest *digest_;
  const std::string caller_path_;
  const std::string call_path_;
  const std::string intent_path_;

  rafiles::MessageArea area_;
  std::unique_ptr<msgbase::MessageWriter> writer_;
  std::string base_identity_;

  // Given back, and the files closed, after the writer is abandoned and before it goes.
  std::shared_ptr<platform::NamedLock> caller_lock_;
  bool held_since_maintenance_ = false;
  CallerFile callers_;
  std::uint64_t caller_count_ = 0;
  StatementIntentFile intents_;

  StatementContext context_;
  platform::DateTime today_;
  std::string today_text_;

  std::vector<DueUser> due_users_;
  NameTable due_;
  std::vector<std::size_t> due_numbers_; // each due user's number in `due_`
  std::vector<bool> already_posted_;     // per due user: by the interrupted run

  const std::string listing_header_ = CallListingHeader();
  std::optional<StatementTemplate> statement_template_; // read at the first statement due
  std::optional<CallIndex> index_;
  bool call_found_ = false; // the call-found flag: set by a listing that listed a call
  std::uint64_t posted_ = 0;
  int refusals_ = 0; // in a row

  std::deque<Pending> pending_;
  // The users whose LastStatementDate is to be written, in file order; written after each
  // statement handed to the writer, for all the users it completed.
  std::vector<std::uint64_t> dated_;
  std::vector<std::uint8_t> dated_span_;
};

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
  return StatementRun(state, template_path, digest).Run();
}

} // namespace zevano::util
