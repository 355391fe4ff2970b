#pragma once
#include <cstdint>
#include <string_view>

#include "platform/clock.h"
#include "records/call_record.h"
#include "records/short_text.h"
#include "tariff/tariff_table.h"

namespace zevano::tariff {

// One finished call as the programs that record calls know it: who, from when to when (hh:mm,
// the way the BBS's last-caller file has it) and whether it was a local login.
struct FinishedCall {
  records::ShortText<35> name;
  records::ShortText<5> logon_time;
  records::ShortText<5> logoff_time;
  bool local = false; // a local login costs no units
};

// The record of a finished call as it goes into ZEVANO.CDB on `today`: the span from logon to
// logoff (over midnight when the logoff hour is the smaller) plus the surcharge, its tariff
// period and the units it costs in `zone`, costed the way the utility costs. `area_code` is at
// most 10 characters. SPEICHERN and the door's own recording share it, so that a call costs
// the same whoever records it.
[[nodiscard]] records::CallRecord CostFinishedCall(const FinishedCall &call,
                                                   std::string_view area_code, TariffZone zone,
                                                   bool holiday_tariff, std::uint16_t surcharge,
                                                   const platform::DateTime &today);

// The hour or minute field of an "hh:mm" text: characters at `pos` and `pos`+1 as a decimal
// number; 0 when they are no number or lie outside 0..99.
[[nodiscard]] std::uint16_t TimeField(std::string_view time_text, std::size_t pos);

} // namespace zevano::tariff
