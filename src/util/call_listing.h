#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "records/call_record.h"

namespace zevano::util {

// One call of a user's listing: its record number in the call database (from 1) and the call.
struct ListedCall {
  std::uint64_t number = 0;
  records::CallRecord call;
};

// One line of the call listing (76 characters for ordinary values), without line end.
[[nodiscard]] std::string CallListingLine(std::uint64_t number, const records::CallRecord &call);
// The same line appended to `text`, read straight from the call's bytes (a CallRecord's 99).
void AppendCallListingLine(std::string &text, std::uint64_t number,
                           std::span<const std::uint8_t> call);

// The bytes of a call the listing shows, AreaCode to Units, kept for many calls instead of
// their whole records (the name, the day and the year are not shown).
inline constexpr std::size_t kListingFirst = records::call_record_offset::kAreaCode;
inline constexpr std::size_t kListingUnits = records::call_record_offset::kUnits - kListingFirst;
using ListingFields =
    std::array<std::uint8_t, records::call_record_offset::kCallDay - kListingFirst>;
[[nodiscard]] ListingFields ListingFieldsOf(std::span<const std::uint8_t> call);
// The line of a call from its listing's bytes: the same as from its whole record.
void AppendCallListingLine(std::string &text, std::uint64_t number, const ListingFields &fields);

// The value with two decimals, exactly as printf's "%.2f" writes it.
[[nodiscard]] std::string TwoDecimals(double value);

// The frame of the listing: an empty line and the three header lines.
[[nodiscard]] std::string CallListingHeader();

// The listing's totals: the rule, units and cost, an empty line.
[[nodiscard]] std::string CallListingFooter(double unit_total);
// The same appended to `text`, for a statement of many calls.
void AppendCallListingFooter(std::string &text, double unit_total);

// The call listing for `calls` (a user's calls in file order), header, lines and totals.
// Returns whether a call was listed (the call-found flag).
bool WriteCallListing(std::span<const ListedCall> calls, std::string &text);

} // namespace zevano::util
