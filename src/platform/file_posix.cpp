#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/native_path_posix.h"
#include "platform/paths.h"
#include "platform/share_gate.h"
#include "platform/write_fully_posix.h"

namespace zevano::platform {
namespace {

// How often an open starts over when the file was replaced or deleted under it.
constexpr int kOpenAttempts = 20;

bool SameFile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether fd is still the file found at path (it was not replaced or deleted meanwhile).
bool StillAt(int fd, const std::string &path) {
  struct stat mine {};
  struct stat now {};
  return ::fstat(fd, &mine) == 0 && mine.st_nlink > 0 && ::stat(path.c_str(), &now) == 0 &&
         SameFile(mine, now);
}

using posix::ParentOf;

// DOS told "file not found" from "path not found": a missing directory is error 3.
int NameError(int err, const std::string &path) {
  if (err == ENOENT) {
    struct stat st {};
    if (::stat(ParentOf(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return dos_error::kPathNotFound;
    return dos_error::kFileNotFound;
  }
  return DosErrorFromErrno(err, IoKind::kOpen);
}

void CloseQuietly(int &fd) noexcept {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

bool Reads(Access a) { return a != Access::kWriteOnly; }
bool Writes(Access a) { return a != Access::kReadOnly; }
bool DeniesRead(Share s) { return s == Share::kDenyAll || s == Share::kDenyRead; }
bool DeniesWrite(Share s) { return s == Share::kDenyAll || s == Share::kDenyWrite; }

bool ToOffset(std::uint64_t v, off_t &out) {
  if (v > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
    return false;
  out = static_cast<off_t>(v);
  return true;
}

// Share-mode outcome of TakeShare when the file was replaced meanwhile: open it again.
constexpr int kStartOver = -1;

} // namespace

int DosErrorFromErrno(int err, IoKind kind) noexcept {
  switch (err) {
  case 0:
    return dos_error::kNone;
  case ENOENT:
    return dos_error::kFileNotFound;
  case ENOTDIR:
  case ENAMETOOLONG:
  case ELOOP:
    return dos_error::kPathNotFound;
  case EMFILE:
  case ENFILE:
    return dos_error::kTooManyOpenFiles;
  case EACCES:
  case EPERM:
  case EEXIST:
  case EISDIR:
  case EROFS:
  case ETXTBSY:
  case EBUSY:
  case EAGAIN:
    return dos_error::kAccessDenied;
  case EBADF:
    return dos_error::kFileNotOpen;
  // A full disk or quota, or a file grown too big, is a write error whatever was asked.
  case ENOSPC:
  case EDQUOT:
  case EFBIG:
    return dos_error::kDiskWrite;
  default:
    return kind == IoKind::kWrite ? dos_error::kDiskWrite : dos_error::kDiskRead;
  }
}

int DosErrorFromErrno(int err) noexcept { return DosErrorFromErrno(err, IoKind::kOpen); }

File::~File() { Close(); }

File::File(File &&other) noexcept
    : fd_(other.fd_), share_fd_(other.share_fd_), lock_fd_(other.lock_fd_), access_(other.access_),
      native_path_(std::move(other.native_path_)), gate_path_(std::move(other.gate_path_)) {
  other.fd_ = -1;
  other.share_fd_ = -1;
  other.lock_fd_ = -1;
}

File &File::operator=(File &&other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    share_fd_ = other.share_fd_;
    lock_fd_ = other.lock_fd_;
    access_ = other.access_;
    native_path_ = std::move(other.native_path_);
    gate_path_ = std::move(other.gate_path_);
    other.fd_ = -1;
    other.share_fd_ = -1;
    other.lock_fd_ = -1;
  }
  return *this;
}

// Checks this open against every holder of the file and records it, atomically under the
// file's gate byte. fd_ is open; on success share_fd_ holds the share mode.
int File::TakeShare(Access access, Share share, bool check_name) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0)
    return DosErrorFromErrno(errno, IoKind::kOpen);
  gate_path_ = gate::ShareGatePath(st, native_path_);
  // Without its gate the share mode cannot be kept: refuse rather than open unguarded.
  if (gate_path_.empty())
    return dos_error::kAccessDenied;
  int g = gate::OpenAndEnter(gate_path_);
  if (g < 0)
    return dos_error::kAccessDenied;
  // The name may have been given to another file (a replaced record file) or removed since we
  // opened it: then the open starts over, as if it had come after.
  if (check_name && !StillAt(fd_, native_path_)) {
    CloseQuietly(g);
    return kStartOver;
  }
  bool refused = (Reads(access) && gate::HeldByOthers(g, gate::kDeniesRead, 1)) ||
                 (Writes(access) && gate::HeldByOthers(g, gate::kDeniesWrite, 1)) ||
                 (DeniesRead(share) && gate::HeldByOthers(g, gate::kReads, 1)) ||
                 (DeniesWrite(share) && gate::HeldByOthers(g, gate::kWrites, 1));
  if (!refused) {
    refused = (Reads(access) && !gate::HoldShared(g, gate::kReads)) ||
              (Writes(access) && !gate::HoldShared(g, gate::kWrites)) ||
              (DeniesRead(share) && !gate::HoldShared(g, gate::kDeniesRead)) ||
              (DeniesWrite(share) && !gate::HoldShared(g, gate::kDeniesWrite));
  }
  if (refused) {
    CloseQuietly(g); // drops whatever was taken, and the gate byte
    return dos_error::kAccessDenied;
  }
  gate::Leave(g);
  share_fd_ = g;
  return dos_error::kNone;
}

int File::OpenOnDisk(std::string_view path, Access access, Share share, int flags, bool truncate) {
  Close();
  gate::ClearProblem();
  access_ = access;
  int mode = O_RDONLY;
  if (access == Access::kWriteOnly)
    mode = O_WRONLY;
  if (access == Access::kReadWrite)
    mode = O_RDWR;
  native_path_ = ResolvePath(path);
  if (native_path_.empty())
    return dos_error::kFileNotFound;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    int fd;
    do {
      // The umask decides (the programs keep others out of it): every node's user of the
      // board's group writes the shared files.
      fd = ::open(native_path_.c_str(), mode | flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
      return NameError(errno, native_path_);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
        ((flags & O_NONBLOCK) != 0 && !S_ISREG(st.st_mode))) {
      ::close(fd);
      return dos_error::kAccessDenied;
    }
    if ((flags & O_NONBLOCK) != 0)
      (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    // The last attempt takes the file it has: on a file system whose inode numbers are not
    // stable (some FUSE mounts) the name never seems to stay.
    int rc = 0;
    try {
      rc = TakeShare(access, share, attempt + 1 < kOpenAttempts);
    } catch (...) {
      // The wait check ended the program: the open it interrupted holds nothing.
      CloseQuietly(fd_);
      throw;
    }
    if (rc == kStartOver) {
      CloseQuietly(fd_);
      continue;
    }
    if (rc != dos_error::kNone) {
      CloseQuietly(fd_);
      return rc;
    }
    if (truncate) {
      // Only now, with the share mode granted: a refused Create leaves the file as it was.
      int trc = 0;
      if (Writes(access)) {
        trc = ::ftruncate(fd_, 0);
      } else {
        const int wfd = ::open(native_path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        trc = wfd < 0 ? -1 : ::close(wfd);
      }
      if (trc != 0) {
        const int err = DosErrorFromErrno(errno, IoKind::kWrite);
        Close();
        return err;
      }
    }
    return dos_error::kNone;
  }
  return dos_error::kAccessDenied;
}

int File::OpenThrough(std::string_view path, Access access, Share share, OpenMode mode) {
  Close();
  gate::ClearProblem();
  return DefaultFileSystem().Open(*this, path, access, share, mode);
}

int File::Open(std::string_view path, Access access, Share share) {
  return OpenThrough(path, access, share, OpenMode::kExisting);
}

int File::OpenRegular(std::string_view path, Access access, Share share) {
  return OpenThrough(path, access, share, OpenMode::kExistingRegular);
}

int File::Create(std::string_view path, Access access, Share share) {
  return OpenThrough(path, access, share, OpenMode::kCreate);
}

int File::CreateNew(std::string_view path, Access access, Share share) {
  return OpenThrough(path, access, share, OpenMode::kCreateNew);
}

int File::OpenAppend(std::string_view path, Share share) {
  return OpenThrough(path, Access::kReadWrite, share, OpenMode::kAppend);
}

int File::CreateNewAppend(std::string_view path, Share share) {
  return OpenThrough(path, Access::kReadWrite, share, OpenMode::kCreateNewAppend);
}

void File::Adopt(int fd, Access access, std::string name) noexcept {
  Close();
  fd_ = fd;
  access_ = access;
  native_path_ = std::move(name);
}

namespace {

// Fills `buf` through `read_some(bytes, count, done)`, one read(2)-like call for the `count`
// bytes behind the `done` already read: again after EINTR, on behind a short read, up to the
// end of the file. `got` is what was read; a failed call is a read error.
template <class ReadSome>
int ReadFully(std::span<std::uint8_t> buf, std::size_t &got, ReadSome &&read_some) {
  while (got < buf.size()) {
    const ssize_t n = read_some(buf.data() + got, buf.size() - got, got);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return dos_error::kDiskRead;
    }
    if (n == 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  return dos_error::kNone;
}

} // namespace

int File::Read(std::span<std::uint8_t> buf, std::size_t &got) {
  got = 0;
  if (fd_ < 0)
    return dos_error::kFileNotOpen;
  if (!Reads(access_))
    return dos_error::kAccessDenied;
  return ReadFully(buf, got, [this](std::uint8_t *p, std::size_t count, std::size_t) {
    return ::read(fd_, p, count);
  });
}

int File::ReadAt(std::uint64_t position, std::span<std::uint8_t> buf, std::size_t &got) {
  got = 0;
  if (fd_ < 0)
    return dos_error::kFileNotOpen;
  if (!Reads(access_))
    return dos_error::kAccessDenied;
  // The whole range must lie within what an offset can address.
  off_t pos = 0, end = 0;
  if (buf.size() > std::numeric_limits<std::uint64_t>::max() - position ||
      !ToOffset(position + buf.size(), end) || !ToOffset(position, pos))
    return dos_error::kDiskRead;
  return ReadFully(buf, got, [this, pos](std::uint8_t *p, std::size_t count, std::size_t done) {
    return ::pread(fd_, p, count, pos + static_cast<off_t>(done));
  });
}

int File::ReadExact(std::span<std::uint8_t> buf) {
  std::size_t got = 0;
  const int rc = Read(buf, got);
  if (rc != 0)
    return rc;
  return got == buf.size() ? dos_error::kNone : dos_error::kDiskRead;
}

int File::Write(std::span<const std::uint8_t> buf) {
  if (fd_ < 0)
    return dos_error::kFileNotOpen;
  if (!Writes(access_))
    return dos_error::kAccessDenied;
  return posix::WriteFully(fd_, buf.data(), buf.size()) == buf.size() ? dos_error::kNone
                                                                      : dos_error::kDiskWrite;
}

int File::WriteGather(std::span<const std::span<const std::uint8_t>> pieces) {
  if (fd_ < 0)
    return dos_error::kFileNotOpen;
  if (!Writes(access_))
    return dos_error::kAccessDenied;
  constexpr std::size_t kMaxPieces = 1024; // IOV_MAX of Linux
  std::array<iovec, kMaxPieces> iov{};
  std::size_t next = 0;      // the first piece not yet (wholly) written
  std::size_t next_done = 0; // bytes of it written already
  while (next < pieces.size()) {
    std::size_t n = 0;
    for (std::size_t i = next; i < pieces.size() && n < kMaxPieces; ++i) {
      const std::size_t skip = i == next ? next_done : 0;
      if (pieces[i].size() == skip)
        continue;
      iov[n].iov_base = const_cast<std::uint8_t *>(pieces[i].data() + skip);
      iov[n].iov_len = pieces[i].size() - skip;
      ++n;
    }
    if (n == 0)
      break;
    const ssize_t wrote = ::writev(fd_, iov.data(), static_cast<int>(n));
    if (wrote < 0) {
      if (errno == EINTR)
        continue;
      return dos_error::kDiskWrite;
    }
    if (wrote == 0)
      return dos_error::kDiskWrite;
    // Step over what was written.
    auto left = static_cast<std::size_t>(wrote);
    while (left > 0 && next < pieces.size()) {
      const std::size_t rest = pieces[next].size() - next_done;
      if (left < rest) {
        next_done += left;
        left = 0;
      } else {
        left -= rest;
        ++next;
        next_done = 0;
      }
    }
  }
  return dos_error::kNone;
}

int File::WriteAt(std::uint64_t position, std::span<const std::uint8_t> buf) {
  if (fd_ < 0)
    return dos_error::kFileNotOpen;
  if (!Writes(access_))
    return dos_error::kAccessDenied;
  const std::size_t done = posix::WriteFully(
      buf.data(), buf.size(), [&](const std::uint8_t *p, std::size_t count, std::size_t before) {
        off_t at = 0;
        if (!ToOffset(position + before, at)) {
          errno = EOVERFLOW;
          return ssize_t{-1};
        }
        return ::pwrite(fd_, p, count, at);
      });
  return done == buf.size() ? dos_error::kNone : dos_error::kDiskWrite;
}

int File::Seek(std::uint64_t position) {
  if (fd_ < 0)
    return dos_error::kFileNotOpen;
  off_t pos = 0;
  if (!ToOffset(position, pos))
    return dos_error::kDiskRead;
  return ::lseek(fd_, pos, SEEK_SET) < 0 ? dos_error::kDiskRead : dos_error::kNone;
}

int File::SeekEnd() {
  if (fd_ < 0)
    return dos_error::kFileNotOpen;
  return ::lseek(fd_, 0, SEEK_END) < 0 ? dos_error::kDiskRead : dos_error::kNone;
}

std::int64_t File::Size() const {
  if (fd_ < 0)
    return -1;
  struct stat st {};
  if (::fstat(fd_, &st) != 0)
    return -1;
  return st.st_size;
}

std::int64_t File::Position() const {
  if (fd_ < 0)
    return -1;
  return ::lseek(fd_, 0, SEEK_CUR);
}

int File::Truncate() {
  if (fd_ < 0)
    return dos_error::kFileNotOpen;
  if (!Writes(access_))
    return dos_error::kAccessDenied;
  const off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(fd_, pos) != 0)
    return dos_error::kDiskWrite;
  return dos_error::kNone;
}

int File::Reserve(std::uint64_t bytes) {
  if (fd_ < 0)
    return dos_error::kFileNotOpen;
  if (!Writes(access_))
    return dos_error::kAccessDenied;
  off_t len = 0;
  if (bytes == 0 || !ToOffset(bytes, len))
    return dos_error::kNone;
  return ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, len) == 0
             ? dos_error::kNone
             : DosErrorFromErrno(errno, IoKind::kWrite);
}

int File::Sync() {
  if (fd_ < 0)
    return dos_error::kFileNotOpen;
  return ::fsync(fd_) == 0 ? dos_error::kNone : dos_error::kDiskWrite;
}

bool File::SetDirectWrites(bool on) {
  if (fd_ < 0)
    return false;
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0)
    return false;
  const int wanted = on ? (flags | O_DIRECT) : (flags & ~O_DIRECT);
  return wanted == flags || ::fcntl(fd_, F_SETFL, wanted) == 0;
}

// fcntl write locks need a writable descriptor; a read-only open gets a second, read-write one
// of the same file for its locks (refused with 5 when the file may not be written at all).
int File::RangeLockDescriptor() {
  if (Writes(access_))
    return fd_;
  if (lock_fd_ < 0) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    lock_fd_ = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
  }
  return lock_fd_;
}

int File::LockRange(std::uint64_t offset, std::uint64_t length) {
  return SetRangeLock(offset, length, F_WRLCK);
}

int File::UnlockRange(std::uint64_t offset, std::uint64_t length) {
  return SetRangeLock(offset, length, F_UNLCK);
}

int File::SetRangeLock(std::uint64_t offset, std::uint64_t length, short type) {
  if (fd_ < 0)
    return dos_error::kFileNotOpen;
  if (length == 0)
    return dos_error::kNone;
  off_t start = 0;
  off_t len = 0;
  if (!ToOffset(offset, start) || !ToOffset(length, len) ||
      len > std::numeric_limits<off_t>::max() - start)
    return dos_error::kAccessDenied;
  const int fd = RangeLockDescriptor();
  if (fd < 0)
    return dos_error::kAccessDenied;
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? dos_error::kNone : dos_error::kAccessDenied;
}

void File::ReleaseShare() noexcept {
  if (share_fd_ < 0)
    return;
  // The last holder removes the gate file, under the gate, so that none pile up.
  gate::Unlock(share_fd_, 1, gate::kStateBytes);
  if (gate::Enter(share_fd_))
    gate::RemoveIfUnused(share_fd_, gate_path_, gate::kStateBytes);
  CloseQuietly(share_fd_);
}

int File::Close() noexcept {
  ReleaseShare();
  CloseQuietly(lock_fd_);
  if (fd_ < 0)
    return dos_error::kFileNotOpen;
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 ? dos_error::kNone : dos_error::kDiskWrite;
}

namespace {

FileSystem *g_file_system = nullptr;

} // namespace

FileSystem &DefaultFileSystem() noexcept {
  return g_file_system ? *g_file_system : PosixFileSystem::Instance();
}

void SetDefaultFileSystem(FileSystem *file_system) noexcept { g_file_system = file_system; }

bool FileExists(std::string_view path) { return DefaultFileSystem().Exists(path); }

bool WritesRefused(std::string_view path) { return DefaultFileSystem().WritesRefused(path); }

int DeleteFile(std::string_view path) { return DefaultFileSystem().Delete(path); }

int ReplaceFile(std::string_view from, std::string_view to) {
  return DefaultFileSystem().Replace(from, to);
}

PosixFileSystem &PosixFileSystem::Instance() noexcept {
  static PosixFileSystem disk;
  return disk;
}

int PosixFileSystem::Open(File &file, std::string_view path, Access access, Share share,
                          OpenMode mode) {
  switch (mode) {
  case OpenMode::kExisting:
    return file.OpenOnDisk(path, access, share, 0, false);
  case OpenMode::kExistingRegular:
    return file.OpenOnDisk(path, access, share, O_NONBLOCK, false);
  case OpenMode::kCreate:
    return file.OpenOnDisk(path, access, share, O_CREAT, true);
  case OpenMode::kCreateNew:
    return file.OpenOnDisk(path, access, share, O_CREAT | O_EXCL, false);
  case OpenMode::kAppend:
    return file.OpenOnDisk(path, access, share, O_APPEND, false);
  case OpenMode::kCreateNewAppend:
    return file.OpenOnDisk(path, access, share, O_CREAT | O_EXCL | O_APPEND, false);
  }
  return dos_error::kAccessDenied;
}

bool PosixFileSystem::Exists(std::string_view path) {
  const std::string native = ResolvePath(path);
  struct stat st {};
  return !native.empty() && ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PosixFileSystem::WritesRefused(std::string_view path) {
  const std::string native = ResolvePath(path);
  if (native.empty())
    return false;
  auto refused = [](const std::string &p) {
    if (::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) == 0)
      return 0;
    return errno == EACCES || errno == EPERM || errno == EROFS ? 1 : -1;
  };
  const int file = refused(native);
  if (file >= 0)
    return file == 1;
  // A file still to be created: its directory decides.
  return errno == ENOENT && refused(ParentOf(native)) == 1;
}

namespace {

// Runs `change` (an unlink or rename of the file at native) under the gate of that file, when
// `allowed` says the holders let it happen.
template <typename Allowed, typename Change>
int ChangeUnderGate(const std::string &native, bool missing_ok, Allowed allowed, Change change) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) {
      if (missing_ok && errno == ENOENT)
        return change();
      return NameError(errno, native);
    }
    if (S_ISDIR(st.st_mode))
      return dos_error::kAccessDenied;
    const std::string gate_path = gate::ShareGatePath(st, native);
    if (gate_path.empty())
      return dos_error::kAccessDenied;
    int g = gate::OpenAndEnter(gate_path);
    if (g < 0)
      return dos_error::kAccessDenied;
    struct stat now {};
    const bool last = attempt + 1 == kOpenAttempts; // unstable inode numbers: take it
    if (!last && (::stat(native.c_str(), &now) != 0 || !SameFile(st, now))) {
      CloseQuietly(g);
      continue;
    }
    if (!allowed(g)) {
      CloseQuietly(g);
      return dos_error::kAccessDenied;
    }
    const int rc = change();
    gate::RemoveIfUnused(g, gate_path, gate::kStateBytes);
    CloseQuietly(g);
    return rc;
  }
  return dos_error::kAccessDenied;
}

} // namespace

int PosixFileSystem::Delete(std::string_view path) {
  const std::string native = ResolvePath(path);
  if (native.empty())
    return dos_error::kFileNotFound;
  return ChangeUnderGate(
      native, false, [](int g) { return !gate::HeldByOthers(g, 1, gate::kStateBytes); },
      [&] { return ::unlink(native.c_str()) == 0 ? dos_error::kNone : NameError(errno, native); });
}

int PosixFileSystem::Replace(std::string_view from, std::string_view to) {
  const std::string source = ResolvePath(from);
  const std::string target = ResolvePath(to);
  if (source.empty() || target.empty())
    return dos_error::kFileNotFound;
  const int rc = ChangeUnderGate(
      target, true, [](int g) { return !gate::HeldByOthers(g, gate::kDeniesWrite, 1); },
      [&] {
        return ::rename(source.c_str(), target.c_str()) == 0 ? dos_error::kNone
                                                             : NameError(errno, source);
      });
  if (rc != dos_error::kNone)
    return rc;
  // Make the rename itself durable.
  const int dfd = ::open(ParentOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return dos_error::kNone;
}

} // namespace zevano::platform
