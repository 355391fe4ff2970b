#include "doorrt/user_editor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "doorrt/colour_codes.h"
#include "doorrt/door_log.h"
#include "doorrt/door_services.h"
#include "doorrt/dropfile/exit_info.h"
#include "doorrt/status_line.h"
#include "doorrt/time_watch.h"
#include "platform/exit.h"
#include "records/le_codec.h"
#include "records/short_text.h"
#include "records/text_helpers.h"

namespace zevano::doorrt {
namespace {

namespace xi = exit_info_offset;

constexpr std::uint8_t kLabelAttr = 0x0B;
constexpr std::uint8_t kFieldAttr = 0x1F;
constexpr std::uint8_t kTitleAttr = 0x0E;
constexpr int kFirstRow = 4;
constexpr int kValueColumn = 18;
constexpr char kEsc = '\x1B';

enum class Kind { kText, kNumber, kFlags };

struct Field {
  std::string label;
  std::string value;
  std::size_t max;
  Kind kind;
  long max_number = 0; // the highest value of a number field
};

// Above this many minutes left the time rules take the count for one that went below 0 and
// end the call.
constexpr long kMostMinutesLeft = 60000;

std::string FlagText(std::uint8_t bits) {
  std::string out(8, '-');
  for (int i = 0; i < 8; ++i)
    if (bits & (1u << i))
      out[static_cast<std::size_t>(i)] = 'X';
  return out;
}

std::uint8_t FlagBits(std::string_view text) {
  std::uint8_t bits = 0;
  for (std::size_t i = 0; i < text.size() && i < 8; ++i)
    if (text[i] == 'X')
      bits = static_cast<std::uint8_t>(bits | (1u << i));
  return bits;
}

std::uint16_t WordValue(std::string_view text) {
  return static_cast<std::uint16_t>(std::clamp(records::NumberOrZero(text), 0L, 65535L));
}

bool Accepts(const Field &f, char c) {
  const auto u = static_cast<unsigned char>(c);
  switch (f.kind) {
  case Kind::kText:
    return u >= 0x20 && u != 0x7F;
  case Kind::kNumber:
    return c >= '0' && c <= '9';
  case Kind::kFlags:
    return false;
  }
  return false;
}

// A key typed into a text or number field. The first key after entering the field replaces
// the value, as the editors of BBS programs do; a number never leaves its range.
void TypeInto(Field &field, char c, bool &fresh) {
  std::string next = field.value;
  if (c == '\b') {
    if (!next.empty())
      next.pop_back();
  } else if (Accepts(field, c)) {
    next = fresh ? std::string(1, c) : next + c;
  } else {
    return;
  }
  fresh = false;
  if (next.size() > field.max)
    return;
  if (field.kind == Kind::kNumber && records::NumberOrZero(next) > field.max_number)
    return;
  field.value = std::move(next);
}

void Draw(DoorServices &door, const std::vector<Field> &fields, std::size_t current) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const int row = kFirstRow + static_cast<int>(i);
    door.PutLocalText(row, 2, fields[i].label, kLabelAttr);
    std::string shown = fields[i].value;
    shown.resize(fields[i].max, ' ');
    door.PutLocalText(row, kValueColumn, shown, kFieldAttr);
  }
  door.MoveCursor(kValueColumn + static_cast<int>(fields[current].value.size()),
                  kFirstRow + static_cast<int>(current));
}

// No minutes left end the call now, as the time rules would at the next minute: the caller is
// told by the door's own time-out text, the log says who took the time.
void EndForNoTimeLeft(DoorServices &door, TimeWatch &time) {
  (void)WriteLog(door, "Sysop set the time left to 0 minutes; call ended.");
  time.TellTimeLeft(0);
  door.WaitOutputSent();
  platform::ExitProgram(0);
}

} // namespace

void UserEditor(DoorServices &door, CodeInterpreter &codes, TimeWatch &time, StatusLine &status) {
  const bool local_only = door.LocalOnlyOutput();
  const bool backtick_codes = codes.BacktickCodes();
  const bool locked = status.Locked();
  const bool frozen = time.Frozen();
  door.SetLocalOnlyOutput(true);
  codes.SetBacktickCodes(false);
  status.SetLocked(true);
  time.SetFrozen(true);
  const platform::ScreenCells screen = door.SaveScreen();
  const int column = door.CursorColumn();
  const int row = door.CursorRow();

  const auto b = door.ExitInfo();
  std::vector<Field> fields = {
      {"Name", records::GetText<35>(b, xi::kUserName).str(), 35, Kind::kText},
      {"Location", records::GetText<25>(b, xi::kLocation).str(), 25, Kind::kText},
      {"Security", std::to_string(records::GetWord(b, xi::kSecurity)), 5, Kind::kNumber, 65535},
      {"Minutes left", std::to_string(records::GetWord(b, xi::kMinutesLeft)), 5, Kind::kNumber,
       kMostMinutesLeft},
      {"Flags A", FlagText(b[xi::kFlags]), 8, Kind::kFlags},
      {"Flags B", FlagText(b[xi::kFlags + 1]), 8, Kind::kFlags},
      {"Flags C", FlagText(b[xi::kFlags + 2]), 8, Kind::kFlags},
      {"Flags D", FlagText(b[xi::kFlags + 3]), 8, Kind::kFlags},
  };
  door.ClearLocalScreen();
  door.PutLocalText(
      2, 2, "Sysop user editor: Enter and arrows move, 1-8 switch flags, Esc keeps and ends",
      kTitleAttr);
  const std::uint16_t minutes_before = records::GetWord(b, xi::kMinutesLeft);
  std::size_t current = 0;
  bool fresh = true; // no key typed into the current field yet
  for (;;) {
    Draw(door, fields, current);
    const platform::LocalKey key = door.ReadLocalKey();
    Field &field = fields[current];
    const std::size_t was = current;
    if (key.Extended()) {
      if (key.scan == platform::scan::kUp || key.scan == platform::scan::kShiftTab)
        current = (current + fields.size() - 1) % fields.size();
      else if (key.scan == platform::scan::kDown)
        current = (current + 1) % fields.size();
      fresh = fresh || current != was;
      continue;
    }
    const char c = static_cast<char>(key.ch);
    if (c == kEsc)
      break;
    if (c == '\r' || c == '\t') {
      current = (current + 1) % fields.size();
      fresh = true;
    } else if (field.kind == Kind::kFlags) {
      if (c >= '1' && c <= '8') {
        char &flag = field.value[static_cast<std::size_t>(c - '1')];
        flag = flag == 'X' ? '-' : 'X';
      }
    } else {
      TypeInto(field, c, fresh);
    }
  }

  door.SetUserName(fields[0].value);
  door.SetLocation(fields[1].value);
  door.SetSecurity(WordValue(fields[2].value));
  door.SetMinutesLeft(WordValue(fields[3].value));
  door.SetFlags({FlagBits(fields[4].value), FlagBits(fields[5].value), FlagBits(fields[6].value),
                 FlagBits(fields[7].value)});

  door.RestoreScreen(screen);
  door.MoveCursor(column, row);
  time.SetFrozen(frozen);
  status.SetLocked(locked);
  codes.SetBacktickCodes(backtick_codes);
  door.SetLocalOnlyOutput(local_only);
  status.Draw(status.Shown() + StatusLine::kOff);
  if (records::GetWord(b, xi::kMinutesLeft) == 0 && minutes_before != 0)
    EndForNoTimeLeft(door, time);
}

} // namespace zevano::doorrt
