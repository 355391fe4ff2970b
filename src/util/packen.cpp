#include "util/packen.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/exit.h"
#include "util/block_writer.h"
#include "util/fast_scan.h"
#include "util/message_area.h"
#include "util/progress_bar.h"
#include "util/statements.h"
#include "util/statistics.h"

namespace zevano::util {
namespace {

using platform::Access;
using platform::Share;

constexpr std::size_t kCaller = records::kCallerRecordSize;

std::string_view NameIn(std::span<const std::uint8_t> record) { return RecordName(record); }

// The result text after a progress bar: backspaces over the bar, a blank and the count.
void BarResult(platform::Console &con, int backspaces, std::uint64_t count, std::string_view text) {
  con.Back(static_cast<std::size_t>(backspaces));
  StepResult(con, " " + Num(count) + std::string(text));
}

// The purge's line for each call it drops.
class DropLog final : public PurgeLog {
public:
  explicit DropLog(UtilState &state) : state_(state) {}
  void Aged(std::uint64_t n) override {
    state_.WriteLogLine(5, "Database-Eintrag #" + Num(n) + " geloescht (Haltezeit ueberschritten)");
  }
  void OfRemoved(std::uint64_t n, std::string_view name) override {
    state_.WriteLogLine(5, "Database-Eintrag #" + Num(n) + " geloescht (User " + std::string(name) +
                               " unbekannt)");
  }

private:
  UtilState &state_;
};

} // namespace

PackenRun::PackenRun(UtilState &state)
    : state_(state), call_path_(state.program_dir + std::string(kCallBaseName)),
      caller_path_(state.program_dir + std::string(kCallerBaseName)),
      temp_caller_path_(state.program_dir + std::string(kTempCallerBaseName)),
      temp_call_path_(state.program_dir + std::string(kTempCallBaseName)),
      users_path_(state.ra_msgbase_dir + std::string(kRaUsersName)), have_users_(state.ra_board) {}

void PackenRun::Run() {
  const bool statements = StatementsWanted(state_);
  Maintain(/*hold_callers=*/statements);
  if (statements)
    Statements();
  Statistics();
}

MaintenanceCounts &PackenRun::Maintain(bool hold_callers) {
  hold_callers_ = hold_callers;
  Open();
  MarkRemovedCallers();
  PackUsers();
  PurgeCalls();
  HandOver();
  return counts_;
}

// SPEICHERN on another node appends calls under the call database's lock: it waits until the
// purged copy has replaced the call database, so no call is lost with the old file.
void PackenRun::Open() {
  AcquireDatabaseLock(call_lock_, call_path_);
  OpenRaUsers();
  OpenCallers();
}

void PackenRun::OpenRaUsers() {
  StepLine(state_.console, "RA-Userbase oeffnen");
  if (!have_users_) {
    StepResult(state_.console, "keine (es wird kein User geloescht)");
    state_.WriteLogLine(3, "Keine RA-Userbase: es wird kein User geloescht");
    return;
  }
  if (OpenWithRetry(state_.clock, users_.file(), users_path_, Access::kReadOnly, Share::kDenyNone,
                    kRetryTicks) != 0) {
    state_.FatalStop("Error: Datei " + users_path_ + " kann nicht geoeffnet werden.",
                     "Error: Datei " + users_path_ + " konnte nicht geoffnet werden");
  }
  const std::uint64_t ra_count = CountOrStop(users_, users_path_);
  StepResult(state_.console, "OK (" + Num(ra_count) + " Eintraege)");
  state_.WriteLogLine(4, "RA-Userbase wurde geoeffnet (" + Num(ra_count) + " Eintraege)");
}

// The program's user base; held against other writers until it is packed.
void PackenRun::OpenCallers() {
  caller_lock_ = std::make_shared<platform::NamedLock>();
  AcquireDatabaseLock(*caller_lock_, caller_path_);
  StepLine(state_.console, "ZeVaNo-Userbase oeffnen");
  OpenOrCreate(state_.clock, callers_, caller_path_, Access::kReadWrite, Share::kDenyNone,
               kRetryTicks);
  caller_count_ = CountOrStop(callers_, caller_path_);
  StepResult(state_.console, "OK (" + Num(caller_count_) + " Eintraege)");
  state_.WriteLogLine(4, "ZeVaNo-Userbase wurde geoeffnet (" + Num(caller_count_) + " Eintraege)");
}

// Marks the callers RemoteAccess no longer knows. One pass over USERS.BBS tells which callers
// it holds, instead of a search of USERS.BBS per caller; the result is the same. The pass over
// the user base that lists its callers also finds those whose statement is due today, for the
// statements of this run.
void PackenRun::MarkRemovedCallers() {
  StepLine(state_.console, "Wartung der ZeVaNo-Userbase");
  counts_.digest.day = state_.clock.Now();
  {
    ProgressBar bar(state_.console, caller_count_);
    // The callers counted at the open; one that appeared since (another program ignoring the
    // lock) waits for the next run.
    NamePresence presence(have_users_ ? static_cast<std::size_t>(caller_count_) : 0);
    ListCallers(presence, bar);
    if (have_users_) {
      ScanRecordChunks(users_.file(), rafiles::kUserRecordSize, 0, users_path_,
                       [&](std::span<const std::uint8_t> chunk, std::uint64_t) {
                         for (std::size_t at = 0; at < chunk.size(); at += rafiles::kUserRecordSize)
                           presence.Offer(NameIn(chunk.subspan(at, rafiles::kUserRecordSize)));
                       });
      const std::vector<std::uint8_t> known = presence.Finish();
      MarkUnknown(presence, known);
      if (counts_.removed_users > 0)
        RenumberDueUsers(known);
    }
  }
  BarResult(state_.console, 28, counts_.removed_users, " User geloescht ");
  state_.WriteLogLine(2, Num(counts_.removed_users) + " User aus ZeVaNo-Database geloescht");
  CloseRaUsers();
}

// Lists the callers' names for the look into USERS.BBS and takes the due ones.
void PackenRun::ListCallers(NamePresence &presence, ProgressBar &bar) {
  CallDigest &digest = counts_.digest;
  ScanRecordChunks(callers_.file(), kCaller, 0, caller_path_,
                   [&](std::span<const std::uint8_t> chunk, std::uint64_t first) {
                     for (std::size_t at = 0; at < chunk.size(); at += kCaller) {
                       const std::uint64_t i = first + at / kCaller;
                       if (i >= caller_count_)
                         return;
                       const std::span<const std::uint8_t> raw = chunk.subspan(at, kCaller);
                       if (have_users_)
                         presence.List(NameIn(raw));
                       if (StatementDue(raw, digest.day)) {
                         digest.due.Insert(NameIn(raw));
                         if (hold_callers_) { // only handed over with the lock
                           DueUser &u = digest.due_users.emplace_back();
                           u.index = i;
                           std::copy(raw.begin(), raw.end(), u.bytes.begin());
                         }
                       }
                       bar.Advance(i + 1);
                     }
                   });
}

// The callers USERS.BBS does not hold get their mark, written into the record in place.
void PackenRun::MarkUnknown(NamePresence &presence, const std::vector<std::uint8_t> &known) {
  presence.ForEachListed([&](std::size_t i, std::string_view name) {
    if (known[i])
      return;
    static constexpr std::uint8_t kMark[1] = {1};
    platform::Check(callers_.file().WriteAt(i * kCaller + caller_off::kDeletedMark, kMark),
                    caller_path_);
    removed_.Insert(name);
    ++counts_.removed_users;
    state_.WriteLogLine(3, "User aus ZeVaNo-Database geloescht: " + std::string(name));
  });
}

// The due users' places in the packed user base; the removed ones are not due.
void PackenRun::RenumberDueUsers(const std::vector<std::uint8_t> &known) {
  std::uint64_t removed_before = 0;
  std::uint64_t at = 0;
  std::erase_if(counts_.digest.due_users, [&](DueUser &u) {
    for (; at < u.index; ++at)
      removed_before += known[at] ? 0 : 1;
    if (!known[u.index])
      return true;
    u.index -= removed_before;
    return false;
  });
}

void PackenRun::CloseRaUsers() {
  if (!have_users_)
    return;
  StepLine(state_.console, "RA-Userbase schliessen");
  users_.Close();
  state_.WriteLogLine(4, "RA-Userbase wurde geschlossen");
  StepResult(state_.console, "OK");
}

// Packs the user base when a caller was removed: the live records go to the temporary copy,
// which then takes the user base's place in one rename. Its lock is given back then, unless
// the statements of this run take the user base as it is now.
void PackenRun::PackUsers() {
  write_buffer_.emplace(BlockWriter::kBlockBytes);
  if (counts_.removed_users == 0) {
    CloseCallers();
  } else {
    TemporaryCopy placed(temp_caller_path_);
    CopyCallerBase();
    CloseCallers();
    StepLine(state_.console, "ZeVaNo-Userbase packen");
    state_.WriteLogLine(2, "ZeVaNo-Userbase wird gepackt");
    ReplaceByTemporary(temp_caller_path_, caller_path_);
    placed.Placed();
    state_.WriteLogLine(5, std::string(kTempCallerBaseName) + " nach ZEVANO.USR kopiert");
    StepResult(state_.console, "OK");
  }
  if (!hold_callers_)
    caller_lock_->Release();
}

void PackenRun::CopyCallerBase() {
  StepLine(state_.console, "Backing up ZeVaNo-Userbase");
  state_.WriteLogLine(5, "Kopiere ZeVaNo-Userbase nach " + std::string(kTempCallerBaseName));
  platform::File temp;
  platform::Check(temp.Create(temp_caller_path_, Access::kReadWrite, Share::kDenyWrite),
                  temp_caller_path_);
  (void)temp.Reserve(caller_count_ * kCaller);
  // Past the file cache as well: the statements of this run take the due users from the scan
  // of the user base and only write their dates into the packed one.
  CopyLiveCallers(callers_.file(), caller_path_, temp, temp_caller_path_, *write_buffer_);
  platform::Check(temp.Truncate(), temp_caller_path_);
  platform::Check(temp.Sync(), temp_caller_path_);
  platform::Check(temp.Close(), temp_caller_path_);
  StepResult(state_.console, "OK");
}

void PackenRun::CloseCallers() {
  StepLine(state_.console, "ZeVaNo-Userbase schliessen");
  platform::Check(callers_.Close(), caller_path_);
  state_.WriteLogLine(4, "ZeVaNo-Userbase wurde geschlossen");
  StepResult(state_.console, "OK");
}

// Replaces the call database by a copy without the removed callers' calls and without calls
// older than HALTEZEIT, when there is a call to drop; then gives its lock back.
void PackenRun::PurgeCalls() {
  CallFile calls;
  const std::uint64_t call_count = OpenCalls(calls);
  TemporaryCopy placed(temp_call_path_);
  platform::File copy;
  platform::Check(copy.Create(temp_call_path_, Access::kReadWrite, Share::kDenyWrite),
                  temp_call_path_);
  state_.WriteLogLine(5, "Schreibe temporaere Database " + std::string(kTempCallBaseName));
  CopyCalls(calls, call_count, copy);
  CloseCalls(calls, copy);
  ReplaceCalls(placed);
  call_lock_.Release();
  // The copies' buffer and the removed callers' names are done with: their memory goes back
  // before the statements take theirs.
  write_buffer_.reset();
  removed_ = NameTable();
}

std::uint64_t PackenRun::OpenCalls(CallFile &calls) {
  StepLine(state_.console, "ZeVaNo-Database oeffnen");
  OpenOrCreate(state_.clock, calls, call_path_, Access::kReadOnly, Share::kDenyNone, kRetryTicks);
  const std::uint64_t call_count = CountOrStop(calls, call_path_);
  StepResult(state_.console, "OK (" + Num(call_count) + " Eintraege)");
  state_.WriteLogLine(4, "ZeVaNo-Database wurde geoeffnet (" + Num(call_count) + " Eintraege)");
  FitCopyBuffer(*write_buffer_, call_count * records::kCallRecordSize);
  return call_count;
}

// The calls that stay, copied.
void PackenRun::CopyCalls(CallFile &calls, std::uint64_t call_count, platform::File &copy) {
  StepLine(state_.console, "Wartung der ZeVaNo-Database");
  state_.WriteLogLine(2, "Wartung der ZeVaNo-Database");
  DropLog drop_log(state_);
  const PurgeRules rules{state_.clock.Now(), state_.settings.keep_days, removed_,
                         caller_count_ - counts_.removed_users,
                         LogWants(state_, 5) ? &drop_log : nullptr};
  {
    ProgressBar bar(state_.console, call_count);
    counts_.dropped_calls = util::PurgeCalls(
        rules, {calls.file(), call_path_, call_count, copy, temp_call_path_, *write_buffer_},
        counts_.digest, bar);
  }
  ReadFirstAndLast(calls, copy);
  BarResult(state_.console, 31, counts_.dropped_calls, " Eintraege geloescht ");
  state_.WriteLogLine(3, Num(counts_.dropped_calls) + " Database-Eintraege geloescht");
}

// The first and the last call of the call database as it will be.
void PackenRun::ReadFirstAndLast(CallFile &calls, platform::File &copy) {
  CallDigest &digest = counts_.digest;
  if (digest.records == 0)
    return;
  if (counts_.dropped_calls == 0) {
    platform::Check(calls.ReadAt(0, digest.first), call_path_);
    platform::Check(calls.ReadAt(digest.records - 1, digest.last), call_path_);
    return;
  }
  platform::Check(copy.Seek(0), temp_call_path_);
  platform::Check(copy.ReadExact(digest.first.bytes), temp_call_path_);
  platform::Check(copy.Seek((digest.records - 1) * records::kCallRecordSize), temp_call_path_);
  platform::Check(copy.ReadExact(digest.last.bytes), temp_call_path_);
}

void PackenRun::CloseCalls(CallFile &calls, platform::File &copy) {
  platform::Check(copy.Sync(), temp_call_path_);
  platform::Check(copy.Close(), temp_call_path_);
  state_.WriteLogLine(5, "Temporaere Database " + std::string(kTempCallBaseName) +
                             " wurde geschlossen");
  StepLine(state_.console, "ZeVaNo-Database schliessen");
  platform::Check(calls.Close(), call_path_);
  state_.WriteLogLine(4, "ZeVaNo-Database wurde geschlossen");
  StepResult(state_.console, "OK");
}

// The call database is replaced only when a call was dropped; otherwise it stays untouched.
void PackenRun::ReplaceCalls(TemporaryCopy &placed) {
  if (counts_.dropped_calls > 0) {
    ReplaceByTemporary(temp_call_path_, call_path_);
    placed.Placed();
    state_.WriteLogLine(5, std::string(kTempCallBaseName) + " nach ZEVANO.CDB kopiert");
  } else {
    platform::Check(platform::DeleteFile(temp_call_path_), temp_call_path_);
    placed.Placed();
  }
}

// What the maintenance leaves for the statements and the statistics: the digest of the call
// database, and, for the statements, the user base's lock with the due users found under it.
void PackenRun::HandOver() {
  CallDigest &digest = counts_.digest;
  digest.callers = caller_count_ - counts_.removed_users;
  // Handed on, not shared: the statements give it back as they end, before their message
  // writer goes.
  if (hold_callers_)
    digest.caller_lock = std::move(caller_lock_);
  digest.valid = true;
}

// The statements take the user base's lock over from the digest; when they did not get as far,
// it is given back after them.
void PackenRun::Statements() {
  CreateStatements(state_, std::string(kTemplateName), &counts_.digest);
  counts_.digest.caller_lock.reset();
}

void PackenRun::Statistics() { WriteStatistics(state_, &counts_.digest); }

void RunPacken(UtilState &state) { PackenRun(state).Run(); }

MaintenanceCounts MaintainDatabases(UtilState &state, bool hold_callers) {
  PackenRun run(state);
  return std::move(run.Maintain(hold_callers));
}

} // namespace zevano::util
