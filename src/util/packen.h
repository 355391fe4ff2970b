#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/page_buffer.h"
#include "rafiles/user_record.h"
#include "records/call_record.h"
#include "records/caller_record.h"
#include "records/record_file.h"
#include "util/maintenance.h"
#include "util/packen_files.h"
#include "util/packen_names.h"
#include "util/progress_bar.h"
#include "util/util_state.h"

namespace zevano::util {

// One run of the command PACKEN, step by step: the databases opened under their locks, the
// callers RemoteAccess no longer knows marked and the user base packed, the call database
// purged, the digest of what is left handed over, then the monthly statements (when WRITEMSG
// is set) and the statistics file. Called after the start-up steps (program directory, RA
// directory, configuration, CONFIG.RA); the shutdown follows when it returns.
//
// The call database's lock is held from the open until the purged copy has replaced it, so
// that SPEICHERN on another node, which appends under it, loses no call with the old file. The
// user base's lock is held while its callers are marked and it is packed; for the statements
// of the same run it is kept and handed over to them with the digest (no other program can
// change its records between), otherwise given back as soon as it is packed.
class PackenRun {
public:
  explicit PackenRun(UtilState &state);
  PackenRun(const PackenRun &) = delete;
  PackenRun &operator=(const PackenRun &) = delete;

  // The whole command.
  void Run();
  // The maintenance alone: open, mark removed callers, pack users, purge calls, hand-over.
  // With `hold_callers` the user base's lock goes with the digest, for the statements.
  MaintenanceCounts &Maintain(bool hold_callers);

private:
  using RaUsers = records::RecordFile<RawRecord<rafiles::kUserRecordSize>>;
  using CallerFile = records::RecordFile<RawRecord<records::kCallerRecordSize>>;
  using CallFile = records::RecordFile<RawRecord<records::kCallRecordSize>>;

  // The steps, in order.
  void Open();
  void MarkRemovedCallers();
  void PackUsers();
  void PurgeCalls();
  void HandOver();
  void Statements();
  void Statistics();

  // Parts of the steps.
  void OpenRaUsers();
  void OpenCallers();
  void ListCallers(NamePresence &presence, ProgressBar &bar);
  void MarkUnknown(NamePresence &presence, const std::vector<std::uint8_t> &known);
  void RenumberDueUsers(const std::vector<std::uint8_t> &known);
  void CloseRaUsers();
  void CopyCallerBase();
  void CloseCallers();
  std::uint64_t OpenCalls(CallFile &calls);
  void CopyCalls(CallFile &calls, std::uint64_t call_count, platform::File &copy);
  void ReadFirstAndLast(CallFile &calls, platform::File &copy);
  void CloseCalls(CallFile &calls, platform::File &copy);
  void ReplaceCalls(TemporaryCopy &placed);

  UtilState &state_;
  const std::string call_path_;
  const std::string caller_path_;
  const std::string temp_caller_path_;
  const std::string temp_call_path_;
  const std::string users_path_;
  // A board without RemoteAccess has no user base to hold the callers against: none is
  // removed (an absent user base must never remove every caller).
  const bool have_users_;
  bool hold_callers_ = false;

  // The locks before the files they guard: on a stop half-way the files are closed first.
  platform::NamedLock call_lock_;
  std::shared_ptr<platform::NamedLock> caller_lock_; // until the hand-over

  RaUsers users_;
  CallerFile callers_;
  std::uint64_t caller_count_ = 0;
  NameTable removed_; // the callers removed in this run, any number of them
  MaintenanceCounts counts_;
  // One buffer for the packed user base and the purged call database in turn.
  std::optional<platform::PageBuffer> write_buffer_;
};

// PackenRun(state).Run().
void RunPacken(UtilState &state);

} // namespace zevano::util
