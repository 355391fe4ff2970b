#pragma once
#include <cstdint>

#include "platform/console.h"

namespace zevano::util {

// The console progress bar of a walk over a record file: 39 light grey cells of 0xB0, filled
// with 0xB2 in proportion to the records read.
class ProgressBar {
public:
  static constexpr int kCells = 39;
  // Draws the empty bar on the console and moves the cursor back to its start.
  ProgressBar(platform::Console &console, std::uint64_t records);
  // After the n-th record (n counts from 1). Called for every record of large files: the
  // record at which the next cell is due is worked out in advance.
  void Advance(std::uint64_t n) {
    if (n >= next_)
      Draw(n);
  }
  [[nodiscard]] int Drawn() const noexcept { return drawn_; }

private:
  // Whether another cell is due after the n-th record: while drawn cells <= n * scale - 1.
  [[nodiscard]] bool Due(std::uint64_t n) const noexcept {
    return drawn_ < kCells && static_cast<double>(drawn_) <= static_cast<double>(n) * scale_ - 1.0;
  }
  void Draw(std::uint64_t n);
  void FindNext() noexcept;
  platform::Console &console_;
  double scale_;
  int drawn_ = 0;
  std::uint64_t next_ = 0; // the first record after which a cell is due
};

} // namespace zevano::util
