#include "door/config_menu.h"

#include <algorithm>
#include <array>
#include <optional>

#include "door/area_code.h"
#include "door/door.h"
#include "door/net_address.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/open_retry.h"
#include "platform/paths.h"
#include "records/file_names.h"
#include "records/record_file.h"
#include "records/text_helpers.h"

namespace zevano::door {
namespace {

using platform::Access;
using platform::Share;
using records::CallerRecord;
using records::ScreenPlace;

constexpr int kScreenWidth = 80;

std::uint8_t Low(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

std::string UserBasePath(const std::string &program_dir) {
  return platform::WithDirSeparator(program_dir) + std::string(kCallerDatabaseFile);
}

// Opens the user base for reading and writing, once more after a pause; creates it only when it
// does not exist. Returns whether it was created.
bool OpenUserBase(records::RecordFile<CallerRecord> &file, const std::string &path,
                  platform::Clock &clock) {
  int rc = platform::OpenWithRetry(clock, file, path, Access::kReadWrite, Share::kDenyNone);
  if (rc == 0)
    return false;
  if (platform::FileExists(path))
    platform::RunTimeError(rc, path);
  platform::Check(file.CreateNew(path, Access::kReadWrite, Share::kDenyNone), path);
  return true;
}

// Index of the caller's record, if the file holds one.
std::optional<std::uint64_t> FindCaller(records::RecordFile<CallerRecord> &file,
                                        const std::string &path, std::string_view name) {
  records::RecordReader<CallerRecord> reader(file);
  CallerRecord r;
  bool have = false;
  for (;;) {
    platform::Check(reader.Next(r, have), path);
    if (!have)
      return std::nullopt;
    if (r.UserName.view() == name)
      return reader.Index();
  }
}

// The allowed characters of the phone fields: also the separator, so that a usable number can
// always be typed.
KeySet PhoneChars(char separator) {
  KeySet k = Keys("-./0123456789");
  k.set(static_cast<unsigned char>(separator));
  return k;
}

bool SeparatorPlaced(std::string_view text, char separator) {
  const std::size_t p = text.find(separator);
  return p != std::string_view::npos && p >= 2;
}

// `text` at the place with blanks behind it, as many as `blanks` but never past the last column.
void WriteCleared(DoorIo &io, const ScreenPlace &place, std::string_view text, int blanks) {
  const int room = kScreenWidth + 1 - Low(place.pos_x) - static_cast<int>(text.size());
  std::string out = LiteralText(text);
  out.append(static_cast<std::size_t>(std::clamp(blanks, 0, std::max(room, 0))), ' ');
  io.Write(out);
}

bool IsMoveKey(char key) { return key == kEditUp || key == kEditDown || key == kEnter; }

// The row below the menu's keys where a refused value is explained.
constexpr int kNoteRow = 21;

constexpr std::string_view kDayWanted = "Der Abrechnungstag ist eine Zahl von 1 bis 31.";
constexpr std::string_view kAddressWanted =
    "Die Netmail-Adresse schreibt sich Zone:Netz/Knoten.Point, etwa 2:2452/110.0.";
std::string PhoneWanted(char separator) {
  return std::string("Die Nummer braucht Vorwahl, Trennzeichen und Rufnummer, etwa 0221") +
         separator + "123456.";
}

// A line of its own under the menu (blank clears it).
void ShowNote(Door &door, std::string_view first, std::string_view second) {
  DoorIo &io = door.io;
  const records::DoorConfig &cfg = door.state.config;
  const std::pair<int, std::string_view> lines[] = {{kNoteRow, first}, {kNoteRow + 1, second}};
  for (const auto &[row, text] : lines) {
    io.MoveCursor(1, row);
    io.SetForeground(Low(cfg.lst_return.color));
    io.SetBackground(Low(cfg.lst_return.background));
    std::string out = LiteralText(text);
    out.resize(kScreenWidth - 1, ' ');
    io.Write(out);
  }
}

// Edits one field of the menu until its value is one the door can keep, saying what is wanted
// while it is not. Esc gives the field back the value it had and leaves it downwards; N in a
// refused netmail address does so too, as switching netmail off makes the address moot.
template <typename Valid>
char EditUntilValid(Door &door, std::string &text, int length, const KeySet &chars,
                    const KeySet &exits, const ScreenPlace &place, std::string_view wanted,
                    Valid valid) {
  DoorIo &io = door.io;
  const std::string before = text;
  bool noted = false;
  for (;;) {
    const char key = io.EditField(text, length, chars, exits, kFieldFill);
    io.MoveCursor(Low(place.pos_x), Low(place.pos_y));
    const bool gives_up = key == kEscape || (!valid(text) && (key == 'N' || key == 'n'));
    if (gives_up)
      text = before;
    if (gives_up || valid(text)) {
      if (noted)
        ShowNote(door, "", "");
      io.MoveCursor(Low(place.pos_x), Low(place.pos_y));
      return key == kEscape ? kEditDown : key;
    }
    ShowNote(door, wanted, "[Esc] beh\x84lt den alten Wert.");
    noted = true;
    io.MoveCursor(Low(place.pos_x), Low(place.pos_y));
    io.SetForeground(Low(place.color));
    io.SetBackground(Low(place.background));
  }
}

} // namespace

std::string StatementDateOf(std::string_view login_date) {
  auto part = [login_date](std::size_t pos) {
    return pos < login_date.size() ? std::string(login_date.substr(pos, 2)) : std::string();
  };
  return part(3) + "." + part(0) + "." + part(6);
}

CallerRecord NewCallerRecord(std::string_view user_name, std::string_view area_code,
                             std::string_view login_date) {
  CallerRecord r;
  r.UserName = user_name;
  r.AreaCode = area_code;
  r.StatementDay = 1;
  r.LastStatementDate = StatementDateOf(login_date);
  return r;
}

CallerRecord OpenCallerRecord(const std::string &program_dir, const CallerRecord &new_record,
                              platform::Clock &clock) {
  const std::string path = UserBasePath(program_dir);
  platform::NamedLock lock;
  platform::Check(lock.Acquire(path), path);
  records::RecordFile<CallerRecord> file;
  OpenUserBase(file, path, clock);
  CallerRecord record = new_record;
  if (const auto index = FindCaller(file, path, new_record.UserName.view())) {
    platform::Check(file.ReadAt(*index, record), path);
  } else {
    platform::Check(file.Append(new_record), path);
  }
  platform::Check(file.Close(), path);
  return record;
}

std::optional<CallerRecord> FindCallerRecord(const std::string &program_dir,
                                             std::string_view user_name, platform::Clock &clock) {
  const std::string path = UserBasePath(program_dir);
  if (!platform::FileExists(path))
    return std::nullopt;
  platform::NamedLock lock;
  platform::Check(lock.Acquire(path), path);
  records::RecordFile<CallerRecord> file;
  platform::Check(platform::OpenWithRetry(clock, file, path, Access::kReadOnly, Share::kDenyNone),
                  path);
  std::optional<CallerRecord> found;
  if (const auto index = FindCaller(file, path, user_name)) {
    CallerRecord record;
    platform::Check(file.ReadAt(*index, record), path);
    found = record;
  }
  platform::Check(file.Close(), path);
  return found;
}

void WriteBackCallerRecord(const std::string &program_dir, const CallerRecord &record,
                           platform::Clock &clock) {
  const std::string path = UserBasePath(program_dir);
  platform::NamedLock lock;
  platform::Check(lock.Acquire(path), path);
  records::RecordFile<CallerRecord> file;
  OpenUserBase(file, path, clock);
  if (const auto index = FindCaller(file, path, record.UserName.view())) {
    platform::Check(file.Update(*index,
                                [&record](CallerRecord &r) {
                                  r.StatementDay = record.StatementDay;
                                  r.NetmailZone = record.NetmailZone;
                                  r.NetmailNet = record.NetmailNet;
                                  r.NetmailNode = record.NetmailNode;
                                  r.NetmailPoint = record.NetmailPoint;
                                  r.FileAttachChoice = record.FileAttachChoice;
                                  r.NetmailChoice = record.NetmailChoice;
                                }),
                    path);
  } else {
    platform::Check(file.Append(record), path);
  }
  platform::Check(file.Close(), path);
}

void ShowCallerSettings(Door &door, const CallerRecord &record, std::string_view address_text) {
  DoorIo &io = door.io;
  const records::DoorConfig &cfg = door.state.config;
  const std::uint8_t background = Low(cfg.text.background);
  auto at = [&io, background](const ScreenPlace &place, std::uint16_t colour,
                              std::string_view text) {
    io.MoveCursor(Low(place.pos_x), Low(place.pos_y));
    io.SetForeground(Low(colour));
    io.SetBackground(background);
    io.Write(LiteralText(text));
  };
  at(cfg.abr, cfg.text.color, std::to_string(record.StatementDay));
  at(cfg.netzadresse, cfg.text.color, record.NetmailChoice == 1 ? address_text : "---");
  at(cfg.fileattach, cfg.fileattach.color, record.FileAttachChoice == 1 ? "Ja" : "Nein");
  at(cfg.netmail, cfg.netmail.color, record.NetmailChoice == 1 ? "Ja" : "Nein");
  at(cfg.last, cfg.text.color, record.LastStatementDate.view());
  at(cfg.nummer, cfg.text.color, io.PhoneNumber(cfg.use_voice_number));
}

void ConfigMenu(Door &door) {
  DoorIo &io = door.io;
  DoorState &st = door.state;
  const records::DoorConfig &cfg = st.config;
  st.menu_active = true;
  io.FreeArrowKeysForForm();

  const std::string program_dir = io.ProgramDir();
  CallerRecord record = OpenCallerRecord(
      program_dir, NewCallerRecord(io.UserName(), st.start_area_code.view(), io.LoginDate()),
      io.Clock());
  io.ShowFile(records::kConfigScreenFile, "QqsS");
  const std::string address_text = FormatNetAddress(record.NetmailZone, record.NetmailNet,
                                                    record.NetmailNode, record.NetmailPoint);
  ShowCallerSettings(door, record, address_text);

  std::array<std::string, 3> text = {std::to_string(record.StatementDay), address_text,
                                     io.PhoneNumber(cfg.use_voice_number)};
  const std::array<const ScreenPlace *, 3> place = {&cfg.abr, &cfg.netzadresse, &cfg.nummer};
  const KeySet exits = Keys("\x01\x02\r\x1B"
                            "AaHhNnXx");
  const KeySet digits = KeyRange('0', '9');
  const KeySet address_chars = Keys("./0123456789:");
  const KeySet phone_chars = PhoneChars(cfg.separator);
  int field = 3;
  char key = 0; // the last exit key, for the whole menu

  do {
    const ScreenPlace &p = *place[static_cast<std::size_t>(field - 1)];
    std::string &t = text[static_cast<std::size_t>(field - 1)];
    auto to_place = [&io, &p] { io.MoveCursor(Low(p.pos_x), Low(p.pos_y)); };
    to_place();
    io.SetForeground(Low(p.color));
    io.SetBackground(Low(p.background));
    bool skipped = false;
    if (field == 1) {
      key = EditUntilValid(door, t, 2, digits, exits, p, kDayWanted, [](const std::string &v) {
        const long day = records::NumberOrZero(v);
        return day >= 1 && day <= 31;
      });
      record.StatementDay = static_cast<std::uint8_t>(records::NumberOrZero(t));
    } else if (field == 2 && record.NetmailChoice == 1) {
      key = EditUntilValid(door, t, 20, address_chars, exits, p, kAddressWanted,
                           [](const std::string &v) {
                             NetAddress a;
                             return ParseNetAddress(v, a);
                           });
      NetAddress a;
      (void)ParseNetAddress(t, a);
      record.NetmailZone = a.zone;
      record.NetmailNet = a.net;
      record.NetmailNode = a.node;
      record.NetmailPoint = a.point;
    } else if (field == 2) {
      skipped = true;
    } else {
      const std::string wanted = PhoneWanted(cfg.separator);
      key =
          EditUntilValid(door, t, 30, phone_chars, exits, p, wanted, [&cfg](const std::string &v) {
            return SeparatorPlaced(v, cfg.separator);
          });
    }
    // A skipped field reads no key. A move key carries on in its direction; any other key was
    // the one that switched the netmail choice off here and has been dealt with: the menu goes
    // on to the next field, which reads a key again.
    if (skipped && !IsMoveKey(key))
      key = kEditDown;

    to_place();
    io.SetForeground(Low(cfg.text.color));
    io.SetBackground(Low(cfg.text.background));
    if (field == 2 && record.NetmailChoice == 0)
      WriteCleared(io, p, "---", 16);
    else
      WriteCleared(io, p, t, 28);

    if (key == kEditDown || key == kEnter)
      field = field % 3 + 1;
    else if (key == kEditUp)
      field = field == 1 ? 3 : field - 1;

    auto toggle = [&](std::uint8_t &choice, const std::string &flags, const ScreenPlace &at) {
      if (!io.UserHasFlags(flags)) {
        choice = 0;
        return;
      }
      choice = static_cast<std::uint8_t>(1 - choice);
      io.MoveCursor(Low(at.pos_x), Low(at.pos_y));
      io.SetForeground(Low(at.color));
      io.SetBackground(Low(cfg.text.background));
      io.Write(choice == 1 ? "Ja  " : "Nein");
    };
    if (key == 'N' || key == 'n')
      toggle(record.NetmailChoice, cfg.netmail_flags, cfg.netmail);
    if (key == 'A' || key == 'a')
      toggle(record.FileAttachChoice, cfg.fileattach_flags, cfg.fileattach);
    if (key == 'H' || key == 'h') {
      io.ShowFile(records::kConfigHelpScreenFile, "QqSs");
      io.WaitForKey(Keys("\r\x1b"));
      io.ShowFile(records::kConfigScreenFile, "QqSs");
      ShowCallerSettings(door, record, address_text);
    }
  } while (key != 'X' && key != 'x');

  record.StatementDay = static_cast<std::uint8_t>(records::NumberOrZero(text[0]));
  io.SetPhoneNumber(cfg.use_voice_number, text[2].substr(0, kPhoneNumberLength));
  WriteBackCallerRecord(program_dir, record, io.Clock());
  io.SaveExitInfo();
  io.LoadExitInfo();
  ValidateAreaCode(door);
  DetermineDoorZone(door);
  st.menu_active = false;
}

} // namespace zevano::door
