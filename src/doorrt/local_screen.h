#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/local_terminal.h"

namespace zevano::doorrt {

// The sysop's local screen: 80 x 25 cells, a cursor and a text window of rows 1 to 23 (while
// the status line is shown) or 1 to 25. Text is written the way the PC's CRT output writes it:
// BEL, BS, LF and CR act, every other byte is a glyph; the cursor wraps after column 80 and the
// window scrolls at its bottom. Rows below the window (the status line) are written only with
// WriteAt. Coordinates are 1-based; every operation clips to the screen, so no input can write
// outside the buffer.
class LocalScreen {
public:
  static constexpr int kColumns = platform::kScreenColumns;
  static constexpr int kRows = platform::kScreenRows;
  static constexpr int kStatusWindowBottom = 23;

  LocalScreen() { cells_.fill(platform::ScreenCell{}); }

  [[nodiscard]] const platform::ScreenCells &Cells() const noexcept { return cells_; }
  [[nodiscard]] int Column() const noexcept { return col_; }
  [[nodiscard]] int Row() const noexcept { return row_; }
  [[nodiscard]] int WindowBottom() const noexcept { return bottom_; }
  // Limits the text window to rows 1..bottom (23 or 25); a cursor below moves up to it.
  void SetWindowBottom(int bottom);

  // Cursor to (column, row), clipped to the window.
  void GotoXY(int column, int row);
  // Writes one byte at the cursor as CRT output does.
  void Put(std::uint8_t c, std::uint8_t attr);
  // Shifts the rest of the cursor's line one column right (column 80 falls off).
  void ShiftRight(std::uint8_t attr);
  // Deletes the character at the cursor; the rest moves left, column 80 becomes a blank.
  void DeleteChar(std::uint8_t attr);
  // Clears the window and puts the cursor home.
  void Clear(std::uint8_t attr);
  void ClearToEndOfLine(std::uint8_t attr);
  // Inserts or deletes n lines at the cursor's row, within the window.
  void InsertLines(int n, std::uint8_t attr);
  void DeleteLines(int n, std::uint8_t attr);
  // Scrolls rows top..bottom, columns left..right up (or down) by n lines; n = 0 clears the
  // rectangle. Rows are limited to the window, columns to 80; zero coordinates count as 1.
  void ScrollRect(bool up, int n, int top, int left, int bottom, int right, std::uint8_t attr);
  // Fills `rows` rows by `columns` columns from the cursor with the character, clipped to the
  // window. The cursor does not move.
  void FillRect(int rows, int columns, std::uint8_t c, std::uint8_t attr);
  // Writes the text directly into screen memory at (column, row), any row, without moving
  // the cursor; what passes column 80 is cut. The status line is drawn with this.
  void WriteAt(int column, int row, std::string_view text, std::uint8_t attr);

  [[nodiscard]] platform::ScreenCell At(int column, int row) const;
  // The characters of a row (80 bytes), for tests and screen dumps.
  [[nodiscard]] std::string RowText(int row) const;
  // Bells written since the last call.
  [[nodiscard]] int TakeBells() noexcept {
    const int b = bells_;
    bells_ = 0;
    return b;
  }

private:
  platform::ScreenCell &Cell(int column, int row) {
    return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
  }
  void LineFeed(std::uint8_t attr);
  void ClearRow(int row, int from, int to, std::uint8_t attr);

  platform::ScreenCells cells_;
  int col_ = 1;
  int row_ = 1;
  int bottom_ = kRows;
  int bells_ = 0;
};

} // namespace zevano::doorrt
