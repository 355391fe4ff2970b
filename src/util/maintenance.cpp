#include "util/maintenance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/page_buffer.h"
#include "rafiles/user_record.h"
#include "records/call_record.h"
#include "records/caller_record.h"
#include "records/le_codec.h"
#include "records/real48.h"
#include "records/record_file.h"
#include "records/short_text.h"
#include "records/text_helpers.h"
#include "util/block_writer.h"
#include "util/fast_scan.h"
#include "util/packen_files.h"
#include "util/packen_names.h"

namespace zevano::util {
namespace {

using platform::Access;
using platform::Share;

std::string_view NameIn(std::span<const std::uint8_t> record) { return RecordName(record); }

using RaUsers = records::RecordFile<RawRecord<rafiles::kUserRecordSize>>;
using CallerFile = records::RecordFile<RawRecord<records::kCallerRecordSize>>;
using CallFile = records::RecordFile<RawRecord<records::kCallRecordSize>>;

// The result text after a progress bar: backspaces over the bar, a blank and the count.
void BarResult(platform::Console &con, int backspaces, std::uint64_t count, std::string_view text) {
  con.Back(static_cast<std::size_t>(backspaces));
  StepResult(con, " " + Num(count) + std::string(text));
}

// The maintenance's line for each call it drops.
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

// One pass over USERS.BBS, offering the name of every RemoteAccess user.
void OfferRaUserNames(RaUsers &users, const std::string &path, NamePresence &presence) {
  ScanRecordChunks(users.file(), rafiles::kUserRecordSize, 0, path,
                   [&](std::span<const std::uint8_t> chunk, std::uint64_t) {
                     for (std::size_t at = 0; at < chunk.size(); at += rafiles::kUserRecordSize)
                       presence.Offer(NameIn(chunk.subspan(at, rafiles::kUserRecordSize)));
                   });
}

} // namespace

MaintenanceCounts MaintainDatabases(UtilState &state, bool hold_callers) {
  MaintenanceCounts counts;
  const std::string call_path = state.program_dir + std::string(kCallBaseName);
  const std::string caller_path = state.program_dir + std::string(kCallerBaseName);
  const std::string temp_caller_path = state.program_dir + std::string(kTempCallerBaseName);
  const std::string temp_call_path = state.program_dir + std::string(kTempCallBaseName);

  // SPEICHERN on another node appends calls under this lock: it waits until the filtered copy
  // has replaced the call database, so no call is lost with the old file.
  platform::NamedLock call_lock;
  AcquireDatabaseLock(call_lock, call_path);

  // 1. RemoteAccess's user base.
  // A board without RemoteAccess has no user base to hold the callers against: none is removed
  // (an absent user base must never remove every caller).
  const bool have_users = state.ra_board;
  StepLine(state.console, "RA-Userbase oeffnen");
  const std::string users_path = state.ra_msgbase_dir + std::string(kRaUsersName);
  RaUsers users;
  if (!have_users) {
    StepResult(state.console, "keine (es wird kein User geloescht)");
    state.WriteLogLine(3, "Keine RA-Userbase: es wird kein User geloescht");
  } else {
    if (OpenWithRetry(users.file(), users_path, Access::kReadOnly, Share::kDenyNone, kRetryTicks) !=
        0) {
      state.FatalStop("Error: Datei " + users_path + " kann nicht geoeffnet werden.",
                      "Error: Datei " + users_path + " konnte nicht geoffnet werden");
    }
    const std::uint64_t ra_count = CountOrStop(users, users_path);
    StepResult(state.console, "OK (" + Num(ra_count) + " Eintraege)");
    state.WriteLogLine(4, "RA-Userbase wurde geoeffnet (" + Num(ra_count) + " Eintraege)");
  }

  // 2. The program's user base; held against other writers until it is packed.
  auto caller_lock = std::make_shared<platform::NamedLock>();
  AcquireDatabaseLock(*caller_lock, caller_path);
  StepLine(state.console, "ZeVaNo-Userbase oeffnen");
  CallerFile callers;
  OpenOrCreate(callers, caller_path, Access::kReadWrite, Share::kDenyNone, kRetryTicks);
  const std::uint64_t caller_count = CountOrStop(callers, caller_path);
  StepResult(state.console, "OK (" + Num(caller_count) + " Eintraege)");
  state.WriteLogLine(4, "ZeVaNo-Userbase wurde geoeffnet (" + Num(caller_count) + " Eintraege)");

  // 3. Mark the callers RemoteAccess no longer knows. One pass over USERS.BBS tells which
  // callers it holds, instead of a search of USERS.BBS per caller; the result is the same.
  // The pass over the user base that lists its callers also finds those whose statement is
  // due today, for the statements of this run.
  StepLine(state.console, "Wartung der ZeVaNo-Userbase");
  constexpr std::size_t kCaller = records::kCallerRecordSize;
  CallDigest &digest = counts.digest;
  digest.day = state.clock.Now();
  NameTable removed; // the callers removed in this run, any number of them
  {
    ProgressBar bar(state.console, caller_count);
    // The callers counted at the open; one that appeared since (another program ignoring the
    // lock) waits for the next run.
    NamePresence presence(have_users ? static_cast<std::size_t>(caller_count) : 0);
    ScanRecordChunks(callers.file(), kCaller, 0, caller_path,
                     [&](std::span<const std::uint8_t> chunk, std::uint64_t first) {
                       for (std::size_t at = 0; at < chunk.size(); at += kCaller) {
                         const std::uint64_t i = first + at / kCaller;
                         if (i >= caller_count)
                           return;
                         const std::span<const std::uint8_t> raw = chunk.subspan(at, kCaller);
                         if (have_users)
                           presence.List(NameIn(raw));
                         if (StatementDue(raw, digest.day)) {
                           digest.due.Insert(NameIn(raw));
                           if (hold_callers) { // only handed over with the lock
                             DueUser &u = digest.due_users.emplace_back();
                             u.index = i;
                             std::copy(raw.begin(), raw.end(), u.bytes.begin());
                           }
                         }
                         bar.Advance(i + 1);
                       }
                     });
    if (have_users) {
      OfferRaUserNames(users, users_path, presence);
      const std::vector<std::uint8_t> known = presence.Finish();
      presence.ForEachListed([&](std::size_t i, std::string_view name) {
        if (known[i])
          return;
        // The mark alone is written into the record in place.
        static constexpr std::uint8_t kMark[1] = {1};
        platform::Check(callers.file().WriteAt(i * kCaller + caller_off::kDeletedMark, kMark),
                        caller_path);
        removed.Insert(name);
        ++counts.removed_users;
        state.WriteLogLine(3, "User aus ZeVaNo-Database geloescht: " + std::string(name));
      });
      if (counts.removed_users > 0) {
        // The due users' places in the packed user base; the removed ones are not due.
        std::uint64_t removed_before = 0;
        std::uint64_t at = 0;
        std::erase_if(digest.due_users, [&](DueUser &u) {
          for (; at < u.index; ++at)
            removed_before += known[at] ? 0 : 1;
          if (!known[u.index])
            return true;
          u.index -= removed_before;
          return false;
        });
      }
    }
  }
  BarResult(state.console, 28, counts.removed_users, " User geloescht ");
  state.WriteLogLine(2, Num(counts.removed_users) + " User aus ZeVaNo-Database geloescht");

  // 4.
  if (have_users) {
    StepLine(state.console, "RA-Userbase schliessen");
    users.Close();
    state.WriteLogLine(4, "RA-Userbase wurde geschlossen");
    StepResult(state.console, "OK");
  }

  // One buffer for the packed user base and the purged call database in turn.
  platform::PageBuffer write_buffer(BlockWriter::kBlockBytes);

  // 5. Pack the user base when a caller was removed: the live records go to the temporary
  // copy, which then takes the user base's place in one rename.
  if (counts.removed_users > 0) {
    StepLine(state.console, "Backing up ZeVaNo-Userbase");
    state.WriteLogLine(5, "Kopiere ZeVaNo-Userbase nach " + std::string(kTempCallerBaseName));
    TemporaryCopy temp_copy(temp_caller_path);
    {
      platform::File temp;
      platform::Check(temp.Create(temp_caller_path, Access::kReadWrite, Share::kDenyWrite),
                      temp_caller_path);
      (void)temp.Reserve(caller_count * kCaller);
      // Past the file cache as well: the statements of this run take the due users from
      // the scan above and only write their dates into the packed user base.
      CopyLiveCallers(callers.file(), caller_path, temp, temp_caller_path, write_buffer);
      platform::Check(temp.Truncate(), temp_caller_path);
      platform::Check(temp.Sync(), temp_caller_path);
      platform::Check(temp.Close(), temp_caller_path);
    }
    StepResult(state.console, "OK");
    StepLine(state.console, "ZeVaNo-Userbase schliessen");
    platform::Check(callers.Close(), caller_path);
    state.WriteLogLine(4, "ZeVaNo-Userbase wurde geschlossen");
    StepResult(state.console, "OK");
    StepLine(state.console, "ZeVaNo-Userbase packen");
    state.WriteLogLine(2, "ZeVaNo-Userbase wird gepackt");
    ReplaceByTemporary(temp_caller_path, caller_path);
    temp_copy.Placed();
    state.WriteLogLine(5, std::string(kTempCallerBaseName) + " nach ZEVANO.USR kopiert");
    StepResult(state.console, "OK");
  } else {
    StepLine(state.console, "ZeVaNo-Userbase schliessen");
    platform::Check(callers.Close(), caller_path);
    state.WriteLogLine(4, "ZeVaNo-Userbase wurde geschlossen");
    StepResult(state.console, "OK");
  }
  digest.callers = caller_count - counts.removed_users;
  if (hold_callers) {
    digest.caller_lock = std::move(caller_lock);
  } else {
    caller_lock->Release();
  }

  // 6. The call database and its temporary copy.
  StepLine(state.console, "ZeVaNo-Database oeffnen");
  CallFile calls;
  OpenOrCreate(calls, call_path, Access::kReadOnly, Share::kDenyNone, kRetryTicks);
  const std::uint64_t call_count = CountOrStop(calls, call_path);
  StepResult(state.console, "OK (" + Num(call_count) + " Eintraege)");
  state.WriteLogLine(4, "ZeVaNo-Database wurde geoeffnet (" + Num(call_count) + " Eintraege)");
  FitCopyBuffer(write_buffer, call_count * records::kCallRecordSize);
  TemporaryCopy temp_calls_copy(temp_call_path);
  platform::File temp_calls;
  platform::Check(temp_calls.Create(temp_call_path, Access::kReadWrite, Share::kDenyWrite),
                  temp_call_path);
  state.WriteLogLine(5, "Schreibe temporaere Database " + std::string(kTempCallBaseName));

  // 7. Copy the calls that stay.
  StepLine(state.console, "Wartung der ZeVaNo-Database");
  state.WriteLogLine(2, "Wartung der ZeVaNo-Database");
  const platform::DateTime today = state.clock.Now();
  const std::int64_t holding_days = state.settings.keep_days;
  DropLog drop_log(state);
  const PurgeRules rules{today, holding_days, removed, caller_count - counts.removed_users,
                         LogWants(state, 5) ? &drop_log : nullptr};
  {
    ProgressBar bar(state.console, call_count);
    counts.dropped_calls = PurgeCalls(
        rules, {calls.file(), call_path, call_count, temp_calls, temp_call_path, write_buffer},
        digest, bar);
  }
  // The first and the last call of the call database as it will be.
  if (digest.records > 0) {
    if (counts.dropped_calls == 0) {
      platform::Check(calls.ReadAt(0, digest.first), call_path);
      platform::Check(calls.ReadAt(digest.records - 1, digest.last), call_path);
    } else {
      platform::Check(temp_calls.Seek(0), temp_call_path);
      platform::Check(temp_calls.ReadExact(digest.first.bytes), temp_call_path);
      platform::Check(temp_calls.Seek((digest.records - 1) * records::kCallRecordSize),
                      temp_call_path);
      platform::Check(temp_calls.ReadExact(digest.last.bytes), temp_call_path);
    }
  }
  BarResult(state.console, 31, counts.dropped_calls, " Eintraege geloescht ");
  state.WriteLogLine(3, Num(counts.dropped_calls) + " Database-Eintraege geloescht");

  // 8.
  platform::Check(temp_calls.Sync(), temp_call_path);
  platform::Check(temp_calls.Close(), temp_call_path);
  state.WriteLogLine(5, "Temporaere Database " + std::string(kTempCallBaseName) +
                            " wurde geschlossen");
  StepLine(state.console, "ZeVaNo-Database schliessen");
  platform::Check(calls.Close(), call_path);
  state.WriteLogLine(4, "ZeVaNo-Database wurde geschlossen");
  StepResult(state.console, "OK");

  // 9. Replace the call database only when a call was dropped; otherwise it stays untouched.
  if (counts.dropped_calls > 0) {
    ReplaceByTemporary(temp_call_path, call_path);
    temp_calls_copy.Placed();
    state.WriteLogLine(5, std::string(kTempCallBaseName) + " nach ZEVANO.CDB kopiert");
  } else {
    platform::Check(platform::DeleteFile(temp_call_path), temp_call_path);
    temp_calls_copy.Placed();
  }
  digest.valid = true;
  return counts;
}

} // namespace zevano::util
