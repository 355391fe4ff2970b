#include "platform/share_gate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace zevano::platform::gate {
namespace {

bool SetLock(int fd, short type, off_t start, off_t len, bool wait) noexcept {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Opens an existing gate file, or creates it. In a sticky world-writable directory an O_CREAT
// open of another user's file may be refused (protected_regular), so the existing file is
// opened without O_CREAT and only a missing one is created, exclusively.
int OpenGateFile(const std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    if (errno != ENOENT) return -1;
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      // Other users' nodes must be able to open it too, whatever our umask.
      (void)::fchmod(fd, 0666);
      return fd;
    }
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  errno = EAGAIN;
  return -1;
}

}  // namespace

std::string LockDirectory() {
  if (const char* dir = std::getenv("ZEVANO_LOCK_DIR"); dir && *dir) {
    std::string d(dir);
    if (d.back() != '/') d.push_back('/');
    return d;
  }
  struct stat st {};
  if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)) return "/dev/shm/";
  return "/tmp/";
}

std::string ShareGatePath(dev_t dev, ino_t ino) {
  char name[64];
  std::snprintf(name, sizeof name, "zevano-share-%llx-%llx", static_cast<unsigned long long>(dev),
                static_cast<unsigned long long>(ino));
  return LockDirectory() + name;
}

bool IsCurrent(int fd, const std::string& path) noexcept {
  struct stat mine {};
  struct stat now {};
  if (::fstat(fd, &mine) != 0 || mine.st_nlink == 0) return false;
  if (::lstat(path.c_str(), &now) != 0) return false;
  return mine.st_dev == now.st_dev && mine.st_ino == now.st_ino;
}

int OpenAndEnter(const std::string& path) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int fd = OpenGateFile(path);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      errno = EACCES;
      return -1;
    }
    if (!SetLock(fd, F_WRLCK, kGateByte, 1, true)) {
      const int err = errno;
      ::close(fd);
      errno = err;
      return -1;
    }
    // The last user may have removed the file while we waited: then take the new one.
    if (IsCurrent(fd, path)) return fd;
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

void Enter(int fd) noexcept { (void)SetLock(fd, F_WRLCK, kGateByte, 1, true); }

void Leave(int fd) noexcept { Unlock(fd, kGateByte, 1); }

bool HeldByOthers(int fd, off_t start, off_t len) noexcept {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;  // cannot tell: assume held
  return fl.l_type != F_UNLCK;
}

bool HoldShared(int fd, off_t byte) noexcept { return SetLock(fd, F_RDLCK, byte, 1, false); }

void Unlock(int fd, off_t start, off_t len) noexcept { (void)SetLock(fd, F_UNLCK, start, len, false); }

void RemoveIfUnused(int fd, const std::string& path, off_t state_len) noexcept {
  if (HeldByOthers(fd, 1, state_len)) return;
  if (!IsCurrent(fd, path)) return;
  // May fail in a sticky directory for another user's file; it is then simply left.
  (void)::unlink(path.c_str());
}

}  // namespace zevano::platform::gate
