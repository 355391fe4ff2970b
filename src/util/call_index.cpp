#include "util/call_index.h"

#include <utility>

#include "platform/exit.h"
#include "records/record_file.h"
#include "util/packen_files.h"

namespace zevano::util {

void CallIndex::Group(std::vector<DueCall> calls, std::size_t users) {
  calls_ = std::move(calls);
  begin_.assign(users + 1, 0);
  for (const DueCall &c : calls_)
    ++begin_[c.due + 1];
  for (std::size_t n = 0; n < users; ++n)
    begin_[n + 1] += begin_[n];
  std::vector<std::size_t> next(begin_.begin(), begin_.end() - 1);
  order_.resize(calls_.size());
  for (std::size_t i = 0; i < calls_.size(); ++i)
    order_[next[calls_[i].due]++] = i;
}

using CallFile = records::RecordFile<CallBytes>;

CallIndex IndexCalls(const std::string &call_path, const NameTable &due, CallDigest *digest,
                     const platform::DateTime &today, platform::Clock &clock) {
  CallIndex index;
  std::vector<DueCall> found;
  CallFile calls;
  if (OpenWithRetry(clock, calls.file(), call_path, platform::Access::kReadOnly,
                    platform::Share::kDenyNone, kRetryTicks) != 0) {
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
      std::erase_if(found, [&](DueCall &c) {
        if (now_of[c.due] == kNone)
          return true;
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
    if (raw.empty())
      break;
    if (const auto number = due.Find(RecordName(raw))) {
      found.push_back(
          {ListingFieldsOf(raw), static_cast<std::uint32_t>(*number), reader.Index() + 1});
    }
  }
  calls.Close();
  index.Group(std::move(found), due.size());
  return index;
}

} // namespace zevano::util
