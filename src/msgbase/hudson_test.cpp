/*
 * Posts messages into a Hudson message base in a temporary directory and compares the five files
 * with what they should hold, byte for byte or read back through ReadHudsonBase. HudsonTest gives
 * each test an empty base; Statement builds a message, Post writes it in a single call, and
 * Snapshot shows whether a refused or failed post left the files alone. A fake clock serves where
 * header dates or long waits matter, the real one where processes compete for the base. Tests that
 * need a file size limit or a second writer fork a child, which reports through its exit status
 * alone.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>

#include "msgbase/hudson_format.h"
#include "msgbase/hudson_writer.h"
#include "msgbase/testing/msgbase_testing.h"
#include "platform/file.h"
#include "records/version.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace zevano::msgbase {
namespace {

using namespace test;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Zone 2, net 2454, node 100, the values ExpectedHeader spells out; HudsonHeader has no field for
// the fourth number.
constexpr NetAddress kOwn{2, 2454, 100, 0};
// The P ends the hex escape, since it is no hex digit, so the string starts with the single byte
// 1. Its length depends on the version text, which is why the tests compute with kPid.size() and
// not with a fixed number.
const std::string kPid = "\x01PID: " ZEVANO_PROGRAM_VERSION "\r";

// The text gets kPid in front, so block counts must include it: a text meant to fill n blocks
// exactly has n * 255 - kPid.size() characters.
OutgoingMessage Statement(std::string to, std::string text) {
  OutgoingMessage m;
  m.from = ZEVANO_PROGRAM_VERSION;
  m.to = std::move(to);
  m.subject = "Deine Telefonkosten";
  m.text = kPid + text;
  m.origin = kOwn;
  m.destination = kOwn;
  return m;
}

class HudsonTest : public ::testing::Test {
protected:
  void SetUp() override { MakeEmptyBase(); }
  // Only MSGINFO.BBS has a size when the base is empty, one record of zeros; the other four have
  // no records yet. Tests that loop over cases call this again so that no case sees the messages
  // of the one before.
  void MakeEmptyBase() {
    WriteFileBytes(Path(kMsgInfoName), Zeros(kMsgInfoSize));
    for (const char *name : {kMsgIdxName, kMsgToIdxName, kMsgTxtName, kMsgHdrName})
      WriteFileBytes(Path(name), "");
  }
  std::string Path(const char *name) const { return dir_ / name; }
  std::string Read(const char *name) const { return ReadFileBytes(Path(name)); }
  // All five files, to show that a refused message changed nothing.
  std::string Snapshot() const {
    std::string s;
    for (const char *name : {kMsgInfoName, kMsgIdxName, kMsgToIdxName, kMsgTxtName, kMsgHdrName})
      s += std::string(name) + "=" + Read(name) + "\n";
    return s;
  }
  // Makes MSGTXT.BBS hold `records` blocks without writing them all (a sparse file).
  void GrowText(std::uint64_t records) {
    // Seeking to the last byte and writing it sets the length: 1000 records give offset 255999 and
    // a file of 256000 bytes. `records` must be at least 1, or the unsigned offset would wrap. A
    // failed ASSERT leaves only this helper, not the test that called it.
    platform::File f;
    ASSERT_EQ(f.Open(Path(kMsgTxtName), platform::Access::kReadWrite, platform::Share::kDenyNone),
              0);
    ASSERT_EQ(f.Seek(records * kMsgTxtSize - 1), 0);
    const std::uint8_t zero = 0;
    ASSERT_EQ(f.Write({&zero, 1}), 0);
  }
  PostResult Post(platform::Clock &clock, int board, const OutgoingMessage &m) {
    return WriteHudsonMessage(dir_.path(), board, m, clock);
  }

  testing::TempDir dir_;
};

// The header of "Hans Mueller"'s statement as other Hudson software reads it.
std::string ExpectedHeader(std::uint16_t number, std::uint16_t first_block, std::uint16_t blocks,
                           std::uint8_t board, std::string_view to, std::uint8_t attr = 0x48,
                           std::uint8_t net_attr = 0) {
  // The fields stand in record order, destination before origin. Each Text takes one byte more
  // than its limit, for the length: 27 bytes of numbers, then 6 + 9 + 36 + 36 + 73, make 187. The
  // default attribute 0x48 is local (0x40) plus private (0x08).
  std::string h = Word(number) + Word(0) + Word(0) + Word(0) + Word(first_block) + Word(blocks) +
                  Word(2454) + Word(100) + Word(2454) + Word(100) + Byte(2) + Byte(2) + Word(0) +
                  Byte(attr) + Byte(net_attr) + Byte(board) + Text("14:30", 5) +
                  Text("03-15-24", 8) + Text(to, 35) + Text(ZEVANO_PROGRAM_VERSION, 35) +
                  Text("Deine Telefonkosten", 72);
  // Checks the expectation itself, so that a field left out here is not mistaken for a fault of
  // the writer.
  EXPECT_EQ(h.size(), kMsgHdrSize);
  return h;
}

TEST_F(HudsonTest, HeaderRecordByteForByte) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  const PostResult r = Post(clock, 7, Statement("Hans Mueller", "Hallo\r\n"));
  ASSERT_TRUE(r.ok()) << DescribeFailure(r);
  EXPECT_EQ(r.message_number, 1u);
  EXPECT_EQ(Read(kMsgHdrName), ExpectedHeader(1, 0, 1, 7, "Hans Mueller"));
}

TEST_F(HudsonTest, FiveFilesAfterOneAndTwoMessages) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  const std::string text_a = "Hallo\r\n";
  ASSERT_TRUE(Post(clock, 7, Statement("Hans Mueller", text_a)).ok());

  std::string info = Zeros(kMsgInfoSize);
  // The lowest number at offset 0 stays zero in the expected record, also after the second
  // message.
  info.replace(2, 2, Word(1));      // highest number
  info.replace(4, 2, Word(1));      // total
  // Board b has its count at 6 + 2 * (b - 1), so board 7 is at 18 and board 3, further down, at
  // 10.
  info.replace(6 + 12, 2, Word(1)); // board 7
  EXPECT_EQ(Read(kMsgInfoName), info);
  EXPECT_EQ(Read(kMsgIdxName), Word(1) + Byte(7));
  EXPECT_EQ(Read(kMsgToIdxName), Text("Hans Mueller", 35));
  const std::string block_a = Text(kPid + text_a, 255);
  EXPECT_EQ(Read(kMsgTxtName), block_a);
  EXPECT_EQ(Read(kMsgHdrName), ExpectedHeader(1, 0, 1, 7, "Hans Mueller"));

  // The second message needs two blocks: 255 bytes, then the rest.
  const std::string text_b = std::string(300, 'x') + "\r\n";
  const std::string all_b = kPid + text_b;
  const PostResult r = Post(clock, 3, Statement("J\x94rg B\x94hm", text_b));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.message_number, 2u);
  info.replace(2, 2, Word(2));
  info.replace(4, 2, Word(2));
  info.replace(6 + 4, 2, Word(1)); // board 3
  EXPECT_EQ(Read(kMsgInfoName), info);
  EXPECT_EQ(Read(kMsgIdxName), Word(1) + Byte(7) + Word(2) + Byte(3));
  EXPECT_EQ(Read(kMsgToIdxName), Text("Hans Mueller", 35) + Text("J\x94rg B\x94hm", 35));
  EXPECT_EQ(Read(kMsgTxtName),
            block_a + Text(all_b.substr(0, 255), 255) + Text(all_b.substr(255), 255));
  // The first message took block 0, so the second starts at block 1 and has two. Its record is
  // appended, and the first one must stay as it was.
  EXPECT_EQ(Read(kMsgHdrName), ExpectedHeader(1, 0, 1, 7, "Hans Mueller") +
                                   ExpectedHeader(2, 1, 2, 3, "J\x94rg B\x94hm"));
}

// Netmail adds 0x02 to the usual 0x48, which gives 0x4A, and sets the netmail bit in net_attr as
// well. Names are cut to 35 characters and the subject to 72, without refusing the message.
TEST_F(HudsonTest, NetmailAttributesAndCutNames) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  OutgoingMessage m = Statement("Hans Mueller", "x\r\n");
  m.netmail = true;
  m.from = std::string(40, 'F');
  m.subject = std::string(80, 'S');
  ASSERT_TRUE(Post(clock, 1, m).ok());
  const auto base = ReadHudsonBase(dir_.path());
  ASSERT_EQ(base.messages.size(), 1u);
  const HudsonHeader &h = base.messages[0].header;
  EXPECT_EQ(h.msg_attr, 0x4A);
  EXPECT_EQ(h.net_attr, 2);
  EXPECT_EQ(h.who_from, std::string(35, 'F'));
  EXPECT_EQ(h.subject, std::string(72, 'S'));
}

TEST_F(HudsonTest, FirstBlockFollowsExistingText) {
  GrowText(1000);
  // With kPid the text has 3 * 255 - 10 = 755 characters: two full blocks and one of 245. The last
  // block is left partly filled so that reading back also shows its length byte is right.
  const std::string text(3 * 255 - kPid.size() - 10, 'a'); // three blocks
  ASSERT_TRUE(Post(platform::CurrentClock(), 5, Statement("Hans Mueller", text)).ok());
  const auto base = ReadHudsonBase(dir_.path());
  ASSERT_EQ(base.messages.size(), 1u);
  EXPECT_EQ(base.messages[0].header.start_block, 1000);
  EXPECT_EQ(base.messages[0].header.num_blocks, 3);
  EXPECT_EQ(base.messages[0].text, kPid + text);
}

TEST_F(HudsonTest, LongMessagePostedWhole) {
  // About 200 calls: far more than 66 blocks.
  std::string text;
  // The lines have 74 to 76 characters, 18890 in all, which needs at least 75 blocks where 66
  // would hold 16830 characters.
  for (int i = 0; i < 250; ++i)
    text += " " + std::to_string(i) + std::string(70, '-') + "\r\n";
  ASSERT_TRUE(Post(platform::CurrentClock(), 2, Statement("Hans Mueller", text)).ok());
  const auto base = ReadHudsonBase(dir_.path());
  ASSERT_EQ(base.messages.size(), 1u);
  EXPECT_GT(base.messages[0].header.num_blocks, 66);
  EXPECT_EQ(base.messages[0].text, kPid + text);
  EXPECT_TRUE(base.problems.empty());
}

TEST_F(HudsonTest, BoardOutsideRangeRefusedBeforeWriting) {
  const std::string before = Snapshot();
  // Besides the nearest values outside the range, these catch a number narrowed before it is
  // checked: 65543 cut to 16 bits or to a byte would pass as board 7.
  for (const int board : {0, -1, 201, 255, 256, 65536 + 7}) {
    const PostResult r = Post(platform::CurrentClock(), board, Statement("Hans Mueller", "x"));
    EXPECT_EQ(r.status, PostStatus::kInvalidBoard) << board;
    // The result must carry the number as the caller gave it, since DescribeFailure prints it.
    EXPECT_EQ(r.board, board);
    EXPECT_EQ(DescribeFailure(r),
              "Hudson-Brett " + std::to_string(board) + " ungueltig (erlaubt 1 bis 200)");
    EXPECT_EQ(Snapshot(), before) << board;
  }
  // The edges are boards.
  ASSERT_TRUE(Post(platform::CurrentClock(), 1, Statement("A", "x")).ok());
  ASSERT_TRUE(Post(platform::CurrentClock(), 200, Statement("B", "x")).ok());
  const std::string raw = Read(kMsgInfoName);
  EXPECT_EQ(raw.substr(6, 2), Word(1));
  // Board 200 has the last word of the record, at offset 404 of 406 bytes.
  EXPECT_EQ(raw.substr(6 + 2 * 199, 2), Word(1));
}

// Two rules meet here: the blocks already in the file must be fewer than 65525, and the new
// message's last block must still fit a 16-bit number. The first looks at the count before the
// post, so 65524 blocks may grow by 12, to 65536.
TEST_F(HudsonTest, BaseAtBlockLimitRefused) {
  struct Case {
    std::uint64_t records;
    std::size_t blocks; // of the new message
    bool posted;
  };
  const Case cases[] = {
      {65525, 1, false},                    // the limit itself
      {65530, 1, false},  {65524, 1, true}, // one below: still taken
      {65524, 12, true},                    // its last block is 65535, the last a word can name
      {65524, 13, false},                   // would reach beyond block 65535
  };
  for (const Case &c : cases) {
    MakeEmptyBase();
    GrowText(c.records);
    // Together with kPid this fills c.blocks blocks to the last character, so one character more
    // would need another block.
    const std::string text(c.blocks * 255 - kPid.size(), 't');
    const std::string before = Snapshot();
    const PostResult r = Post(platform::CurrentClock(), 9, Statement("Hans Mueller", text));
    if (c.posted) {
      ASSERT_TRUE(r.ok()) << c.records << "+" << c.blocks;
      const auto base = ReadHudsonBase(dir_.path());
      ASSERT_EQ(base.messages.size(), 1u);
      EXPECT_EQ(base.messages[0].header.start_block, c.records);
      EXPECT_EQ(base.messages[0].text, kPid + text);
    } else {
      EXPECT_EQ(r.status, PostStatus::kBaseFull) << c.records << "+" << c.blocks;
      EXPECT_EQ(Snapshot(), before);
    }
  }
}

TEST_F(HudsonTest, NumbersAtTheirEndRefused) {
  // The next number comes from the highest one in MSGINFO.BBS, not from the messages present:
  // after 65535 no 16-bit number is left, even though this base is empty.
  std::string info = Zeros(kMsgInfoSize);
  info.replace(2, 2, Word(0xFFFF));
  WriteFileBytes(Path(kMsgInfoName), info);
  const std::string before = Snapshot();
  EXPECT_EQ(Post(platform::CurrentClock(), 4, Statement("Hans Mueller", "x")).status,
            PostStatus::kBaseFull);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(HudsonTest, DamagedOrMissingFilesChangeNothing) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  struct Case {
    const char *name;
    std::string content; // empty with remove = the file is missing
    bool remove;
    int error;
  };
  // The last column is the file error expected in the result; the 100 of the first row is such a
  // code, not the length of the cut file.
  const Case cases[] = {
      {kMsgInfoName, std::string(100, '\0'), false, 100}, // truncated MSGINFO.BBS
      {kMsgInfoName, "", true, 2},
      {kMsgTxtName, "", true, 2},
      {kMsgHdrName, "", true, 2},
      {kMsgToIdxName, "", true, 2},
  };
  for (const Case &c : cases) {
    MakeEmptyBase();
    // A message is posted first so that the files have content that a wrong undo could lose.
    ASSERT_TRUE(Post(clock, 7, Statement("Erster", "x")).ok());
    if (c.remove)
      ASSERT_EQ(platform::DeleteFile(Path(c.name)), 0);
    else
      WriteFileBytes(Path(c.name), c.content);
    const std::string before = Snapshot();
    const PostResult r = Post(clock, 7, Statement("Hans Mueller", "x"));
    EXPECT_EQ(r.status, PostStatus::kFileError) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_NE(r.file.find(c.name), std::string::npos) << r.file;
    EXPECT_EQ(Snapshot(), before) << c.name;
  }
}

TEST_F(HudsonTest, FileHeldByAnotherProgramWaitsThenGivesUpUntouched) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  // The open handle denies all sharing, so the writer cannot open this one file while the others
  // are free. The waiting is counted by the fake clock, so the test does not take the half minute
  // itself.
  platform::File holder;
  ASSERT_EQ(
      holder.Open(Path(kMsgToIdxName), platform::Access::kReadWrite, platform::Share::kDenyAll), 0);
  const std::string before = Snapshot();
  const PostResult r = Post(clock, 7, Statement("Hans Mueller", "x"));
  EXPECT_EQ(r.status, PostStatus::kFileError);
  EXPECT_EQ(r.error, 5);
  EXPECT_GE(clock.SleptMs(), 29000u); // it waited for the file before giving up
  EXPECT_EQ(Snapshot(), before);
  holder.Close();
  EXPECT_TRUE(Post(clock, 7, Statement("Hans Mueller", "x")).ok());
}

TEST_F(HudsonTest, FailedWriteIsUndone) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  ASSERT_TRUE(Post(clock, 7, Statement("Erster", "x")).ok());
  GrowText(100);
  const std::string before = Snapshot();
  // A child whose files may not grow past MSGTXT.BBS's end: the text append fails after
  // MSGINFO.BBS, MSGIDX.BBS and MSGTOIDX.BBS were written.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Without this the signal would kill the child at the limit; ignored, it lets the write fail
    // with an error that the writer can handle and undo.
    std::signal(SIGXFSZ, SIG_IGN);
    // The text file has 25600 bytes and may reach 25610, so only 10 bytes of the new 256-byte
    // block fit. The undo therefore has to remove a partly written block too. The limit is set in
    // the child because it holds for a whole process.
    rlimit lim{100 * kMsgTxtSize + 10, 100 * kMsgTxtSize + 10};
    setrlimit(RLIMIT_FSIZE, &lim);
    const PostResult r = Post(clock, 7, Statement("Hans Mueller", "x"));
    // _exit runs no destructors or exit handlers, so the child does not tear down the fixture that
    // the parent still uses.
    _exit(r.status == PostStatus::kFileError && r.error == 101 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Snapshot(), before);
}

// Many messages through one open base give the bytes that as many single calls give, also
// across a close and reopen in between.
TEST_F(HudsonTest, BatchWritesWhatSingleMessagesWrite) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  testing::TempDir single_dir;
  WriteFileBytes(single_dir / kMsgInfoName, Zeros(kMsgInfoSize));
  for (const char *name : {kMsgIdxName, kMsgToIdxName, kMsgTxtName, kMsgHdrName})
    WriteFileBytes(single_dir / name, "");
  GrowText(3);
  // Both bases start with the same three text blocks, so start_block is not zero in either and the
  // files can be compared whole.
  WriteFileBytes(single_dir / kMsgTxtName, Read(kMsgTxtName));
  // With kPid added these cover a text of kPid alone, a block filled exactly, one character over
  // into a second block, and longer texts. The 510 is posted as netmail to compare those
  // attributes too, and the 7 after the 3000 goes through the reopened base.
  const std::size_t lengths[] = {0, 1, 255 - kPid.size(), 256 - kPid.size(), 510, 3000, 7};
  HudsonBaseWriter writer(dir_.path(), 9, clock);
  std::uint32_t number = 0;
  for (const std::size_t length : lengths) {
    OutgoingMessage m = Statement("User " + std::to_string(length), std::string(length, 'q'));
    m.netmail = length == 510;
    const PostResult batch = writer.Write(m);
    ASSERT_TRUE(batch.ok()) << DescribeFailure(batch);
    EXPECT_TRUE(writer.IsOpen());
    EXPECT_EQ(batch.message_number, ++number);
    const PostResult single = WriteHudsonMessage(single_dir.path(), 9, m, clock);
    ASSERT_TRUE(single.ok()) << DescribeFailure(single);
    EXPECT_EQ(single.message_number, number);
    if (length == 3000) {
      EXPECT_TRUE(writer.Close().ok());
    }
  }
  EXPECT_TRUE(writer.Close().ok());
  EXPECT_FALSE(writer.IsOpen());
  for (const char *name : {kMsgInfoName, kMsgIdxName, kMsgToIdxName, kMsgTxtName, kMsgHdrName})
    EXPECT_EQ(Read(name), ReadFileBytes(single_dir / name)) << name;
}

// A message that fails half-way is taken back alone: the messages before it stay, and the next
// one opens the base anew and follows them.
TEST_F(HudsonTest, BatchUndoesOnlyTheFailedMessage) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  GrowText(100);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    // Room for three blocks after the existing 100. "Erster" takes one; "Zweiter" needs at least
    // four for its 1000 characters and finds two, so it fails; "Dritter" fits again once those are
    // taken back.
    rlimit lim{103 * kMsgTxtSize, 103 * kMsgTxtSize};
    setrlimit(RLIMIT_FSIZE, &lim);
    HudsonBaseWriter writer(dir_.path(), 7, clock);
    bool good = writer.Write(Statement("Erster", "x")).ok();
    const PostResult failed = writer.Write(Statement("Zweiter", std::string(1000, 'y')));
    good = good && failed.status == PostStatus::kFileError && failed.error == 101 &&
           failed.file.find(kMsgTxtName) != std::string::npos && !writer.IsOpen();
    const PostResult third = writer.Write(Statement("Dritter", "z"));
    // Number 2 shows that the failed message gave its number back; a gap would make this 3.
    good = good && third.ok() && third.message_number == 2 && writer.Close().ok();
    _exit(good ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto base = ReadHudsonBase(dir_.path());
  EXPECT_TRUE(base.problems.empty());
  ASSERT_EQ(base.messages.size(), 2u);
  EXPECT_EQ(base.messages[0].header.who_to, "Erster");
  EXPECT_EQ(base.messages[1].header.who_to, "Dritter");
  // Block 100 belongs to "Erster", so "Dritter" follows at 101 and the file ends after 102 blocks,
  // with nothing left of the failed text.
  EXPECT_EQ(base.messages[1].header.start_block, 101);
  EXPECT_EQ(ReadFileBytes(Path(kMsgTxtName)).size(), 102 * kMsgTxtSize);
  ASSERT_TRUE(base.info);
  EXPECT_EQ(base.info->high_message, 2);
  EXPECT_EQ(base.info->board_messages[6], 2);
}

// An open batch holds the base: a writer on another node numbers its message after the batch.
TEST_F(HudsonTest, BatchHoldsOtherWritersUntilClosed) {
  // The real clock is needed, as the child has to wait while the parent truly holds the base. The
  // child opens the base by itself and leaves through _exit, so its copy of this writer is never
  // destroyed there.
  HudsonBaseWriter writer(dir_.path(), 1, platform::CurrentClock());
  ASSERT_TRUE(writer.Write(Statement("Batch 1", "x")).ok());
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const PostResult r = Post(platform::CurrentClock(), 2, Statement("Anderer Knoten", "x"));
    _exit(r.ok() && r.message_number == 3 ? 0 : 1);
  }
  usleep(300 * 1000);
  int status = 0;
  // With WNOHANG, 0 means the child has not ended yet. Once the batch is closed the child gets
  // number 3, after the batch's 1 and 2, which it could not know if it had read MSGINFO.BBS before
  // waiting.
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0); // still waiting for the base
  ASSERT_TRUE(writer.Write(Statement("Batch 2", "x")).ok());
  ASSERT_TRUE(writer.Close().ok());
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto base = ReadHudsonBase(dir_.path());
  ASSERT_EQ(base.messages.size(), 3u);
  EXPECT_EQ(base.messages[2].header.who_to, "Anderer Knoten");
}

TEST_F(HudsonTest, ConcurrentWritersNeverShareANumber) {
  constexpr int kWriters = 4;
  constexpr int kEach = 25;
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int bad = 0;
      for (int i = 0; i < kEach; ++i) {
        // Texts of several blocks, so that interleaved appends would show.
        const std::string text = "writer " + std::to_string(w) + " message " + std::to_string(i) +
                                 std::string(600, static_cast<char>('a' + w)) + "\r\n";
        if (!Post(platform::CurrentClock(), 1 + w, Statement("User " + std::to_string(w), text))
                 .ok())
          ++bad;
      }
      // The count of failed posts is at most 25, so it fits the 8 bits of an exit status.
      _exit(bad);
    }
    // All children are started before the first is waited for; waiting inside the loop would run
    // them one after another.
    pids.push_back(pid);
  }
  for (const pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  const auto base = ReadHudsonBase(dir_.path());
  EXPECT_TRUE(base.problems.empty());
  ASSERT_TRUE(base.info);
  EXPECT_EQ(base.info->high_message, kWriters * kEach);
  EXPECT_EQ(base.info->total_messages, kWriters * kEach);
  ASSERT_EQ(base.messages.size(), static_cast<std::size_t>(kWriters * kEach));
  ASSERT_EQ(base.index.size(), base.messages.size());
  std::set<int> numbers;
  std::set<std::string> texts;
  for (std::size_t i = 0; i < base.messages.size(); ++i) {
    const HudsonMessage &m = base.messages[i];
    numbers.insert(m.header.message_number);
    texts.insert(m.text);
    // Index, recipient index and header of one message stand at the same position.
    EXPECT_EQ(base.index[i].message_number, m.header.message_number);
    EXPECT_EQ(base.index[i].board, m.header.board);
    EXPECT_EQ(base.to_index[i], m.header.who_to);
    // Writer w posts to board 1 + w for "User w", so a header put together from two writers'
    // messages would show here.
    EXPECT_EQ(m.header.who_to, "User " + std::to_string(m.header.board - 1));
  }
  // Every text arrived whole, none mixed with another.
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kEach; ++i)
      EXPECT_EQ(texts.count(kPid + "writer " + std::to_string(w) + " message " + std::to_string(i) +
                            std::string(600, static_cast<char>('a' + w)) + "\r\n"),
                1u)
          << w << "/" << i;
  EXPECT_EQ(numbers.size(), base.messages.size());
  EXPECT_EQ(*numbers.begin(), 1);
  // As many different numbers as messages, from 1 to 100, leave neither a duplicate nor a gap.
  EXPECT_EQ(*numbers.rbegin(), kWriters * kEach);
}

} // namespace
} // namespace zevano::msgbase
