/*
 * Checks how a File behaves when others hold the same file: which share modes get along, what a
 * refused open, delete or replace leaves behind, and how range locks, appends and positioned reads
 * and writes act on it. The usual path is that a child process takes a hold and reports the open's
 * result, then the parent tries its own open and compares the DOS error number, and the hold ends
 * by a close or by the child's death. A holder's result has to be checked before the parent tries,
 * or the parent could get in first. The later tests need no second process and pin down error
 * numbers, file positions and contents. Numbers used throughout are 2 file not found, 3 path not
 * found, 5 access denied, 100 read error, 101 write error and 103 not open.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/testing/child_testing.h"
#include "platform/testing/lock_dir_testing.h"
#include "testing/temp_dir.h"

namespace zevano::platform {
namespace {

using test::Child;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Fixture whose gate files go to a lock directory of the test's own, so that their number can be
// checked without counting those of other programs.
class FileShare : public test::OwnLockDirTest {
protected:
  // A child holding path open with the given mode until released or killed.
  static Child Holder(const std::string &path, Access access, Share share) {
    // The File is left on the heap on purpose: as a local it would be destroyed when the function
    // returns, and its destructor would give up the share mode before the parent could test
    // against it.
    return Child([=] { return (new File)->Open(path, access, share); });
  }
  // Lists the lock directory. A file that is held has one gate file there however many opens share
  // it, and none is left once the last holder has closed.
  [[nodiscard]] std::vector<std::string> GateFiles() const {
    return test::DirEntries(locks_.path());
  }
};

// One way to open a file. Its index in kModes is also its row and column in kAllowed, so the two
// tables must keep the same order and length.
struct Mode {
  const char *name;
  Access access;
  Share share;
};

// The modes the programs open with, and write-only deny read for completeness.
constexpr std::array<Mode, 7> kModes = {{
    {"read/deny none", Access::kReadOnly, Share::kDenyNone},
    {"read-write/deny none", Access::kReadWrite, Share::kDenyNone},
    {"read/deny write", Access::kReadOnly, Share::kDenyWrite},
    {"read-write/deny write", Access::kReadWrite, Share::kDenyWrite},
    {"write/deny all", Access::kWriteOnly, Share::kDenyAll},
    {"read-write/deny all", Access::kReadWrite, Share::kDenyAll},
    {"write/deny read", Access::kWriteOnly, Share::kDenyRead},
}};

// DOS's answer to a second open (column) while the first (row) is held: '+' allowed, '-'
// refused with error 5.
constexpr std::array<const char *, 7> kAllowed = {
    "++++---", // the holder only reads and denies nothing: refused are only opens denying read
    "++-----", // the holder writes: nobody may deny writing
    "+-+----", // the holder denies writing
    "+------", // the holder writes and denies writing: readers that share writing only
    "-------", // deny all
    "-------",
    "------+", // the holder writes, denies reading: only writers that share writing
};

TEST_F(FileShare, SecondOpenInAnotherProcessFollowsTheDosTable) {
  const std::string path = dir_ / "ZEVANO.CDB";
  WriteFileBytes(path, "data");
  for (std::size_t first = 0; first < kModes.size(); ++first) {
    // One child holds the row's mode while all columns are tried. It has to be gone by the end of
    // the loop body, or its hold would spoil the next row.
    Child holder = Holder(path, kModes[first].access, kModes[first].share);
    ASSERT_EQ(holder.Result(), 0) << kModes[first].name;
    for (std::size_t second = 0; second < kModes.size(); ++second) {
      // A fresh File for each column closes at the end of the pass, so a granted open does not
      // count against the next column.
      File f;
      // Row 1, column 2 is '-', so 5 is expected: the holder writes, and an open that denies
      // writing finds the writer's mark on the gate.
      const int expected = kAllowed[first][second] == '+' ? 0 : 5;
      EXPECT_EQ(f.Open(path, kModes[second].access, kModes[second].share), expected)
          << kModes[first].name << " held, then " << kModes[second].name;
    }
  }
}

// Holds belong to an open, not to a process. If they were counted per process, b would never meet
// the hold of a and each pair would be allowed.
TEST_F(FileShare, TwoOpensInOneProcessFollowTheSameTable) {
  const std::string path = dir_ / "NNEWNMBR.TDT";
  WriteFileBytes(path, "data");
  for (std::size_t first = 0; first < kModes.size(); ++first) {
    for (std::size_t second = 0; second < kModes.size(); ++second) {
      File a;
      File b;
      ASSERT_EQ(a.Open(path, kModes[first].access, kModes[first].share), 0);
      const int expected = kAllowed[first][second] == '+' ? 0 : 5;
      EXPECT_EQ(b.Open(path, kModes[second].access, kModes[second].share), expected)
          << kModes[first].name << " held, then " << kModes[second].name;
    }
  }
}

TEST_F(FileShare, EveryHolderCountsAndARefusedOpenTakesNothing) {
  const std::string path = dir_ / "ZEVANO.USR";
  WriteFileBytes(path, "data");
  // Two holders at once, which the table allows: both deny nothing. One reads and the other also
  // writes, so the test can remove the writer alone.
  Child reader = Holder(path, Access::kReadOnly, Share::kDenyNone);
  Child writer = Holder(path, Access::kReadWrite, Share::kDenyNone);
  ASSERT_EQ(reader.Result(), 0);
  ASSERT_EQ(writer.Result(), 0);
  File f;
  EXPECT_EQ(f.Open(path, Access::kReadOnly, Share::kDenyWrite), 5); // the writer writes
  writer.Release(); // runs nothing: the writer still holds the file
  EXPECT_EQ(f.Open(path, Access::kReadOnly, Share::kDenyWrite), 5);
  writer.Kill();
  // Only the reader is left; the refused opens above left no trace.
  EXPECT_EQ(f.Open(path, Access::kReadOnly, Share::kDenyWrite), 0);
  File g;
  // The refusal comes from f, which is still open and denies writing since its last open
  // succeeded. The reader child denies nothing and would have let g in.
  EXPECT_EQ(g.Open(path, Access::kReadWrite, Share::kDenyNone), 5);
}

TEST_F(FileShare, ReleasedOnCloseAndOnProcessDeath) {
  const std::string path = dir_ / "EXITINFO.BBS";
  WriteFileBytes(path, "data");
  // Set and used in the child only: both functions run there, one to open and one to close, and
  // the parent's copy stays null.
  File *held = nullptr;
  Child closer([&] { return (held = new File)->Open(path, Access::kReadWrite, Share::kDenyAll); },
               [&] { held->Close(); });
  ASSERT_EQ(closer.Result(), 0);
  File f;
  EXPECT_EQ(f.Open(path, Access::kReadOnly, Share::kDenyNone), 5);
  // The open on the next line succeeds only if the child's Close is done by the time this returns.
  closer.Release();
  EXPECT_EQ(f.Open(path, Access::kReadOnly, Share::kDenyNone), 0);
  // Needed before the next holder: f reads, and an open that denies all is refused while anyone
  // else reads.
  f.Close();

  Child crasher = Holder(path, Access::kWriteOnly, Share::kDenyAll);
  ASSERT_EQ(crasher.Result(), 0);
  EXPECT_EQ(f.Open(path, Access::kReadOnly, Share::kDenyNone), 5);
  // No destructor and no Close runs in a killed process. The share mode goes because the kernel
  // drops the locks along with the dead process's descriptors.
  crasher.Kill();
  EXPECT_EQ(f.Open(path, Access::kReadWrite, Share::kDenyAll), 0);
}

// Create opens without truncating and empties the file only after the share mode is granted. With
// O_TRUNC in the first open, the contents would be lost before the refusal.
TEST_F(FileShare, RefusedCreateLeavesTheFileAsItWas) {
  const std::string path = dir_ / "ZEVANO.CDB";
  WriteFileBytes(path, "keep");
  {
    Child holder = Holder(path, Access::kReadOnly, Share::kDenyWrite);
    ASSERT_EQ(holder.Result(), 0);
    File f;
    EXPECT_EQ(f.Create(path, Access::kReadWrite, Share::kDenyNone), 5);
    EXPECT_EQ(ReadFileBytes(path), "keep");
  }
  File f;
  // The holder is gone with its block, so this Create is granted and does truncate. Size asks
  // fstat, which works on a write-only descriptor too.
  ASSERT_EQ(f.Create(path, Access::kWriteOnly, Share::kDenyAll), 0);
  EXPECT_EQ(f.Size(), 0);
}

TEST_F(FileShare, ModesBelongToTheFileNotToTheName) {
  const std::string path = dir_ / "CONFIG.RA";
  WriteFileBytes(path, "data");
  // A hard link gives the same inode a second name, so both names must lead to the same gate.
  ASSERT_EQ(::link(path.c_str(), (dir_ / "other-name").c_str()), 0);
  // Held under a lower-case spelling of CONFIG.RA, so the path lookup that ignores case is covered
  // as well.
  Child holder = Holder(dir_ / "config.ra", Access::kReadOnly, Share::kDenyAll);
  ASSERT_EQ(holder.Result(), 0);
  File f;
  EXPECT_EQ(f.Open(path, Access::kReadOnly, Share::kDenyNone), 5);
  EXPECT_EQ(f.Open(dir_ / "other-name", Access::kReadOnly, Share::kDenyNone), 5);
  File g;
  // The counterpart: a different file in the same directory is not touched by the hold on
  // CONFIG.RA.
  WriteFileBytes(dir_ / "LIMITS.RA", "x");
  EXPECT_EQ(g.Open(dir_ / "LIMITS.RA", Access::kReadWrite, Share::kDenyAll), 0);
}

// Keeping a share mode must need neither write access to the file nor a new file beside it, since
// the gate lives in the lock directory.
TEST_F(FileShare, ReadOnlyFilesWriteOnlyOpensAndReadOnlyDirectoriesKeepModes) {
  const std::string ro_dir = dir_.MakeDir("ro");
  WriteFileBytes(ro_dir + "USERS.BBS", "data");
  WriteFileBytes(ro_dir + "ACTIVITY", "");
  // The order matters: the files are made first, because the directory takes no new entries once
  // it is 0555.
  ASSERT_EQ(::chmod((ro_dir + "USERS.BBS").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(ro_dir.c_str(), 0555), 0);
  {
    Child reader = Holder(ro_dir + "USERS.BBS", Access::kReadOnly, Share::kDenyAll);
    Child writer = Holder(ro_dir + "ACTIVITY", Access::kWriteOnly, Share::kDenyAll);
    ASSERT_EQ(reader.Result(), 0);
    ASSERT_EQ(writer.Result(), 0);
    File f;
    EXPECT_EQ(f.Open(ro_dir + "USERS.BBS", Access::kReadOnly, Share::kDenyNone), 5);
    EXPECT_EQ(f.Open(ro_dir + "ACTIVITY", Access::kReadOnly, Share::kDenyNone), 5);
  }
  // With both children gone, deny all is granted even on a file that can only be read.
  File f;
  EXPECT_EQ(f.Open(ro_dir + "USERS.BBS", Access::kReadOnly, Share::kDenyAll), 0);
  ::chmod(ro_dir.c_str(), 0755);
}

TEST_F(FileShare, DeleteIsRefusedWhileOpenAnywhere) {
  const std::string path = dir_ / "NNEWNMBR.TDT";
  WriteFileBytes(path, "data");
  {
    // The mildest mode there is. Delete looks at all state bytes of the gate, so even a reader
    // that denies nothing stops it.
    Child holder = Holder(path, Access::kReadOnly, Share::kDenyNone);
    ASSERT_EQ(holder.Result(), 0);
    EXPECT_EQ(DeleteFile(path), 5);
    EXPECT_TRUE(FileExists(path));
  }
  {
    // A hold in the calling process counts like one elsewhere: Delete enters the gate through a
    // descriptor of its own.
    File mine;
    ASSERT_EQ(mine.Open(path, Access::kReadOnly, Share::kDenyNone), 0);
    EXPECT_EQ(DeleteFile(path), 5);
  }
  EXPECT_EQ(DeleteFile(path), 0);
  EXPECT_FALSE(FileExists(path));
  // The name is gone but its directory is there, which gives 2. On the next line the directory is
  // missing too, which gives 3.
  EXPECT_EQ(DeleteFile(path), 2);
  EXPECT_EQ(DeleteFile(dir_ / "nodir/x"), 3);
}

TEST_F(FileShare, ReplaceIsRefusedWhileWritingIsDeniedAndTheNewFileIsFree) {
  const std::string path = dir_ / "ZEVANO.CDB";
  const std::string tmp = dir_ / "$TMPCDB$.$$$";
  WriteFileBytes(path, "old");
  WriteFileBytes(tmp, "new");
  {
    Child holder = Holder(path, Access::kReadOnly, Share::kDenyWrite);
    ASSERT_EQ(holder.Result(), 0);
    // Refused before the rename runs, so the temporary file is still there for the second attempt
    // below.
    EXPECT_EQ(ReplaceFile(tmp, path), 5);
    EXPECT_EQ(ReadFileBytes(path), "old");
  }
  // A reader sharing writes keeps reading the old contents; the name is the new file's at once.
  std::string seen;
  File *old_file = nullptr;
  Child reader(
      [&] { return (old_file = new File)->Open(path, Access::kReadOnly, Share::kDenyNone); },
      [&] {
        // Runs in the child after the replace. Its exit code tells the parent what it read: 0 for
        // the old contents, 1 for other bytes, 2 for a failed read.
        std::uint8_t buf[3];
        if (old_file->ReadExact(buf) == 0)
          std::_Exit(buf[0] == 'o' ? 0 : 1);
        std::_Exit(2);
      });
  ASSERT_EQ(reader.Result(), 0);
  // Replace, unlike Delete, asks only whether someone denies writing, so the reader does not stop
  // it.
  EXPECT_EQ(ReplaceFile(tmp, path), 0);
  EXPECT_EQ(ReadFileBytes(path), "new");
  File f;
  // The reader is still open, but on the old inode. The new file has its own gate with no holders,
  // so even deny all is granted.
  EXPECT_EQ(f.Open(path, Access::kReadWrite, Share::kDenyAll), 0);
  reader.Release();
  EXPECT_EQ(reader.Wait(), 0);
}

// Each child adds one to a shared counter many times. If two ever held the file at once, both
// could read the same number and an increment would be lost.
TEST_F(FileShare, DenyAllIsMutualExclusionUnderContention) {
  const std::string counter = dir_ / "COUNTER";
  WriteFileBytes(counter, std::string(4, '\0'));
  constexpr int kChildren = 6;
  constexpr int kRounds = 100;
  const int ok = test::RunInChildren(kChildren, [&](int) {
    for (int round = 0; round < kRounds; ++round) {
      File f;
      int rc;
      // Only 5 means that another child has the file and is worth another try; any other error
      // ends this child with a failure.
      while ((rc = f.Open(counter, Access::kReadWrite, Share::kDenyAll)) == 5)
        ::usleep(50);
      if (rc != 0)
        return 1;
      std::uint8_t b[4];
      if (f.ReadExact(b) != 0)
        return 2;
      // Lowest byte first: 88, 2, 0, 0 is 88 + 2 * 256 = 600. The last byte is cast before the
      // shift because as an int it could run into the sign bit. The yield that follows gives the
      // other children a chance to run between the read and the write.
      std::uint32_t n = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
      ::sched_yield();
      ++n;
      for (int i = 0; i < 4; ++i)
        b[i] = static_cast<std::uint8_t>(n >> (8 * i));
      // Reading left the position at 4. Without the seek the new value would go behind the old one
      // and the file would grow.
      if (f.Seek(0) != 0 || f.Write(b) != 0)
        return 3;
    }
    return 0;
  });
  EXPECT_EQ(ok, kChildren);
  const std::string bytes = ReadFileBytes(counter);
  ASSERT_EQ(bytes.size(), 4u);
  std::uint32_t n = 0;
  for (int i = 3; i >= 0; --i)
    n = n << 8 | static_cast<std::uint8_t>(bytes[i]);
  // 6 children with 100 rounds each must give exactly 600.
  EXPECT_EQ(n, static_cast<std::uint32_t>(kChildren * kRounds));
  // Gate files were made and removed over and over while others were waiting for them, and none
  // may remain.
  EXPECT_TRUE(GateFiles().empty());
}

TEST_F(FileShare, GateFilesGoAwayWithTheLastHolder) {
  const std::string path = dir_ / "LASTCALL.BBS";
  WriteFileBytes(path, "data");
  {
    File a;
    File b;
    ASSERT_EQ(a.Open(path, Access::kReadOnly, Share::kDenyNone), 0);
    ASSERT_EQ(b.Open(path, Access::kReadOnly, Share::kDenyNone), 0);
    // Both opens meet at one gate file, so closing a must leave it in place for b.
    EXPECT_EQ(GateFiles().size(), 1u);
    a.Close();
    EXPECT_EQ(GateFiles().size(), 1u);
  }
  EXPECT_TRUE(GateFiles().empty());
  {
    Child crasher = Holder(path, Access::kReadOnly, Share::kDenyAll);
    ASSERT_EQ(crasher.Result(), 0);
    // A killed holder cannot remove its gate file. The next open has to get past what was left,
    // and its Close clears it away.
    crasher.Kill();
  }
  File f;
  ASSERT_EQ(f.Open(path, Access::kReadOnly, Share::kDenyAll), 0); // the dead holder's is free
  f.Close();
  EXPECT_TRUE(GateFiles().empty());
}

// The JAM header lock is an ordinary fcntl lock on byte 0, seen by other software's
// F_SETLK/F_GETLK; it has nothing to do with share modes.
TEST_F(FileShare, RangeLocksArePlainFcntlLocksOnTheFile) {
  const std::string jhr = dir_ / "MAIL.JHR";
  WriteFileBytes(jhr, std::string(1024, '\0'));
  // Plays a program that knows nothing of share modes and locks with plain F_SETLK. It returns 0
  // when the lock was granted.
  auto posix_lock = [&](short type, off_t start, off_t len) {
    const int fd = ::open(jhr.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    return ::fcntl(fd, F_SETLK, &fl); // fd stays open: the lock lives as long as the child
  };
  {
    Child other([&] { return posix_lock(F_WRLCK, 0, 1); });
    ASSERT_EQ(other.Result(), 0);
    File f;
    ASSERT_EQ(f.Open(jhr, Access::kReadWrite, Share::kDenyNone), 0);
    // The lock call does not wait, so a byte held elsewhere gives 5 at once. Byte 1 is free, which
    // shows that only the range asked for counts.
    EXPECT_EQ(f.LockRange(0, 1), 5);
    EXPECT_EQ(f.LockRange(1, 1), 0);
    EXPECT_EQ(f.UnlockRange(1, 1), 0);
  }
  {
    File f;
    ASSERT_EQ(f.Open(jhr, Access::kReadOnly, Share::kDenyNone), 0); // read-only opens lock too
    ASSERT_EQ(f.LockRange(0, 1), 0);
    // F_GETLK takes no lock. It overwrites l_type with the type of a lock in the way, or with
    // F_UNLCK if there is none, so F_WRLCK coming back means that f's lock is visible to ordinary
    // fcntl users.
    Child other([&] {
      const int fd = ::open(jhr.c_str(), O_RDWR);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = 0;
      fl.l_len = 1;
      if (::fcntl(fd, F_GETLK, &fl) != 0)
        return -2;
      return static_cast<int>(fl.l_type);
    });
    EXPECT_EQ(other.Result(), F_WRLCK);
    File second; // another open in this process is another DOS handle: it must wait its turn
    ASSERT_EQ(second.Open(jhr, Access::kReadWrite, Share::kDenyNone), 0);
    EXPECT_EQ(second.LockRange(0, 1), 5);
    ASSERT_EQ(f.UnlockRange(0, 1), 0);
    EXPECT_EQ(second.LockRange(0, 1), 0);
  }
  // Another program locking the whole file does not stop opens.
  Child whole([&] { return posix_lock(F_WRLCK, 0, 0); });
  // A length of 0 reaches to the end of the file, however far it grows, so the whole file is
  // locked.
  ASSERT_EQ(whole.Result(), 0);
  File f;
  // Share modes are kept on the gate file and not on the data file, so even deny all is granted
  // here. Only the range lock meets the other program.
  EXPECT_EQ(f.Open(jhr, Access::kReadWrite, Share::kDenyAll), 0);
  EXPECT_EQ(f.LockRange(0, 1), 5);
}

TEST_F(FileShare, AppendingWritesLandAtTheEndAgainstOtherWriters) {
  const std::string log = dir_ / "RA.LOG";
  File first;
  ASSERT_EQ(first.CreateNewAppend(log, Share::kDenyNone), 0);
  File again;
  EXPECT_EQ(again.CreateNewAppend(log, Share::kDenyNone), 5); // exists now
  ASSERT_EQ(again.OpenAppend(log, Share::kDenyNone), 0);
  auto put = [](File &f, const char *text) {
    return f.Write(std::span(reinterpret_cast<const std::uint8_t *>(text), std::strlen(text)));
  };
  ASSERT_EQ(put(first, "one\r\n"), 0);
  ASSERT_EQ(put(again, "two\r\n"), 0);
  ASSERT_EQ(first.Seek(0), 0); // a seek does not move where appends go
  ASSERT_EQ(put(first, "three\r\n"), 0);
  EXPECT_EQ(ReadFileBytes(log), "one\r\ntwo\r\nthree\r\n");
  // The share mode still counts: the log is opened denying writes to others.
  File denying;
  // Both files were opened for writing, and an open that denies writing is refused while either of
  // them remains.
  first.Close();
  again.Close();
  ASSERT_EQ(denying.OpenAppend(log, Share::kDenyWrite), 0);
  File other;
  EXPECT_EQ(other.OpenAppend(log, Share::kDenyWrite), 5);
  // Appending to an existing log never creates one, so a missing file is reported.
  EXPECT_EQ(other.OpenAppend(dir_ / "MISSING.LOG", Share::kDenyWrite), 2);
}

TEST_F(FileShare, ErrorNumbers) {
  WriteFileBytes(dir_ / "f", "abc");
  File f;
  EXPECT_EQ(f.Open(dir_ / "missing", Access::kReadOnly, Share::kDenyNone), 2);
  EXPECT_EQ(f.Open(dir_ / "nodir/missing", Access::kReadOnly, Share::kDenyNone), 3);
  EXPECT_EQ(f.Create(dir_ / "nodir/new", Access::kReadWrite, Share::kDenyNone), 3);
  // Here a plain file stands where a directory is needed. That is ENOTDIR, which counts as a path
  // error and not as a missing file.
  EXPECT_EQ(f.Open(dir_ / "f/below", Access::kReadOnly, Share::kDenyNone), 3);
  // The system itself lets a directory be opened for reading; it is refused after the open, by
  // looking at the file type.
  EXPECT_EQ(f.Open(dir_.path(), Access::kReadOnly, Share::kDenyNone), 5);
  EXPECT_EQ(f.Open("", Access::kReadOnly, Share::kDenyNone), 2);
  EXPECT_EQ(f.CreateNew(dir_ / "f", Access::kReadWrite, Share::kDenyNone), 5);
  EXPECT_EQ(ReadFileBytes(dir_ / "f"), "abc");

  std::uint8_t buf[4] = {};
  std::size_t got = 0;
  // Opening again closes what the File had open before, so f can be reused without a Close.
  ASSERT_EQ(f.Open(dir_ / "f", Access::kWriteOnly, Share::kDenyNone), 0);
  EXPECT_EQ(f.Read(buf, got), 5);
  ASSERT_EQ(f.Open(dir_ / "f", Access::kReadOnly, Share::kDenyNone), 0);
  EXPECT_EQ(f.Write(std::span<const std::uint8_t>(buf, 1)), 5);
  EXPECT_EQ(f.Truncate(), 5);
  EXPECT_EQ(f.ReadExact(buf), 100); // three bytes where four were asked for
  EXPECT_EQ(f.Close(), 0);
  // Closing twice does no harm, but the second call says that nothing was open.
  EXPECT_EQ(f.Close(), 103);
  EXPECT_EQ(f.Read(buf, got), 103);
  EXPECT_EQ(f.Write(std::span<const std::uint8_t>(buf, 1)), 103);
  EXPECT_EQ(f.Seek(0), 103);
  EXPECT_EQ(f.LockRange(0, 1), 103);
}

TEST_F(FileShare, WriteAtLeavesThePositionWhereItWas) {
  const std::string path = dir_ / "f";
  WriteFileBytes(path, "abcdef");
  File f;
  ASSERT_EQ(f.Open(path, Access::kReadWrite, Share::kDenyNone), 0);
  ASSERT_EQ(f.Seek(1), 0);
  const std::uint8_t xy[2] = {'X', 'Y'};
  EXPECT_EQ(f.WriteAt(4, xy), 0);
  EXPECT_EQ(f.WriteAt(8, xy), 0); // behind the end: the gap reads as zeros
  EXPECT_EQ(f.Position(), 1);
  EXPECT_EQ(f.Write(std::span<const std::uint8_t>(xy, 1)), 0);
  // After the two positioned writes the file is "abcdXY", two zeros and "XY"; the plain write then
  // puts 'X' at the untouched position 1. The length 10 is given because the zeros would otherwise
  // end the string early.
  EXPECT_EQ(ReadFileBytes(path), std::string("aXcdXY\0\0XY", 10));
  ASSERT_EQ(f.Open(path, Access::kReadOnly, Share::kDenyNone), 0);
  EXPECT_EQ(f.WriteAt(0, xy), 5);
  f.Close();
  EXPECT_EQ(f.WriteAt(0, xy), 103);
}

TEST_F(FileShare, ReadAtReadsThereAndLeavesThePositionWhereItWas) {
  const std::string path = dir_ / "f";
  WriteFileBytes(path, "abcdef");
  File f;
  ASSERT_EQ(f.Open(path, Access::kReadOnly, Share::kDenyNone), 0);
  ASSERT_EQ(f.Seek(1), 0);
  std::array<std::uint8_t, 4> buf{};
  // Starts with a wrong value to show that ReadAt sets the count itself.
  std::size_t got = 9;
  EXPECT_EQ(f.ReadAt(3, buf, got), 0);
  EXPECT_EQ(got, 3u); // short at the end
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 3), "def");
  // Starting exactly at the end is not an error: nothing is read and the result is 0.
  EXPECT_EQ(f.ReadAt(6, buf, got), 0);
  EXPECT_EQ(got, 0u);
  // The position is 2^64 - 2 and four bytes are asked for, so the sum would wrap around to 2. The
  // range is checked before adding, which makes this a read error and not a read near the start.
  EXPECT_EQ(f.ReadAt(~std::uint64_t{0} - 1, buf, got), 100); // beyond any offset
  EXPECT_EQ(f.Position(), 1);
  ASSERT_EQ(f.Read(std::span(buf.data(), 1), got), 0);
  EXPECT_EQ(buf[0], 'b');
  ASSERT_EQ(f.Open(path, Access::kWriteOnly, Share::kDenyNone), 0);
  EXPECT_EQ(f.ReadAt(0, buf, got), 5);
  f.Close();
  EXPECT_EQ(f.ReadAt(0, buf, got), 103);
}

TEST_F(FileShare, ReserveKeepsSizeAndContentsAndTruncateGivesTheRoomBack) {
  const std::string path = dir_ / "f";
  WriteFileBytes(path, "abc");
  File f;
  ASSERT_EQ(f.Open(path, Access::kReadWrite, Share::kDenyNone), 0);
  // Asks for 1 MiB of disk space without changing the length, so readers must still see three
  // bytes.
  const int rc = f.Reserve(1 << 20);
  EXPECT_TRUE(rc == 0 || rc == 5 || rc == 101) << rc; // a file system may not offer it
  EXPECT_EQ(f.Size(), 3);
  EXPECT_EQ(ReadFileBytes(path), "abc");
  // The end is still at 3 and not at the end of the reserved room, so the 'd' lands right behind
  // "abc".
  ASSERT_EQ(f.SeekEnd(), 0);
  const std::uint8_t d[1] = {'d'};
  ASSERT_EQ(f.Write(d), 0);
  // Cuts at the current position, 4, which is already the length. The contents stay, and what goes
  // is the space reserved behind them.
  ASSERT_EQ(f.Truncate(), 0);
  EXPECT_EQ(ReadFileBytes(path), "abcd");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // st_blocks counts units of 512 bytes, whatever block size the file system has.
  EXPECT_LT(st.st_blocks * 512, 1 << 20); // the room behind the end is given back
  ASSERT_EQ(f.Open(path, Access::kReadOnly, Share::kDenyNone), 0);
  EXPECT_EQ(f.Reserve(100), 5);
}

TEST_F(FileShare, WriteGatherWritesThePiecesJoined) {
  const std::string path = dir_ / "f";
  // More pieces than one system call takes, empty ones among them.
  std::vector<std::string> texts;
  std::string joined;
  for (int i = 0; i < 2500; ++i) {
    // 357 of the 2500 pieces are empty, which leaves 2143 to write. At 1024 a call that takes at
    // least three calls, so the step from one batch to the next is tested too.
    texts.push_back(i % 7 == 3 ? std::string() : std::to_string(i) + ",");
    joined += texts.back();
  }
  // Filled only when texts is complete: a growing vector moves its strings, and a short string
  // keeps its characters inside itself, so earlier spans would point to freed memory.
  std::vector<std::span<const std::uint8_t>> pieces;
  for (const std::string &t : texts)
    pieces.emplace_back(reinterpret_cast<const std::uint8_t *>(t.data()), t.size());
  File f;
  ASSERT_EQ(f.Create(path, Access::kReadWrite, Share::kDenyNone), 0);
  const std::uint8_t start[2] = {'>', '>'};
  // Puts the position at 2, to show that the pieces go where the file stands and not to its start.
  ASSERT_EQ(f.Write(start), 0);
  EXPECT_EQ(f.WriteGather(pieces), 0);
  EXPECT_EQ(f.WriteGather({}), 0);
  EXPECT_EQ(ReadFileBytes(path), ">>" + joined);
  EXPECT_EQ(f.Position(), static_cast<std::int64_t>(2 + joined.size()));
  ASSERT_EQ(f.Open(path, Access::kReadOnly, Share::kDenyNone), 0);
  EXPECT_EQ(f.WriteGather(pieces), 5);
}

TEST(DosErrorFromErrno, ReadsFailWith100AndWritesWith101) {
  struct Case {
    int err;
    IoKind kind;
    int dos;
  };
  // EIO has no case of its own, so the kind of operation decides between 100 and 101. A full disk
  // gives 101 even for an open.
  const Case cases[] = {
      {ENOENT, IoKind::kOpen, 2},   {ENOTDIR, IoKind::kOpen, 3},   {ENAMETOOLONG, IoKind::kOpen, 3},
      {EMFILE, IoKind::kOpen, 4},   {ENFILE, IoKind::kOpen, 4},    {EACCES, IoKind::kOpen, 5},
      {EROFS, IoKind::kWrite, 5},   {EAGAIN, IoKind::kOpen, 5},    {EBADF, IoKind::kRead, 103},
      {EIO, IoKind::kRead, 100},    {EIO, IoKind::kWrite, 101},    {ENOSPC, IoKind::kWrite, 101},
      {ENOSPC, IoKind::kOpen, 101}, {EDQUOT, IoKind::kWrite, 101}, {EFBIG, IoKind::kWrite, 101},
      {0, IoKind::kWrite, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(DosErrorFromErrno(c.err, c.kind), c.dos) << c.err;
}

TEST(DiskFull, WritesFailWith101) {
  // Writes to this Linux device fail with ENOSPC, which stands in for a full disk. Where it is
  // missing or not writable there is nothing to test.
  if (::access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full";
  File f;
  // A plain Open refuses directories only, so a device passes. OpenRegular would answer 5 here.
  ASSERT_EQ(f.Open("/dev/full", Access::kWriteOnly, Share::kDenyNone), 0);
  const std::uint8_t b[1] = {'x'};
  EXPECT_EQ(f.Write(b), 101);
  EXPECT_EQ(f.WriteAt(0, b), 101);
  const std::span<const std::uint8_t> pieces[2] = {b, b};
  EXPECT_EQ(f.WriteGather(pieces), 101);
}

} // namespace
} // namespace zevano::platform
