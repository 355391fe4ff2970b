#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/paths.h"

namespace zevano::platform {
namespace {

bool Exists(const std::string &p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// DOS compared names with the letters a to z folded, whatever the locale.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
      return false;
  return true;
}

// Finds `name` in `dir` ignoring letter case; empty when there is no such entry. When several
// entries match (CONFIG.RA and config.ra), the first in byte order is taken, so that every run
// and every node picks the same file.
std::string FindCaseInsensitive(const std::string &dir, const std::string &name) {
  DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d)
    return {};
  std::string found;
  while (const dirent *e = ::readdir(d)) {
    const std::string_view entry = e->d_name;
    if (SameIgnoringCase(entry, name) && (found.empty() || entry < found))
      found = entry;
  }
  ::closedir(d);
  return found;
}

} // namespace

bool IsDirectory(std::string_view path) {
  struct stat st {};
  const std::string native = ResolvePath(path);
  return !native.empty() && ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectories(std::string_view path) {
  const std::string native = ResolvePath(path);
  if (native.empty())
    return false;
  for (std::size_t at = native.find('/', 1);; at = native.find('/', at + 1)) {
    const std::string upto = native.substr(0, at);
    // Made with the umask: the board's group may write what the programs keep there.
    if (!upto.empty() && ::mkdir(upto.c_str(), 0777) != 0 && errno != EEXIST)
      return false;
    if (at == std::string::npos)
      break;
  }
  return IsDirectory(native);
}

bool MayWrite(std::string_view path) {
  const std::string native = ResolvePath(path);
  struct stat st {};
  if (native.empty() || ::stat(native.c_str(), &st) != 0)
    return false;
  const int wanted = S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
  return ::access(native.c_str(), wanted) == 0;
}

bool MayRead(std::string_view path) {
  const std::string native = ResolvePath(path);
  return !native.empty() && ::access(native.c_str(), R_OK) == 0;
}

PathKind KindOfPath(std::string_view path) {
  struct stat st {};
  const std::string native = ResolvePath(path);
  if (native.empty() || ::stat(native.c_str(), &st) != 0)
    return PathKind::kMissing;
  if (S_ISREG(st.st_mode))
    return PathKind::kRegular;
  if (S_ISDIR(st.st_mode))
    return PathKind::kDirectory;
  if (S_ISFIFO(st.st_mode))
    return PathKind::kFifo;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
    return PathKind::kDevice;
  if (S_ISSOCK(st.st_mode))
    return PathKind::kSocket;
  return PathKind::kOther;
}

std::string_view PathKindText(PathKind kind) noexcept {
  switch (kind) {
  case PathKind::kDirectory:
    return "a directory";
  case PathKind::kFifo:
    return "a FIFO";
  case PathKind::kDevice:
    return "a device";
  case PathKind::kSocket:
    return "a socket";
  case PathKind::kOther:
    return "no regular file";
  case PathKind::kRegular:
  case PathKind::kMissing:
    break;
  }
  return "";
}

bool SameFile(std::string_view a, std::string_view b) {
  struct stat sa {
  }, sb{};
  const std::string na = ResolvePath(a), nb = ResolvePath(b);
  return !na.empty() && !nb.empty() && ::stat(na.c_str(), &sa) == 0 &&
         ::stat(nb.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::optional<std::string> GetEnv(const char *name) {
  const char *v = std::getenv(name);
  if (!v)
    return std::nullopt;
  return std::string(v);
}

std::string ResolvePath(std::string_view path) {
  std::string p(path);
  for (char &c : p)
    if (c == '\\')
      c = '/';
  // Drive letter: X: is replaced by the directory ZEVANO_DRIVE_X names. Without one the letter
  // is dropped: "C:\RA" is /RA, "C:RA" is RA in the current directory.
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    const char var[] = {
        'Z', 'E', 'V', 'A', 'N', 'O', '_', 'D', 'R', 'I', 'V', 'E', '_', AsciiUpper(p[0]), '\0'};
    std::string root = GetEnv(var).value_or("");
    std::string rest = p.substr(2);
    if (!root.empty()) {
      // A drive's current directory is taken to be its root.
      while (root.size() > 1 && root.back() == '/')
        root.pop_back();
      if (!rest.empty() && rest[0] == '/')
        rest.erase(0, 1);
      p = root == "/" ? "/" + rest : root + "/" + rest;
    } else {
      p = rest.empty() ? "." : rest;
    }
  }
  if (p.empty() || Exists(p))
    return p;

  // Walk the components, fixing the letter case of each that does not exist as written.
  std::vector<std::string> parts;
  std::string cur;
  for (char c : p) {
    if (c == '/') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  parts.push_back(cur);
  std::string out = (p[0] == '/') ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string &part = parts[i];
    if (part.empty())
      continue;
    std::string candidate = out + part;
    if (!Exists(candidate) && part != "." && part != "..") {
      const std::string dir = out.empty() ? "." : out;
      std::string real = FindCaseInsensitive(dir, part);
      if (!real.empty())
        candidate = out + real;
    }
    out = candidate;
    if (i + 1 < parts.size())
      out.push_back('/');
  }
  return out;
}

std::string ProgramDir() {
  if (auto dir = GetEnv("ZEVANO_DIR"); dir && !dir->empty()) {
    std::string d = *dir;
    if (d.back() != '/')
      d.push_back('/');
    return d;
  }
  std::vector<char> buf(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0)
    return "./";
  std::string exe(buf.data(), static_cast<std::size_t>(n));
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? "./" : exe.substr(0, slash + 1);
}

bool EndsWithDirSeparator(std::string_view dir) noexcept {
  return !dir.empty() && (dir.back() == '\\' || dir.back() == '/');
}

std::string WithDirSeparator(std::string_view dir) {
  std::string d(dir);
  // An unset directory stays the current one, not the root.
  if (d.empty() || EndsWithDirSeparator(d))
    return d;
  const bool dos = d.find('\\') != std::string::npos ||
                   (d.size() >= 2 && d[1] == ':' && d.find('/') == std::string::npos);
  d.push_back(dos ? '\\' : '/');
  return d;
}

} // namespace zevano::platform
