#include "tariff/call_costing.h"

#include <algorithm>

#include "records/text_helpers.h"
#include "tariff/costing.h"
#include "tariff/zones.h"

namespace zevano::tariff {

std::uint16_t TimeField(std::string_view time_text, std::size_t pos) {
  if (pos >= time_text.size())
    return 0;
  const long v = records::NumberOrZero(time_text.substr(pos, 2));
  return v < 0 || v > 99 ? 0 : static_cast<std::uint16_t>(v);
}

records::CallRecord CostFinishedCall(const FinishedCall &call, std::string_view area_code,
                                     TariffZone zone, bool holiday_tariff, std::uint16_t surcharge,
                                     const platform::DateTime &today) {
  TariffContext context;
  context.program = TariffContext::Program::kUtility;
  context.holiday_tariff = holiday_tariff;
  context.zone = zone;
  records::CallRecord record;
  record.UserName = call.name;
  record.AreaCode = records::ShortText<10>(area_code);
  record.CallDate =
      records::ShortText<5>(records::TwoDigits(today.day) + "." + records::TwoDigits(today.month));
  record.CallDay = static_cast<std::uint16_t>(today.day);
  record.CallYear = static_cast<std::uint16_t>(today.year);
  record.LogonTime = call.logon_time;
  const std::uint16_t h1 = TimeField(call.logon_time.view(), 0);
  const std::uint16_t m1 = TimeField(call.logon_time.view(), 3);
  const std::uint16_t h2 = TimeField(call.logoff_time.view(), 0);
  const std::uint16_t m2 = TimeField(call.logoff_time.view(), 3);
  const std::uint16_t end_day = h2 < h1 ? 2 : 1;
  const std::int32_t seconds = ElapsedSeconds(1, h1, m1, 0, end_day, h2, m2, 0);
  // Only broken times give a negative span; such a call is costed from its surcharge on.
  const std::int32_t total = surcharge + std::max<std::int32_t>(seconds, 0);
  record.Duration =
      records::ShortText<6>(records::FormatDuration(static_cast<std::uint32_t>(total)));
  record.PeriodName = TariffPeriodName(context, h1);
  record.ZoneName = records::ShortText<10>(ZoneDisplayName(zone));
  if (!call.local) {
    context.call_seconds = total;
    context.pending_surcharge = surcharge;
    record.Units = ChargeUnits(context, h1, m1, 0, h2, m2, 0);
  } else {
    record.Units = records::Real48(0.0);
  }
  record.RecordMark = records::CallRecord::kMark;
  return record;
}

} // namespace zevano::tariff
