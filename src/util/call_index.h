#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "util/packen_digest.h"
#include "util/packen_names.h"

namespace zevano::util {

// The calls of the users due today, gathered in one pass instead of a pass over the whole
// call database per statement. With the digest of this run's maintenance (same day, every due
// user known to it, the call database still beginning with its records) only the calls
// appended since then are read.
class CallIndex {
public:
  bool readable = false; // false: the call database could not be opened

  // Positions (for Call) of the calls of due user number n (the numbers of `due`), in file
  // order.
  [[nodiscard]] std::span<const std::size_t> Of(std::size_t n) const {
    return std::span<const std::size_t>(order_).subspan(begin_[n], begin_[n + 1] - begin_[n]);
  }
  [[nodiscard]] const DueCall &Call(std::size_t position) const { return calls_[position]; }
  void Prefetch(std::size_t position) const noexcept {
    const auto *at = reinterpret_cast<const char *>(&calls_[position]);
    __builtin_prefetch(at);
    __builtin_prefetch(at + sizeof(DueCall) - 1);
  }
  // Takes the calls (each marked with its user's number, in file order) and groups them by
  // user; the calls themselves stay where they are.
  void Group(std::vector<DueCall> calls, std::size_t users);

private:
  std::vector<DueCall> calls_;
  std::vector<std::size_t> order_; // positions in calls_, grouped by user
  std::vector<std::size_t> begin_;
};

// Reads the calls of the users in `due` from the call database at `call_path` (not readable:
// an index without calls). With the digest of this run's maintenance only the calls appended
// since then are read; its calls are taken over. `clock` times the pause before the open's retry.
[[nodiscard]] CallIndex IndexCalls(const std::string &call_path, const NameTable &due,
                                   CallDigest *digest, const platform::DateTime &today,
                                   platform::Clock &clock);

} // namespace zevano::util
