#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/clock.h"

namespace zevano::doorrt {

// LIMITS.RA: one 80-byte record per security level.
inline constexpr std::size_t kLimitsRecordBytes = 80;

struct LimitsRecord {
  std::uint16_t security = 0;
  std::int16_t time_limit = 0;
  // 300, 1200, 2400, 4800, 7200, 9600, 12000, 14400, 16800, 19200, any other speed, local.
  std::array<std::uint16_t, 12> download_limits{};

  [[nodiscard]] static LimitsRecord Decode(std::span<const std::uint8_t> rec);
  // The download limit for a connection speed (0 = local).
  [[nodiscard]] std::uint16_t DownloadLimit(std::uint16_t baud) const noexcept;
};

// The record with the highest security level not above `level`, from the first of the paths
// that opens; a trailing partial record is not read. Nothing when no file opens or no record
// qualifies.
[[nodiscard]] std::optional<LimitsRecord>
FindLimits(const std::string &first_path, const std::string &second_path, std::uint16_t level);

// Minutes left after a change of security level: the level's time limit less the minutes used
// while those are negative or below the limit, else 1 (never below 1).
[[nodiscard]] std::uint16_t MinutesLeftFor(const LimitsRecord &limits,
                                           std::int16_t minutes_used) noexcept;

// PAGESTAT.RA: the first line holds the paging state.
enum class PagingState : int { kByHours = 1, kOff = 2, kOn = 3 };
// The state in the file; by hours when it cannot be read or holds anything else.
[[nodiscard]] PagingState ReadPagingState(const std::string &path);
bool WritePagingState(const std::string &path, PagingState state);
// Whether the caller may page the sysop at `now`: always when on, never when off, and by the
// hours of CONFIG.RA for today otherwise.
[[nodiscard]] bool PagingAllowed(PagingState state, std::span<const std::uint8_t> bbs_config,
                                 const platform::DateTime &now);

} // namespace zevano::doorrt
