#pragma once

namespace zevano::platform {

// Error numbers as DOS programs of the time reported them; sysops' scripts tell them apart.
namespace dos_error {
inline constexpr int kNone = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskRead = 100;
inline constexpr int kDiskWrite = 101;
inline constexpr int kFileNotOpen = 103;
} // namespace dos_error

// What a failed operation was doing: the same errno means a read error on a read and a write
// error on a write (a full disk, an I/O error).
enum class IoKind { kOpen, kRead, kWrite };

// Maps an errno value to the nearest DOS error number. Errors that are not about naming,
// permission or handles become 100 on opens and reads and 101 on writes.
[[nodiscard]] int DosErrorFromErrno(int err, IoKind kind) noexcept;
// The same for an open (kept for callers that do not say).
[[nodiscard]] int DosErrorFromErrno(int err) noexcept;

} // namespace zevano::platform
