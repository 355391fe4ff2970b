#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/page_buffer.h"
#include "records/call_record.h"
#include "records/le_codec.h"
#include "util/packen_digest.h"
#include "util/packen_names.h"
#include "util/progress_bar.h"

// PACKEN's passes over its large record files, made fast: a filter in front of the name
// tables, a cached age per month, lookups fetched ahead, copies written past the file cache from
// large pages. What they decide is what the plain rules below decide.
namespace zevano::util {

// Day number of a date in the Gregorian calendar; months outside 1..12 are carried into the
// year, days outside the month count on from its first day, so that any stored value ages
// without failing.
[[nodiscard]] std::int64_t DayNumber(std::int64_t year, std::int64_t month, std::int64_t day);

// Age in days of the call stored in `call` (a CallRecord's bytes) on `today`: day from
// CallDay, month from characters 4 and 5 of CallDate, year from CallYear (100 or less is 19xx).
[[nodiscard]] std::int64_t CallAgeInDays(std::span<const std::uint8_t> call,
                                         const platform::DateTime &today);

// Whether calls are older than the holding time (CallAgeInDays above it), fast: a call's day
// number is the first of its month's (remembered for the month of the call before, as the calls
// mostly come in date order, and for the months met before) plus its day, read straight from
// the record when the month's two digits are digits.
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

// The lines the purge writes for each call it drops, when the log takes them.
class PurgeLog {
public:
  virtual ~PurgeLog() = default;
  // The call numbered `number` (from 1) is older than the holding time.
  virtual void Aged(std::uint64_t number) = 0;
  // The call is one of the removed caller `name`.
  virtual void OfRemoved(std::uint64_t number, std::string_view name) = 0;
};

// What the purge of the call database keeps and drops.
struct PurgeRules {
  platform::DateTime today;
  std::int64_t holding_days = 0;
  const NameTable &removed;   // the callers removed in this run: all their calls go
  std::uint64_t live_callers; // callers left in the user base (to size the due calls' list)
  PurgeLog *detail = nullptr; // no line per dropped call without it
};

// The call database the purge reads and the empty temporary copy it writes.
struct PurgeFiles {
  platform::File &calls;
  const std::string &calls_path;
  std::uint64_t count; // records of the call database
  platform::File &copy;
  const std::string &copy_path;
  platform::PageBuffer &buffer; // the copy is written from it
};

// One pass over the call database: drops the calls of removed callers and the ones older than
// the holding time, and writes the others to the copy (past the file cache; only once a call is
// dropped, as a copy of every call would be thrown away), cut to its length. The digest gets
// the kept calls' count and units and the calls of the callers in `digest.due`. Returns the
// number of calls dropped.
std::uint64_t PurgeCalls(const PurgeRules &rules, const PurgeFiles &files, CallDigest &digest,
                         ProgressBar &bar);

// Writes the user base's records not marked deleted to the empty copy, past the file cache.
void CopyLiveCallers(platform::File &callers, const std::string &callers_path, platform::File &copy,
                     const std::string &copy_path, platform::PageBuffer &buffer);

// The buffer for a copy of `bytes`: from 128 MiB on a large page, as the system's work per
// megabyte written past the cache then falls to a fraction, far more than getting it costs.
void FitCopyBuffer(platform::PageBuffer &buffer, std::uint64_t bytes);

} // namespace zevano::util
