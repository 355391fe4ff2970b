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

// One pass over USERS.BBS, offering the name of every RemoteAccess user.
void OfferRaUserNames(RaUsers &users, const std::string &path, NamePresence &presence) {
  ScanRecordChunks(users.file(), rafiles::kUserRecordSize, 0, path,
                   [&](std::span<const std::uint8_t> chunk, std::uint64_t) {
                     for (std::size_t at = 0; at < chunk.size(); at += rafiles::kUserRecordSize)
                       presence.Offer(NameIn(chunk.subspan(at, rafiles::kUserRecordSize)));
                   });
}

// A filter over a few thousand names (32 bits or more for each, two of them set per name):
// whether a name may be among them, or certainly is not; it lets through about one name in
// four hundred of the others. Its keys are quickly had from the name's last eight characters
// and its length; a name it lets through is looked up in the tables themselves, each lookup a
// miss or two in the processor's caches.
class WatchFilter {
public:
  explicit WatchFilter(std::size_t names) {
    std::size_t bits = 1024;
    int shift = 64 - 10;
    while (bits < names * 32) {
      bits *= 2;
      --shift;
    }
    words_.assign(bits / 64, 0);
    shift_ = shift;
  }
  void Add(std::string_view name) {
    const Keys k = KeysOf(name);
    words_[k.first >> 6] |= std::uint64_t{1} << (k.first & 63);
    words_[k.second >> 6] |= std::uint64_t{1} << (k.second & 63);
  }
  [[nodiscard]] bool MayHold(std::string_view name) const {
    const Keys k = KeysOf(name);
    return (words_[k.first >> 6] >> (k.first & 63) & words_[k.second >> 6] >> (k.second & 63) &
            1) != 0;
  }

private:
  struct Keys {
    std::size_t first, second;
  };
  [[nodiscard]] Keys KeysOf(std::string_view name) const {
    std::uint64_t w = 0;
    if (name.size() >= 8)
      std::memcpy(&w, name.data() + name.size() - 8, 8);
    else
      std::memcpy(&w, name.data(), name.size());
    std::uint64_t h = (w ^ (name.size() * 0x9E3779B97F4A7C15ULL)) * 0xC2B2AE3D27D4EB4FULL;
    const auto first = static_cast<std::size_t>(h >> shift_);
    h = (h ^ (h >> 29)) * 0x9E3779B97F4A7C15ULL; // the second key from bits mixed once more
    return {first, static_cast<std::size_t>(h >> shift_)};
  }
  std::vector<std::uint64_t> words_;
  int shift_ = 54;
};

// Whether calls are older than the holding time, fast: a call's day number is the first of its
// month's (remembered for the month of the call before, as the calls mostly come in date order,
// and for the months met before) plus its day, read straight from the record when the month's
// two digits are digits.
class AgeCheck {
public:
  AgeCheck(const platform::DateTime &today, std::int64_t holding_days)
      : limit_(DayNumber(today.year, today.month, today.day) - holding_days),
        holding_days_(holding_days), today_date_(today) {}
  // Its age in days is above the holding time.
  [[nodiscard]] bool Older(std::span<const std::uint8_t> call) {
    const std::uint8_t len = call[call_off::kCallDate];
    const char m1 = static_cast<char>(call[call_off::kCallDate + 4]);
    const char m2 = static_cast<char>(call[call_off::kCallDate + 5]);
    if (len != 5 || m1 < '0' || m1 > '9' || m2 < '0' || m2 > '9') [[unlikely]]
      return CallAgeInDays(call, today_date_) > holding_days_;
    const std::int64_t month = (m1 - '0') * 10 + (m2 - '0');
    std::int64_t year = records::GetWord(call, call_off::kCallYear);
    if (year <= 100)
      year += 1900;
    if (const std::int64_t key = year * 128 + month; key != month_key_) [[unlikely]] {
      // Calls of a few months mixed: the months met before are remembered as well.
      Month &m = months_[static_cast<std::size_t>(key) & (months_.size() - 1)];
      if (m.key != key)
        m = Month{key, DayNumber(year, month, 1)};
      month_key_ = key;
      month_first_ = m.first;
    }
    // today - (first + day - 1) > holding, without the subtraction from today per call.
    return month_first_ + records::GetWord(call, call_off::kCallDay) - 1 < limit_;
  }

private:
  std::int64_t limit_; // the day number of the oldest day kept
  std::int64_t holding_days_;
  platform::DateTime today_date_;
  struct Month {
    std::int64_t key = -1; // year * 128 + month
    std::int64_t first = 0;
  };
  std::int64_t month_key_ = -1; // the month of the call before
  std::int64_t month_first_ = 0;
  std::array<Month, 64> months_{};
};

} // namespace

std::int64_t DayNumber(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Carry the month into the year (floor division), then count from a March-based year so that
  // the leap day falls at its end.
  std::int64_t m0 = month - 1;
  year += m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12);
  m0 -= 12 * (m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12));
  const std::int64_t m = m0 + 1; // 1..12
  const std::int64_t y = m <= 2 ? year - 1 : year;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (m + 9) % 12; // March = 0
  const std::int64_t doy = (153 * mp + 2) / 5;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe + (day - 1);
}

std::int64_t CallAgeInDays(std::span<const std::uint8_t> call, const platform::DateTime &today) {
  const auto date = records::GetText<5>(call, call_off::kCallDate);
  const std::string_view month_text =
      date.size() > 3 ? date.view().substr(3, 2) : std::string_view{};
  const std::int64_t month = records::NumberOrZero(month_text);
  const std::int64_t day = records::GetWord(call, call_off::kCallDay);
  std::int64_t year = records::GetWord(call, call_off::kCallYear);
  if (year <= 100)
    year += 1900;
  return DayNumber(today.year, today.month, today.day) - DayNumber(year, month, day);
}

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
      BlockWriter out(temp, temp_caller_path, write_buffer);
      ScanRecordChunks(callers.file(), kCaller, 0, caller_path,
                       [&](std::span<const std::uint8_t> chunk, std::uint64_t) {
                         // Runs of live records go over at once.
                         std::size_t run = 0;
                         for (std::size_t at = 0; at < chunk.size(); at += kCaller) {
                           if (chunk[at + caller_off::kDeletedMark] == 0)
                             continue;
                           out.Append(chunk.subspan(run, at - run));
                           run = at + kCaller;
                         }
                         out.Append(chunk.subspan(run));
                       });
      out.Finish();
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
  // A large copy is written from a large page: the system's work per megabyte written past
  // the cache falls to a fraction, far more than getting the page costs.
  constexpr std::uint64_t kLargeCopyBytes = 128 * 1024 * 1024;
  if (call_count * records::kCallRecordSize >= kLargeCopyBytes)
    write_buffer = platform::PageBuffer(platform::PageBuffer::kLargePage, /*large_pages=*/true);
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
  const bool detail_log = LogWants(state, 5);
  AgeCheck older(today, holding_days);
  auto log_aged = [&](std::uint64_t n) {
    if (detail_log)
      state.WriteLogLine(5,
                         "Database-Eintrag #" + Num(n) + " geloescht (Haltezeit ueberschritten)");
  };
  const bool check_due = !digest.due.empty();
  const bool check_names = check_due || !removed.empty();
  // One look per call tells whether its name may be a removed or a due caller's.
  WatchFilter watched(removed.size() + digest.due.size());
  for (std::size_t k = 0; k < removed.size(); ++k)
    watched.Add(removed.Name(k));
  for (std::size_t k = 0; k < digest.due.size(); ++k)
    watched.Add(digest.due.Name(k));
  if (check_due) {
    // Room for about twice the due callers' share of the calls, in address space only: memory
    // is taken as the calls come, and the list is not moved while it grows.
    const std::uint64_t live = std::max<std::uint64_t>(1, caller_count - counts.removed_users);
    const std::uint64_t share = call_count / live * digest.due.size();
    digest.due_calls.reserve(static_cast<std::size_t>(std::min(call_count, 2 * share + 64)));
  }
  // The calls kept before the first dropped one are copied only when a call is dropped: a
  // maintenance that drops nothing writes nothing (its copy would be thrown away). The calls
  // are read a chunk at a time; the runs of kept ones go to the copy's buffer.
  {
    constexpr std::size_t kSize = records::kCallRecordSize;
    constexpr std::size_t kChunkCalls = 2 * kScanChunkBytes / kSize;
    std::vector<std::uint8_t> buffer(kChunkCalls * kSize);
    BlockWriter copy(temp_calls, temp_call_path, write_buffer);
    std::vector<std::span<const std::uint8_t>> runs;
    std::vector<std::size_t> drops; // positions in the chunk
    struct Candidate {
      std::size_t at;       // position in the chunk
      std::uint64_t number; // its record number in the purged database
      std::uint64_t hash;   // of its name
    };
    std::vector<Candidate> candidates;
    ProgressBar bar(state.console, call_count);
    std::uint64_t index = 0; // records read so far
    for (;;) {
      std::size_t got = 0;
      platform::Check(calls.file().ReadAt(index * kSize, buffer, got), call_path);
      const std::size_t whole = got / kSize;
      drops.clear();
      // Summed in registers, in file order as before: the same double.
      double units = digest.units;
      std::uint64_t kept = digest.records;
      for (std::size_t i = 0; i < whole; ++i) {
        const std::span<const std::uint8_t> raw(buffer.data() + i * kSize, kSize);
        const std::uint64_t n = index + i + 1;
        const std::string_view name = NameIn(raw);
        const bool watch = check_names && watched.MayHold(name);
        if (!watch) [[likely]] {
          // Most calls are neither a removed nor a due caller's: only their age counts.
          if (older.Older(raw)) [[unlikely]] {
            log_aged(n);
            drops.push_back(i);
          } else {
            units += Real48Value(raw.data() + call_off::kUnits);
            ++kept;
          }
          bar.Advance(n);
          continue;
        }
        const std::uint64_t hash = NameTable::RecordHash(raw);
        bool dropped = false;
        if (!removed.empty()) {
          if (const std::size_t found = removed.Lookup(name, hash); found != NameTable::kNotFound) {
            if (detail_log) {
              state.WriteLogLine(5, "Database-Eintrag #" + Num(n) + " geloescht (User " +
                                        std::string(removed.Name(found)) + " unbekannt)");
            }
            dropped = true;
          }
        }
        if (!dropped && older.Older(raw)) {
          log_aged(n);
          dropped = true;
        }
        if (dropped) {
          drops.push_back(i);
        } else {
          units += Real48Value(raw.data() + call_off::kUnits);
          ++kept;
          if (check_due) {
            digest.due.Prefetch(hash);
            candidates.push_back({i, kept, hash});
          }
        }
        bar.Advance(n);
      }
      digest.units = units;
      digest.records = kept;
      // The kept calls that may be a due caller's, looked up after the chunk: the table of
      // due callers leaves the processor's caches while the chunk is read, so its slots are
      // fetched while the chunk is gone through, and the names in them a few lookups ahead.
      constexpr std::size_t kAhead = 16;
      for (std::size_t k = 0; k < candidates.size() && k < kAhead; ++k)
        digest.due.PrefetchName(candidates[k].hash);
      for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (k + kAhead < candidates.size())
          digest.due.PrefetchName(candidates[k + kAhead].hash);
        const Candidate &c = candidates[k];
        const std::span<const std::uint8_t> raw(buffer.data() + c.at * kSize, kSize);
        if (const std::size_t due = digest.due.Lookup(NameIn(raw), c.hash);
            due != NameTable::kNotFound) {
          DueCall &call = digest.due_calls.emplace_back();
          call.due = static_cast<std::uint32_t>(due);
          call.number = c.number;
          std::memcpy(call.fields.data(), raw.data() + kListingFirst, call.fields.size());
        }
      }
      candidates.clear();
      if (!drops.empty() && counts.dropped_calls == 0) {
        // The first dropped call: the copy is made. Room for all calls is set aside at once
        // (what is left over is given back at the end); the calls before this chunk all stay.
        (void)temp_calls.Reserve(call_count * kSize);
        copy.AppendFrom(calls.file(), call_path, index * kSize);
      }
      counts.dropped_calls += drops.size();
      if (counts.dropped_calls > 0 && whole > drops.size()) {
        // The runs of kept calls between the dropped ones.
        runs.clear();
        std::size_t run = 0; // start of the run of kept calls before the next drop
        drops.push_back(whole);
        for (const std::size_t drop : drops) {
          if (drop > run)
            runs.emplace_back(buffer.data() + run * kSize, (drop - run) * kSize);
          run = drop + 1;
        }
        copy.Append(runs);
      }
      index += whole;
      if (got < buffer.size())
        break;
    }
    if (counts.dropped_calls > 0) {
      copy.Finish();
      platform::Check(temp_calls.Truncate(), temp_call_path);
    }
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
