#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "records/call_record.h"
#include "records/caller_record.h"
#include "records/record_file.h"
#include "records/short_text.h"
#include "util/call_listing.h"
#include "util/packen_files.h"
#include "util/packen_names.h"

namespace zevano::util {

using CallBytes = RawRecord<records::kCallRecordSize>;

// A call of a caller whose statement is due: what his listing shows of it (72 bytes instead of
// a record's 112, for the tens of thousands of them on a busy day).
struct DueCall {
  ListingFields fields;
  std::uint32_t due = 0;    // the caller's number in its table of due callers
  std::uint64_t number = 0; // record number in the call database, from 1
};

// A user whose statement is due: his place in the user base (from 0) and his record.
struct DueUser {
  std::uint64_t index = 0;
  std::array<std::uint8_t, records::kCallerRecordSize> bytes{};
};

// What the maintenance learned about the call database it left behind, so that the statements
// and the statistics of the same run need not read the whole file again: its records' count,
// first and last record, the sum of their units, and the calls of the callers whose statement
// is due today. Calls appended afterwards (SPEICHERN on another node) are read by the later
// steps from behind these records.
struct CallDigest {
  bool valid = false;
  platform::DateTime day;    // the day the due callers were taken for
  std::uint64_t records = 0; // records of the call database
  CallBytes first, last;     // its first and last record, when it has any
  double units = 0.0;        // the sum of Units, in file order
  NameTable due;             // callers due a statement on `day`
  // The calls of the due callers, in file order.
  std::vector<DueCall> due_calls;

  // Held from the maintenance to the statements: the user base's lock, and with it the due
  // users as they are in the user base the maintenance left behind (`callers` records).
  std::shared_ptr<platform::NamedLock> caller_lock;
  std::uint64_t callers = 0;
  std::vector<DueUser> due_users;
};

// The fields the fast paths read straight from the records' bytes.
namespace call_off = records::call_record_offset;
namespace caller_off = records::caller_record_offset;

// The value of a Real48 (six bytes at `six`), built from its bits: the same double as
// records::Real48::FromBytes (a double holds every Real48 exactly), without a call to ldexp for
// each of a million calls.
[[nodiscard]] inline double Real48Value(const std::uint8_t *six) noexcept {
  if (six[0] == 0)
    return 0.0;
  std::uint64_t mantissa = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // The five mantissa bytes, low byte first, in two loads (a six-byte copy into a word would
    // go through memory and stall the load behind it).
    std::uint32_t low = 0;
    std::uint16_t high = 0;
    std::memcpy(&low, six, 4);
    std::memcpy(&high, six + 4, 2);
    mantissa = (low | std::uint64_t{high} << 32) >> 8;
  } else {
    for (int i = 5; i >= 1; --i)
      mantissa = (mantissa << 8) | six[i];
  }
  const std::uint64_t sign = (mantissa >> 39) & 1;
  mantissa &= (std::uint64_t{1} << 39) - 1;
  // Exponent bias 129 becomes the double's 1023; 1..255 stay within its normal numbers.
  const std::uint64_t exponent = std::uint64_t{six[0]} - 129 + 1023;
  return std::bit_cast<double>((sign << 63) | (exponent << 52) | (mantissa << 13));
}

// Whether a LastStatementDate "DD.MM.YY" is today, compared as numbers.
[[nodiscard]] bool IsToday(const records::ShortText<8> &date, const platform::DateTime &today);
// Whether the statement of the caller (a CallerRecord's bytes) is due today: its statement day
// is today's day of the month and it has not had today's statement.
[[nodiscard]] bool StatementDue(std::span<const std::uint8_t> caller,
                                const platform::DateTime &today);
[[nodiscard]] inline bool SameDay(const platform::DateTime &a, const platform::DateTime &b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

// Whether the open call database, now `count` records long, still begins with the records the
// digest describes (its first and last record are where they were).
[[nodiscard]] bool DigestFits(const CallDigest &digest, records::RecordFile<CallBytes> &calls,
                              std::uint64_t count, const std::string &path);

} // namespace zevano::util
