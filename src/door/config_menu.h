#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "door/door_state.h"
#include "platform/clock.h"
#include "records/caller_record.h"
#include "records/file_names.h"

namespace zevano::door {

inline constexpr std::string_view kCallerDatabaseFile = records::kCallerDatabaseFileName;

// "MM-DD-YY" rearranged as "DD.MM.YY".
[[nodiscard]] std::string StatementDateOf(std::string_view login_date);
// The record of a caller the user base does not know yet: statement day 1, no netmail
// address, nothing chosen, the login date as the last statement date.
[[nodiscard]] records::CallerRecord NewCallerRecord(std::string_view user_name,
                                                    std::string_view area_code,
                                                    std::string_view login_date);

// The caller's record of ZEVANO.USR in program_dir, found by name; appended when there is none
// (the file is created when it does not exist). Held under the user base's NamedLock, the lock
// zevutil holds while it adds, marks or packs records.
[[nodiscard]] records::CallerRecord OpenCallerRecord(const std::string &program_dir,
                                                     const records::CallerRecord &new_record,
                                                     platform::Clock &clock);
// Writes the menu's settings (statement day, netmail address, both choices) back into the
// caller's record, found again by name under the lock: the user base may have been packed
// meanwhile, and no other caller's record is ever overwritten. The fields the menu does not
// edit keep what the file holds now. A record no longer there is appended.
// The caller's record in the user base, when there is one (read only; the file is not created).
[[nodiscard]] std::optional<records::CallerRecord> FindCallerRecord(const std::string &program_dir,
                                                                    std::string_view user_name,
                                                                    platform::Clock &clock);

void WriteBackCallerRecord(const std::string &program_dir, const records::CallerRecord &record,
                           platform::Clock &clock);

// Writes the record's values into the KONFIG screen.
void ShowCallerSettings(Door &door, const records::CallerRecord &record,
                        std::string_view address_text);
// The settings menu: statement day, netmail address and phone number, the netmail and
// file-attach choices, help; "X" saves.
void ConfigMenu(Door &door);

} // namespace zevano::door
