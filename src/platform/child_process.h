#pragma once
#include <string>
#include <vector>

namespace zevano::platform {

// What a child program gets as its standard input, output and error; -1 keeps the parent's.
struct ChildStdio {
  int in = -1;
  int out = -1;
  int err = -1;
  // One terminal or line for all three.
  [[nodiscard]] static ChildStdio All(int fd) noexcept { return {fd, fd, fd}; }
  friend bool operator==(const ChildStdio &, const ChildStdio &) = default;
};

// Runs a program with its arguments as they are, never through a shell, and waits for it to
// end. argv[0] names the program: a path (DOS or native) is resolved, a bare name is looked for
// along PATH. The child starts in `directory` (when not empty) with the default signal actions
// and `stdio` as its standard descriptors; every other descriptor of the parent is closed in
// the child, so that no line, socket or file of the door reaches a program it was not meant for.
// Returns the child's exit status, or -1 when it could not be started.
int RunChildProgram(const std::vector<std::string> &argv, const std::string &directory,
                    const ChildStdio &stdio);

// A second descriptor (close-on-exec) for what fd is open on, so that a child can be given a
// terminal after its owner let it go; -1 when that fails. CloseDescriptor gives it up.
[[nodiscard]] int DuplicateDescriptor(int fd);
void CloseDescriptor(int fd);

} // namespace zevano::platform
