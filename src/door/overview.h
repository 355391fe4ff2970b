#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "records/call_record.h"
#include "records/config.h"
#include "records/file_names.h"

namespace zevano::door {

inline constexpr std::string_view kCallDatabaseFile = records::kCallDatabaseFileName;

// One piece of an overview line and the colours of its column.
struct OverviewPiece {
  std::string text;
  records::ColorPair colours;
};

// The pieces of the line of one call; record_number counts from 1 over the whole file.
[[nodiscard]] std::vector<OverviewPiece> OverviewLine(std::uint64_t record_number,
                                                      const records::CallRecord &call,
                                                      const records::DoorConfig &config);

// Lists the caller's calls recorded in ZEVANO.CDB, page by page, with the totals.
void MonthlyOverview(Door &door);

} // namespace zevano::door
