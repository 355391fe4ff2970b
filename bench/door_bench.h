#pragma once
// What the door benchmarks share: a door started with the caller's line on a pty, its output
// read away while it runs, and its CPU time taken when it ends.
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace zevano::testing {
class BbsFixture;
class TempDir;
} // namespace zevano::testing

namespace zevano::bench {

// Writes the fixture BBS tree with an English language file and makes the node directory
// NODE1 in `dir`; returns the node directory (ending in '/'), where the drop files go.
std::string WriteBbsWithNode(const testing::TempDir &dir, testing::BbsFixture &bbs);

double Seconds(const timeval &t);
double NowSeconds();

// Reads what the door sends for `seconds`, so that it never waits for room; returns the number
// of bytes.
std::size_t Drain(int fd, double seconds);

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string &path);

// A program running with a new pty as its stdin and stdout (its controlling terminal).
struct PtyDoor {
  int master = -1;
  pid_t pid = -1;
};

// Starts args[0] with `args` and only the environment `env` (plus PATH=/usr/bin:/bin) in the
// directory `dir`; false when no pty could be had.
bool StartOnPty(std::vector<std::string> args,
                const std::vector<std::pair<std::string, std::string>> &env, const std::string &dir,
                PtyDoor &door);

// Waits for the door to end, reading its output meanwhile; its exit status and resource use.
void WaitForEnd(const PtyDoor &door, int &status, rusage &usage);

} // namespace zevano::bench
