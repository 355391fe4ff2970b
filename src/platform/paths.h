#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zevano::platform {

// Translates a DOS path (backslashes, drive letters mapped by ZEVANO_DRIVE_<X>) or a native
// path to a native one; a component that does not exist as written is looked up
// case-insensitively (letters a to z) in its directory, the first match in byte order when
// there are several. A file still to be created keeps its name as written. "X:" stands for the
// mapped directory (its root; also for a drive-relative "X:NAME"); an unmapped drive letter is
// dropped. Relative paths stay relative, ".." and trailing separators are kept, "" stays "".
[[nodiscard]] std::string ResolvePath(std::string_view path);

// Directory of the running program, ending in '/'. ZEVANO_DIR overrides it.
[[nodiscard]] std::string ProgramDir();

// Whether the path (resolved as ResolvePath does) names a directory.
[[nodiscard]] bool IsDirectory(std::string_view path);
// What a path (resolved as ResolvePath does, symlinks followed) names; without blocking, also
// for a FIFO or a device.
enum class PathKind { kMissing, kRegular, kDirectory, kFifo, kDevice, kSocket, kOther };
[[nodiscard]] PathKind KindOfPath(std::string_view path);
// "a directory", "a FIFO", "a device", "a socket", "no regular file"; empty for kRegular and
// kMissing.
[[nodiscard]] std::string_view PathKindText(PathKind kind) noexcept;
// Makes the directory the path names (DOS paths translated) and every missing one above it;
// true when it is a directory afterwards.
[[nodiscard]] bool MakeDirectories(std::string_view path);
// Whether this process may write the existing file, or create files in the existing directory,
// the path names (DOS paths translated).
[[nodiscard]] bool MayWrite(std::string_view path);
// Whether this process may read the existing file the path names.
[[nodiscard]] bool MayRead(std::string_view path);
// Both paths name the same existing file or directory (DOS paths translated).
[[nodiscard]] bool SameFile(std::string_view a, std::string_view b);

[[nodiscard]] std::optional<std::string> GetEnv(const char *name);

// Appends the directory separator the text already uses ('\' for DOS paths, else '/')
// unless it ends in one. An empty text (not set: the current directory) stays empty.
[[nodiscard]] std::string WithDirSeparator(std::string_view dir);
[[nodiscard]] bool EndsWithDirSeparator(std::string_view dir) noexcept;

} // namespace zevano::platform
