#pragma once
#include <string>
#include <string_view>

#include "door/door_state.h"
#include "platform/clock.h"
#include "records/area_code_change.h"
#include "records/file_names.h"

namespace zevano::door {

inline constexpr std::string_view kAreaCodeChangeFile = records::kAreaCodeChangesFileName;
// The drop file keeps this much of a phone number.
inline constexpr std::size_t kPhoneNumberLength = 15;

// A number the area code can be taken from: it starts with "0" and its first separator stands
// at position 3 or later (so the area code has at least two characters).
[[nodiscard]] bool IsUsablePhoneNumber(std::string_view number, char separator);
// The number in front of its first separator, at most 10 characters.
[[nodiscard]] std::string AreaCodeOf(std::string_view number, char separator);

// Makes the caller's phone number usable, asking for a new one on the FALSCH screen for as
// long as it is not; stores it into the drop file's record and sets the current area code.
void ValidateAreaCode(Door &door);
// The caller edits the area code on the cost screen; sets the current area code and the zone.
void ChangeAreaCode(Door &door);
// The closing question of a normal run with a changed area code; "J" records the change for
// the next zevutil SPEICHERN.
void OfferAreaCodeTakeover(Door &door);

// The record of an accepted change: LoginDate is the first five characters of "MM-DD-YY".
[[nodiscard]] records::AreaCodeChange MakeAreaCodeChange(std::string_view user_name,
                                                         std::string_view area_code,
                                                         std::string_view login_date,
                                                         std::string_view login_time);
// Appends a change to NNEWNMBR.TDT in program_dir, creating the file when it does not exist.
// Held under the file's NamedLock, the lock zevutil takes while it reads and deletes the file,
// so that no change is lost between its reading and its deleting.
void AppendAreaCodeChange(const std::string &program_dir, const records::AreaCodeChange &change,
                          platform::Clock &clock);

} // namespace zevano::door
