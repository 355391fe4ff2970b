#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/file.h"
#include "platform/testing/child_testing.h"
#include "platform/testing/lock_dir_testing.h"
#include "testing/temp_dir.h"

namespace zevano::platform {
namespace {

using test::Child;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

int CountEntries(const std::string &dir) { return static_cast<int>(test::DirEntries(dir).size()); }

class NamedLocks : public test::OwnLockDirTest {
protected:
  // A child holding the lock until released (Release) or killed.
  static Child Holder(const std::string &resource) {
    static NamedLock *held = nullptr;
    return Child([resource] { return (held = new NamedLock)->Acquire(resource, 0); },
                 [] { held->Release(); });
  }
};

TEST_F(NamedLocks, SecondHolderWaitsBoundedAndGetsItAfterReleaseOrDeath) {
  const std::string cdb = dir_ / "ZEVANO.CDB";
  Child first = Holder(cdb);
  ASSERT_EQ(first.Result(), 0);
  NamedLock mine;
  EXPECT_EQ(mine.Acquire(cdb, 100), 5);
  EXPECT_FALSE(mine.Held());
  first.Release();
  EXPECT_EQ(mine.Acquire(cdb, 0), 0);
  EXPECT_TRUE(mine.Held());
  mine.Release();

  Child crasher = Holder(cdb);
  ASSERT_EQ(crasher.Result(), 0);
  EXPECT_EQ(mine.Acquire(cdb, 50), 5);
  crasher.Kill();
  EXPECT_EQ(mine.Acquire(cdb, 0), 0);
}

TEST_F(NamedLocks, AWaiterGetsTheLockWhenTheHolderLetsGoDuringTheWait) {
  const std::string usr = dir_ / "ZEVANO.USR";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    NamedLock lock;
    const char ok = lock.Acquire(usr, 0) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    ::usleep(300 * 1000);
    lock.Release();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  NamedLock mine;
  EXPECT_EQ(mine.Acquire(usr, 20000), 0);
  ::waitpid(pid, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(NamedLocks, HoldsWhileTheResourceIsReplacedOrDeleted) {
  const std::string cdb = dir_ / "ZEVANO.CDB";
  WriteFileBytes(cdb, "old");
  Child packer = Holder(cdb);
  ASSERT_EQ(packer.Result(), 0);
  NamedLock mine;
  WriteFileBytes(dir_ / "$TMPCDB$.$$$", "new");
  ASSERT_EQ(ReplaceFile(dir_ / "$TMPCDB$.$$$", cdb), 0);
  EXPECT_EQ(mine.Acquire(cdb, 20), 5);
  ASSERT_EQ(DeleteFile(cdb), 0);
  EXPECT_EQ(mine.Acquire(cdb, 20), 5);
  packer.Release();
  EXPECT_EQ(mine.Acquire(cdb, 0), 0);
}

TEST_F(NamedLocks, OneLockForEverySpellingOfTheName) {
  const std::string prog = dir_.MakeDir("zevano");
  WriteFileBytes(prog + "ZEVANO.CDB", "");
  ASSERT_EQ(::symlink(prog.c_str(), (dir_ / "link").c_str()), 0);
  ::setenv("ZEVANO_DRIVE_Q", dir_.path().c_str(), 1);
  Child holder = Holder(prog + "ZEVANO.CDB");
  ASSERT_EQ(holder.Result(), 0);
  const std::string same[] = {prog + "zevano.cdb", prog + "./ZEVANO.CDB", dir_ / "link/Zevano.Cdb",
                              "Q:\\ZEVANO\\ZEVANO.CDB", "q:\\zevano\\zevano.cdb"};
  for (const std::string &name : same) {
    NamedLock lock;
    EXPECT_EQ(lock.Acquire(name, 0), 5) << name;
  }
  NamedLock other;
  EXPECT_EQ(other.Acquire(prog + "ZEVANO.USR", 0), 0);
  ::unsetenv("ZEVANO_DRIVE_Q");
}

TEST_F(NamedLocks, NeedsNoWriteAccessNorAnExistingFile) {
  const std::string ro = dir_.MakeDir("ro");
  ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
  NamedLock lock;
  EXPECT_EQ(lock.Acquire(ro + "NOT-YET.DAT", 0), 0);
  EXPECT_EQ(CountEntries(ro), 0);
  lock.Release();
  EXPECT_EQ(lock.Acquire(dir_ / "missing-dir/ZEVANO.CDB", 0), 3);
  ::chmod(ro.c_str(), 0755);
}

TEST_F(NamedLocks, TwoLocksInOneProcessExcludeEachOtherAndLeaveNothingBehind) {
  const std::string usr = dir_ / "ZEVANO.USR";
  {
    NamedLock a;
    NamedLock b;
    ASSERT_EQ(a.Acquire(usr, 0), 0);
    EXPECT_EQ(b.Acquire(usr, 30), 5);
    EXPECT_EQ(CountEntries(locks_.path()), 1);
  }
  EXPECT_EQ(CountEntries(locks_.path()), 0);
}

TEST_F(NamedLocks, SerialiseACriticalSectionAcrossProcesses) {
  const std::string counter = dir_ / "COUNTER";
  WriteFileBytes(counter, "0");
  constexpr int kChildren = 6;
  constexpr int kRounds = 50;
  const int ok = test::RunInChildren(kChildren, [&](int) {
    for (int round = 0; round < kRounds; ++round) {
      NamedLock lock;
      if (lock.Acquire(counter, 60000) != 0)
        return 1;
      // Read, then write back one more, through a file replaced as PACKEN replaces its files.
      const int n = std::atoi(ReadFileBytes(counter).c_str());
      ::sched_yield();
      const std::string tmp = counter + ".tmp";
      WriteFileBytes(tmp, std::to_string(n + 1));
      if (ReplaceFile(tmp, counter) != 0)
        return 2;
    }
    return 0;
  });
  EXPECT_EQ(ok, kChildren);
  EXPECT_EQ(ReadFileBytes(counter), std::to_string(kChildren * kRounds));
  EXPECT_EQ(CountEntries(locks_.path()), 0);
}

} // namespace
} // namespace zevano::platform
