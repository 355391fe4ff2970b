#include "doorrt/sysop_files.h"

#include <algorithm>

#include "platform/file.h"
#include "platform/text_file.h"
#include "rafiles/config_ra.h"
#include "records/le_codec.h"
#include "records/short_text.h"
#include "records/text_helpers.h"

namespace zevano::doorrt {
namespace {

constexpr std::size_t kSecurityOffset = 0;
constexpr std::size_t kTimeLimitOffset = 2;
constexpr std::size_t kDownloadLimitsOffset = 4;
constexpr std::size_t kPagingTimeStep = 6; // ShortText[5]

} // namespace

LimitsRecord LimitsRecord::Decode(std::span<const std::uint8_t> rec) {
  LimitsRecord r;
  r.security = records::GetWord(rec, kSecurityOffset);
  r.time_limit = records::GetInt16(rec, kTimeLimitOffset);
  for (std::size_t i = 0; i < r.download_limits.size(); ++i)
    r.download_limits[i] = records::GetWord(rec, kDownloadLimitsOffset + 2 * i);
  return r;
}

std::uint16_t LimitsRecord::DownloadLimit(std::uint16_t baud) const noexcept {
  switch (baud) {
  case 0:
    return download_limits[11];
  case 300:
    return download_limits[0];
  case 1200:
    return download_limits[1];
  case 2400:
    return download_limits[2];
  case 4800:
    return download_limits[3];
  case 7200:
    return download_limits[4];
  case 9600:
    return download_limits[5];
  case 12000:
    return download_limits[6];
  case 14400:
    return download_limits[7];
  case 16800:
    return download_limits[8];
  case 19200:
    return download_limits[9];
  default:
    return download_limits[10];
  }
}

std::optional<LimitsRecord> FindLimits(const std::string &first_path,
                                       const std::string &second_path, std::uint16_t level) {
  platform::File file;
  if (file.Open(first_path, platform::Access::kReadOnly, platform::Share::kDenyWrite) != 0 &&
      file.Open(second_path, platform::Access::kReadOnly, platform::Share::kDenyWrite) != 0)
    return std::nullopt;
  std::optional<LimitsRecord> best;
  std::array<std::uint8_t, kLimitsRecordBytes> rec{};
  while (file.ReadExact(rec) == 0) {
    const LimitsRecord r = LimitsRecord::Decode(rec);
    if (r.security <= level && (!best || r.security > best->security))
      best = r;
  }
  return best;
}

std::uint16_t MinutesLeftFor(const LimitsRecord &limits, std::int16_t minutes_used) noexcept {
  if (minutes_used < 0 || minutes_used < limits.time_limit) {
    const long left = static_cast<long>(limits.time_limit) - minutes_used;
    return static_cast<std::uint16_t>(std::clamp(left, 1L, 65535L));
  }
  return 1;
}

PagingState ReadPagingState(const std::string &path) {
  platform::TextReader reader;
  std::string line;
  if (reader.Open(path, platform::Share::kDenyWrite) != 0 || !reader.ReadLine(line))
    return PagingState::kByHours;
  switch (records::NumberOrZero(records::Trim(line))) {
  case 2:
    return PagingState::kOff;
  case 3:
    return PagingState::kOn;
  default:
    return PagingState::kByHours;
  }
}

bool WritePagingState(const std::string &path, PagingState state) {
  platform::File file;
  if (file.Create(path, platform::Access::kWriteOnly, platform::Share::kDenyAll) != 0)
    return false;
  const std::string line = std::to_string(static_cast<int>(state)) + "\r\n";
  const int rc =
      file.Write(std::span(reinterpret_cast<const std::uint8_t *>(line.data()), line.size()));
  return file.Close() == 0 && rc == 0;
}

bool PagingAllowed(PagingState state, std::span<const std::uint8_t> bbs_config,
                   const platform::DateTime &now) {
  if (state == PagingState::kOn)
    return true;
  if (state == PagingState::kOff)
    return false;
  const std::size_t day = static_cast<std::size_t>(now.weekday % 7);
  const std::string start =
      records::GetText<5>(bbs_config,
                          rafiles::config_ra_offset::kPagingStart + day * kPagingTimeStep)
          .str();
  const std::string end =
      records::GetText<5>(bbs_config, rafiles::config_ra_offset::kPagingEnd + day * kPagingTimeStep)
          .str();
  const std::string time = records::TimeText(now.hour, now.minute, 0, 0, false, false);
  if (start < end)
    return start < time && time < end;
  return time > start || time < end;
}

} // namespace zevano::doorrt
