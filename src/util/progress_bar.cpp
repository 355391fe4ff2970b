#include "util/progress_bar.h"

#include <cmath>
#include <string>

#include "platform/console.h"
#include "util/util_state.h"

namespace zevano::util {

ProgressBar::ProgressBar(platform::Console &console, std::uint64_t records)
    : console_(console),
      scale_(records == 0 ? double{kCells} : double{kCells} / static_cast<double>(records)) {
  console_.SetColor(kLightGrey);
  console_.Write(std::string(kCells, '\xB0'));
  console_.Back(static_cast<std::size_t>(kCells));
  console_.Flush();
  FindNext();
}

void ProgressBar::Draw(std::uint64_t n) {
  std::string cells;
  while (Due(n)) {
    cells.push_back('\xB2');
    ++drawn_;
  }
  FindNext();
  if (cells.empty())
    return;
  console_.Write(cells);
  console_.Flush();
}

// The first n at which Due holds: from the quotient, stepped to the exact place the
// comparison in floating point gives.
void ProgressBar::FindNext() noexcept {
  if (drawn_ >= kCells) {
    next_ = ~std::uint64_t{0};
    return;
  }
  const double at = std::floor((static_cast<double>(drawn_) + 1.0) / scale_);
  std::uint64_t n = at > 0 ? static_cast<std::uint64_t>(at) : 0;
  while (n > 0 && Due(n - 1))
    --n;
  while (!Due(n))
    ++n;
  next_ = n;
}

} // namespace zevano::util
