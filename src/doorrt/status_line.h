#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace zevano::doorrt {

class LocalSide;
class RunData;

// The sysop's two status lines at the bottom of the local screen (rows 24 and 25), written
// straight into the local screen and never sent to the caller. Pages 1-9; 10 is "off".
class StatusLine {
public:
  static constexpr int kOff = 10;
  static constexpr int kFirstRow = 24;

  StatusLine(RunData &run, LocalSide &screen);
  StatusLine(const StatusLine &) = delete;
  StatusLine &operator=(const StatusLine &) = delete;

  // DrawStatusLine: 1-10 draw that page unless it is shown; 11-20 draw page - 10 in any case.
  // The page is kept in EXITINFO.BBS.
  void Draw(int page);
  // Takes the status line off the screen, keeping the page of EXITINFO.BBS (external programs,
  // the end of the run).
  void Hide();
  // Draws the page kept in EXITINFO.BBS (0 there means off).
  void DrawStored();
  // Part of every periodic check: the minutes and chat request on page 1, the clock on page 4.
  void Refresh(std::uint32_t now_ticks);
  [[nodiscard]] int Shown() const noexcept { return shown_; }

  // While locked (the user editor runs) the keys do not change the page.
  void SetLocked(bool locked);
  [[nodiscard]] bool Locked() const;
  // Shows page 1 unless locked (what the sysop keys do after a change).
  void ShowPageOne();

  // The two lines of the Alt help page (F9).
  void SetAltHelp(std::string line1, std::string line2) {
    alt_help_line1_ = std::move(line1);
    alt_help_line2_ = std::move(line2);
  }

  // The two lines of a page, each 80 columns.
  [[nodiscard]] std::array<std::string, 2> PageLines(int page);
  [[nodiscard]] std::uint8_t Attribute();
  // Whether the caller may page the sysop now (PAGESTAT.RA and the paging hours).
  [[nodiscard]] bool PagingAllowed();

  // Writes a text over the status lines (the sysop keys' questions), 80 columns each.
  void ShowQuestion(const std::string &line24, const std::string &line25);

private:
  void Put(int page);
  void PutMinutes();

  RunData &run_;
  LocalSide &screen_;
  std::string alt_help_line1_;
  std::string alt_help_line2_;
  int shown_ = kOff;
  std::uint16_t drawn_minutes_ = 0;
  std::uint8_t drawn_chat_ = 0;
  std::uint32_t clock_tick_ = 0;
};

} // namespace zevano::doorrt
