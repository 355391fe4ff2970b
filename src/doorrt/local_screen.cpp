/*
 * Keeps the screen as one flat array of cells and changes it by cursor writes, block scrolls and
 * direct writes. Text bytes enter through Put, which wraps and scrolls by way of LineFeed;
 * inserting and deleting lines are scrolls of the full-width block from the cursor's row to the
 * window's bottom. Cell checks no bounds, so the methods clip first or rely on the cursor staying
 * inside the window.
 */
#include "doorrt/local_screen.h"

#include <algorithm>

namespace zevano::doorrt {
namespace {

int Clip(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

} // namespace

void LocalScreen::SetWindowBottom(int bottom) {
  bottom_ = Clip(bottom, 1, kRows);
  if (row_ > bottom_)
    row_ = bottom_;
}

void LocalScreen::GotoXY(int column, int row) {
  col_ = Clip(column, 1, kColumns);
  row_ = Clip(row, 1, bottom_);
}

void LocalScreen::ClearRow(int row, int from, int to, std::uint8_t attr) {
  if (from > to)
    return;
  std::fill(&Cell(from, row), &Cell(to, row) + 1, platform::ScreenCell{' ', attr});
}

// The column is kept; CR and the wrap in Put reset it. The scroll copies towards lower addresses,
// so the overlap does no harm, and a window of one row is only cleared.
void LocalScreen::LineFeed(std::uint8_t attr) {
  if (row_ < bottom_) {
    ++row_;
    return;
  }
  // The rows lie one after the other: the window moves up in one copy.
  if (bottom_ > 1)
    std::copy(&Cell(1, 2), &Cell(1, bottom_) + kColumns, &Cell(1, 1));
  ClearRow(bottom_, 1, kColumns, attr);
}

void LocalScreen::Put(std::uint8_t c, std::uint8_t attr) {
  switch (c) {
  case 0x07:
    ++bells_;
    return;
  case 0x08:
    if (col_ > 1)
      --col_;
    return;
  case 0x0A:
    LineFeed(attr);
    return;
  case 0x0D:
    col_ = 1;
    return;
  default:
    break;
  }
  Cell(col_, row_) = platform::ScreenCell{c, attr};
  // The wrap comes at once, not with the next character: 80 characters followed by CR LF leave an
  // empty row behind them.
  if (++col_ > kColumns) {
    col_ = 1;
    LineFeed(attr);
  }
}

void LocalScreen::ShiftRight(std::uint8_t attr) {
  // Runs from the right so that each cell is read before it is overwritten; from the left, one
  // character would be smeared over the line.
  for (int c = kColumns; c > col_; --c)
    Cell(c, row_) = Cell(c - 1, row_);
  Cell(col_, row_) = platform::ScreenCell{' ', attr};
}

void LocalScreen::DeleteChar(std::uint8_t attr) {
  for (int c = col_; c < kColumns; ++c)
    Cell(c, row_) = Cell(c + 1, row_);
  Cell(kColumns, row_) = platform::ScreenCell{' ', attr};
}

void LocalScreen::Clear(std::uint8_t attr) {
  for (int r = 1; r <= bottom_; ++r)
    ClearRow(r, 1, kColumns, attr);
  col_ = 1;
  row_ = 1;
}

void LocalScreen::ClearToEndOfLine(std::uint8_t attr) { ClearRow(row_, col_, kColumns, attr); }

void LocalScreen::InsertLines(int n, std::uint8_t attr) {
  // At least 1, because ScrollRect takes 0 as a request to clear the whole rectangle.
  ScrollRect(false, Clip(n, 1, bottom_), row_, 1, bottom_, kColumns, attr);
}

void LocalScreen::DeleteLines(int n, std::uint8_t attr) {
  ScrollRect(true, Clip(n, 1, bottom_), row_, 1, bottom_, kColumns, attr);
}

void LocalScreen::ScrollRect(bool up, int n, int top, int left, int bottom, int right,
                             std::uint8_t attr) {
  top = Clip(std::max(top, 1), 1, bottom_);
  bottom = Clip(std::max(bottom, 1), 1, bottom_);
  left = Clip(std::max(left, 1), 1, kColumns);
  right = Clip(std::max(right, 1), 1, kColumns);
  if (top > bottom || left > right)
    return;
  const int height = bottom - top + 1;
  if (n <= 0 || n >= height)
    n = height; // 0 (or everything) clears the rectangle
  if (up) {
    // Scrolling rows 1 to 23 up by 2 fills rows 1 to 21 from rows 3 to 23 and blanks 22 and 23.
    // The copy starts at the top so that no source row is overwritten before it is read; scrolling
    // down starts at the bottom for the same reason.
    for (int r = top; r + n <= bottom; ++r)
      for (int c = left; c <= right; ++c)
        Cell(c, r) = Cell(c, r + n);
    for (int r = bottom - n + 1; r <= bottom; ++r)
      ClearRow(r, left, right, attr);
  } else {
    for (int r = bottom; r - n >= top; --r)
      for (int c = left; c <= right; ++c)
        Cell(c, r) = Cell(c, r - n);
    for (int r = top; r < top + n; ++r)
      ClearRow(r, left, right, attr);
  }
}

void LocalScreen::FillRect(int rows, int columns, std::uint8_t c, std::uint8_t attr) {
  // A count of 0 or less puts the last row before the first, so nothing is filled.
  const int last_row = std::min(bottom_, row_ + std::max(rows, 0) - 1);
  const int last_col = std::min(kColumns, col_ + std::max(columns, 0) - 1);
  for (int r = row_; r <= last_row; ++r)
    for (int k = col_; k <= last_col; ++k)
      Cell(k, r) = platform::ScreenCell{c, attr};
}

void LocalScreen::WriteAt(int column, int row, std::string_view text, std::uint8_t attr) {
  if (row < 1 || row > kRows || column > kColumns)
    return;
  int c = std::max(column, 1);
  for (std::size_t i = (column < 1 ? static_cast<std::size_t>(1 - column) : 0);
       i < text.size() && c <= kColumns; ++i, ++c)
    Cell(c, row) = platform::ScreenCell{static_cast<std::uint8_t>(text[i]), attr};
}

platform::ScreenCell LocalScreen::At(int column, int row) const {
  if (column < 1 || column > kColumns || row < 1 || row > kRows)
    return {};
  return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

std::string LocalScreen::RowText(int row) const {
  std::string s;
  for (int c = 1; c <= kColumns; ++c)
    s.push_back(static_cast<char>(At(c, row).ch));
  return s;
}

} // namespace zevano::doorrt
