#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/paths.h"

namespace zevano::platform {

int DosErrorFromErrno(int err) noexcept {
  switch (err) {
    case 0: return dos_error::kNone;
    case ENOENT: return dos_error::kFileNotFound;
    case ENOTDIR: return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE: return dos_error::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EISDIR:
    case EROFS:
    case EAGAIN: return dos_error::kAccessDenied;
    case EBADF: return dos_error::kFileNotOpen;
    default: return dos_error::kDiskRead;
  }
}

File::~File() { Close(); }

File::File(File&& other) noexcept
    : fd_(other.fd_), share_fd_(other.share_fd_), native_path_(std::move(other.native_path_)) {
  other.fd_ = -1;
  other.share_fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    share_fd_ = other.share_fd_;
    native_path_ = std::move(other.native_path_);
    other.fd_ = -1;
    other.share_fd_ = -1;
  }
  return *this;
}

int File::OpenImpl(std::string_view path, Access access, Share /*share*/, int flags) {
  Close();
  native_path_ = ResolvePath(path);
  int mode = O_RDONLY;
  if (access == Access::kWriteOnly) mode = O_WRONLY;
  if (access == Access::kReadWrite) mode = O_RDWR;
  const int fd = ::open(native_path_.c_str(), mode | flags | O_CLOEXEC, 0644);
  if (fd < 0) return DosErrorFromErrno(errno);
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return dos_error::kAccessDenied;
  }
  fd_ = fd;
  return dos_error::kNone;
}

int File::Open(std::string_view path, Access access, Share share) {
  return OpenImpl(path, access, share, 0);
}

int File::Create(std::string_view path, Access access, Share share) {
  return OpenImpl(path, access, share, O_CREAT | O_TRUNC);
}

int File::CreateNew(std::string_view path, Access access, Share share) {
  return OpenImpl(path, access, share, O_CREAT | O_EXCL);
}

int File::Read(std::span<std::uint8_t> buf, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return dos_error::kFileNotOpen;
  while (got < buf.size()) {
    const ssize_t n = ::read(fd_, buf.data() + got, buf.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return dos_error::kDiskRead;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return dos_error::kNone;
}

int File::ReadExact(std::span<std::uint8_t> buf) {
  std::size_t got = 0;
  const int rc = Read(buf, got);
  if (rc != 0) return rc;
  return got == buf.size() ? dos_error::kNone : dos_error::kDiskRead;
}

int File::Write(std::span<const std::uint8_t> buf) {
  if (fd_ < 0) return dos_error::kFileNotOpen;
  std::size_t done = 0;
  while (done < buf.size()) {
    const ssize_t n = ::write(fd_, buf.data() + done, buf.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return dos_error::kDiskWrite;
    }
    done += static_cast<std::size_t>(n);
  }
  return dos_error::kNone;
}

int File::Seek(std::uint64_t position) {
  if (fd_ < 0) return dos_error::kFileNotOpen;
  return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0 ? dos_error::kDiskRead : 0;
}

int File::SeekEnd() {
  if (fd_ < 0) return dos_error::kFileNotOpen;
  return ::lseek(fd_, 0, SEEK_END) < 0 ? dos_error::kDiskRead : 0;
}

std::int64_t File::Size() const {
  if (fd_ < 0) return -1;
  struct stat st {};
  if (fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

std::int64_t File::Position() const {
  if (fd_ < 0) return -1;
  return ::lseek(fd_, 0, SEEK_CUR);
}

int File::Truncate() {
  if (fd_ < 0) return dos_error::kFileNotOpen;
  const off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(fd_, pos) != 0) return dos_error::kDiskWrite;
  return dos_error::kNone;
}

int File::Sync() {
  if (fd_ < 0) return dos_error::kFileNotOpen;
  return ::fsync(fd_) == 0 ? 0 : dos_error::kDiskWrite;
}

int File::LockRange(std::uint64_t offset, std::uint64_t length) {
  if (fd_ < 0) return dos_error::kFileNotOpen;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  return ::fcntl(fd_, F_OFD_SETLK, &fl) == 0 ? 0 : dos_error::kAccessDenied;
}

int File::UnlockRange(std::uint64_t offset, std::uint64_t length) {
  if (fd_ < 0) return dos_error::kFileNotOpen;
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  return ::fcntl(fd_, F_OFD_SETLK, &fl) == 0 ? 0 : dos_error::kAccessDenied;
}

void File::ReleaseShare() noexcept {
  if (share_fd_ >= 0) {
    ::close(share_fd_);
    share_fd_ = -1;
  }
}

int File::Close() noexcept {
  ReleaseShare();
  if (fd_ < 0) return dos_error::kFileNotOpen;
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 ? 0 : dos_error::kDiskWrite;
}

NamedLock::~NamedLock() { Release(); }

int NamedLock::Acquire(std::string_view resource_path, std::uint32_t max_wait_ms) {
  Release();
  const std::string lock_path = ResolvePath(resource_path) + ".lck";
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return DosErrorFromErrno(errno);
  std::uint32_t waited = 0;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (waited >= max_wait_ms) {
      ::close(fd);
      return dos_error::kAccessDenied;
    }
    CurrentClock().Sleep(50);
    waited += 50;
  }
  fd_ = fd;
  return dos_error::kNone;
}

void NamedLock::Release() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool FileExists(std::string_view path) {
  struct stat st {};
  return ::stat(ResolvePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int DeleteFile(std::string_view path) {
  return ::unlink(ResolvePath(path).c_str()) == 0 ? 0 : DosErrorFromErrno(errno);
}

int ReplaceFile(std::string_view from, std::string_view to) {
  const std::string target = ResolvePath(to);
  if (::rename(ResolvePath(from).c_str(), target.c_str()) != 0) return DosErrorFromErrno(errno);
  // Make the rename itself durable.
  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return dos_error::kNone;
}

}  // namespace zevano::platform
