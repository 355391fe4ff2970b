#include "doorrt/status_line.h"

#include <algorithm>

#include "doorrt/caller_date.h"
#include "doorrt/door_services.h"
#include "doorrt/dropfile/exit_info.h"
#include "doorrt/sysop_files.h"
#include "platform/clock.h"
#include "rafiles/config_ra.h"
#include "records/file_names.h"
#include "records/le_codec.h"
#include "records/short_text.h"
#include "records/text_helpers.h"
#include "records/version.h"

namespace zevano::doorrt {
namespace {

namespace xi = exit_info_offset;
using records::GetByte;
using records::GetInt16;
using records::GetLong;
using records::GetText;
using records::GetWord;

constexpr int kWidth = 80;
constexpr int kMinutesColumn = 23;
constexpr int kMinutesWidth = 10;
constexpr int kChatColumn = 57;
constexpr int kClockColumn = 68;
constexpr std::uint8_t kPlainAttribute = 0x07;

std::string Pad(std::string s, std::size_t n) {
  if (s.size() < n)
    s.append(n - s.size(), ' ');
  return s;
}

std::string Cut(std::string s, std::size_t n) {
  if (s.size() > n)
    s.resize(n);
  return s;
}

std::string Line(std::string s) { return Pad(Cut(std::move(s), kWidth), kWidth); }

std::string Centred(std::string_view s) {
  const std::size_t left = s.size() >= kWidth ? 0 : (kWidth - s.size()) / 2;
  return Line(std::string(left, ' ') + std::string(s));
}

std::string RightAligned(std::string s, std::size_t n) {
  return s.size() >= n ? s : std::string(n - s.size(), ' ') + s;
}

std::string Signed(std::span<const std::uint8_t> b, std::size_t off) {
  return std::to_string(static_cast<std::int32_t>(GetLong(b, off)));
}

std::string FlagLetters(std::uint8_t bits) {
  std::string out(8, '-');
  for (int i = 0; i < 8; ++i)
    if (bits & (1u << i))
      out[static_cast<std::size_t>(i)] = 'X';
  return out;
}

// The caller's age from a stored "MM-DD-YY" birth date, "?" when it is none.
std::string Age(std::string_view birth, const platform::DateTime &now) {
  long month = 0, day = 0, year = 0;
  if (birth.size() < 8 || !records::ParseNumber(birth.substr(0, 2), month) ||
      !records::ParseNumber(birth.substr(3, 2), day) ||
      !records::ParseNumber(birth.substr(6, 2), year) || month < 1 || month > 12 || day < 1 ||
      day > 31 || year < 0 || year > 99)
    return "?";
  const long century = year > now.year % 100 ? 1900 : 2000;
  long age = now.year - (century + year);
  if (now.month < month || (now.month == month && now.day < day))
    --age;
  return age < 0 ? std::string("?") : std::to_string(age);
}

} // namespace

StatusLine::StatusLine(RunData &run, LocalSide &screen)
    : run_(run), screen_(screen),
      alt_help_line1_("ALT: [C]hat [E]dit [J]Dos shell [H]angup [L]ockOut [N]extOn [Q]uit to BBS"),
      alt_help_line2_(
          "     [S]ecurity [O]verride Paging  \x18-Inc Time \x19-Dec Time  [F1]-[F7]=Extra Stats") {
}

std::uint8_t StatusLine::Attribute() {
  const auto config = run_.BbsConfig();
  const std::uint8_t fore = config[rafiles::config_ra_offset::kStatusLineFore];
  const std::uint8_t back = config[rafiles::config_ra_offset::kStatusLineBack];
  return static_cast<std::uint8_t>((fore & 0x0F) | ((back & 0x07) << 4) | (fore >= 16 ? 0x80 : 0));
}

bool StatusLine::PagingAllowed() {
  return doorrt::PagingAllowed(ReadPagingState(run_.BbsSysDir() + records::kPageStatFileName),
                               run_.BbsConfig(), run_.Clock().Now());
}

std::array<std::string, 2> StatusLine::PageLines(int page) {
  const auto b = run_.ExitInfo();
  const platform::DateTime now = run_.Clock().Now();
  const MonthNames months = MonthNamesOf(run_);
  const std::uint8_t format = ResolveDateFormat(0, GetByte(b, xi::kDateFormat));
  const auto date = [&](std::size_t off) {
    return FormatDate(GetText<8>(b, off).view(), format, months);
  };
  std::string top, bottom;
  switch (page) {
  case 1: {
    top = GetText<35>(b, xi::kUserName).str() + " of " + GetText<25>(b, xi::kLocation).str() +
          " at " + std::to_string(GetWord(b, xi::kBaudRate));
    if (GetByte(b, xi::kErrorFreeConnect) != 0) {
      const std::string suffix = GetText<15>(run_.ModemConfig(), kModemErrorFreeSuffix).str();
      if (!suffix.empty())
        top += (suffix[0] == '/' ? "" : "/") + suffix;
    }
    top += " bps";
    if (GetByte(b, xi::kEmsiSession) != 0)
      top = Pad(Cut(top, 50), 51) + "[EMSI]";
    top = Pad(Cut(top, 57), 58) + "[PAGE " + (PagingAllowed() ? "ON" : "OFF") + "]";
    top = Pad(top, 69) + "[Line:" + RightAligned(std::to_string(run_.NodeNumber()), 2) + "]";
    bottom = "Security: " + Pad(std::to_string(GetWord(b, xi::kSecurity)), 5) +
             " Time: " + std::to_string(GetWord(b, xi::kMinutesLeft)) + " mins ";
    if (GetByte(b, xi::kSysopNext) != 0)
      bottom = Pad(bottom, 38) + "[SN]";
    if (GetByte(b, xi::kRipMode) != 0) {
      bottom = Pad(bottom, 43) + "[RIP]";
    } else {
      if (run_.UserAnsi())
        bottom = Pad(bottom, 43) + "[ANSI]";
      if (run_.UserAvatar())
        bottom = Pad(bottom, 50) + "[AVT]";
    }
    bottom = Pad(bottom, 69) + "[F9]=Help";
    break;
  }
  case 2:
    top = "Voice: " + GetText<15>(b, xi::kVoicePhone).str() +
          "  Data: " + GetText<15>(b, xi::kDataPhone).str() +
          "  Last call: " + date(xi::kLastDate) + " " + GetText<5>(b, xi::kLastTime).str();
    bottom = "Times called: " + Signed(b, xi::kNoCalls) + "  First call: " + date(xi::kFirstDate) +
             "  Age: " + Age(GetText<8>(b, xi::kBirthDate).view(), now) +
             "  Born: " + date(xi::kBirthDate);
    break;
  case 3:
    top = "Uploads: " + Signed(b, xi::kUploadsK) + "K (" + Signed(b, xi::kUploads) +
          " files)  Downloads: " + Signed(b, xi::kDownloadsK) + "K (" + Signed(b, xi::kDownloads) +
          " files)";
    bottom = "Flags: A " + FlagLetters(GetByte(b, xi::kFlags)) + "  B " +
             FlagLetters(GetByte(b, xi::kFlags + 1)) + "  C " +
             FlagLetters(GetByte(b, xi::kFlags + 2)) + "  D " +
             FlagLetters(GetByte(b, xi::kFlags + 3));
    break;
  case 4: {
    top = Pad(Cut("Last caller: " + GetText<35>(b, xi::kLastCaller).str() +
                      "  Total calls: " + std::to_string(GetLong(b, xi::kTotalCalls)),
                  kClockColumn - 1),
              kClockColumn - 1) +
          "[Time:" + records::TimeText(now.hour, now.minute, 0, 0, false, false) + "]";
    const std::string start = GetText<5>(b, xi::kEventStartTime).str();
    if (start.empty() || GetByte(b, xi::kEventStatus) == 0)
      bottom = "Next Event: none, errlvl: 0";
    else
      bottom =
          "Next Event: " + start + ", errlvl: " + std::to_string(GetByte(b, xi::kEventErrorLevel));
    bottom += "  " + GetText<80>(b, xi::kComment).str();
    break;
  }
  case 5:
    top = "Msgs posted: " + std::to_string(GetWord(b, xi::kMsgsPosted)) +
          "  Highest read: " + Signed(b, xi::kLastRead) + "  Language: " + run_.LanguageName();
    bottom = "Group: " + std::to_string(GetWord(b, xi::kMsgGroup)) +
             "  Netmail credit: " + Signed(b, xi::kCredit) +
             "  Handle: " + GetText<35>(b, xi::kHandle).str();
    break;
  case 6:
    return {Centred(records::kProgramVersion),
            Centred("Call cost display for RemoteAccess 2.0x/2.5x")};
  case 7:
    top = std::string("EMSI session: ") + (GetByte(b, xi::kEmsiSession) ? "yes" : "no") +
          "  Software: " + GetText<40>(b, xi::kEmsiSoftware).str() +
          "  Terminal: " + GetText<40>(b, xi::kEmsiCrtDef).str();
    bottom = "Protocols: " + GetText<40>(b, xi::kEmsiProtocols).str() +
             "  Capabilities: " + GetText<40>(b, xi::kEmsiCapabilities).str() +
             "  Requests: " + GetText<40>(b, xi::kEmsiRequests).str();
    break;
  case 9:
    top = alt_help_line1_;
    bottom = alt_help_line2_;
    break;
  default:
    break;
  }
  return {Line(std::move(top)), Line(std::move(bottom))};
}

void StatusLine::Put(int page) {
  const std::uint8_t attr = Attribute();
  const auto lines = PageLines(page);
  screen_.PutLocalText(kFirstRow, 1, lines[0], attr);
  screen_.PutLocalText(kFirstRow + 1, 1, lines[1], attr);
  const auto b = run_.ExitInfo();
  drawn_minutes_ = GetWord(b, xi::kMinutesLeft);
  drawn_chat_ = GetByte(b, xi::kWantsChat);
  clock_tick_ = platform::TicksOf(run_.Clock().Now());
  if (page == 1 && drawn_chat_ != 0) {
    const auto config = run_.BbsConfig();
    const std::uint8_t chat_attr = static_cast<std::uint8_t>(
        (config[rafiles::config_ra_offset::kChatRequestFore] & 0x0F) |
        ((config[rafiles::config_ra_offset::kChatRequestBack] & 0x07) << 4) | 0x80);
    screen_.PutLocalText(kFirstRow + 1, kChatColumn, "[WANTS CHAT]", chat_attr);
  }
}

void StatusLine::PutMinutes() {
  drawn_minutes_ = GetWord(run_.ExitInfo(), xi::kMinutesLeft);
  screen_.PutLocalText(
      kFirstRow + 1, kMinutesColumn,
      Pad(Cut(std::to_string(drawn_minutes_) + " mins ", kMinutesWidth), kMinutesWidth),
      Attribute());
}

void StatusLine::Draw(int page) {
  int p = 0;
  if (page >= 1 && page <= kOff) {
    if (page == shown_)
      return;
    p = page;
  } else if (page > kOff && page <= 2 * kOff) {
    p = page - kOff;
  } else {
    return;
  }
  run_.SetStatusMode(static_cast<std::uint8_t>(p));
  if (p == kOff) {
    Hide();
    return;
  }
  screen_.SetWindowBottom(kFirstRow - 1);
  Put(p);
  shown_ = p;
}

void StatusLine::Hide() {
  if (shown_ == kOff)
    return;
  const std::string blank(kWidth, ' ');
  screen_.PutLocalText(kFirstRow, 1, blank, kPlainAttribute);
  screen_.PutLocalText(kFirstRow + 1, 1, blank, kPlainAttribute);
  screen_.SetWindowBottom(kFirstRow + 1);
  shown_ = kOff;
}

void StatusLine::DrawStored() {
  const int stored = run_.ExitInfo()[xi::kStatusMode];
  Draw((stored == 0 || stored > kOff ? kOff : stored) + kOff);
}

void StatusLine::SetLocked(bool locked) { run_.SetStatusLocked(locked); }

bool StatusLine::Locked() const { return run_.StatusLocked(); }

void StatusLine::ShowPageOne() {
  if (!Locked())
    Draw(1);
}

void StatusLine::ShowQuestion(const std::string &line24, const std::string &line25) {
  const std::uint8_t attr = Attribute();
  screen_.PutLocalText(kFirstRow, 1, Line(line24), attr);
  screen_.PutLocalText(kFirstRow + 1, 1, Line(line25), attr);
}

void StatusLine::Refresh(std::uint32_t now_ticks) {
  if (shown_ == 1) {
    const auto b = run_.ExitInfo();
    if (GetByte(b, xi::kWantsChat) != drawn_chat_)
      Put(1);
    else if (GetWord(b, xi::kMinutesLeft) != drawn_minutes_)
      PutMinutes();
  } else if (shown_ == 4) {
    if (now_ticks < clock_tick_ || now_ticks - clock_tick_ > 1092)
      Put(4);
  }
}

} // namespace zevano::doorrt
