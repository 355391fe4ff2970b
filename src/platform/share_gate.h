#pragma once
// Internal to the platform layer: the gate files in the lock directory on which DOS share
// modes and named locks are kept. Not for use outside src/platform/.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zevano::platform::gate {

// Directory of the gate files, ending in '/': ZEVANO_LOCK_DIR when set, else /dev/shm, else
// /tmp. Every process that shares files must see the same directory.
[[nodiscard]] std::string LockDirectory();

// Gate file name of a file's share modes (device and inode: the file, whatever its name).
[[nodiscard]] std::string ShareGatePath(dev_t dev, ino_t ino);

// Opens the gate file (created with mode 0666 when missing) and takes its gate byte, waiting for
// it. A gate file that was removed meanwhile is left and the current one taken. Returns the
// descriptor, or -1 with errno set.
[[nodiscard]] int OpenAndEnter(const std::string& path);
// Takes the gate byte again on an open gate descriptor.
void Enter(int fd) noexcept;
// Gives the gate byte back.
void Leave(int fd) noexcept;

// True when an open file description other than fd's holds a lock on bytes [start, start+len).
[[nodiscard]] bool HeldByOthers(int fd, off_t start, off_t len) noexcept;
// Shared (read) lock on one byte; never conflicts, as nobody write-locks the state bytes.
[[nodiscard]] bool HoldShared(int fd, off_t byte) noexcept;
void Unlock(int fd, off_t start, off_t len) noexcept;

// Removes the gate file when nobody else holds state bytes [1, 1+state_len) on it and it is still
// the file at path. Call with the gate byte held.
void RemoveIfUnused(int fd, const std::string& path, off_t state_len) noexcept;

// Whether fd is the file now at path (same device and inode, not removed).
[[nodiscard]] bool IsCurrent(int fd, const std::string& path) noexcept;

// Share-mode state bytes of a share gate; byte 0 is the gate itself.
inline constexpr off_t kGateByte = 0;
inline constexpr off_t kReads = 1;
inline constexpr off_t kWrites = 2;
inline constexpr off_t kDeniesRead = 3;
inline constexpr off_t kDeniesWrite = 4;
inline constexpr off_t kStateBytes = 4;

}  // namespace zevano::platform::gate
