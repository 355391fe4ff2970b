#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/exit.h"
#include "platform/file.h"
#include "platform/open_retry.h"
#include "records/call_history.h"
#include "records/file_names.h"
#include "records/record_file.h"
#include "util/util_state.h"

// File handling shared by the steps of PACKEN: opens with their single retry, the record files
// of the program created when missing, chunked walks over records, and the crash-safe replacement
// of a record file by its temporary copy.
namespace zevano::util {

inline constexpr std::string_view kCallBaseName = records::kCallDatabaseFileName;
inline constexpr std::string_view kCallerBaseName = records::kCallerDatabaseFileName;
inline constexpr std::string_view kTempCallerBaseName = records::kTempCallerDatabaseFileName;
inline constexpr std::string_view kTempCallBaseName = records::kTempCallDatabaseFileName;
inline constexpr std::string_view kRaUsersName = records::kUsersFileName;
inline constexpr std::string_view kStatementIntentName = records::kStatementIntentFileName;
// The statistics screen while it is written, beside the statistics file.
inline constexpr std::string_view kTempStatisticsName = records::kTempStatisticsFileName;

// The call database is retried after about 4 seconds where statements and statistics read it.
inline constexpr std::uint32_t kCallBaseRetryTicks = platform::kSlowOpenRetryTicks;

// Bytes read at once when a step walks a whole file: small enough to stay in the processor's
// cache between the read and the look at its records.
inline constexpr std::size_t kScanChunkBytes = 128 * 1024;

// A record kept as its bytes: for files of which only a field or two are looked at, and for
// copying records unchanged.
template <std::size_t N> struct RawRecord {
  static constexpr std::size_t kSize = N;
  std::array<std::uint8_t, N> bytes{};

  [[nodiscard]] static RawRecord Decode(std::span<const std::uint8_t> in) {
    RawRecord r;
    for (std::size_t i = 0; i < N && i < in.size(); ++i)
      r.bytes[i] = in[i];
    return r;
  }
  void Encode(std::span<std::uint8_t> out) const {
    for (std::size_t i = 0; i < N && i < out.size(); ++i)
      out[i] = bytes[i];
  }
};

// Opens `path`; when that fails, waits `retry_ticks` and tries once more.
using platform::OpenWithRetry;

// The program's own record files: opened or created empty, counted, appended to whole.
using records::AppendWhole;
using records::CountOrStop;
using records::OpenOrCreate;

// Walks the whole records of an open file from record index `first` on, a chunk at a time:
// `visit(chunk, index)` gets a span of whole records of `record_size` bytes and the index of
// the first of them. Every read names its place and leaves the file's position alone, so
// `visit` may use the file itself in between. A trailing piece shorter than a record is left out; a
// failure is a run-time error stop naming the file.
template <class Visit>
void ScanRecordChunks(platform::File &file, std::size_t record_size, std::uint64_t first,
                      const std::string &path, Visit &&visit) {
  std::vector<std::uint8_t> buffer(std::max<std::size_t>(1, kScanChunkBytes / record_size) *
                                   record_size);
  std::uint64_t index = first;
  for (;;) {
    std::size_t got = 0;
    platform::Check(file.ReadAt(index * record_size, buffer, got), path);
    const std::size_t whole = got / record_size * record_size;
    if (whole > 0) {
      visit(std::span<const std::uint8_t>(buffer.data(), whole), index);
      index += whole / record_size;
    }
    if (got < buffer.size())
      break;
  }
}

// Replaces `target` by the closed temporary copy `temp` in one rename after the copy was
// flushed to disk, so that a crash leaves either the old or the new file. The temporary file
// must have been synced by its writer (BlockWriter::Finish and File::Sync).
void ReplaceByTemporary(const std::string &temp, const std::string &target);

// A temporary copy, deleted again unless it took its target's place: a copy that failed half-way
// (on a full disk) must not keep the room that the next run needs. Declared before the copy's
// File, so that the file is closed first.
class TemporaryCopy {
public:
  explicit TemporaryCopy(std::string path) : path_(std::move(path)) {}
  ~TemporaryCopy() {
    if (!path_.empty())
      (void)platform::DeleteFile(path_);
  }
  TemporaryCopy(const TemporaryCopy &) = delete;
  TemporaryCopy &operator=(const TemporaryCopy &) = delete;
  // The copy replaced its target (or was removed already): nothing is left to delete.
  void Placed() noexcept { path_.clear(); }

private:
  std::string path_;
};

// Whether a log line of this level would be written: lets a step skip building the text of
// per-record lines it would throw away.
[[nodiscard]] inline bool LogWants(const UtilState &state, int level) {
  return state.log.IsOpen() && level >= 1 && level <= state.log_level;
}

// Takes the exclusive lock on one of the program's databases that SPEICHERN and the door take
// too; a run that cannot get it within the wait is a run-time error stop (access denied).
void AcquireDatabaseLock(platform::NamedLock &lock, const std::string &path);

// Decimal text of a count.
[[nodiscard]] inline std::string Num(std::uint64_t value) { return std::to_string(value); }

} // namespace zevano::util
