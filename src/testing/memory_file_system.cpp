/*
 * Holds named files in anonymous memory (memfd) and serves file system calls for them, handing
 * calls for other paths to the file system behind. Open, Exists, Delete and Replace look the path
 * up first, and that lookup decides which side answers. The map from path to descriptor is the
 * only state and owns its descriptors, while an opened File gets a separate one onto the same
 * bytes.
 */
#include "testing/memory_file_system.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/dos_error.h"

namespace zevano::testing {
namespace {

namespace dos_error = platform::dos_error;

// Only ASCII a to z change and nothing is normalised: "dir/a.txt" and "DIR/A.TXT" are one file,
// "dir//a.txt" is another.
std::string Key(std::string_view path) {
  std::string key(path);
  for (char &c : key)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return key;
}

// The -1 keeps a second call from closing a number the system has since given to another file.
void CloseQuietly(int &fd) noexcept {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

} // namespace

MemoryFileSystem::MemoryFileSystem(platform::FileSystem &behind) : behind_(behind) {}

MemoryFileSystem::~MemoryFileSystem() { Clear(); }

int MemoryFileSystem::Find(std::string_view path) const {
  if (files_.empty())
    return -1;
  const auto it = files_.find(Key(path));
  return it == files_.end() ? -1 : it->second;
}

void MemoryFileSystem::Put(std::string_view path, std::span<const std::uint8_t> bytes) {
  const std::string key = Key(path);
  auto it = files_.find(key);
  if (it == files_.end()) {
    const int fd = ::memfd_create("zevano-memory-file", MFD_CLOEXEC);
    if (fd < 0)
      return;
    it = files_.emplace(key, fd).first;
  }
  const int fd = it->second;
  // Emptying the existing memfd instead of making a new one lets descriptors from earlier opens
  // see the new contents.
  if (::ftruncate(fd, 0) != 0)
    return;
  // Starts at offset 0, because the position is put back at the end and Bytes reads with pread. A
  // write may take fewer bytes than asked, so the loop goes on from done.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  (void)::lseek(fd, 0, SEEK_SET);
}

void MemoryFileSystem::Put(std::string_view path, std::string_view bytes) {
  Put(path, std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
}

void MemoryFileSystem::Clear() noexcept {
  for (auto &[key, fd] : files_)
    CloseQuietly(fd);
  files_.clear();
}

std::string MemoryFileSystem::Bytes(std::string_view path) const {
  const int fd = Find(path);
  std::string bytes;
  if (fd < 0)
    return bytes;
  std::array<char, 8192> chunk{};
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), at);
    if (n <= 0)
      break;
    bytes.append(chunk.data(), static_cast<std::size_t>(n));
    at += n;
  }
  return bytes;
}

int MemoryFileSystem::Open(platform::File &file, std::string_view path, platform::Access access,
                           platform::Share share, platform::OpenMode mode) {
  const int mem = Find(path);
  if (mem < 0)
    return behind_.Open(file, path, access, share, mode);
  file.Close();
  using platform::OpenMode;
  if (mode == OpenMode::kCreateNew || mode == OpenMode::kCreateNewAppend)
    return dos_error::kAccessDenied;
  // Appending opens for reading and writing whatever access was asked for, and O_APPEND sends each
  // write to the end.
  const bool append = mode == OpenMode::kAppend;
  if (append)
    access = platform::Access::kReadWrite;
  int flags = O_RDONLY;
  if (access == platform::Access::kWriteOnly)
    flags = O_WRONLY;
  if (access == platform::Access::kReadWrite)
    flags = O_RDWR;
  const std::string proc = "/proc/self/fd/" + std::to_string(mem);
  // A dup of mem would share one position among all its users; opening the /proc entry does not.
  const int fd = ::open(proc.c_str(), flags | (append ? O_APPEND : 0) | O_CLOEXEC);
  if (fd < 0)
    return platform::DosErrorFromErrno(errno, platform::IoKind::kOpen);
  file.Adopt(fd, access, std::string(path));
  // Truncates through mem, which is open for writing even when the caller asked for read access
  // only. It comes after the open, so a failed open leaves the contents alone.
  if (mode == OpenMode::kCreate && ::ftruncate(mem, 0) != 0) {
    file.Close();
    return dos_error::kDiskWrite;
  }
  return dos_error::kNone;
}

bool MemoryFileSystem::Exists(std::string_view path) {
  return Find(path) >= 0 || behind_.Exists(path);
}

bool MemoryFileSystem::WritesRefused(std::string_view path) { return behind_.WritesRefused(path); }

int MemoryFileSystem::Delete(std::string_view path) {
  if (int mem = Find(path); mem >= 0) {
    // Files already opened keep their bytes until they are closed, as with an unlinked disk file.
    CloseQuietly(mem);
    files_.erase(Key(path));
    return dos_error::kNone;
  }
  return behind_.Delete(path);
}

int MemoryFileSystem::Replace(std::string_view from, std::string_view to) {
  // A memory file replaces another (or becomes one) by taking its name, as a rename does.
  const int mem = Find(from);
  if (mem < 0)
    return behind_.Replace(from, to);
  // The old name goes first: if both names have the same key, the lookup below then finds nothing
  // and the file is put back instead of being closed.
  files_.erase(Key(from));
  const std::string key = Key(to);
  if (const auto it = files_.find(key); it != files_.end()) {
    CloseQuietly(it->second);
    it->second = mem;
  } else {
    files_.emplace(key, mem);
  }
  return dos_error::kNone;
}

} // namespace zevano::testing
