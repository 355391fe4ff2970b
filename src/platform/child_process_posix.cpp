#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"

namespace zevano::platform {

int RunChildProgram(const std::vector<std::string> &argv, const std::string &directory,
                    const ChildStdio &stdio) {
  if (argv.empty() || argv[0].empty())
    return -1;
  const bool has_path = argv[0].find_first_of("/\\:") != std::string::npos;
  const std::string program = has_path ? ResolvePath(argv[0]) : argv[0];
  const std::string dir = directory.empty() ? std::string() : ResolvePath(directory);

  // Everything the child needs is prepared before the fork: after it only async-signal-safe
  // calls are made.
  std::vector<char *> args;
  args.reserve(argv.size() + 1);
  for (const std::string &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args[0] = const_cast<char *>(program.c_str());
  args.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0)
    return -1;
  if (pid == 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE,
                          SIGILL, SIGABRT, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2})
      ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!dir.empty() && ::chdir(dir.c_str()) != 0)
      ::_exit(127);
    int wanted[3] = {stdio.in, stdio.out, stdio.err};
    // A standard descriptor given as another's source is moved out of the way first.
    for (int &fd : wanted)
      if (fd >= 0 && fd < 3)
        fd = ::fcntl(fd, F_DUPFD, 3);
    for (int target = 0; target < 3; ++target)
      if (wanted[target] >= 0 && wanted[target] != target)
        ::dup2(wanted[target], target);
    ::close_range(3, ~0U, 0);
    if (has_path)
      ::execv(args[0], args.data());
    else
      ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return -1;
  }
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  return -1;
}

int DuplicateDescriptor(int fd) {
  if (fd < 0)
    return -1;
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

void CloseDescriptor(int fd) {
  if (fd >= 0)
    ::close(fd);
}

} // namespace zevano::platform
