#include "util/fast_scan.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/exit.h"
#include "records/le_codec.h"
#include "records/short_text.h"
#include "records/text_helpers.h"
#include "util/block_writer.h"
#include "util/packen_files.h"

namespace zevano::util {
namespace {

constexpr std::size_t kCall = records::kCallRecordSize;
constexpr std::size_t kCaller = records::kCallerRecordSize;

std::string_view NameIn(std::span<const std::uint8_t> record) { return RecordName(record); }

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

// The pass of PurgeCalls. The calls are read a chunk at a time; most are neither a removed nor
// a due caller's and only their age is looked at. The kept calls the filter lets through are
// looked up in the due callers' table after the chunk, their lookups fetched ahead; the runs of
// kept calls go to the copy's buffer.
class CallPurge {
public:
  CallPurge(const PurgeRules &rules, const PurgeFiles &files, CallDigest &digest, ProgressBar &bar)
      : rules_(rules), files_(files), digest_(digest), bar_(bar),
        copy_(files.copy, files.copy_path, files.buffer), buffer_(kChunkCalls * kCall) {}

  std::uint64_t Run() {
    // The rules of the call-by-call look are the pass's own, so that they stay in registers.
    AgeCheck older(rules_.today, rules_.holding_days);
    WatchFilter watched(rules_.removed.size() + digest_.due.size());
    WatchNames(watched);
    for (;;) {
      std::size_t got = 0;
      platform::Check(files_.calls.ReadAt(index_ * kCall, buffer_, got), files_.calls_path);
      const std::size_t whole = got / kCall;
      SortChunk(whole, older, watched);
      TakeDueCalls();
      CopyKept(whole);
      index_ += whole;
      if (got < buffer_.size())
        break;
    }
    if (dropped_ > 0) {
      copy_.Finish();
      platform::Check(files_.copy.Truncate(), files_.copy_path);
    }
    return dropped_;
  }

private:
  static constexpr std::size_t kChunkCalls = 2 * kScanChunkBytes / kCall;
  // Due lookups fetched this far ahead of the one made.
  static constexpr std::size_t kAhead = 16;

  struct Candidate {
    std::size_t at;       // position in the chunk
    std::uint64_t number; // its record number in the purged database
    std::uint64_t hash;   // of its name
  };

  // One look per call tells whether its name may be a removed or a due caller's.
  void WatchNames(WatchFilter &watched) {
    const NameTable &removed = rules_.removed;
    for (std::size_t k = 0; k < removed.size(); ++k)
      watched.Add(removed.Name(k));
    for (std::size_t k = 0; k < digest_.due.size(); ++k)
      watched.Add(digest_.due.Name(k));
    if (check_due_) {
      // Room for about twice the due callers' share of the calls, in address space only:
      // memory is taken as the calls come, and the list is not moved while it grows.
      const std::uint64_t live = std::max<std::uint64_t>(1, rules_.live_callers);
      const std::uint64_t share = files_.count / live * digest_.due.size();
      digest_.due_calls.reserve(static_cast<std::size_t>(std::min(files_.count, 2 * share + 64)));
    }
  }

  // Drops or keeps each call of the chunk; the kept ones that may be due become candidates.
  void SortChunk(std::size_t whole, AgeCheck &older, const WatchFilter &watched) {
    drops_.clear();
    // Summed in registers, in file order as before: the same double.
    double units = digest_.units;
    std::uint64_t kept = digest_.records;
    // What the loop looks at in locals: kept in registers across the stores into the lists.
    const NameTable &removed = rules_.removed;
    const bool check_names = check_names_;
    const std::uint8_t *const chunk = buffer_.data();
    const std::uint64_t before = index_;
    ProgressBar &bar = bar_;
    for (std::size_t i = 0; i < whole; ++i) {
      const std::span<const std::uint8_t> raw(chunk + i * kCall, kCall);
      const std::uint64_t n = before + i + 1;
      const std::string_view name = NameIn(raw);
      const bool watch = check_names && watched.MayHold(name);
      if (!watch) [[likely]] {
        if (older.Older(raw)) [[unlikely]] {
          LogAged(n);
          drops_.push_back(i);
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
          if (rules_.detail != nullptr)
            rules_.detail->OfRemoved(n, removed.Name(found));
          dropped = true;
        }
      }
      if (!dropped && older.Older(raw)) {
        LogAged(n);
        dropped = true;
      }
      if (dropped) {
        drops_.push_back(i);
      } else {
        units += Real48Value(raw.data() + call_off::kUnits);
        ++kept;
        if (check_due_) {
          digest_.due.Prefetch(hash);
          candidates_.push_back({i, kept, hash});
        }
      }
      bar.Advance(n);
    }
    digest_.units = units;
    digest_.records = kept;
  }

  void LogAged(std::uint64_t n) {
    if (rules_.detail != nullptr)
      rules_.detail->Aged(n);
  }

  // The candidates looked up: the table of due callers leaves the processor's caches while
  // the chunk is read, so its slots were fetched while the chunk was gone through, and the
  // names in them are fetched a few lookups ahead.
  void TakeDueCalls() {
    NameTable &due = digest_.due;
    for (std::size_t k = 0; k < candidates_.size() && k < kAhead; ++k)
      due.PrefetchName(candidates_[k].hash);
    for (std::size_t k = 0; k < candidates_.size(); ++k) {
      if (k + kAhead < candidates_.size())
        due.PrefetchName(candidates_[k + kAhead].hash);
      const Candidate &c = candidates_[k];
      const std::span<const std::uint8_t> raw(buffer_.data() + c.at * kCall, kCall);
      if (const std::size_t found = due.Lookup(NameIn(raw), c.hash);
          found != NameTable::kNotFound) {
        DueCall &call = digest_.due_calls.emplace_back();
        call.due = static_cast<std::uint32_t>(found);
        call.number = c.number;
        std::memcpy(call.fields.data(), raw.data() + kListingFirst, call.fields.size());
      }
    }
    candidates_.clear();
  }

  // The chunk's kept calls to the copy, once a call was dropped.
  void CopyKept(std::size_t whole) {
    if (!drops_.empty() && dropped_ == 0) {
      // The first dropped call: the copy is made. Room for all calls is set aside at once
      // (what is left over is given back at the end); the calls before this chunk all stay.
      (void)files_.copy.Reserve(files_.count * kCall);
      copy_.AppendFrom(files_.calls, files_.calls_path, index_ * kCall);
    }
    dropped_ += drops_.size();
    if (dropped_ == 0 || whole == drops_.size())
      return;
    // The runs of kept calls between the dropped ones.
    runs_.clear();
    std::size_t run = 0; // start of the run of kept calls before the next drop
    drops_.push_back(whole);
    for (const std::size_t drop : drops_) {
      if (drop > run)
        runs_.emplace_back(buffer_.data() + run * kCall, (drop - run) * kCall);
      run = drop + 1;
    }
    copy_.Append(runs_);
  }

  const PurgeRules &rules_;
  const PurgeFiles &files_;
  CallDigest &digest_;
  ProgressBar &bar_;
  const bool check_due_ = !digest_.due.empty();
  const bool check_names_ = check_due_ || !rules_.removed.empty();
  BlockWriter copy_;
  std::vector<std::uint8_t> buffer_;
  std::vector<std::span<const std::uint8_t>> runs_;
  std::vector<std::size_t> drops_; // positions in the chunk
  std::vector<Candidate> candidates_;
  std::uint64_t index_ = 0; // records read so far
  std::uint64_t dropped_ = 0;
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

std::uint64_t PurgeCalls(const PurgeRules &rules, const PurgeFiles &files, CallDigest &digest,
                         ProgressBar &bar) {
  return CallPurge(rules, files, digest, bar).Run();
}

void CopyLiveCallers(platform::File &callers, const std::string &callers_path, platform::File &copy,
                     const std::string &copy_path, platform::PageBuffer &buffer) {
  BlockWriter out(copy, copy_path, buffer);
  ScanRecordChunks(callers, kCaller, 0, callers_path,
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
}

void FitCopyBuffer(platform::PageBuffer &buffer, std::uint64_t bytes) {
  constexpr std::uint64_t kLargeCopyBytes = 128 * 1024 * 1024;
  if (bytes >= kLargeCopyBytes)
    buffer = platform::PageBuffer(platform::PageBuffer::kLargePage, /*large_pages=*/true);
}

} // namespace zevano::util
