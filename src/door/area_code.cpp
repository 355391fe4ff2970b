#include "door/area_code.h"

#include <algorithm>

#include "door/config_menu.h"
#include "door/door.h"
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

constexpr int kPhoneFieldLength = 20;
constexpr int kAreaCodeFieldLength = 6;

std::uint8_t Low(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

// The lines under the input field of the phone-number screen: the way out, and after a number
// the door could not use, what it wants.
void ShowWayOut(Door &door, std::string_view kept, bool refused) {
  DoorIo &io = door.io;
  const records::DoorConfig &cfg = door.state.config;
  const int row = std::min(Low(cfg.eingabe.pos_y) + 3, 22);
  io.SetForeground(Low(cfg.lst_return.color));
  io.SetBackground(Low(cfg.lst_return.background));
  if (refused) {
    io.MoveCursor(6, row);
    io.Write(std::string("Diese Nummer geht nicht: Vorwahl mit 0, Trennzeichen, Rufnummer (0221") +
             cfg.separator + "123456).");
  }
  io.MoveCursor(6, row + 1);
  if (kept.empty())
    io.Write("[Esc] oder leeres [RETURN]: ZEVANO verlassen.");
  else
    io.Write("[Esc] oder leeres [RETURN]: die Vorwahl " + LiteralText(kept) + " behalten.");
}

// Esc or an empty Enter on the phone-number screen: the area code so far stays, or without
// one the door ends as after "-", before any cost is shown.
void KeepOrLeave(Door &door, std::string_view kept) {
  DoorIo &io = door.io;
  if (!kept.empty()) {
    io.WriteLog("\xC7\xC4 Keine neue Nummer, Vorwahl " + std::string(kept) + " bleibt");
    return;
  }
  io.WriteLog("\xC7\xC4 Keine Nummer eingegeben, Tuer verlassen");
  io.WriteLog(kEndLogLine);
  platform::ExitProgram(0);
}

} // namespace

bool IsUsablePhoneNumber(std::string_view number, char separator) {
  if (number.empty() || number[0] != '0')
    return false;
  const std::size_t p = number.find(separator);
  return p != std::string_view::npos && p >= 2;
}

std::string AreaCodeOf(std::string_view number, char separator) {
  return std::string(number.substr(0, number.find(separator)).substr(0, 10));
}

void ValidateAreaCode(Door &door) {
  DoorIo &io = door.io;
  const records::DoorConfig &cfg = door.state.config;
  std::string number = io.PhoneNumber(cfg.use_voice_number);
  // A drop file without a German number of the caller's (none, a host's placeholder such as
  // 123-456-7890, a foreign one): the area code the caller has in ZEVANO.USR, as a number of
  // that area; only a caller without one is asked.
  if (!io.FromRemoteAccess() &&
      !IsUsablePhoneNumber(number.substr(0, kPhoneNumberLength), cfg.separator)) {
    if (const auto stored = FindCallerRecord(io.ProgramDir(), io.UserName(), io.Clock());
        stored && !stored->AreaCode.view().empty()) {
      number = stored->AreaCode.str() + cfg.separator;
      io.WriteLog("\xC7\xC4 Keine Vorwahl im Dropfile, gespeicherte Vorwahl " +
                  LiteralText(stored->AreaCode.view()) + " genommen");
    }
  }
  // The test is on the number as the drop file keeps it, so that a number accepted here is
  // still usable when it is read back.
  auto stored = [&number] { return number.substr(0, kPhoneNumberLength); };
  KeySet allowed = Keys("-./0123456789");
  // A separator other than these must be typeable, or no number could ever be usable.
  allowed.set(static_cast<unsigned char>(cfg.separator));
  // What an Esc or an empty Enter keeps: the area code the call has so far; without one the
  // caller leaves the door.
  const std::string kept = door.state.current_area_code.str();
  bool refused = false;
  while (!IsUsablePhoneNumber(stored(), cfg.separator)) {
    io.ShowFile(records::kWrongAreaCodeScreenFile, "SsQq");
    ShowWayOut(door, kept, refused);
    io.MoveCursor(Low(cfg.eingabe.pos_x), Low(cfg.eingabe.pos_y));
    io.SetForeground(Low(cfg.eingabe.color));
    io.SetBackground(Low(cfg.eingabe.background));
    const char key = io.EditField(number, kPhoneFieldLength, allowed, Keys("\r\x1b"), kFieldFill);
    if (key == kEscape || records::Trim(number).empty()) {
      KeepOrLeave(door, kept);
      return;
    }
    io.WriteLog("\xC7\xC4 Falsche Vorwahl, Neueingabe erzwungen");
    io.WriteLine();
    io.WriteLine();
    refused = true;
  }
  io.SetPhoneNumber(cfg.use_voice_number, stored());
  door.state.current_area_code = AreaCodeOf(number, cfg.separator);
}

void ChangeAreaCode(Door &door) {
  DoorIo &io = door.io;
  const records::DoorConfig &cfg = door.state.config;
  io.MoveCursor(Low(cfg.vorwahl.pos_x), Low(cfg.vorwahl.pos_y));
  io.SetBackground(Low(cfg.vorwahl.background));
  io.SetForeground(Low(cfg.vorwahl.color));
  ValidateAreaCode(door);
  std::string text = door.state.current_area_code.str();
  // Esc leaves the area code as it was.
  if (io.EditField(text, kAreaCodeFieldLength, KeyRange('0', '9'), Keys("\r\x1b"), kFieldFill) !=
      kEscape)
    door.state.current_area_code = records::TrimRight(text);
  io.MoveCursor(Low(cfg.vorwahl.pos_x), Low(cfg.vorwahl.pos_y));
  io.SetBackground(Low(cfg.text.background));
  io.SetForeground(Low(cfg.text.color));
  io.Write(LiteralText(door.state.current_area_code.view()) + "    ");
  DetermineDoorZone(door);
}

records::AreaCodeChange MakeAreaCodeChange(std::string_view user_name, std::string_view area_code,
                                           std::string_view login_date,
                                           std::string_view login_time) {
  records::AreaCodeChange change;
  change.UserName = user_name;
  change.NewAreaCode = area_code;
  change.LoginDate = login_date.substr(0, 5);
  change.LoginTime = login_time;
  return change;
}

void AppendAreaCodeChange(const std::string &program_dir, const records::AreaCodeChange &change,
                          platform::Clock &clock) {
  using platform::Access;
  using platform::Share;
  const std::string path =
      platform::WithDirSeparator(program_dir) + std::string(kAreaCodeChangeFile);
  platform::NamedLock lock;
  platform::Check(lock.Acquire(path), path);
  records::RecordFile<records::AreaCodeChange> file;
  int rc = platform::OpenWithRetry(clock, file, path, Access::kReadWrite, Share::kDenyWrite);
  // Only a file that is not there is created; one that exists but cannot be opened is kept.
  if (rc != 0 && !platform::FileExists(path))
    rc = file.CreateNew(path, Access::kReadWrite, Share::kDenyWrite);
  platform::Check(rc, path);
  platform::Check(file.Append(change), path);
  platform::Check(file.Close(), path);
}

void OfferAreaCodeTakeover(Door &door) {
  DoorIo &io = door.io;
  const records::DoorConfig &cfg = door.state.config;
  door.state.menu_active = true;
  io.SetForeground(Low(cfg.lst_return.color));
  io.SetBackground(Low(cfg.lst_return.background));
  io.MoveCursor(1, 22);
  io.WriteLine("\xFE Soll die ge\x84nderte Vorwahl fuer diesen Login in die Monats\x81"
               "bersicht");
  io.WriteLine("\xFE \x81"
               "bernommen werden ? (J/N)");
  const char key = io.GetKey();
  if (key == 'J' || key == 'j') {
    io.WriteLine("\xFE Die Nummer wird \x81"
                 "bernommen !");
    AppendAreaCodeChange(io.ProgramDir(),
                         MakeAreaCodeChange(io.UserName(), door.state.current_area_code.view(),
                                            io.LoginDate(), io.LoginTime()),
                         io.Clock());
    io.SetForeground(Low(cfg.gebuehren.color));
    io.SetBackground(Low(cfg.gebuehren.background));
  } else {
    io.WriteLine("\xFE Die neue Nummer wurde nicht \x81"
                 "bernommen !");
  }
}

} // namespace zevano::door
