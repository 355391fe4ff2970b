#include "platform/share_gate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/lock_wait.h"
#include "platform/native_path_posix.h"
#include "platform/paths.h"

namespace zevano::platform {
namespace {

thread_local std::string g_problem;
thread_local bool g_in_check = false;
LockWaitCheck g_check;

} // namespace

std::uint32_t LockWaitLimitMs() {
  if (const char *s = std::getenv("ZEVANO_LOCK_WAIT"); s && *s) {
    char *end = nullptr;
    const unsigned long secs = std::strtoul(s, &end, 10);
    if (end && *end == '\0' && secs <= 24UL * 3600)
      return static_cast<std::uint32_t>(secs * 1000);
  }
  return kDefaultLockWaitMs;
}

LockWaitCheck SetLockWaitCheck(LockWaitCheck check) {
  LockWaitCheck old = std::move(g_check);
  g_check = std::move(check);
  return old;
}

const std::string &GateProblem() noexcept { return g_problem; }

namespace gate {
namespace {

using Steady = std::chrono::steady_clock;

// Closes the descriptor on every way out, also when the wait check ends the program.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int f) : fd(f) {}
  ~Descriptor() {
    if (fd >= 0)
      ::close(fd);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int Release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

bool SetLock(int fd, short type, off_t start, off_t len, bool wait) noexcept {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
      return true;
    if (errno != EINTR)
      return false;
  }
}

std::uint64_t Fnv(std::string_view text, bool fold_case) {
  std::uint64_t h = 14695981039346656037ULL;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (fold_case && c >= 'a' && c <= 'z')
      c = static_cast<unsigned char>(c - 'a' + 'A');
    h = (h ^ c) * 1099511628211ULL;
  }
  return h;
}

using posix::ParentOf;

std::string Canonical(const std::string &path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr)
    return {};
  return buf;
}

// The lock directory found and how far its files are trusted.
struct LockDir {
  std::string path;   // ending in '/'
  bool group = false; // a group directory: files of its group are fine too
  gid_t gid = 0;
};

bool InGroup(gid_t gid) {
  if (gid == ::getegid())
    return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0)
    return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  const int got = ::getgroups(n, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Whether dir (stat st) may hold gates: not writable by everybody, and ours or a group
// directory of one of our groups.
bool UsableLockDir(const struct stat &st, LockDir &dir, std::string &reason) {
  if (st.st_mode & S_IWOTH) {
    reason = "das Sperrverzeichnis ist fuer alle Benutzer beschreibbar";
    return false;
  }
  if (st.st_uid == ::geteuid()) {
    dir.group = (st.st_mode & S_IWGRP) != 0;
  } else if ((st.st_mode & S_IWGRP) && InGroup(st.st_gid)) {
    dir.group = true;
  } else {
    reason = "das Sperrverzeichnis gehoert weder diesem Benutzer noch seiner Gruppe";
    return false;
  }
  dir.gid = st.st_gid;
  return true;
}

// The default: "locks" in the program directory, which only the board's users may write, so
// nobody else can make it first or hold its gates; on a shared program directory every
// machine meets in it. Made on first use, open to the group when the program directory is.
bool DefaultLockDir(LockDir &dir, std::string &reason) {
  std::string program = Canonical(ProgramDir());
  if (program.empty())
    program = ProgramDir();
  if (program.back() != '/')
    program.push_back('/');
  dir.path = program + "locks/";
  struct stat st {};
  if (::lstat(dir.path.c_str(), &st) != 0 && errno == ENOENT) {
    struct stat parent {};
    const bool group = ::stat(program.c_str(), &parent) == 0 && (parent.st_mode & S_IWGRP) &&
                       InGroup(parent.st_gid);
    const mode_t mode = group ? 02770 : 0700;
    if (::mkdir(dir.path.c_str(), mode) == 0) {
      // Whatever the umask took away.
      (void)::chmod(dir.path.c_str(), mode);
    } else if (errno != EEXIST) {
      reason = std::string("das Sperrverzeichnis laesst sich nicht anlegen (") +
               std::strerror(errno) + ")";
      return false;
    }
  }
  // Not followed: a link there is not the directory this run made or checked.
  if (::lstat(dir.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    reason = "das Sperrverzeichnis ist kein Verzeichnis";
    return false;
  }
  return UsableLockDir(st, dir, reason);
}

// Checks (and makes, for the default) the lock directory; on failure the reason is set.
bool FindLockDir(LockDir &dir, std::string &reason) {
  const char *env = std::getenv("ZEVANO_LOCK_DIR");
  if (!env || !*env)
    return DefaultLockDir(dir, reason);
  dir.path = env;
  if (dir.path.back() != '/')
    dir.path.push_back('/');
  struct stat st {};
  // The sysop named it: a symlink to the directory is his to make.
  if (::stat(dir.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    reason = "das Sperrverzeichnis fehlt oder ist kein Verzeichnis";
    return false;
  }
  return UsableLockDir(st, dir, reason);
}

// The lock directory of the gate at path (its parent), as FindLockDir judges it.
bool LockDirOf(const std::string &path, LockDir &dir, std::string &reason) {
  if (!FindLockDir(dir, reason))
    return false;
  if (path.compare(0, dir.path.size(), dir.path) != 0) {
    // A gate named while another lock directory was set: judge its own directory alike.
    dir.path = ParentOf(path) + "/";
    dir.group = false;
  }
  return true;
}

std::string WithLockDir(std::string_view gate_name) {
  LockDir dir;
  std::string reason;
  if (!FindLockDir(dir, reason)) {
    SetProblem(dir.path + std::string(gate_name), reason);
    return {};
  }
  return dir.path + std::string(gate_name);
}

// Whether a gate file may be used: a regular file of ours, or of the group directory's group,
// that not everybody may write.
bool Trusted(const struct stat &st, const LockDir &dir, std::string &reason) {
  if (!S_ISREG(st.st_mode)) {
    reason = "die Sperrdatei ist keine gewoehnliche Datei";
    return false;
  }
  if (st.st_uid != ::geteuid() && !(dir.group && st.st_gid == dir.gid)) {
    reason = "die Sperrdatei gehoert einem anderen Benutzer";
    return false;
  }
  if (st.st_mode & S_IWOTH) {
    reason = "die Sperrdatei ist fuer alle Benutzer beschreibbar";
    return false;
  }
  return true;
}

std::string OpenFailure(int err, const std::string &path) {
  struct stat st {};
  if ((err == EACCES || err == EPERM) && ::lstat(path.c_str(), &st) == 0 &&
      st.st_uid != ::geteuid())
    return "die Sperrdatei gehoert einem anderen Benutzer";
  switch (err) {
  case ELOOP:
    return "die Sperrdatei ist ein symbolischer Verweis";
  case EISDIR:
    return "die Sperrdatei ist ein Verzeichnis";
  case ENXIO:
  case ENODEV:
    return "die Sperrdatei ist keine gewoehnliche Datei";
  case EACCES:
  case EPERM:
    return "kein Zugriff auf die Sperrdatei";
  default:
    return std::string("die Sperrdatei laesst sich nicht oeffnen (") + std::strerror(err) + ")";
  }
}

// A network file system may still name a gate file that another machine removed (ESTALE):
// that is a replaced gate, as a missing one is. A short pause lets the client look it up anew.
bool Replaced(int err) {
  if (err == ESTALE)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return err == ENOENT || err == ESTALE;
}

// Opens an existing gate file, or creates it. In a sticky world-writable directory an O_CREAT
// open of another user's file may be refused (protected_regular), so the existing file is
// opened without O_CREAT and only a missing one is created, exclusively. Never follows a
// symlink, never waits on a FIFO.
int OpenGateFile(const std::string &path, const LockDir &dir) {
  constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  for (int attempt = 0; attempt < 200; ++attempt) {
    int fd = ::open(path.c_str(), kFlags);
    if (fd >= 0)
      return fd;
    if (errno == EINTR)
      continue;
    if (!Replaced(errno))
      return -1;
    fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      // The other users of a group directory must be able to open it too, whatever our umask
      // and whether or not the directory hands its group down.
      if (dir.group) {
        (void)::fchown(fd, static_cast<uid_t>(-1), dir.gid);
        (void)::fchmod(fd, 0660);
      }
      return fd;
    }
    if (errno != EEXIST && errno != EINTR && !Replaced(errno))
      return -1;
  }
  errno = EAGAIN;
  return -1;
}

// Takes the gate byte, waiting until the deadline; the wait check runs while it waits.
bool WaitForByte(int fd, Steady::time_point deadline, bool run_check) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (SetLock(fd, F_WRLCK, kGateByte, 1, false))
      return true;
    if (errno != EAGAIN && errno != EACCES)
      return false;
    const auto now = Steady::now();
    if (now >= deadline) {
      errno = ETIMEDOUT;
      return false;
    }
    std::this_thread::sleep_for(std::min<Steady::duration>(pause, deadline - now));
    if (pause < std::chrono::milliseconds(50))
      pause *= 2;
    if (run_check)
      RunWaitCheck();
  }
}

// Identifies a file system by the path of its mount point: the device number is the local
// kernel's and differs between machines that mount one network file system.
std::uint64_t MountTag(dev_t dev, const std::string &native_path) {
  thread_local std::unordered_map<dev_t, std::uint64_t> known;
  if (const auto it = known.find(dev); it != known.end())
    return it->second;
  std::string top = Canonical(ParentOf(native_path));
  if (top.empty())
    return static_cast<std::uint64_t>(dev); // not cached: try again next time
  while (top != "/") {
    const std::string up = ParentOf(top);
    struct stat st {};
    if (::stat(up.c_str(), &st) != 0 || st.st_dev != dev)
      break;
    top = up;
  }
  const std::uint64_t tag = Fnv(top, false);
  known.emplace(dev, tag);
  return tag;
}

} // namespace

void SetProblem(const std::string &path, std::string_view reason) {
  const std::string dir = ParentOf(path) + "/";
  const std::string name = path.substr(path.find_last_of('/') + 1);
  g_problem = "Sperrdatei " + name + " im Sperrverzeichnis " + dir +
              " nicht benutzbar: " + std::string(reason);
}

void ClearProblem() noexcept { g_problem.clear(); }

void RunWaitCheck() {
  if (g_in_check || !g_check)
    return;
  g_in_check = true;
  struct Reset {
    ~Reset() { g_in_check = false; }
  } reset;
  g_check();
}

std::string ShareGatePath(const struct stat &st, const std::string &native_path) {
  char name[64];
  std::snprintf(name, sizeof name, "zevano-share-%016llx-%llx",
                static_cast<unsigned long long>(MountTag(st.st_dev, native_path)),
                static_cast<unsigned long long>(st.st_ino));
  return WithLockDir(name);
}

std::string LockGatePath(std::string_view resource_path, bool *missing_dir) {
  *missing_dir = false;
  std::string native = ResolvePath(resource_path);
  while (native.size() > 1 && native.back() == '/')
    native.pop_back();
  const auto slash = native.find_last_of('/');
  const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
  const std::string dir = Canonical(ParentOf(native));
  struct stat st {};
  if (name.empty() || dir.empty() || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *missing_dir = true;
    return {};
  }
  // DOS names ignore letter case, so ZEVANO.CDB and zevano.cdb are one resource; the directory
  // is the one ResolvePath found, spelt as it is on disk.
  char file[64];
  std::snprintf(file, sizeof file, "zevano-lock-%016llx-%016llx",
                static_cast<unsigned long long>(Fnv(dir, false)),
                static_cast<unsigned long long>(Fnv(name, true)));
  return WithLockDir(file);
}

bool IsCurrent(int fd, const std::string &path) noexcept {
  struct stat mine {};
  struct stat now {};
  if (::fstat(fd, &mine) != 0 || mine.st_nlink == 0)
    return false;
  if (::lstat(path.c_str(), &now) != 0)
    return false;
  return mine.st_dev == now.st_dev && mine.st_ino == now.st_ino;
}

int OpenAndEnter(const std::string &path) {
  ClearProblem();
  LockDir dir;
  std::string reason;
  if (!LockDirOf(path, dir, reason)) {
    SetProblem(path, reason);
    return -1;
  }
  const std::uint32_t limit = LockWaitLimitMs();
  const auto deadline = Steady::now() + std::chrono::milliseconds(limit);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    Descriptor fd(OpenGateFile(path, dir));
    if (fd.fd < 0) {
      SetProblem(path, OpenFailure(errno, path));
      return -1;
    }
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0) {
      if (Replaced(errno))
        continue;
      SetProblem(path, OpenFailure(errno, path));
      return -1;
    }
    if (!Trusted(st, dir, reason)) {
      SetProblem(path, reason);
      return -1;
    }
    if (!WaitForByte(fd.fd, deadline, true)) {
      if (Replaced(errno))
        continue;
      if (errno == ETIMEDOUT)
        SetProblem(path, "seit " + std::to_string(limit / 1000) +
                             " s von einem anderen Prozess gehalten");
      else
        SetProblem(path, OpenFailure(errno, path));
      return -1;
    }
    // The last user may have removed the file while we waited: then take the new one.
    if (IsCurrent(fd.fd, path))
      return fd.Release();
  }
  SetProblem(path, "die Sperrdatei wird immer wieder ersetzt");
  return -1;
}

bool Enter(int fd) noexcept {
  return WaitForByte(fd, Steady::now() + std::chrono::milliseconds(LockWaitLimitMs()), false);
}

void Leave(int fd) noexcept { Unlock(fd, kGateByte, 1); }

bool HeldByOthers(int fd, off_t start, off_t len) noexcept {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0)
    return true; // cannot tell: assume held
  return fl.l_type != F_UNLCK;
}

bool HoldShared(int fd, off_t byte) noexcept { return SetLock(fd, F_RDLCK, byte, 1, false); }

void Unlock(int fd, off_t start, off_t len) noexcept {
  (void)SetLock(fd, F_UNLCK, start, len, false);
}

void RemoveIfUnused(int fd, const std::string &path, off_t state_len) noexcept {
  if (HeldByOthers(fd, 1, state_len))
    return;
  if (!IsCurrent(fd, path))
    return;
  // May fail in a sticky directory for another user's file; it is then simply left.
  (void)::unlink(path.c_str());
}

} // namespace gate

std::string GateFileOf(std::string_view path) {
  const std::string native = ResolvePath(path);
  struct stat st {};
  if (native.empty() || ::stat(native.c_str(), &st) != 0)
    return {};
  return gate::ShareGatePath(st, native);
}

} // namespace zevano::platform
