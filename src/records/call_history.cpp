#include "records/call_history.h"

#include <optional>

#include "platform/exit.h"
#include "platform/open_retry.h"
#include "records/file_names.h"

namespace zevano::records {
void OpenOrCreate(platform::Clock &clock, platform::File &file, const std::string &path,
                  platform::Access access, platform::Share share, std::uint32_t retry_ticks) {
  const int rc = platform::OpenWithRetry(clock, file, path, access, share, retry_ticks);
  if (rc == 0)
    return;
  if (platform::FileExists(path))
    platform::RunTimeError(rc, path);
  // Created empty, then opened in the mode asked for. Another program may have created it
  // just now: then it is opened as it is.
  platform::File created;
  const int rc_created =
      created.CreateNew(path, platform::Access::kReadWrite, platform::Share::kDenyNone);
  if (rc_created != 0 && !platform::FileExists(path))
    platform::RunTimeError(rc_created, path);
  created.Close();
  platform::Check(file.Open(path, access, share), path);
}

namespace {

// A file that is not there yet is made at once: waiting for it to appear only makes the
// first caller of a new board wait at the end of his call.
void CreateIfMissing(const std::string &path) {
  if (platform::FileExists(path))
    return;
  platform::File created;
  if (created.CreateNew(path, platform::Access::kReadWrite, platform::Share::kDenyNone) == 0)
    created.Close();
}

} // namespace

RecordedCall AppendCallAndCaller(const std::string &program_dir, const CallRecord &call,
                                 const CallerRecord &new_caller, platform::Clock &clock) {
  const std::string cdb_path = program_dir + std::string(kCallDatabaseFileName);
  const std::string usr_path = program_dir + std::string(kCallerDatabaseFileName);
  RecordedCall result;

  platform::NamedLock cdb_lock;
  platform::Check(cdb_lock.Acquire(cdb_path), cdb_path);
  RecordFile<CallRecord> cdb;
  CreateIfMissing(cdb_path);
  OpenOrCreate(clock, cdb, cdb_path, platform::Access::kReadWrite, platform::Share::kDenyNone,
               platform::kSlowOpenRetryTicks);
  result.call_number = AppendWhole(cdb, call, cdb_path) + 1;

  platform::NamedLock usr_lock;
  platform::Check(usr_lock.Acquire(usr_path), usr_path);
  RecordFile<CallerRecord> usr;
  CreateIfMissing(usr_path);
  OpenOrCreate(clock, usr, usr_path, platform::Access::kReadWrite, platform::Share::kDenyNone,
               platform::kOpenRetryTicks);
  std::optional<std::uint64_t> found;
  {
    RecordReader<CallerRecord> reader(usr);
    for (;;) {
      CallerRecord record;
      bool have = false;
      platform::Check(reader.Next(record, have), usr_path);
      if (!have)
        break;
      if (record.UserName == call.UserName) {
        found = reader.Index();
        break;
      }
    }
  }
  if (found) {
    result.caller_number = *found + 1;
  } else {
    result.caller_number = AppendWhole(usr, new_caller, usr_path) + 1;
    result.caller_new = true;
  }
  platform::Check(usr.Close(), usr_path);
  usr_lock.Release();
  platform::Check(cdb.Close(), cdb_path);
  cdb_lock.Release();
  return result;
}

} // namespace zevano::records
