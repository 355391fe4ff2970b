// Lock gates against other local users: planted files, foreign directories and held gates end
// every open within the wait deadline, with a message naming the gate file and the lock
// directory, and nothing outside the lock directory is touched. The other users are plain
// user ids a forked child switches to, so the test needs root and no accounts.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/exit.h"
#include "platform/file.h"
#include "platform/lock_wait.h"
#include "platform/share_gate.h"
#include "platform/testing/child_testing.h"
#include "testing/temp_dir.h"

namespace zevano::platform {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;
using Steady = std::chrono::steady_clock;

// A board user and a group of the board's nodes, and a user outside it. Each test that uses the
// default lock directory has a board user of its own, so that parallel runs do not meet.
constexpr gid_t kBoardGroup = 61870;
constexpr uid_t kOutsider = 61879;
constexpr int kWaitSeconds = 2;

void BecomeUser(uid_t uid, const std::vector<gid_t> &groups) {
  if (::setgroups(groups.size(), groups.data()) != 0 ||
      ::setresgid(groups[0], groups[0], groups[0]) != 0 || ::setresuid(uid, uid, uid) != 0)
    ::_exit(99);
}

// Runs body in a child as the given user and returns what it reports ("" when it reported
// nothing in time).
std::string RunAs(uid_t uid, const std::vector<gid_t> &groups,
                  const std::function<std::string()> &body) {
  int out[2];
  if (::pipe(out) != 0)
    return "pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    BecomeUser(uid, groups);
    std::string report;
    try {
      report = body();
    } catch (...) {
      report = "exception";
    }
    (void)!::write(out[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string report;
  char buf[512];
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 60000) != 1)
      break;
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0)
      break;
    report.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  return report;
}

// An open as the board would make it: "ok", or the error, how long it took and the message.
std::string OpenAndTell(const std::string &path) {
  const auto start = Steady::now();
  File f;
  const int rc = f.Open(path, Access::kReadOnly, Share::kDenyNone);
  if (rc == 0)
    return "ok";
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count();
  return "error " + std::to_string(rc) + (ms < (kWaitSeconds + 10) * 1000 ? " in time" : " late") +
         ": " + GateProblem();
}

// The name of a file's share gate (the same in every lock directory).
std::string GateNameOf(const std::string &path) {
  const std::string gate = GateFileOf(path);
  return gate.substr(gate.find_last_of('/') + 1);
}

// What is found at a gate's name before the board opens the file.
enum class Plant { kSymlink, kFifo, kDirectory, kForeignFile, kWorldWritable, kHeldGate };

struct PlantCase {
  const char *name;
  Plant plant;
  const char *reason; // part of the message
};

constexpr PlantCase kPlants[] = {
    {"symlink to a file of the board", Plant::kSymlink, "symbolischer Verweis"},
    {"FIFO", Plant::kFifo, "keine gewoehnliche Datei"},
    {"directory", Plant::kDirectory, "ist ein Verzeichnis"},
    {"another user's file", Plant::kForeignFile, "anderen Benutzer"},
    {"file everybody may write", Plant::kWorldWritable, "fuer alle Benutzer beschreibbar"},
    {"gate byte held by a node of the group", Plant::kHeldGate, "gehalten"},
};

class LockGates : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root to act as other users";
    ::chmod(root_.path().c_str(), 0755);
    data_ = root_.MakeDir("ra");
    ::chmod(data_.c_str(), 0755);
    WriteFileBytes(data_ + "USERS.BBS", "caller records");
    ::chmod((data_ + "USERS.BBS").c_str(), 0644);
    if (RunAs(kOutsider, {kBoardGroup}, [&] {
          return std::string(::access(data_.c_str(), X_OK) == 0 ? "ok" : "no");
        }) != "ok")
      GTEST_SKIP() << "the temporary directory is closed to other users";
    ::setenv("ZEVANO_LOCK_WAIT", std::to_string(kWaitSeconds).c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ZEVANO_LOCK_WAIT");
    ::unsetenv("ZEVANO_LOCK_DIR");
  }

  TempDir root_;
  std::string data_;
};

TEST_F(LockGates, PlantedOrHeldGatesInAGroupDirectoryEndInTimeWithTheirMessage) {
  constexpr uid_t kNode = 61871;
  constexpr uid_t kOtherNode = 61872;
  const std::string locks = root_.MakeDir("locks");
  ASSERT_EQ(::chown(locks.c_str(), kNode, kBoardGroup), 0);
  ASSERT_EQ(::chmod(locks.c_str(), 02770), 0);
  const std::string users = data_ + "USERS.BBS";
  const std::string gate_name = GateNameOf(users); // in our own default directory
  ASSERT_FALSE(gate_name.empty());
  const std::string gate = locks + gate_name;
  ::setenv("ZEVANO_LOCK_DIR", locks.c_str(), 1);
  const std::string victim = data_ + "VICTIM";
  WriteFileBytes(victim, "untouched");
  ::chmod(victim.c_str(), 0666);

  // Nodes of the group share the gates they make.
  {
    test::Child first([&] {
      BecomeUser(kNode, {kBoardGroup});
      return (new File)->Open(users, Access::kReadOnly, Share::kDenyWrite);
    });
    ASSERT_EQ(first.Result(), 0);
    EXPECT_EQ(RunAs(kOtherNode, {kBoardGroup}, [&] { return OpenAndTell(users); }), "ok");
    EXPECT_EQ(RunAs(kOtherNode, {kBoardGroup},
                    [&] {
                      File g;
                      return std::to_string(g.Open(users, Access::kReadWrite, Share::kDenyNone)) +
                             GateProblem();
                    }),
              "5");
  }

  for (const PlantCase &c : kPlants) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(gate);
    std::unique_ptr<test::Child> holder;
    switch (c.plant) {
    case Plant::kSymlink:
      ASSERT_EQ(::symlink(victim.c_str(), gate.c_str()), 0);
      break;
    case Plant::kFifo:
      ASSERT_EQ(::mkfifo(gate.c_str(), 0660), 0);
      ASSERT_EQ(::chown(gate.c_str(), kOtherNode, kBoardGroup), 0);
      ASSERT_EQ(::chmod(gate.c_str(), 0660), 0);
      break;
    case Plant::kDirectory:
      ASSERT_EQ(::mkdir(gate.c_str(), 0770), 0);
      ASSERT_EQ(::chown(gate.c_str(), kOtherNode, kBoardGroup), 0);
      break;
    case Plant::kForeignFile:
      WriteFileBytes(gate, "");
      ASSERT_EQ(::chown(gate.c_str(), kOutsider, kOutsider), 0);
      break;
    case Plant::kWorldWritable:
      WriteFileBytes(gate, "");
      ASSERT_EQ(::chown(gate.c_str(), kOtherNode, kBoardGroup), 0);
      ASSERT_EQ(::chmod(gate.c_str(), 0666), 0);
      break;
    case Plant::kHeldGate:
      holder = std::make_unique<test::Child>([&] {
        BecomeUser(kOtherNode, {kBoardGroup});
        return gate::OpenAndEnter(gate) >= 0 ? 0 : 1;
      });
      ASSERT_EQ(holder->Result(), 0);
      break;
    }
    const std::string told = RunAs(kNode, {kBoardGroup}, [&] { return OpenAndTell(users); });
    EXPECT_NE(
        told.find("error 5 in time: Sperrdatei " + gate_name + " im Sperrverzeichnis " + locks),
        std::string::npos)
        << told;
    EXPECT_NE(told.find(c.reason), std::string::npos) << told;
    EXPECT_EQ(ReadFileBytes(victim), "untouched");
    holder.reset();
  }
  std::filesystem::remove_all(gate);

  // A NamedLock held by another node is waited for until the deadline, then refused the same way.
  test::Child lock_holder([&] {
    BecomeUser(kOtherNode, {kBoardGroup});
    return (new NamedLock)->Acquire(data_ + "ZEVANO.CDB", 0);
  });
  ASSERT_EQ(lock_holder.Result(), 0);
  const std::string told = RunAs(kNode, {kBoardGroup}, [&] {
    const auto start = Steady::now();
    NamedLock lock;
    const int rc = lock.Acquire(data_ + "zevano.cdb");
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(Steady::now() - start).count();
    return std::to_string(rc) +
           (s >= kWaitSeconds - 1 && s < kWaitSeconds + 10 ? " in time " : " off ") + GateProblem();
  });
  EXPECT_EQ(told.rfind("5 in time Sperrdatei zevano-lock-", 0), 0u) << told;
  EXPECT_NE(told.find("im Sperrverzeichnis " + locks), std::string::npos) << told;

  // Outside the group nobody reaches the directory.
  ::unsetenv("ZEVANO_LOCK_DIR");
  EXPECT_EQ(RunAs(kOutsider, {kOutsider},
                  [&] { return std::string(::access(locks.c_str(), X_OK) == 0 ? "in" : "out"); }),
            "out");
}

// The default lock directory is "locks" in the program directory: a directory another user made
// where the old default lay (/dev/shm/zevano-<uid>) changes nothing, and nobody outside the board
// gets into the one made.
TEST_F(LockGates, DefaultDirectoryLiesInTheProgramDirectoryOutOfOtherUsersReach) {
  constexpr uid_t kBoard = 61875;
  const std::string program = root_.MakeDir("board");
  ASSERT_EQ(::chown(program.c_str(), kBoard, kBoard), 0);
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  ::setenv("ZEVANO_DIR", program.c_str(), 1);
  const std::string dir = program + "locks";
  const std::string old_default = "/dev/shm/zevano-" + std::to_string(kBoard);
  std::filesystem::remove_all(old_default);
  ASSERT_EQ(RunAs(kOutsider, {kOutsider},
                  [&] {
                    return std::string(::mkdir(old_default.c_str(), 0777) == 0 &&
                                               ::chmod(old_default.c_str(), 0777) == 0
                                           ? "made"
                                           : "not made");
                  }),
            "made");
  const std::string users = data_ + "USERS.BBS";

  // Made on first use, mode 0700, and then closed to everybody else; the board's own runs meet
  // in it.
  {
    test::Child first([&] {
      BecomeUser(kBoard, {kBoard});
      return (new File)->Open(users, Access::kReadOnly, Share::kDenyAll);
    });
    ASSERT_EQ(first.Result(), 0);
    EXPECT_EQ(RunAs(kBoard, {kBoard}, [&] { return OpenAndTell(users); }), "error 5 in time: ");
  }
  struct stat st {};
  ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, kBoard);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_TRUE(std::filesystem::is_empty(old_default));
  const auto outsider_gets_in = [&](const std::string &where) {
    return RunAs(kOutsider, {kOutsider}, [&] {
      return std::string(::open((where + "/x").c_str(), O_RDWR | O_CREAT, 0666) < 0 ? "kept out"
                                                                                    : "in");
    });
  };
  EXPECT_EQ(outsider_gets_in(dir), "kept out");
  EXPECT_EQ(outsider_gets_in(program), "kept out");
  std::filesystem::remove_all(old_default);
  std::filesystem::remove_all(dir);

  // A program directory the board's group shares gets a setgid group directory, whatever the
  // umask.
  ASSERT_EQ(::chown(program.c_str(), kBoard, kBoardGroup), 0);
  ASSERT_EQ(::chmod(program.c_str(), 02770), 0);
  EXPECT_EQ(RunAs(kBoard, {kBoardGroup, kBoard},
                  [&] {
                    ::umask(077);
                    return OpenAndTell(users);
                  }),
            "ok");
  ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, kBoardGroup);
  EXPECT_EQ(st.st_mode & 07777, 02770u);
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);

  // What the board's user himself left there is never used, nor what it points to.
  const std::string decoy = root_.MakeDir("decoy");
  ASSERT_EQ(::chown(decoy.c_str(), kOutsider, kOutsider), 0);
  const struct {
    const char *name;
    std::function<void()> plant;
  } kPlanted[] = {
      {"another user's directory",
       [&] {
         ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
         ASSERT_EQ(::chown(dir.c_str(), kOutsider, kOutsider), 0);
       }},
      {"a symlink to another user's directory",
       [&] { ASSERT_EQ(::symlink(decoy.c_str(), dir.c_str()), 0); }},
      {"our directory opened to everybody",
       [&] {
         ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
         ASSERT_EQ(::chown(dir.c_str(), kBoard, kBoard), 0);
         ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
       }},
  };
  for (const auto &c : kPlanted) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir);
    c.plant();
    const std::string told = RunAs(kBoard, {kBoard}, [&] { return OpenAndTell(users); });
    EXPECT_EQ(told.rfind("error 5 in time: Sperrdatei zevano-share-", 0), 0u) << told;
    EXPECT_NE(told.find("im Sperrverzeichnis " + dir + "/"), std::string::npos) << told;
    EXPECT_TRUE(std::filesystem::is_empty(decoy));
  }
  std::filesystem::remove_all(dir);
  ::unsetenv("ZEVANO_DIR");
}

// The wait runs the installed check: a door that hears its caller hang up ends at once, and the
// open it was waiting in keeps nothing open.
TEST(LockWait, TheCheckRunsWhileWaitingAndMayEndTheWait) {
  TempDir dir;
  TempDir locks;
  ::setenv("ZEVANO_LOCK_DIR", locks.path().c_str(), 1);
  const std::string path = dir / "EXITINFO.BBS";
  WriteFileBytes(path, "x");
  const std::string gate_path = locks.path() + GateNameOf(path);
  test::Child holder([&] { return gate::OpenAndEnter(gate_path) >= 0 ? 0 : 1; });
  ASSERT_EQ(holder.Result(), 0);
  const auto open_fds = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator{});
  };
  const auto fds_before = open_fds();
  int calls = 0;
  const LockWaitCheck previous = SetLockWaitCheck([&] {
    if (++calls == 3)
      ExitProgram(0);
  });
  const auto start = Steady::now();
  File f;
  EXPECT_THROW((void)f.Open(path, Access::kReadWrite, Share::kDenyNone), ProgramExit);
  EXPECT_LT(Steady::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(f.IsOpen());
  f.Close();
  EXPECT_EQ(open_fds(), fds_before);

  // Without a check it waits for the deadline and says which gate is held.
  SetLockWaitCheck({});
  ::setenv("ZEVANO_LOCK_WAIT", "1", 1);
  EXPECT_EQ(f.Open(path, Access::kReadOnly, Share::kDenyNone), 5);
  EXPECT_NE(GateProblem().find("gehalten"), std::string::npos) << GateProblem();
  std::string stop_text;
  try {
    RunTimeError(5, path);
  } catch (const RunTimeErrorStop &e) {
    stop_text = e.what;
  }
  EXPECT_EQ(stop_text, path + ": " + GateProblem());
  holder.Kill();
  EXPECT_EQ(f.Open(path, Access::kReadOnly, Share::kDenyNone), 0);
  EXPECT_TRUE(GateProblem().empty());
  SetLockWaitCheck(previous);
  ::unsetenv("ZEVANO_LOCK_WAIT");
  ::unsetenv("ZEVANO_LOCK_DIR");
}

} // namespace
} // namespace zevano::platform
