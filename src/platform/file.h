#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/lock_wait.h"

namespace zevano::platform {

enum class Access { kReadOnly, kWriteOnly, kReadWrite };
// DOS share modes. Conflicting opens between processes are refused with error 5.
enum class Share { kDenyAll, kDenyWrite, kDenyRead, kDenyNone };

// How an open finds or makes the file, one for each of File's opens below.
enum class OpenMode {
  kExisting,        // Open
  kExistingRegular, // OpenRegular
  kCreate,          // Create: made, or truncated when it exists
  kCreateNew,       // CreateNew
  kAppend,          // OpenAppend
  kCreateNewAppend, // CreateNewAppend
};

class FileSystem;

// A file opened with a DOS access and share mode. Paths may be DOS paths (C:\RA\CONFIG.RA) or
// native ones; they are resolved through ResolvePath. Every operation returns 0 or a DOS error
// number (dos_error.h). The destructor closes the file.
//
// Share modes are kept between all processes of this machine, and between two opens in one
// process, as DOS kept them: an open must not ask for an access that a current holder of the same
// file (the same inode, under whatever name) denies, nor deny an access that a holder has;
// otherwise it is refused with error 5 and changes nothing (Create does not truncate then).
// The modes live as locks on a small gate file per file in the lock directory (ZEVANO_LOCK_DIR,
// else "locks" in the program directory; every node must see the same one; see share_gate.h),
// so read-only files and
// directories are covered and the file itself carries no locks but those of LockRange. They are
// released on Close and when the process ends, however it ends. Descriptors are close-on-exec.
class File {
public:
  File() noexcept = default;
  ~File();
  File(File &&other) noexcept;
  File &operator=(File &&other) noexcept;
  File(const File &) = delete;
  File &operator=(const File &) = delete;

  // Opens an existing file: 2 when it does not exist, 3 when its directory does not.
  [[nodiscard]] int Open(std::string_view path, Access access, Share share);
  // Opens an existing regular file only: a FIFO, a device or a directory behind the name is
  // refused (5) without waiting for a writer or a device.
  [[nodiscard]] int OpenRegular(std::string_view path, Access access, Share share);
  // Creates the file, or truncates it when it exists.
  [[nodiscard]] int Create(std::string_view path, Access access, Share share);
  // Creates the file only when it does not exist (error 5 when it does).
  [[nodiscard]] int CreateNew(std::string_view path, Access access, Share share);
  // Read/write opens whose every Write lands at the end of the file in one operation, also
  // against writers outside this system: OpenAppend for an existing file, CreateNewAppend only
  // when it does not exist yet (error 5 when it does).
  [[nodiscard]] int OpenAppend(std::string_view path, Share share);
  [[nodiscard]] int CreateNewAppend(std::string_view path, Share share);
  // For a file system other than the disk's (FileSystem::Open): this becomes the open of fd,
  // which it now owns, under `name`, without a share mode.
  void Adopt(int fd, Access access, std::string name) noexcept;

  [[nodiscard]] bool IsOpen() const noexcept { return fd_ >= 0; }
  [[nodiscard]] const std::string &NativePath() const noexcept { return native_path_; }
  [[nodiscard]] int Descriptor() const noexcept { return fd_; }
  [[nodiscard]] Access GetAccess() const noexcept { return access_; }

  // Reads up to buf.size() bytes at the current position; got receives the count. A file opened
  // write-only cannot be read (error 5), nor can one opened read-only be written.
  [[nodiscard]] int Read(std::span<std::uint8_t> buf, std::size_t &got);
  // Reads up to buf.size() bytes at `position` in as few operations as the system allows,
  // without moving the current position; got receives the count (less only at the end).
  [[nodiscard]] int ReadAt(std::uint64_t position, std::span<std::uint8_t> buf, std::size_t &got);
  // Reads exactly buf.size() bytes; a short read is error 100.
  [[nodiscard]] int ReadExact(std::span<std::uint8_t> buf);
  // Writes all of buf; anything less is error 101.
  [[nodiscard]] int Write(std::span<const std::uint8_t> buf);
  // Writes the pieces one after the other at the current position, as one Write of them
  // joined would (in as few operations as the system allows).
  [[nodiscard]] int WriteGather(std::span<const std::span<const std::uint8_t>> pieces);
  // Writes all of buf at `position` in one operation, without moving the current position
  // (not for the appending opens, whose writes always land at the end).
  [[nodiscard]] int WriteAt(std::uint64_t position, std::span<const std::uint8_t> buf);
  [[nodiscard]] int Seek(std::uint64_t position);
  [[nodiscard]] int SeekEnd();
  // Current size in bytes, or -1 when the file is not open.
  [[nodiscard]] std::int64_t Size() const;
  [[nodiscard]] std::int64_t Position() const;
  // Cuts the file at the current position (also giving back room Reserve set aside behind it).
  [[nodiscard]] int Truncate();
  // Asks the file system to set aside room for the file to grow to `bytes`, so that writing
  // it costs less; size and contents stay as they are. 0 when done; any error leaves the file
  // as it was, and writing goes on without the room.
  [[nodiscard]] int Reserve(std::uint64_t bytes);
  // Flushes the file to disk.
  [[nodiscard]] int Sync();
  // Writes past the system's file cache (O_DIRECT), for a large file written once from front to
  // back: its pages need not push other files out of the cache, nor be copied there and flushed
  // again by Sync. While on, every write must start and end on a kDirectBlock boundary of the
  // file and come from memory aligned to it. Whether the mode is now as asked: file systems
  // without it refuse, and writing goes on through the cache.
  static constexpr std::size_t kDirectBlock = 4096;
  [[nodiscard]] bool SetDirectWrites(bool on);
  // Real fcntl byte-range locks, exclusive, on the file itself, so that other Linux software
  // (JAM tools) sees them and they see its locks. Non-blocking: error 5 when another open holds
  // an overlapping lock (also another open in this process). A length of 0 locks nothing.
  // Released by UnlockRange, Close or the end of the process.
  [[nodiscard]] int LockRange(std::uint64_t offset, std::uint64_t length);
  [[nodiscard]] int UnlockRange(std::uint64_t offset, std::uint64_t length);
  // Closes the file and gives up its share mode and locks; 103 when it was not open.
  int Close() noexcept;

private:
  friend class PosixFileSystem;
  int OpenThrough(std::string_view path, Access access, Share share, OpenMode mode);
  int OpenOnDisk(std::string_view path, Access access, Share share, int flags, bool truncate);
  int TakeShare(Access access, Share share, bool check_name);
  int RangeLockDescriptor();
  // Sets (F_WRLCK) or clears (F_UNLCK) the lock of a byte range.
  int SetRangeLock(std::uint64_t offset, std::uint64_t length, short type);
  void ReleaseShare() noexcept;

  int fd_ = -1;
  int share_fd_ = -1; // the gate file holding this open's share mode
  int lock_fd_ = -1;  // a read-write descriptor for range locks of a read-only open
  Access access_ = Access::kReadOnly;
  std::string native_path_;
  std::string gate_path_;
};

// An exclusive lock over a critical section on a resource (for example the call database),
// held across processes of this machine (and between two NamedLocks in one process). A second
// holder waits, up to max_wait_ms of real time (at most LockWaitLimitMs), and then gets error 5.
// The lock belongs to the resource's name (its directory and its name, letter case ignored), not to
// the file: it holds while the file is replaced, deleted or not yet created, and needs no write
// access to the resource's directory. Released by Release, the destructor or the end of the
// process.
class NamedLock {
public:
  NamedLock() noexcept = default;
  ~NamedLock();
  NamedLock(const NamedLock &) = delete;
  NamedLock &operator=(const NamedLock &) = delete;
  // resource_path names the protected file; the lock survives that file being replaced.
  // 3 when the resource's directory does not exist, 5 when the wait ran out.
  [[nodiscard]] int Acquire(std::string_view resource_path,
                            std::uint32_t max_wait_ms = kDefaultLockWaitMs);
  void Release() noexcept;
  [[nodiscard]] bool Held() const noexcept { return fd_ >= 0; }

private:
  int fd_ = -1;
  std::string gate_path_;
};

// Where files are found and opened: the disk's file system (PosixFileSystem) or, for the fuzz
// targets and tests, files held in memory in front of it (testing/memory_file_system.h). Every
// operation is as File's opens and the functions below describe.
class FileSystem {
public:
  virtual ~FileSystem() = default;
  // Opens `path` into `file` (closing what it held before).
  [[nodiscard]] virtual int Open(File &file, std::string_view path, Access access, Share share,
                                 OpenMode mode) = 0;
  [[nodiscard]] virtual bool Exists(std::string_view path) = 0;
  [[nodiscard]] virtual bool WritesRefused(std::string_view path) = 0;
  [[nodiscard]] virtual int Delete(std::string_view path) = 0;
  [[nodiscard]] virtual int Replace(std::string_view from, std::string_view to) = 0;
};

// The machine's files, with share modes kept between processes as File describes.
class PosixFileSystem final : public FileSystem {
public:
  static PosixFileSystem &Instance() noexcept;
  [[nodiscard]] int Open(File &file, std::string_view path, Access access, Share share,
                         OpenMode mode) override;
  [[nodiscard]] bool Exists(std::string_view path) override;
  [[nodiscard]] bool WritesRefused(std::string_view path) override;
  [[nodiscard]] int Delete(std::string_view path) override;
  [[nodiscard]] int Replace(std::string_view from, std::string_view to) override;
};

// The file system that File's opens and the functions below go through: PosixFileSystem unless
// a program's main or a fuzz target set another, once, before opening anything (nullptr
// restores the disk's). One default rather than a file system handed to every reader and
// writer: files are opened in every library, and only the fuzz targets and tests ever choose
// another, so the choice is made once where the process starts (as LevelDB's Env::Default());
// a component may still be handed a FileSystem& and open through it.
[[nodiscard]] FileSystem &DefaultFileSystem() noexcept;
void SetDefaultFileSystem(FileSystem *file_system) noexcept;

[[nodiscard]] bool FileExists(std::string_view path);
// Whether the file system or the access rights themselves refuse writing the file (creating it,
// in its directory, when it does not exist): a read-only file system or no permission. Such a
// refusal lasts, unlike one by another program's share mode or lock, which waiting ends.
[[nodiscard]] bool WritesRefused(std::string_view path);
// Deletes a file: 2 when missing, 5 while any process has it open (as DOS refused it).
[[nodiscard]] int DeleteFile(std::string_view path);
// Atomically replaces `to` by `from` (rename), after `from` was synced by its writer. Refused
// with 5 while an open of `to` denies writing; opens that share it keep reading the old contents.
[[nodiscard]] int ReplaceFile(std::string_view from, std::string_view to);

} // namespace zevano::platform
