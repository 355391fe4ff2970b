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

void ConsoleLine(platform::Console &con, int color, std::string_view text) {
  con.SetColor(color);
  con.WriteLine(text);
  con.Flush();
}

// One run of SPEICHERN, its steps in the order they run. The call database is locked from its
// opening to its closing, the program's user base while it is open: each lock is taken before
// its file is opened and given back after it is closed (declared before its file, it outlives
// it also when an error stop unwinds the run).
class SpeichernRun {
public:
  explicit SpeichernRun(UtilState &state)
      : state_(state), console_(state.console),
        lastcall_path_(state.ra_system_dir + records::kLastCallFileName),
        cdb_path_(state.program_dir + records::kCallDatabaseFileName),
        users_path_(state.ra_msgbase_dir + records::kUsersFileName),
        usr_path_(state.program_dir + records::kCallerDatabaseFileName),
        changes_path_(state.program_dir + records::kAreaCodeChangesFileName) {}
  SpeichernRun(const SpeichernRun &) = delete;
  SpeichernRun &operator=(const SpeichernRun &) = delete;

  void Run() {
    OpenLastCallFile();
    OpenCallDatabase();
    OpenRaUserBase();
    OpenCallerBase();
    ReadLastCalls();
    CloseLastCallFile();
    TakeAreaCodeChanges();
    FindCallsRecordedBefore();
    DetermineDayType();
    ChooseCallersToLookUp();
    for (LastCallEntry &e : entries_)
      RecordCall(e);
    CloseDatabases();
  }

private:
  // 1. The last-caller file.
  void OpenLastCallFile() {
    StepLine(console_, "LastCaller-Datei auslesen");
    if (platform::OpenWithRetry(state_.clock, lastcall_, lastcall_path_, Access::kReadOnly,
                                Share::kDenyNone) != 0)
      state_.FatalStop(CannotOpenText(lastcall_path_) + ".", CannotOpenText(lastcall_path_));
    calls_ = CountOrStop(lastcall_, lastcall_path_);
    StepResult(console_, "OK (" + Count(calls_) + " Eintraege)");
    state_.WriteLogLine(4, "LastCaller-Datei wurde geoeffnet (" + Count(calls_) + " Eintraege)");
    state_.WriteLogLine(2, "Lastcaller-Datei ausgelesen");
  }

  // 2. The call database, held from here to its closing so that a second run waits.
  void OpenCallDatabase() {
    OpenLockedBase("ZeVaNo-Database", cdb_lock_, cdb_, cdb_path_, kCdbRetryTicks);
  }

  // 3. The RemoteAccess user base.
  void OpenRaUserBase() {
    StepLine(console_, "RA-Userbase oeffnen");
    if (platform::OpenWithRetry(state_.clock, users_, users_path_, Access::kReadOnly,
                                Share::kDenyNone) != 0) {
      lastcall_.Close();
      cdb_.Close();
      cdb_lock_.Release();
      state_.FatalStop(CannotOpenText(users_path_) + ".", CannotOpenText(users_path_));
    }
    const std::uint64_t count = CountOrStop(users_, users_path_);
    StepResult(console_, "OK (" + Count(count) + " Eintraege)");
    state_.WriteLogLine(4, "RA-Userbase wurde geoeffnet (" + Count(count) + " Eintraege)");
  }

  // 4. The program's own user base, held while it is open.
  void OpenCallerBase() {
    OpenLockedBase("ZeVaNo-Userbase", usr_lock_, usr_, usr_path_, kRetryTicks);
  }

  // One of the program's own databases, opened (or created) under its lock.
  template <typename Record>
  void OpenLockedBase(const std::string &name, platform::NamedLock &lock, RecordFile<Record> &file,
                      const std::string &path, std::uint32_t retry_ticks) {
    StepLine(console_, name + " oeffnen");
    platform::Check(lock.Acquire(path), path);
    OpenOrCreate(state_.clock, file, path, Access::kReadWrite, Share::kDenyNone, retry_ticks);
    const std::uint64_t count = CountOrStop(file, path);
    StepResult(console_, "OK (" + Count(count) + " Eintraege)");
    state_.WriteLogLine(4, name + " wurde geoeffnet (" + Count(count) + " Eintraege)");
  }

  // 5. The last ten calls, of all lines alike.
  void ReadLastCalls() {
    std::vector<rafiles::LastCallRecord> records;
    const std::uint64_t first = calls_ > kLastCallEntries ? calls_ - kLastCallEntries : 0;
    platform::Check(lastcall_.ReadRange(first, kLastCallEntries, records), lastcall_path_);
    for (auto &r : records) {
      LastCallEntry &e = entries_.emplace_back();
      e.call = std::move(r);
    }
  }

  // 6.
  void CloseLastCallFile() {
    StepLine(console_, "LastCaller-Datei wird geschlossen");
    platform::Check(lastcall_.Close(), lastcall_path_);
    StepResult(console_, "OK");
    state_.WriteLogLine(4, "LastCaller-Datei wurde geschlossen");
  }

  // 7. Area-code changes noted by the door; consumed whether or not they match a call. The
  // file is locked while it is read and deleted.
  void TakeAreaCodeChanges() {
    StepLine(console_, "Suche nach Vorwahl-Aenderung");
    platform::NamedLock changes_lock;
    platform::Check(changes_lock.Acquire(changes_path_), changes_path_);
    RecordFile<records::AreaCodeChange> changes;
    if (changes.Open(changes_path_, Access::kReadOnly, Share::kDenyNone) != 0) {
      StepResult(console_, "Keine Aenderungen");
      state_.WriteLogLine(3, "Keine Aenderungen der Vorwahl");
      return;
    }
    std::vector<records::AreaCodeChange> list;
    platform::Check(changes.ReadRange(0, CountOrStop(changes, changes_path_), list), changes_path_);
    for (const records::AreaCodeChange &change : list) {
      for (LastCallEntry &e : entries_) {
        if (e.call.Name == change.UserName && e.call.LogonTime == change.LoginTime)
          e.changed_area_code = change.NewAreaCode;
      }
      state_.WriteLogLine(5, "Vorwahlaenderung: " + change.UserName.str() + " (" +
                                 change.NewAreaCode.str() + ")");
    }
    state_.WriteLogLine(3, Count(list.size()) + " Aenderungen der Vorwahl");
    StepResult(console_, Count(list.size()) + " Aenderungen");
    platform::Check(changes.Close(), changes_path_);
    platform::Check(platform::DeleteFile(changes_path_), changes_path_);
  }

  // 8. and 9. Calls recorded before: only the last 100 records are compared.
  void FindCallsRecordedBefore() {
    StepLine(console_, "Offset-Position ZeVaNo-Database");
    const std::uint64_t d = CountOrStop(cdb_, cdb_path_);
    const std::uint64_t first = d > kDuplicateWindow ? d - kDuplicateWindow : 0;
    StepResult(console_, "#" + Count(first));
    state_.WriteLogLine(4, "Offsetposition der ZeVaNo-Database ist #" + Count(first));
    std::vector<CallRecord> tail;
    platform::Check(cdb_.ReadRange(first, d - first, tail), cdb_path_);
    for (std::size_t i = 0; i < tail.size(); ++i) {
      for (LastCallEntry &e : entries_) {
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
  void DetermineDayType() {
    StepLine(console_, "Wochenend-/Feiertagstarif gueltig");
    today_ = state_.clock.Now();
    holiday_tariff_ = tariff::DetermineHolidayTariff(state_.program_dir, today_, state_.clock);
    if (holiday_tariff_) {
      StepResult(console_, "JA");
      state_.WriteLogLine(2, "Wochenend-/Feiertagstarif ist gueltig");
    } else {
      StepResult(console_, "NEIN");
      state_.WriteLogLine(2, "Wochenend-/Feiertagstarif ist nicht gueltig");
    }
    call_date_ = records::TwoDigits(today_.day) + "." + records::TwoDigits(today_.month);
  }

  // The callers to be costed: only their names are looked for in the user bases. Calls found
  // recorded before are looked for in ZEVANO.USR too: their caller may be missing.
  void ChooseCallersToLookUp() {
    for (const LastCallEntry &o : entries_) {
      if (o.state == EntryState::kOpen && !(!state_.settings.keep_local && o.call.Speed == 0))
        costed_.push_back(o.call.Name.str());
    }
    std::vector<std::string> caller_names = costed_;
    for (const LastCallEntry &o : entries_) {
      if (o.state == EntryState::kRecordedBefore)
        caller_names.push_back(o.call.Name.str());
    }
    callers_.emplace(caller_names);
  }

  // 11. Each call.
  void RecordCall(LastCallEntry &e) {
    const std::string name = e.call.Name.str();
    std::string head = "\xFE Anruf: " + name;
    if (name.size() < kNameColumn)
      head.append(kNameColumn - name.size(), ' ');
    WriteColored(console_, kLightBlue, head);
    state_.WriteLogLine(4, "Anruf von " + name);

    if (e.state == EntryState::kOpen && !state_.settings.keep_local && e.call.Speed == 0) {
      state_.WriteLogLine(4, "Lokaler Login ignoriert");
      e.state = EntryState::kLocalIgnored;
    }
    if (e.state == EntryState::kRecordedBefore) {
      KeepRecordedCall(e);
      return;
    }
    if (e.state == EntryState::kLocalIgnored) {
      ConsoleLine(console_, kWhite, "Lokaler Login nicht eingetragen");
      return;
    }
    const CallRecord record = CostCallOf(e);
    AppendCall(e, record);
    // 16. The caller's record in ZEVANO.USR, created when missing.
    StepLine(console_, "Suche User in ZeVaNo-Userbase");
    state_.WriteLogLine(4, "Suche in ZeVaNo-Userbase nach Eintrag fuer " + name);
    if (const auto found = callers_->Find(usr_, name, usr_path_)) {
      StepResult(console_, "bereits eingetragen (#" + Count(*found + 1) + ")");
      state_.WriteLogLine(4, "Eintrag existiert (#" + Count(*found + 1) + ")");
    } else {
      AddCaller(e, record.AreaCode);
    }
  }

  // A call recorded before. A run that ended between the two appends (a full disk, a kill)
  // recorded the call but not its caller: the record is made now.
  void KeepRecordedCall(const LastCallEntry &e) {
    const std::string name = e.call.Name.str();
    ConsoleLine(console_, kWhite, "bereits eingetragen (#" + Count(e.recorded_as) + ")");
    state_.WriteLogLine(4, "Anruf bereits in ZeVaNo-Database eingetragen (#" +
                               Count(e.recorded_as) + ")");
    if (!callers_->Find(usr_, name, usr_path_)) {
      StepLine(console_, "Suche User in ZeVaNo-Userbase");
      state_.WriteLogLine(4, "Suche in ZeVaNo-Userbase nach Eintrag fuer " + name);
      AddCaller(e, e.recorded_area_code);
    }
  }

  // 12. to 14. The call costed for the caller's area code.
  CallRecord CostCallOf(const LastCallEntry &e) {
    const std::string area_code = AreaCodeOf(e);
    // The lists are read once per area code of the run.
    auto zone = zones_.find(area_code);
    if (zone == zones_.end())
      zone = zones_
                 .emplace(area_code,
                          tariff::DetermineZone(state_.program_dir, area_code, state_.clock))
                 .first;
    return CostCall(e.call, area_code, zone->second, holiday_tariff_, state_.configured_surcharge,
                    today_);
  }

  // 12. The caller in USERS.BBS (one pass for every caller still to be costed), and 13. the
  // area code: as the door noted its change, else from his phone numbers.
  std::string AreaCodeOf(const LastCallEntry &e) {
    const std::string name = e.call.Name.str();
    if (!ra_users_.Scanned())
      ra_users_.Scan(users_, costed_, users_path_);
    const RaUserLookup::Found *user = ra_users_.Find(name);
    if (user)
      state_.WriteLogLine(5, "User in RA-Userbase gefunden (#" + Count(user->number) + ")");
    std::string area_code;
    if (e.changed_area_code) {
      area_code = e.changed_area_code->str();
    } else if (user) {
      const bool voice = state_.settings.use_voice_number;
      area_code = AreaCodeFromPhones(voice ? user->voice_phone : user->data_phone,
                                     voice ? user->data_phone : user->voice_phone,
                                     state_.settings.separator);
    } else {
      area_code = std::string(kNoAreaCode);
    }
    if (area_code.size() > kAreaCodeLength)
      area_code.resize(kAreaCodeLength);
    return area_code;
  }

  // 15. Appended whole.
  void AppendCall(LastCallEntry &e, const CallRecord &record) {
    e.state = EntryState::kDone;
    const std::string units = UnitsText(record.Units);
    state_.WriteLogLine(3, "Anruf ausgewertet: " + record.AreaCode.str() + "  " +
                               record.ZoneName.str() + "  " + record.PeriodName.str() + "  " +
                               record.Duration.str() + "  " + units);
    (void)AppendWhole(cdb_, record, cdb_path_);
    state_.WriteLogLine(2, "Anruf wurde in ZeVaNo-Database geschrieben");
    ConsoleLine(console_, kWhite,
                record.AreaCode.str() + "  " + record.ZoneName.str() + "  " +
                    record.PeriodName.str() + "  " + units);
  }

  // 16. The caller's record in ZEVANO.USR, created with the defaults.
  void AddCaller(const LastCallEntry &e, const records::ShortText<10> &area_code) {
    const std::string name = e.call.Name.str();
    CallerRecord caller;
    caller.UserName = e.call.Name;
    caller.AreaCode = area_code;
    caller.StatementDay = 1;
    caller.LastStatementDate =
        records::ShortText<8>(call_date_ + "." + records::TwoDigits(today_.year % 100));
    const std::uint64_t index = AppendWhole(usr_, caller, usr_path_);
    callers_->Added(name, index);
    StepResult(console_, "Neueintrag angelegt (#" + Count(index + 1) + ")");
    state_.WriteLogLine(4, "Neueintrag mit Standardwerten angelegt (#" + Count(index + 1) + ")");
  }

  // 17. to 19.
  void CloseDatabases() {
    StepLine(console_, "ZeVaNo-Database wird geschlossen");
    platform::Check(cdb_.Close(), cdb_path_);
    cdb_lock_.Release();
    state_.WriteLogLine(4, "ZeVaNo-Database wurde geschlossen");
    StepResult(console_, "OK");

    StepLine(console_, "RA-Userbase wird geschlossen");
    platform::Check(users_.Close(), users_path_);
    state_.WriteLogLine(4, "RA-Userbase wurde geschlossen");
    StepResult(console_, "OK");

    StepLine(console_, "ZeVaNo-Userbase wird geschlossen");
    platform::Check(usr_.Close(), usr_path_);
    usr_lock_.Release();
    state_.WriteLogLine(4, "ZeVaNo-Userbase wurde geschlossen");
    StepResult(console_, "OK");
  }

  UtilState &state_;
  platform::Console &console_; // the run's, from its state
  const std::string lastcall_path_;
  const std::string cdb_path_;
  const std::string users_path_;
  const std::string usr_path_;
  const std::string changes_path_;

  RecordFile<rafiles::LastCallRecord> lastcall_;
  std::uint64_t calls_ = 0; // records of the last-caller file
  platform::NamedLock cdb_lock_;
  RecordFile<CallRecord> cdb_;
  RecordFile<rafiles::UserRecord> users_;
  platform::NamedLock usr_lock_;
  RecordFile<CallerRecord> usr_;

  std::vector<LastCallEntry> entries_;
  platform::DateTime today_;
  bool holiday_tariff_ = false;
  std::string call_date_; // "DD.MM" of today
  std::vector<std::string> costed_;
  RaUserLookup ra_users_;
  std::optional<CallerIndex> callers_;
  std::map<std::string, tariff::TariffZone> zones_;
};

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

void RecordLastCalls(UtilState &state) { SpeichernRun(state).Run(); }

} // namespace zevano::util
