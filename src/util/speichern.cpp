#include "util/speichern.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/open_retry.h"
#include "rafiles/lastcall.h"
#include "rafiles/user_record.h"
#include "records/area_code_change.h"
#include "records/call_record.h"
#include "records/caller_record.h"
#include "records/file_names.h"
#include "records/record_file.h"
#include "records/text_helpers.h"
#include "tariff/call_costing.h"
#include "tariff/tariff_table.h"
#include "tariff/zones.h"
#include "util/packen_files.h"
#include "util/packen_names.h"

namespace zevano::util {
namespace {

using platform::Access;
using platform::Share;
using records::CallerRecord;
using records::CallRecord;
using records::RecordFile;
using records::RecordReader;

constexpr std::uint64_t kLastCallEntries = 10;
constexpr std::uint64_t kDuplicateWindow = 100;
constexpr std::uint32_t kCdbRetryTicks = platform::kSlowOpenRetryTicks;
constexpr std::string_view kNoAreaCode = "?????";
constexpr std::size_t kNameColumn = 30;
constexpr std::size_t kAreaCodeLength = 10;
// USERS.BBS is read in big pieces (128 records a read) that stay in the processor cache.
constexpr std::size_t kUserScanChunk = 128 * 1024;

enum class EntryState { kOpen, kRecordedBefore, kLocalIgnored, kDone };

struct LastCallEntry {
  rafiles::LastCallRecord call;
  std::optional<records::ShortText<10>> changed_area_code;
  EntryState state = EntryState::kOpen;
  std::uint64_t recorded_as = 0;             // record number (from 1) of the matching CallRecord
  records::ShortText<10> recorded_area_code; // that record's AreaCode
};

std::string Count(std::uint64_t n) { return std::to_string(n); }

// The first record (from 0) holding each of a few names in a file whose records begin with a
// ShortText[35] name: one pass for all of them, the names compared straight in the records'
// bytes (a hash of each name and a filter of a few bits for the names asked for), nothing
// copied or allocated for a record that holds none of them.
class WantedNames {
public:
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};

  // Asks for a name; the same name asked for twice is one name.
  void Want(std::string_view name) {
    if (table_.Find(name))
      return;
    table_.Insert(name);
    first_.push_back(kNone);
  }
  [[nodiscard]] bool AllFound() const noexcept { return left_found_ == table_.size(); }
  // Looks at one record, number `index`: a name asked for that it is the first to hold.
  // Returns the name's number in the table (for Take), or NameTable::kNotFound.
  std::size_t Offer(std::span<const std::uint8_t> record, std::uint64_t index) {
    const std::size_t n = table_.Lookup(RecordName(record), NameTable::RecordHash(record));
    if (n == NameTable::kNotFound || first_[n] != kNone)
      return NameTable::kNotFound;
    first_[n] = index;
    ++left_found_;
    return n;
  }
  // Notes that `index` holds the name, unless an earlier record does.
  void Note(std::string_view name, std::uint64_t index) {
    if (const auto n = table_.Find(name); n && (first_[*n] == kNone || first_[*n] > index)) {
      if (first_[*n] == kNone)
        ++left_found_;
      first_[*n] = index;
    }
  }
  // Forgets what was found (the file is read afresh).
  void Reset() {
    std::fill(first_.begin(), first_.end(), kNone);
    left_found_ = 0;
  }
  [[nodiscard]] std::optional<std::uint64_t> First(std::string_view name) const {
    const auto n = table_.Find(name);
    if (!n || first_[*n] == kNone)
      return std::nullopt;
    return first_[*n];
  }
  [[nodiscard]] std::optional<std::size_t> Number(std::string_view name) const {
    return table_.Find(name);
  }

private:
  NameTable table_;
  std::vector<std::uint64_t> first_; // per name: its first record, or kNone
  std::size_t left_found_ = 0;       // names with a record found
};

// The callers found in USERS.BBS, read once for all calls of the run: for each name asked for,
// the first record holding it. Searching from the first record for every call gives the same.
class RaUserLookup {
public:
  struct Found {
    std::uint64_t number = 0; // from 1
    std::string data_phone;
    std::string voice_phone;
  };

  void Scan(RecordFile<rafiles::UserRecord> &users, const std::vector<std::string> &names,
            const std::string &path) {
    scanned_ = true;
    for (const std::string &name : names)
      wanted_.Want(name);
    found_.resize(names.size());
    if (names.empty())
      return;
    // One sequential pass through the file in big reads; a trailing partial record is left out.
    platform::File &file = users.file();
    platform::Check(file.Seek(0), path);
    constexpr std::size_t kSize = rafiles::kUserRecordSize;
    std::vector<std::uint8_t> buffer(kUserScanChunk / kSize * kSize);
    std::uint64_t index = 0;
    bool at_end = false;
    while (!at_end && !wanted_.AllFound()) {
      std::size_t filled = 0;
      while (filled < buffer.size()) {
        std::size_t got = 0;
        platform::Check(file.Read(std::span(buffer).subspan(filled), got), path);
        if (got == 0) {
          at_end = true;
          break;
        }
        filled += got;
      }
      for (std::size_t off = 0; off + kSize <= filled; off += kSize, ++index) {
        const auto raw = std::span<const std::uint8_t>(buffer).subspan(off, kSize);
        const std::size_t n = wanted_.Offer(raw, index);
        if (n == NameTable::kNotFound)
          continue;
        found_[n] = Found{
            index + 1, records::GetText<15>(raw, rafiles::user_record_offset::kDataPhone).str(),
            records::GetText<15>(raw, rafiles::user_record_offset::kVoicePhone).str()};
        if (wanted_.AllFound())
          break;
      }
    }
  }
  [[nodiscard]] bool Scanned() const noexcept { return scanned_; }
  [[nodiscard]] const Found *Find(const std::string &name) const {
    if (!wanted_.First(name))
      return nullptr;
    return &found_[*wanted_.Number(name)];
  }

private:
  bool scanned_ = false;
  WantedNames wanted_;
  std::vector<Found> found_; // per name asked for, in the order of WantedNames' numbers
};

// The first record of ZEVANO.USR holding each of the callers of the run. Read once; records
// that others appended since are read on the next lookup, so the search sees the file as it is.
class CallerIndex {
public:
  explicit CallerIndex(const std::vector<std::string> &names) {
    for (const std::string &name : names)
      wanted_.Want(name);
  }
  std::optional<std::uint64_t> Find(RecordFile<CallerRecord> &file, const std::string &name,
                                    const std::string &path) {
    Refresh(file, path);
    return wanted_.First(name);
  }
  void Added(const std::string &name, std::uint64_t index) {
    wanted_.Note(name, index);
    read_ = std::max(read_, index + 1);
  }

private:
  void Refresh(RecordFile<CallerRecord> &file, const std::string &path) {
    const std::uint64_t count = CountOrStop(file, path);
    if (count < read_) { // shrunk under us: read it afresh
      wanted_.Reset();
      read_ = 0;
    }
    if (count == read_)
      return;
    // Records read before hold no earlier record of a name still missing: only the new ones
    // are looked at, and no further once every name has its record.
    RecordReader<CallerRecord> reader(file, read_);
    while (!wanted_.AllFound()) {
      std::span<const std::uint8_t> raw;
      platform::Check(reader.NextRaw(raw), path);
      if (raw.empty())
        break;
      (void)wanted_.Offer(raw, reader.Index());
    }
    read_ = count;
  }

  WantedNames wanted_;
  std::uint64_t read_ = 0;
};

void ConsoleText(int color, std::string_view text) { WriteColored(color, text); }

void ConsoleLine(int color, std::string_view text) {
  platform::Console &con = platform::CurrentConsole();
  con.SetColor(color);
  con.WriteLine(text);
  con.Flush();
}

} // namespace

std::string AreaCodeFromPhones(std::string_view first, std::string_view second, char separator) {
  if (const auto p = first.find(separator); p != std::string_view::npos)
    return std::string(first.substr(0, p));
  if (const auto p = second.find(separator); p != std::string_view::npos)
    return std::string(second.substr(0, p));
  if (first.size() > 6)
    return std::string(first.substr(0, 5));
  if (second.size() > 6)
    return std::string(second.substr(0, 5));
  return std::string(kNoAreaCode);
}

std::string UnitsText(const records::Real48 &units) {
  const double whole = std::trunc(units.value());
  const std::string n = std::to_string(static_cast<long long>(whole));
  return n == "1" ? "1 Einheit" : n + " Einheiten";
}

CallRecord CostCall(const rafiles::LastCallRecord &call, std::string_view area_code,
                    tariff::TariffZone zone, bool holiday_tariff, std::uint16_t surcharge,
                    const platform::DateTime &today) {
  const tariff::FinishedCall finished{call.Name, call.LogonTime, call.LogoffTime, call.Speed == 0};
  return tariff::CostFinishedCall(finished, area_code, zone, holiday_tariff, surcharge, today);
}

void RecordLastCalls(UtilState &state) {
  const std::string lastcall_path = state.ra_system_dir + records::kLastCallFileName;
  const std::string cdb_path = state.program_dir + records::kCallDatabaseFileName;
  const std::string users_path = state.ra_msgbase_dir + records::kUsersFileName;
  const std::string usr_path = state.program_dir + records::kCallerDatabaseFileName;
  const std::string changes_path = state.program_dir + records::kAreaCodeChangesFileName;

  // 1. The last-caller file.
  StepLine("LastCaller-Datei auslesen");
  RecordFile<rafiles::LastCallRecord> lastcall;
  if (platform::OpenWithRetry(lastcall, lastcall_path, Access::kReadOnly, Share::kDenyNone) != 0)
    state.FatalStop(CannotOpenText(lastcall_path) + ".", CannotOpenText(lastcall_path));
  const std::uint64_t calls = CountOrStop(lastcall, lastcall_path);
  StepResult("OK (" + Count(calls) + " Eintraege)");
  state.WriteLogLine(4, "LastCaller-Datei wurde geoeffnet (" + Count(calls) + " Eintraege)");
  state.WriteLogLine(2, "Lastcaller-Datei ausgelesen");

  // 2. The call database, held from here to its closing so that a second run waits.
  StepLine("ZeVaNo-Database oeffnen");
  platform::NamedLock cdb_lock;
  platform::Check(cdb_lock.Acquire(cdb_path), cdb_path);
  RecordFile<CallRecord> cdb;
  OpenOrCreate(cdb, cdb_path, Access::kReadWrite, Share::kDenyNone, kCdbRetryTicks);
  const std::uint64_t cdb_count = CountOrStop(cdb, cdb_path);
  StepResult("OK (" + Count(cdb_count) + " Eintraege)");
  state.WriteLogLine(4, "ZeVaNo-Database wurde geoeffnet (" + Count(cdb_count) + " Eintraege)");

  // 3. The RemoteAccess user base.
  StepLine("RA-Userbase oeffnen");
  RecordFile<rafiles::UserRecord> users;
  if (platform::OpenWithRetry(users, users_path, Access::kReadOnly, Share::kDenyNone) != 0) {
    lastcall.Close();
    cdb.Close();
    cdb_lock.Release();
    state.FatalStop(CannotOpenText(users_path) + ".", CannotOpenText(users_path));
  }
  const std::uint64_t user_count = CountOrStop(users, users_path);
  StepResult("OK (" + Count(user_count) + " Eintraege)");
  state.WriteLogLine(4, "RA-Userbase wurde geoeffnet (" + Count(user_count) + " Eintraege)");

  // 4. The program's own user base, held while it is open.
  StepLine("ZeVaNo-Userbase oeffnen");
  platform::NamedLock usr_lock;
  platform::Check(usr_lock.Acquire(usr_path), usr_path);
  RecordFile<CallerRecord> usr;
  OpenOrCreate(usr, usr_path, Access::kReadWrite, Share::kDenyNone, kRetryTicks);
  const std::uint64_t usr_count = CountOrStop(usr, usr_path);
  StepResult("OK (" + Count(usr_count) + " Eintraege)");
  state.WriteLogLine(4, "ZeVaNo-Userbase wurde geoeffnet (" + Count(usr_count) + " Eintraege)");

  // 5. The last ten calls, of all lines alike.
  std::vector<LastCallEntry> entries;
  {
    std::vector<rafiles::LastCallRecord> records;
    const std::uint64_t first = calls > kLastCallEntries ? calls - kLastCallEntries : 0;
    platform::Check(lastcall.ReadRange(first, kLastCallEntries, records), lastcall_path);
    for (auto &r : records) {
      LastCallEntry &e = entries.emplace_back();
      e.call = std::move(r);
    }
  }

  // 6.
  StepLine("LastCaller-Datei wird geschlossen");
  platform::Check(lastcall.Close(), lastcall_path);
  StepResult("OK");
  state.WriteLogLine(4, "LastCaller-Datei wurde geschlossen");

  // 7. Area-code changes noted by the door; consumed whether or not they match a call.
  StepLine("Suche nach Vorwahl-Aenderung");
  {
    platform::NamedLock changes_lock;
    platform::Check(changes_lock.Acquire(changes_path), changes_path);
    RecordFile<records::AreaCodeChange> changes;
    if (changes.Open(changes_path, Access::kReadOnly, Share::kDenyNone) != 0) {
      StepResult("Keine Aenderungen");
      state.WriteLogLine(3, "Keine Aenderungen der Vorwahl");
    } else {
      std::vector<records::AreaCodeChange> list;
      platform::Check(changes.ReadRange(0, CountOrStop(changes, changes_path), list), changes_path);
      for (const records::AreaCodeChange &change : list) {
        for (LastCallEntry &e : entries) {
          if (e.call.Name == change.UserName && e.call.LogonTime == change.LoginTime)
            e.changed_area_code = change.NewAreaCode;
        }
        state.WriteLogLine(5, "Vorwahlaenderung: " + change.UserName.str() + " (" +
                                  change.NewAreaCode.str() + ")");
      }
      state.WriteLogLine(3, Count(list.size()) + " Aenderungen der Vorwahl");
      StepResult(Count(list.size()) + " Aenderungen");
      platform::Check(changes.Close(), changes_path);
      platform::Check(platform::DeleteFile(changes_path), changes_path);
    }
  }

  // 8. and 9. Calls recorded before: only the last 100 records are compared.
  StepLine("Offset-Position ZeVaNo-Database");
  {
    const std::uint64_t d = CountOrStop(cdb, cdb_path);
    const std::uint64_t first = d > kDuplicateWindow ? d - kDuplicateWindow : 0;
    StepResult("#" + Count(first));
    state.WriteLogLine(4, "Offsetposition der ZeVaNo-Database ist #" + Count(first));
    std::vector<CallRecord> tail;
    platform::Check(cdb.ReadRange(first, d - first, tail), cdb_path);
    for (std::size_t i = 0; i < tail.size(); ++i) {
      for (LastCallEntry &e : entries) {
        if (e.state == EntryState::kOpen && tail[i].LogonTime == e.call.LogonTime &&
            tail[i].UserName == e.call.Name) {
          e.state = EntryState::kRecordedBefore;
          e.recorded_as = first + i + 1;
          e.recorded_area_code = tail[i].AreaCode;
        }
      }
    }
  }

  // 10. One day type for all calls of the run, decided for the day of the run.
  StepLine("Wochenend-/Feiertagstarif gueltig");
  const platform::DateTime today = platform::CurrentClock().Now();
  const bool holiday_tariff = tariff::DetermineHolidayTariff(state.program_dir);
  if (holiday_tariff) {
    StepResult("JA");
    state.WriteLogLine(2, "Wochenend-/Feiertagstarif ist gueltig");
  } else {
    StepResult("NEIN");
    state.WriteLogLine(2, "Wochenend-/Feiertagstarif ist nicht gueltig");
  }

  const std::string call_date =
      records::TwoDigits(today.day) + "." + records::TwoDigits(today.month);
  // The callers to be costed: only their names are looked for in the user bases.
  std::vector<std::string> costed;
  for (const LastCallEntry &o : entries) {
    if (o.state == EntryState::kOpen && !(!state.settings.keep_local && o.call.Speed == 0))
      costed.push_back(o.call.Name.str());
  }
  // Calls found recorded before are looked for in ZEVANO.USR too: their caller may be missing.
  std::vector<std::string> caller_names = costed;
  for (const LastCallEntry &o : entries) {
    if (o.state == EntryState::kRecordedBefore)
      caller_names.push_back(o.call.Name.str());
  }
  RaUserLookup ra_users;
  CallerIndex callers(caller_names);
  std::map<std::string, tariff::TariffZone> zones;

  // 16. The caller's record in ZEVANO.USR, created when missing.
  auto record_caller = [&](const LastCallEntry &e, const records::ShortText<10> &area_code) {
    const std::string name = e.call.Name.str();
    CallerRecord caller;
    caller.UserName = e.call.Name;
    caller.AreaCode = area_code;
    caller.StatementDay = 1;
    caller.LastStatementDate =
        records::ShortText<8>(call_date + "." + records::TwoDigits(today.year % 100));
    const std::uint64_t index = AppendWhole(usr, caller, usr_path);
    callers.Added(name, index);
    StepResult("Neueintrag angelegt (#" + Count(index + 1) + ")");
    state.WriteLogLine(4, "Neueintrag mit Standardwerten angelegt (#" + Count(index + 1) + ")");
  };

  // 11. Each call.
  for (LastCallEntry &e : entries) {
    const std::string name = e.call.Name.str();
    std::string head = "\xFE Anruf: " + name;
    if (name.size() < kNameColumn)
      head.append(kNameColumn - name.size(), ' ');
    ConsoleText(kLightBlue, head);
    state.WriteLogLine(4, "Anruf von " + name);

    if (e.state == EntryState::kOpen && !state.settings.keep_local && e.call.Speed == 0) {
      state.WriteLogLine(4, "Lokaler Login ignoriert");
      e.state = EntryState::kLocalIgnored;
    }
    if (e.state == EntryState::kRecordedBefore) {
      ConsoleLine(kWhite, "bereits eingetragen (#" + Count(e.recorded_as) + ")");
      state.WriteLogLine(4, "Anruf bereits in ZeVaNo-Database eingetragen (#" +
                                Count(e.recorded_as) + ")");
      // A run that ended between the two appends (a full disk, a kill) recorded the call but
      // not its caller: the record is made now.
      if (!callers.Find(usr, name, usr_path)) {
        StepLine("Suche User in ZeVaNo-Userbase");
        state.WriteLogLine(4, "Suche in ZeVaNo-Userbase nach Eintrag fuer " + name);
        record_caller(e, e.recorded_area_code);
      }
      continue;
    }
    if (e.state == EntryState::kLocalIgnored) {
      ConsoleLine(kWhite, "Lokaler Login nicht eingetragen");
      continue;
    }

    // 12. The caller in USERS.BBS: one pass for every caller still to be costed.
    if (!ra_users.Scanned())
      ra_users.Scan(users, costed, users_path);
    const RaUserLookup::Found *user = ra_users.Find(name);
    if (user)
      state.WriteLogLine(5, "User in RA-Userbase gefunden (#" + Count(user->number) + ")");

    // 13. The area code.
    std::string area_code;
    if (e.changed_area_code) {
      area_code = e.changed_area_code->str();
    } else if (user) {
      const bool voice = state.settings.use_voice_number;
      area_code = AreaCodeFromPhones(voice ? user->voice_phone : user->data_phone,
                                     voice ? user->data_phone : user->voice_phone,
                                     state.settings.separator);
    } else {
      area_code = std::string(kNoAreaCode);
    }
    if (area_code.size() > kAreaCodeLength)
      area_code.resize(kAreaCodeLength);

    // 14. The call record. The lists are read once per area code of the run.
    auto zone = zones.find(area_code);
    if (zone == zones.end())
      zone = zones.emplace(area_code, tariff::DetermineZone(state.program_dir, area_code)).first;
    const CallRecord record = CostCall(e.call, area_code, zone->second, holiday_tariff,
                                       state.configured_surcharge, today);

    // 15. Appended whole.
    e.state = EntryState::kDone;
    const std::string units = UnitsText(record.Units);
    state.WriteLogLine(3, "Anruf ausgewertet: " + record.AreaCode.str() + "  " +
                              record.ZoneName.str() + "  " + record.PeriodName.str() + "  " +
                              record.Duration.str() + "  " + units);
    (void)AppendWhole(cdb, record, cdb_path);
    state.WriteLogLine(2, "Anruf wurde in ZeVaNo-Database geschrieben");
    ConsoleLine(kWhite, record.AreaCode.str() + "  " + record.ZoneName.str() + "  " +
                            record.PeriodName.str() + "  " + units);

    // 16. The caller's record in ZEVANO.USR, created when missing.
    StepLine("Suche User in ZeVaNo-Userbase");
    state.WriteLogLine(4, "Suche in ZeVaNo-Userbase nach Eintrag fuer " + name);
    if (const auto found = callers.Find(usr, name, usr_path)) {
      StepResult("bereits eingetragen (#" + Count(*found + 1) + ")");
      state.WriteLogLine(4, "Eintrag existiert (#" + Count(*found + 1) + ")");
    } else {
      record_caller(e, record.AreaCode);
    }
  }

  // 17. to 19.
  StepLine("ZeVaNo-Database wird geschlossen");
  platform::Check(cdb.Close(), cdb_path);
  cdb_lock.Release();
  state.WriteLogLine(4, "ZeVaNo-Database wurde geschlossen");
  StepResult("OK");

  StepLine("RA-Userbase wird geschlossen");
  platform::Check(users.Close(), users_path);
  state.WriteLogLine(4, "RA-Userbase wurde geschlossen");
  StepResult("OK");

  StepLine("ZeVaNo-Userbase wird geschlossen");
  platform::Check(usr.Close(), usr_path);
  usr_lock.Release();
  state.WriteLogLine(4, "ZeVaNo-Userbase wurde geschlossen");
  StepResult("OK");
}

} // namespace zevano::util
