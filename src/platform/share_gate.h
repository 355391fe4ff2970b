#pragma once
// Internal to the platform layer: the gate files in the lock directory on which DOS share
// modes and named locks are kept. Not for use outside src/platform/.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace zevano::platform::gate {

// The gate files live in the lock directory. By default "locks" in the program directory, made
// on first use (mode 0700, or a setgid group directory when the program directory is one of
// our group's): nobody outside the board can make it first. ZEVANO_LOCK_DIR names another one.
// Every process that shares files must see the same directory. A directory that cannot be
// trusted (not a directory, another user's unless a group directory of ours, writable by
// everybody) is never used.

// Gate file of a file's share modes: its inode and the mount point of its file system (by path,
// so that machines sharing the file system over the network name it alike). The native path
// is the name it was opened by. Empty with GateProblem set when the lock directory is unusable.
[[nodiscard]] std::string ShareGatePath(const struct stat &st, const std::string &native_path);

// The gate file of a named lock: the canonical path of the resource's directory and its name,
// letter case ignored. Empty when the directory does not exist (*missing_dir set) or the lock
// directory is unusable (GateProblem set).
[[nodiscard]] std::string LockGatePath(std::string_view resource_path, bool *missing_dir);

// Opens the gate file (created when missing, readable and writable by its owner, and by the
// group in a group directory) and takes its gate byte, waiting up to LockWaitLimitMs and running
// the wait check meanwhile. A gate file that was removed meanwhile is left and the current one
// taken. A gate file that is not a regular file of this user (or of the group directory's
// group) is refused. Returns the descriptor, or -1 with GateProblem set.
[[nodiscard]] int OpenAndEnter(const std::string &path);
// Takes the gate byte again on an open gate descriptor, waiting up to LockWaitLimitMs (and not
// running the wait check: it is called on the way out). False when it could not.
[[nodiscard]] bool Enter(int fd) noexcept;
// Gives the gate byte back.
void Leave(int fd) noexcept;

// True when an open file description other than fd's holds a lock on bytes [start, start+len).
[[nodiscard]] bool HeldByOthers(int fd, off_t start, off_t len) noexcept;
// Shared (read) lock on one byte; never conflicts, as nobody write-locks the state bytes.
[[nodiscard]] bool HoldShared(int fd, off_t byte) noexcept;
void Unlock(int fd, off_t start, off_t len) noexcept;

// Removes the gate file when nobody else holds state bytes [1, 1+state_len) on it and it is still
// the file at path. Call with the gate byte held.
void RemoveIfUnused(int fd, const std::string &path, off_t state_len) noexcept;

// Whether fd is the file now at path (same device and inode, not removed).
[[nodiscard]] bool IsCurrent(int fd, const std::string &path) noexcept;

// Records why the gate at path could not be used (see GateProblem); Clear forgets it.
void SetProblem(const std::string &path, std::string_view reason);
void ClearProblem() noexcept;
// Runs the installed wait check (once at a time).
void RunWaitCheck();

// Share-mode state bytes of a share gate; byte 0 is the gate itself.
inline constexpr off_t kGateByte = 0;
inline constexpr off_t kReads = 1;
inline constexpr off_t kWrites = 2;
inline constexpr off_t kDeniesRead = 3;
inline constexpr off_t kDeniesWrite = 4;
inline constexpr off_t kStateBytes = 4;

} // namespace zevano::platform::gate
