#pragma once
// Test-only: another process of this machine, to hold files and locks against the test.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace zevano::platform::test {

// A forked child shares the open file descriptions (and so the locks) of every descriptor it
// inherits; it drops them all at once so that only what it opens itself is held.
inline void CloseInheritedExcept(int keep1, int keep2) {
  const int a = std::min(keep1, keep2);
  const int b = std::max(keep1, keep2);
  if (a > 3)
    ::close_range(3, static_cast<unsigned>(a - 1), 0);
  if (b > a + 1)
    ::close_range(static_cast<unsigned>(a + 1), static_cast<unsigned>(b - 1), 0);
  ::close_range(static_cast<unsigned>(b + 1), ~0U, 0);
}

// Forks a child that runs `setup` (opening files, taking locks; what it opens is kept), reports
// setup's result, and then holds everything until Release runs `release` in it, the Child is
// destroyed (the child ends normally) or Kill ends it at once.
class Child {
public:
  explicit Child(std::function<int()> setup, std::function<void()> release = {}) {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0)
      return;
    pid_ = ::fork();
    if (pid_ == 0) {
      CloseInheritedExcept(to_child[0], from_child[1]);
      int result = setup();
      Send(from_child[1], result);
      char cmd = 0;
      while (::read(to_child[0], &cmd, 1) == 1) {
        if (release)
          release();
        Send(from_child[1], 0);
      }
      ::_exit(0); // no destructors, no test framework teardown in the child
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    cmd_fd_ = to_child[1];
    reply_fd_ = from_child[0];
    result_ = Receive();
  }
  ~Child() {
    if (cmd_fd_ >= 0)
      ::close(cmd_fd_);
    if (reply_fd_ >= 0)
      ::close(reply_fd_);
    Reap();
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  // setup's result; -1 when the child did not report.
  [[nodiscard]] int Result() const { return result_; }
  // Runs `release` in the child and waits until it is done.
  void Release() {
    const char cmd = 'r';
    if (::write(cmd_fd_, &cmd, 1) == 1)
      (void)Receive();
  }
  // Ends the child as a crash would: SIGKILL, no clean-up of its own.
  void Kill() {
    if (pid_ > 0)
      ::kill(pid_, SIGKILL);
    Reap();
  }
  // Waits for the child to end by itself; its exit status (-1 when it was killed).
  int Wait() {
    if (cmd_fd_ >= 0) {
      ::close(cmd_fd_);
      cmd_fd_ = -1;
    }
    return Reap();
  }

private:
  static void Send(int fd, int value) { (void)!::write(fd, &value, sizeof value); }
  int Receive() {
    pollfd p{reply_fd_, POLLIN, 0};
    if (::poll(&p, 1, 30000) != 1)
      return -1; // a hung child fails the test, not the run
    int value = -1;
    if (::read(reply_fd_, &value, sizeof value) != sizeof value)
      return -1;
    return value;
  }
  int Reap() {
    if (pid_ <= 0)
      return status_;
    int st = 0;
    ::waitpid(pid_, &st, 0);
    pid_ = -1;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return status_;
  }

  pid_t pid_ = -1;
  int cmd_fd_ = -1;
  int reply_fd_ = -1;
  int result_ = -1;
  int status_ = -1;
};

// Runs body in `count` children at once and returns how many ended with exit status 0.
inline int RunInChildren(int count, const std::function<int(int index)> &body) {
  std::vector<pid_t> pids;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close_range(3, ~0U, 0);
      ::_exit(body(i));
    }
    pids.push_back(pid);
  }
  int ok = 0;
  for (pid_t pid : pids) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    if (WIFEXITED(st) && WEXITSTATUS(st) == 0)
      ++ok;
  }
  return ok;
}

} // namespace zevano::platform::test
