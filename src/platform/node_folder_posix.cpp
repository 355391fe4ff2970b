#include "platform/node_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zevano::platform {
namespace {

constexpr char kDropName[] = "door32.sys";
// A lock file tidied away between our open and our lock is opened anew this often.
constexpr int kClaimAttempts = 3;

NodeClaim Refused(std::string problem) {
  NodeClaim c;
  c.state = NodeClaim::State::kRefused;
  c.problem = std::move(problem);
  return c;
}

// Opens the folder itself; empty problem when it is a folder of ours that others may not write.
int OpenOwnFolder(const std::string &path, std::string &problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      problem = "is a symbolic link";
    else if (errno == ENOTDIR || errno == ELOOP)
      problem = "is not a folder";
    else
      problem = std::string("cannot be opened: ") + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    problem = std::string("cannot be examined: ") + std::strerror(errno);
  else if (st.st_uid != ::geteuid())
    problem = "belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  else if ((st.st_mode & S_IWOTH) != 0)
    problem = "may be written by everybody";
  if (!problem.empty()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SameInode(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the descriptor still is the file `name` of the folder (not tidied away meanwhile).
bool StillNamed(int dir_fd, int fd) {
  struct stat held {
  }, named{};
  return ::fstat(fd, &held) == 0 &&
         ::fstatat(dir_fd, kNodeLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameInode(held, named);
}

} // namespace

NodeClaim ClaimNodeFolder(const std::string &path) {
  if (::mkdir(path.c_str(), 0770) != 0 && errno != EEXIST)
    return Refused(std::string("cannot be made: ") + std::strerror(errno));
  std::string problem;
  const int dir_fd = OpenOwnFolder(path, problem);
  if (dir_fd < 0)
    return Refused(problem);
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    const int lock_fd =
        ::openat(dir_fd, kNodeLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0660);
    struct stat st {};
    if (lock_fd < 0 || ::fstat(lock_fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid()) {
      if (lock_fd >= 0)
        ::close(lock_fd);
      ::close(dir_fd);
      return Refused(std::string(kNodeLockName) + " is no plain file of ours");
    }
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(lock_fd);
      ::close(dir_fd);
      NodeClaim busy;
      busy.state = NodeClaim::State::kBusy;
      return busy;
    }
    if (StillNamed(dir_fd, lock_fd)) {
      NodeClaim held;
      held.state = NodeClaim::State::kHeld;
      held.dir_fd = dir_fd;
      held.lock_fd = lock_fd;
      return held;
    }
    ::close(lock_fd); // tidied away after our open: the folder's new lock file is the one
  }
  ::close(dir_fd);
  NodeClaim busy;
  busy.state = NodeClaim::State::kBusy;
  return busy;
}

void CloseNodeClaim(NodeClaim &claim) noexcept {
  if (claim.lock_fd >= 0)
    ::close(claim.lock_fd);
  if (claim.dir_fd >= 0)
    ::close(claim.dir_fd);
  claim.lock_fd = -1;
  claim.dir_fd = -1;
}

bool WriteFreshFileAt(int dir_fd, const std::string &name, std::string_view bytes) {
  // A link or file planted under the name is removed, not written through.
  if (::unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT)
    return false;
  const int fd =
      ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0660);
  if (fd < 0)
    return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    ok = n > 0;
    if (ok)
      bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ::close(fd) == 0 && ok;
}

void TidyNodeFolder(const std::string &path) {
  std::string problem;
  const int dir_fd = OpenOwnFolder(path, problem);
  if (dir_fd < 0)
    return;
  const int lock_fd = ::openat(dir_fd, kNodeLockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (lock_fd >= 0 && ::fstat(lock_fd, &st) == 0 && S_ISREG(st.st_mode) &&
      ::flock(lock_fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(dir_fd, lock_fd)) {
    (void)::unlinkat(dir_fd, kDropName, 0);
    // Removed while locked: a claim that opened it meanwhile sees it is gone and opens anew.
    (void)::unlinkat(dir_fd, kNodeLockName, 0);
    (void)::rmdir(path.c_str()); // only when nothing else is left in it
  }
  if (lock_fd >= 0)
    ::close(lock_fd);
  ::close(dir_fd);
}

} // namespace zevano::platform
