#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/share_gate.h"

namespace zevano::platform {
namespace {

// Byte 1 of a named-lock gate is the lock itself; byte 0 guards opening and removing the file.
constexpr off_t kHeldByte = 1;

// FNV-1a over the upper-cased name: DOS names ignore letter case, so ZEVANO.CDB and zevano.cdb
// are one resource.
std::uint64_t NameHash(const std::string& name) {
  std::uint64_t h = 14695981039346656037ULL;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    h = (h ^ c) * 1099511628211ULL;
  }
  return h;
}

// The gate of a resource: its directory (by device and inode, so every spelling of the
// directory agrees) and its name. Empty with *error set when the directory does not exist.
std::string LockGatePath(std::string_view resource_path, int* error) {
  std::string native = ResolvePath(resource_path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  const auto slash = native.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
  const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
  struct stat st {};
  if (name.empty() || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = dos_error::kPathNotFound;
    return {};
  }
  char file[96];
  std::snprintf(file, sizeof file, "zevano-lock-%llx-%llx-%016llx",
                static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino),
                static_cast<unsigned long long>(NameHash(name)));
  return gate::LockDirectory() + file;
}

bool TryHold(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kHeldByte;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

}  // namespace

NamedLock::~NamedLock() { Release(); }

// The wait is measured in real time: the holder is another process, whatever clock tests
// have installed in this one.
int NamedLock::Acquire(std::string_view resource_path, std::uint32_t max_wait_ms) {
  Release();
  int error = 0;
  const std::string path = LockGatePath(resource_path, &error);
  if (path.empty()) return error;
  using Steady = std::chrono::steady_clock;
  const auto deadline = Steady::now() + std::chrono::milliseconds(max_wait_ms);
  auto pause = std::chrono::milliseconds(5);
  for (;;) {
    const int fd = gate::OpenAndEnter(path);
    if (fd < 0) return dos_error::kAccessDenied;
    if (TryHold(fd)) {
      gate::Leave(fd);
      fd_ = fd;
      gate_path_ = path;
      return dos_error::kNone;
    }
    ::close(fd);
    const auto now = Steady::now();
    if (now >= deadline) return dos_error::kAccessDenied;
    std::this_thread::sleep_for(std::min<Steady::duration>(pause, deadline - now));
    if (pause < std::chrono::milliseconds(100)) pause *= 2;
  }
}

void NamedLock::Release() noexcept {
  if (fd_ < 0) return;
  gate::Enter(fd_);
  gate::Unlock(fd_, kHeldByte, 1);
  gate::RemoveIfUnused(fd_, gate_path_, 1);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace zevano::platform
