#pragma once
#include <string>
#include <vector>

namespace zevano::platform {

// Runs a program with its arguments as they are, never through a shell, and waits for it to
// end. argv[0] names the program: a path (DOS or native) is resolved, a bare name is looked for
// along PATH. The child starts in `directory` (when not empty) with the default signal actions,
// and with `stdio_fd` as its standard input and output (-1 keeps the parent's).
// Returns the child's exit status, or -1 when it could not be started.
int RunChildProgram(const std::vector<std::string> &argv, const std::string &directory,
                    int stdio_fd);

// A second descriptor (close-on-exec) for what fd is open on, so that a child can be given a
// terminal after its owner let it go; -1 when that fails. CloseDescriptor gives it up.
[[nodiscard]] int DuplicateDescriptor(int fd);
void CloseDescriptor(int fd);

} // namespace zevano::platform
