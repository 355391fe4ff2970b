#include "door/own_call.h"

#include <algorithm>
#include <string>

#include "door/cost_screen.h"

#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/lock_wait.h"
#include "records/call_history.h"
#include "records/config.h"
#include "records/file_names.h"
#include "records/text_helpers.h"
#include "tariff/call_costing.h"

namespace zevano::door {
namespace {

using doorrt::dropfile::DropFileKind;

// Takes the lock waits' hang-up watch away for as long as it lives.
class NoLockWaitCheck {
public:
  NoLockWaitCheck() : previous_(platform::SetLockWaitCheck({})) {}
  ~NoLockWaitCheck() { platform::SetLockWaitCheck(std::move(previous_)); }
  NoLockWaitCheck(const NoLockWaitCheck &) = delete;
  NoLockWaitCheck &operator=(const NoLockWaitCheck &) = delete;

private:
  platform::LockWaitCheck previous_;
};

} // namespace

bool RecordsOwnCall(DoorIo &io) { return io.DropFile() != DropFileKind::kExitInfo; }

void RecordOwnCall(Door &door) {
  DoorState &st = door.state;
  if (!st.own_call_pending)
    return;
  st.own_call_pending = false; // once, also when what follows fails
  DoorIo &io = door.io;
  const std::string program_dir = io.ProgramDir();
  const bool local = io.LocalMode();
  if (local) {
    // KEEPLOKAL as the utility reads it; an unreadable file leaves its default (recorded).
    records::UtilityConfig utility;
    (void)records::ReadUtilityConfigFile(program_dir + records::kConfigFileName, utility);
    if (!utility.keep_local) {
      io.WriteLog("\xC7\xC4 Lokaler Login nicht eingetragen");
      return;
    }
  }
  const platform::DateTime now = io.Clock().Now();
  const tariff::FinishedCall call{
      records::ShortText<35>(io.UserName()), records::ShortText<5>(io.LoginTime()),
      records::ShortText<5>(records::TimeText(now.hour, now.minute, 0, 0, false, false)), local};
  records::CallRecord record =
      tariff::CostFinishedCall(call, st.current_area_code.view(), st.tariff.zone,
                               st.tariff.holiday_tariff, st.config.surcharge, now);
  // The caller compares his statement with the screen: the call is what it read when he left
  // (its start, its surcharge, its seconds), not the minutes a last-caller file would give.
  const CostReading reading =
      st.left_cost_screen
          ? CostReading{st.online_seconds,
                        st.units.value() < st.shown_units.value() ? st.shown_units : st.units}
          : ReadingAt(st, now);
  record.Duration = records::ShortText<6>(
      records::FormatDuration(static_cast<std::uint32_t>(std::max(reading.online_seconds, 0))));
  if (!local)
    record.Units = reading.units;
  records::CallerRecord caller;
  caller.UserName = record.UserName;
  caller.AreaCode = record.AreaCode;
  caller.StatementDay = 1;
  caller.LastStatementDate =
      records::ShortText<8>(records::TwoDigits(now.day) + "." + records::TwoDigits(now.month) +
                            "." + records::TwoDigits(now.year % 100));
  records::RecordedCall done;
  {
    // The caller may hang up while another node holds a record file: the call is still
    // recorded, the hang-up ends the run afterwards.
    const NoLockWaitCheck no_check;
    done = records::AppendCallAndCaller(program_dir, record, caller, io.Clock());
  }
  io.WriteLog("\xC7\xC4 Anruf in ZeVaNo-Database eingetragen (#" +
              std::to_string(done.call_number) + ")");
  if (done.caller_new)
    io.WriteLog("\xC7\xC4 Neueintrag in ZeVaNo-Userbase angelegt (#" +
                std::to_string(done.caller_number) + ")");
}

void RecordOwnCallOnStop(Door &door) noexcept {
  try {
    RecordOwnCall(door);
  } catch (const platform::RunTimeErrorStop &e) {
    try {
      door.io.WriteLog("\xC7\xC4 Anruf nicht eingetragen: Fehler " + std::to_string(e.error) +
                       " (" + e.what + ")");
    } catch (...) {
    }
  } catch (...) {
  }
}

} // namespace zevano::door
