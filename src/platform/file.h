#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zevano::platform {

enum class Access { kReadOnly, kWriteOnly, kReadWrite };
// DOS share modes. Conflicting opens between processes are refused with error 5.
enum class Share { kDenyAll, kDenyWrite, kDenyRead, kDenyNone };

// A file opened with a DOS access and share mode. Paths may be DOS paths (C:\RA\CONFIG.RA) or
// native ones; they are resolved through ResolvePath. Every operation returns 0 or a DOS error
// number (dos_error.h). The destructor closes the file.
class File {
 public:
  File() noexcept = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file.
  [[nodiscard]] int Open(std::string_view path, Access access, Share share);
  // Creates the file, or truncates it when it exists.
  [[nodiscard]] int Create(std::string_view path, Access access, Share share);
  // Creates the file only when it does not exist (error 5 when it does).
  [[nodiscard]] int CreateNew(std::string_view path, Access access, Share share);

  [[nodiscard]] bool IsOpen() const noexcept { return fd_ >= 0; }
  [[nodiscard]] const std::string& NativePath() const noexcept { return native_path_; }
  [[nodiscard]] int Descriptor() const noexcept { return fd_; }

  // Reads up to buf.size() bytes at the current position; got receives the count.
  [[nodiscard]] int Read(std::span<std::uint8_t> buf, std::size_t& got);
  // Reads exactly buf.size() bytes; a short read is error 100.
  [[nodiscard]] int ReadExact(std::span<std::uint8_t> buf);
  // Writes all of buf; anything less is error 101.
  [[nodiscard]] int Write(std::span<const std::uint8_t> buf);
  [[nodiscard]] int Seek(std::uint64_t position);
  [[nodiscard]] int SeekEnd();
  // Current size in bytes, or -1 when the file is not open.
  [[nodiscard]] std::int64_t Size() const;
  [[nodiscard]] std::int64_t Position() const;
  // Cuts the file at the current position.
  [[nodiscard]] int Truncate();
  // Flushes the file to disk.
  [[nodiscard]] int Sync();
  // Real fcntl byte-range locks (visible to other software); non-blocking: error 5 when taken.
  [[nodiscard]] int LockRange(std::uint64_t offset, std::uint64_t length);
  [[nodiscard]] int UnlockRange(std::uint64_t offset, std::uint64_t length);
  int Close() noexcept;

 private:
  int OpenImpl(std::string_view path, Access access, Share share, int flags);
  void ReleaseShare() noexcept;

  int fd_ = -1;
  int share_fd_ = -1;  // descriptor holding this open's share-mode locks, when separate
  std::string native_path_;
};

// An exclusive lock over a critical section on a resource (for example the call database),
// held across processes of this machine. A second holder waits, up to max_wait_ms.
class NamedLock {
 public:
  NamedLock() noexcept = default;
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;
  // resource_path names the protected file; the lock survives that file being replaced.
  [[nodiscard]] int Acquire(std::string_view resource_path, std::uint32_t max_wait_ms = 120000);
  void Release() noexcept;
  [[nodiscard]] bool Held() const noexcept { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

[[nodiscard]] bool FileExists(std::string_view path);
[[nodiscard]] int DeleteFile(std::string_view path);
// Atomically replaces `to` by `from` (rename), after `from` was synced by its writer.
[[nodiscard]] int ReplaceFile(std::string_view from, std::string_view to);

}  // namespace zevano::platform
