#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exit.h"
#include "platform/file.h"
#include "records/record_file.h"
#include "util/util_state.h"

// File handling shared by the steps of PACKEN: opens with their single retry, the record files
// of the program created when missing, buffered appends, and the crash-safe replacement of a
// record file by its temporary copy.
namespace zevano::util {

inline constexpr std::string_view kCallBaseName = "ZEVANO.CDB";
inline constexpr std::string_view kCallerBaseName = "ZEVANO.USR";
inline constexpr std::string_view kTempCallerBaseName = "$TMPUSR$.$$$";
inline constexpr std::string_view kTempCallBaseName = "$TMPCDB$.$$$";
inline constexpr std::string_view kRaUsersName = "USERS.BBS";
inline constexpr std::size_t kRaUserRecordSize = 1016;

// The call database is retried after about 4 seconds where statements and statistics read it.
inline constexpr std::uint32_t kCallBaseRetryTicks = 73;

// How long PACKEN waits for another run that holds a database (SPEICHERN on another node).
inline constexpr std::uint32_t kDatabaseLockWaitMs = 120000;

// A record kept as its bytes: for files of which only a field or two are looked at, and for
// copying records unchanged.
template <std::size_t N>
struct RawRecord {
  static constexpr std::size_t kSize = N;
  std::array<std::uint8_t, N> bytes{};

  [[nodiscard]] static RawRecord Decode(std::span<const std::uint8_t> in) {
    RawRecord r;
    for (std::size_t i = 0; i < N && i < in.size(); ++i) r.bytes[i] = in[i];
    return r;
  }
  void Encode(std::span<std::uint8_t> out) const {
    for (std::size_t i = 0; i < N && i < out.size(); ++i) out[i] = bytes[i];
  }
};

// Opens `path`; when that fails, waits `retry_ticks` and tries once more. Returns the error of
// the second try (0 when either succeeded).
[[nodiscard]] int OpenWithRetry(platform::File& file, std::string_view path,
                                platform::Access access, platform::Share share,
                                std::uint32_t retry_ticks);

// Opens one of the program's own record files with the single retry. When both tries fail and
// the file does not exist, it is created empty and opened; a file that exists but cannot be
// opened is a run-time error stop.
void OpenOrCreate(platform::File& file, const std::string& path, platform::Access access,
                  platform::Share share, std::uint32_t retry_ticks);

template <records::FixedSizeRecord R>
void OpenOrCreate(records::RecordFile<R>& file, const std::string& path,
                  platform::Access access, platform::Share share, std::uint32_t retry_ticks) {
  file.SetNextIndex(0);
  OpenOrCreate(file.file(), path, access, share, retry_ticks);
}

// Number of whole records of an open record file; a failure is a run-time error stop.
template <records::FixedSizeRecord R>
[[nodiscard]] std::uint64_t CountOrStop(const records::RecordFile<R>& file,
                                        const std::string& path) {
  std::uint64_t count = 0;
  platform::Check(file.Count(count), path);
  return count;
}

// Collects bytes and writes them to a file in large pieces; every failure is a run-time error
// stop naming the file.
class BufferedWriter {
 public:
  static constexpr std::size_t kChunkBytes = 1 << 20;
  BufferedWriter(platform::File& file, std::string name) : file_(file), name_(std::move(name)) {
    buffer_.reserve(kChunkBytes);
  }
  void Append(std::span<const std::uint8_t> bytes);
  void Append(std::string_view text);
  void Flush();

 private:
  platform::File& file_;
  std::string name_;
  std::vector<std::uint8_t> buffer_;
};

// Replaces `target` by the closed temporary copy `temp` in one rename after the copy was
// flushed to disk, so that a crash leaves either the old or the new file. The temporary file
// must have been synced by its writer (BufferedWriter::Flush and File::Sync).
void ReplaceByTemporary(const std::string& temp, const std::string& target);

// Whether a log line of this level would be written: lets a step skip building the text of
// per-record lines it would throw away.
[[nodiscard]] inline bool LogWants(const UtilState& state, int level) {
  return state.log.IsOpen() && level >= 1 && level <= state.log_level;
}

// Takes the exclusive lock on one of the program's databases that SPEICHERN and the door take
// too; a run that cannot get it within the wait is a run-time error stop (access denied).
void AcquireDatabaseLock(platform::NamedLock& lock, const std::string& path);

// Decimal text of a count.
[[nodiscard]] inline std::string Num(std::uint64_t value) { return std::to_string(value); }

}  // namespace zevano::util
