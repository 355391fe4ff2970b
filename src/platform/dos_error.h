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
}  // namespace dos_error

// Maps an errno value to the nearest DOS error number.
[[nodiscard]] int DosErrorFromErrno(int err) noexcept;

}  // namespace zevano::platform
