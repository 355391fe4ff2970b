/*
 * Decides whether a caller is due a statement and whether the digest still matches the call
 * database.
 */
#include "util/packen_digest.h"

#include "platform/exit.h"
#include "records/text_helpers.h"

namespace zevano::util {

bool IsToday(const records::ShortText<8> &date, const platform::DateTime &today) {
  const std::string &s = date.str();
  // Parts start at 0, 3 and 6; a missing one counts as 0, so an empty date is not today.
  auto part = [&](std::size_t at) {
    return at < s.size() ? records::NumberOrZero(std::string_view(s).substr(at, 2)) : 0L;
  };
  return part(0) == today.day && part(3) == today.month && part(6) == today.year % 100;
}

bool StatementDue(std::span<const std::uint8_t> caller, const platform::DateTime &today) {
  return caller[caller_off::kStatementDay] == today.day &&
         !IsToday(records::GetText<8>(caller, caller_off::kLastStatementDate), today);
}

bool DigestFits(const CallDigest &digest, records::RecordFile<CallBytes> &calls,
                std::uint64_t count, const std::string &path) {
  // More records than described are fine, as calls may have been appended; fewer are not.
  if (!digest.valid || count < digest.records)
    return false;
  if (digest.records == 0)
    return true;
  CallBytes first, last;
  platform::Check(calls.ReadAt(0, first), path);
  platform::Check(calls.ReadAt(digest.records - 1, last), path);
  return first.bytes == digest.first.bytes && last.bytes == digest.last.bytes;
}

} // namespace zevano::util
