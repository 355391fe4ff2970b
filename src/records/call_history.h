#pragma once
// Where a finished call goes: ZEVANO.CDB gets its CallRecord, ZEVANO.USR a CallerRecord for a
// caller it does not hold yet. SPEICHERN and the door (on a board that keeps no last-caller
// file) write them alike and under the same locks.
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "records/call_record.h"
#include "records/caller_record.h"
#include "records/record_file.h"

namespace zevano::records {

// Opens one of the program's own record files with the single retry. When both tries fail and
// the file does not exist, it is created empty and opened; a file that exists but cannot be
// opened is a run-time error stop.
void OpenOrCreate(platform::Clock &clock, platform::File &file, const std::string &path,
                  platform::Access access, platform::Share share, std::uint32_t retry_ticks);

template <FixedSizeRecord R>
void OpenOrCreate(platform::Clock &clock, RecordFile<R> &file, const std::string &path,
                  platform::Access access, platform::Share share, std::uint32_t retry_ticks) {
  file.SetNextIndex(0);
  OpenOrCreate(clock, file.file(), path, access, share, retry_ticks);
}

// Number of whole records of an open record file; a failure is a run-time error stop.
template <FixedSizeRecord R>
[[nodiscard]] std::uint64_t CountOrStop(const RecordFile<R> &file, const std::string &path) {
  std::uint64_t count = 0;
  platform::Check(file.Count(count), path);
  return count;
}

// Appends one whole record and returns its index. Should the write fail half-way (disk full),
// the piece written is cut off again, so the file keeps whole records only; the failure is a
// run-time error stop.
template <FixedSizeRecord R>
std::uint64_t AppendWhole(RecordFile<R> &file, const R &record, const std::string &path) {
  const std::uint64_t before = CountOrStop(file, path);
  std::uint64_t index = 0;
  if (const int rc = file.Append(record, &index); rc != 0) {
    if (file.file().Seek(before * R::kSize) == 0)
      (void)file.file().Truncate();
    platform::RunTimeError(rc, path);
  }
  return index;
}

struct RecordedCall {
  std::uint64_t call_number = 0;   // of the new CallRecord, from 1
  std::uint64_t caller_number = 0; // of the caller's CallerRecord, from 1
  bool caller_new = false;         // the CallerRecord was made now
};

// Appends `call` to program_dir's ZEVANO.CDB and, when ZEVANO.USR holds no record of the
// call's caller (the exact name), `new_caller` to it. Each file is held under its NamedLock
// while it is open, ZEVANO.CDB's taken first, as SPEICHERN takes them; a record is appended
// whole or not at all. Every failure is a run-time error stop naming the file. `clock` times
// the pauses before the opens' retries.
RecordedCall AppendCallAndCaller(const std::string &program_dir, const CallRecord &call,
                                 const CallerRecord &new_caller, platform::Clock &clock);

} // namespace zevano::records
