#include "small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <vector>

#include "testing/temp_dir.h"

namespace zevano::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kPage = 4096;

// Once per process: a mount namespace of its own, its mounts not shared back.
bool OwnMountNamespace() {
  static const bool done = [] {
    if (::unshare(CLONE_NEWNS) != 0)
      return false;
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }();
  return done;
}

std::string Filler(const std::string &dir) { return dir + "/FILLER.$$$"; }

} // namespace

SmallDisk::SmallDisk(std::string dir, std::uint64_t bytes) : dir_(std::move(dir)), bytes_(bytes) {
  while (dir_.size() > 1 && dir_.back() == '/')
    dir_.pop_back();
  if (!OwnMountNamespace())
    return;
  std::map<std::string, std::string> files;
  for (const auto &e : fs::directory_iterator(dir_)) {
    if (e.is_regular_file())
      files[e.path().filename().string()] = testing::ReadFileBytes(e.path().string());
  }
  const std::string options = "size=" + std::to_string(bytes_) + ",mode=0755";
  if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) != 0)
    return;
  mounted_ = true;
  for (const auto &[name, bytes_of] : files)
    testing::WriteFileBytes(dir_ + "/" + name, bytes_of);
}

SmallDisk::~SmallDisk() {
  if (mounted_)
    ::umount2(dir_.c_str(), MNT_DETACH);
}

void SmallDisk::Fill(std::uint64_t free_bytes) {
  const int fd = ::open(Filler(dir_).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0)
    return;
  const std::vector<char> chunk(kPage, 'F');
  while (::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size())) {
  }
  const off_t size = ::lseek(fd, 0, SEEK_END);
  const auto keep = static_cast<off_t>((free_bytes + kPage - 1) / kPage * kPage);
  // Whole pages only: a piece of a page would still hold the page.
  const off_t whole = size / static_cast<off_t>(kPage) * static_cast<off_t>(kPage);
  (void)!::ftruncate(fd, whole > keep ? whole - keep : 0);
  ::close(fd);
}

void SmallDisk::Free() { ::unlink(Filler(dir_).c_str()); }

bool SmallDisk::ReadOnly(bool on) {
  const unsigned long flags = MS_REMOUNT | (on ? static_cast<unsigned long>(MS_RDONLY) : 0UL);
  const std::string options = "size=" + std::to_string(bytes_);
  return ::mount("tmpfs", dir_.c_str(), "tmpfs", flags, options.c_str()) == 0;
}

} // namespace zevano::e2e
