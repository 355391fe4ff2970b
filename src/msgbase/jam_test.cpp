/*
 * Checks the JAM base writer by the bytes it leaves on disk: expected files are built by hand from
 * small helpers and compared whole, or read back with ReadJamBase where single fields matter.
 * Tests either go through Post, which opens and closes the base for one message, or drive a
 * JamMessageBase themselves in the order CreateBase, OpenBase, StartMessage, setters and AddText,
 * WriteMessage. A fake clock fixes the dates and counts the time slept, while the test of a lock
 * that is released needs the real one. Forked child processes play the competing lock holder and
 * the full file, keeping their locks and limits out of the test process.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/jam_format.h"
#include "msgbase/jam_message_base.h"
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

// Zone, net, node and point. A point of 0 is left out of the address text, so this one reads
// 2:2454/100.
constexpr NetAddress kOwn{2, 2454, 100, 0};
const std::string kPid = "\x01PID: " ZEVANO_PROGRAM_VERSION "\r";
// 2024-03-15 14:30:45 and 14:30:00, counted from 1970 without a time zone.
constexpr std::uint32_t kCreated = 1710513045;
// 45 less than kCreated: a message's written time passes through the "hh:mm" text of SetTime and
// loses its seconds, while the base's creation time and the message's processing time keep them.
constexpr std::uint32_t kWritten = 1710513000;

// The program line is part of the text, so expected text lengths and offsets must count kPid too.
// Both addresses are set even for local mail, where no address subfield may come out of them; only
// the netmail test expects those.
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

// Eight bytes precede the data: id, a zero high word and the length. "Hans Mueller" with its 12
// characters therefore takes 20 bytes in the header file.
std::string SubfieldBytes(std::uint16_t id, std::string_view data) {
  return Word(id) + Word(0) + Long(static_cast<std::uint32_t>(data.size())) + std::string(data);
}

std::string FixedHeader(std::uint32_t subfield_len, std::uint32_t number, std::uint32_t attributes,
                        std::uint32_t text_offset, std::uint32_t text_length) {
  // The explicit length 4 keeps the zero byte of the signature, which a plain C string would lose.
  // The fields add up to 76 bytes: 4 for the signature, two words and 17 longs. The subfields
  // follow directly and are counted in subfield_len alone.
  return std::string("JAM\0", 4) + Word(1) + Word(0) + Long(subfield_len) + Long(0) +
         Long(0xFFFFFFFF) + Long(0xFFFFFFFF) + Long(0) + Long(0) + Long(0) + Long(kWritten) +
         Long(0) + Long(kCreated) + Long(number) + Long(attributes) + Long(0) + Long(text_offset) +
         Long(text_length) + Long(0xFFFFFFFF) + Long(0);
}

std::string BaseHeader(std::uint32_t mod_counter, std::uint32_t active) {
  std::string h = std::string("JAM\0", 4) + Long(kCreated) + Long(mod_counter) + Long(active) +
                  Long(0xFFFFFFFF) + Long(1);
  // The six fields fill 24 bytes and zeros pad the rest, so the first message header starts at
  // offset 1024. The last field, 1, is the number of the base's first message.
  return h + Zeros(kJamBaseHeaderSize - h.size());
}

// Each test gets fresh directories. The one for temporary files is separate from the base's, so a
// test can demand that it is empty afterwards.
class JamTest : public ::testing::Test {
protected:
  std::string Base() const { return dir_ / "stmts"; }
  std::string Read(const char *ext) const { return ReadFileBytes(Base() + ext); }
  // Covers the three files a message goes into, not the last-read file. The separators make bytes
  // that moved from the end of one file to the start of the next show up as a difference.
  std::string Snapshot() const {
    return Read(kJamHeaderExt) + "|" + Read(kJamTextExt) + "|" + Read(kJamIndexExt);
  }
  PostResult Post(platform::Clock &clock, const OutgoingMessage &m) {
    return WriteJamMessage(Base(), m, temp_.path(), clock);
  }

  testing::TempDir dir_;
  testing::TempDir temp_;
};

TEST_F(JamTest, BaseCreatedFromNothing) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  JamMessageBase jam(clock);
  ASSERT_TRUE(jam.IsValid());
  jam.SetBasePath(Base());
  EXPECT_FALSE(jam.BaseExists());
  ASSERT_EQ(jam.CreateBase(), 0);
  EXPECT_TRUE(jam.BaseExists());
  // Both counters start at 0, and the creation date carries the clock's 45 seconds.
  EXPECT_EQ(Read(kJamHeaderExt), BaseHeader(0, 0));
  for (const char *ext : {kJamTextExt, kJamIndexExt, kJamLastReadExt}) {
    EXPECT_TRUE(testing::PathExists(Base() + ext)) << ext;
    EXPECT_EQ(Read(ext), "") << ext;
  }
}

TEST_F(JamTest, HeaderSubfieldsIndexAndCountersAfterTwoMessages) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  const std::string text_a = kPid + "Hallo Hans\r\n";
  PostResult r = Post(clock, Statement("Hans Mueller", "Hallo Hans\r\n"));
  ASSERT_TRUE(r.ok()) << DescribeFailure(r);
  EXPECT_EQ(r.message_number, 1u);

  const std::string subs_a = SubfieldBytes(3, "Hans Mueller") +
                             SubfieldBytes(2, ZEVANO_PROGRAM_VERSION) +
                             SubfieldBytes(6, "Deine Telefonkosten");
  const auto len_a = static_cast<std::uint32_t>(subs_a.size());
  // 0x00800005 combines the local mail type 0x00800000 with the bits private (4) and local (1).
  // The text offset is 0 because this is the first text in the base.
  const std::string header_a =
      FixedHeader(len_a, 1, 0x00800005, 0, static_cast<std::uint32_t>(text_a.size())) + subs_a;
  EXPECT_EQ(Read(kJamHeaderExt), BaseHeader(1, 1) + header_a);
  EXPECT_EQ(Read(kJamTextExt), text_a);
  // CRC-32 of "hans mueller" without the final inversion, and the header offset.
  EXPECT_EQ(Read(kJamIndexExt), Long(0xB2B87F7C) + Long(1024));

  const std::string text_b = kPid + "Hallo J\x94rg\r\n";
  r = Post(clock, Statement("J\x84rg B\x94hm", "Hallo J\x94rg\r\n"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.message_number, 2u);
  const std::string subs_b = SubfieldBytes(3, "J\x84rg B\x94hm") +
                             SubfieldBytes(2, ZEVANO_PROGRAM_VERSION) +
                             SubfieldBytes(6, "Deine Telefonkosten");
  // The second text starts where the first ended, and its header goes behind the first one, whose
  // bytes must stay unchanged; only the base header is rewritten, with both counters raised to 2.
  const std::string header_b = FixedHeader(static_cast<std::uint32_t>(subs_b.size()), 2, 0x00800005,
                                           static_cast<std::uint32_t>(text_a.size()),
                                           static_cast<std::uint32_t>(text_b.size())) +
                               subs_b;
  EXPECT_EQ(Read(kJamHeaderExt), BaseHeader(2, 2) + header_a + header_b);
  EXPECT_EQ(Read(kJamTextExt), text_a + text_b);
  // An index record is 8 bytes, the recipient's name CRC and the header offset. The first header
  // takes 76 bytes plus 20 and 27 for recipient and subject and 8 plus its length for the program
  // version, so the second offset is 1155 plus that length.
  EXPECT_EQ(Read(kJamIndexExt), Long(0xB2B87F7C) + Long(1024) + Long(0x5D1F6941) +
                                    Long(static_cast<std::uint32_t>(1024 + header_a.size())));
}

TEST_F(JamTest, NetmailAttributesAndAddresses) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  struct Case {
    NetAddress own;
    const char *text;
  };
  const Case cases[] = {{{2, 2454, 100, 0}, "2:2454/100"}, {{2, 2454, 100, 7}, "2:2454/100.7"}};
  for (const Case &c : cases) {
    // Emptying the directory makes each case the first message of a new base, so messages[0] is
    // the one just posted.
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    OutgoingMessage m = Statement("Hans Mueller", "x\r\n");
    m.netmail = true;
    m.origin = m.destination = c.own;
    ASSERT_TRUE(Post(clock, m).ok());
    const JamBaseContents base = ReadJamBase(Base());
    ASSERT_EQ(base.messages.size(), 1u);
    const JamMessage &msg = base.messages[0];
    // Netmail type 0x02000000 replaces the local type, and the sent bit 0x10 joins private (4) and
    // local (1).
    EXPECT_EQ(msg.header.attributes, 0x02000015u);
    // The order counts in this comparison: recipient, sender and subject as for local mail, then
    // destination (1) before origin (0).
    std::vector<JamSubfield> expected = {{3, "Hans Mueller"},
                                         {2, ZEVANO_PROGRAM_VERSION},
                                         {6, "Deine Telefonkosten"},
                                         {1, c.text},
                                         {0, c.text}};
    EXPECT_EQ(msg.subfields, expected);
  }
}

TEST(JamFormatTest, NameCrcLowersOnlyAToZ) {
  EXPECT_EQ(JamNameCrc("Hans Mueller"), 0xB2B87F7Cu);
  EXPECT_EQ(JamNameCrc("HANS MUELLER"), 0xB2B87F7Cu);
  // A name already in lower case must give the plain CRC, which shows that lowering is the one
  // thing JamNameCrc adds.
  EXPECT_EQ(JamNameCrc("hans mueller"), JamCrc32("hans mueller"));
  EXPECT_EQ(JamNameCrc("sysop"), 0x754FADB6u);
  // Umlauts stay as they are: a capital one is another name.
  EXPECT_EQ(JamNameCrc("J\x84rg B\x94hm"), 0x5D1F6941u);
  EXPECT_NE(JamNameCrc("J\x8Erg B\x99hm"), JamNameCrc("J\x84rg B\x94hm"));
  EXPECT_EQ(JamNameCrc("J\x8Erg"), JamCrc32("j\x8Erg"));
}

TEST(JamFormatTest, TimesAndAddressTexts) {
  struct Case {
    const char *date;
    const char *time;
    std::uint32_t seconds;
  };
  // A two-digit year below 80 belongs to 20xx, the others to 19xx. The last minute of 2079 gives
  // 3471292740, beyond a signed 32-bit value, so the times must stay unsigned. Texts that are no
  // valid date and time, a one-digit month included, give 0.
  const Case cases[] = {
      {"03-15-24", "14:30", kWritten},
      {"12-31-79", "23:59", 3471292740u}, // below 80: 20xx
      {"01-01-80", "00:00", 315532800u},
      {"13-01-24", "10:00", 0}, // no such month
      {"03-15-24", "24:00", 0},
      {"3-15-24", "14:30", 0},
      {"", "", 0},
      {"ab-cd-ef", "gh:ij", 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(JamTimeOfTexts(c.date, c.time), c.seconds) << c.date;
  EXPECT_EQ(JamAddressText({2, 2454, 100, 0}), "2:2454/100");
  EXPECT_EQ(JamAddressText({2, 2454, 100, 7}), "2:2454/100.7");
}

TEST_F(JamTest, LongTextPassesThroughTemporaryFile) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  // 4000 bytes just fill the text buffer and stay in memory, 4001 is the first size that needs the
  // temporary file, and 25000 is more than six times as long as the buffer or a copy piece.
  for (const std::size_t size : {std::size_t{4000}, std::size_t{4001}, std::size_t{25000}}) {
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    std::string text;
    // The letters repeat every 26 bytes, which divides neither 4000 nor 4001, so a lost, doubled
    // or swapped piece changes the result. The loop stops two bytes short to leave room for the
    // line end.
    while (text.size() < size - 2)
      text += static_cast<char>('A' + text.size() % 26);
    text += "\r\n";
    JamMessageBase jam(clock);
    jam.SetBasePath(Base());
    jam.SetTempDir(temp_.path());
    ASSERT_EQ(jam.CreateBase(), 0);
    ASSERT_EQ(jam.OpenBase(), 0);
    jam.StartMessage();
    jam.SetRecipient("Hans Mueller");
    jam.AddText(text);
    EXPECT_EQ(jam.UsesTempFile(), size > 4000) << size;
    EXPECT_EQ(jam.TextLength(), size);
    ASSERT_EQ(jam.WriteMessage(), 0);
    EXPECT_FALSE(jam.UsesTempFile());
    EXPECT_EQ(jam.CloseBase(), 0);
    EXPECT_EQ(Read(kJamTextExt), text) << size;
    EXPECT_TRUE(std::filesystem::is_empty(temp_.path())) << size;
  }
}

TEST_F(JamTest, OpenLineEndedOnWriting) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  struct Case {
    std::string text;
    std::string stored;
  };
  // Only a text whose last character is neither CR nor LF gets a CR LF: "abc" grows to 5 bytes,
  // while "abc\r" counts as ended. An empty text has no open line and stays empty.
  const Case cases[] = {
      {"abc", "abc\r\n"}, {"abc\r\n", "abc\r\n"}, {"abc\r", "abc\r"}, {"abc\r\n\n", "abc\r\n\n"},
      {"", ""},
  };
  for (const Case &c : cases) {
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    JamMessageBase jam(clock);
    jam.SetBasePath(Base());
    ASSERT_EQ(jam.CreateBase(), 0);
    ASSERT_EQ(jam.OpenBase(), 0);
    jam.StartMessage();
    jam.AddText(c.text);
    ASSERT_EQ(jam.WriteMessage(), 0);
    // The base is still open here: without gathering, WriteMessage must have put the text into the
    // file by the time it returns.
    EXPECT_EQ(Read(kJamTextExt), c.stored);
  }
}

// Text given in pieces (as the statements give it) is stored as the same bytes given one by
// one, line ends and the temporary file of long texts included.
TEST_F(JamTest, TextInPiecesStoredAsByteByByte) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  // The pieces split line ends between calls, also at the edge of the 4000-byte buffer: after 3999
  // letters the CR is byte 4000 and the LF the first one over, and after 4000 letters the LF
  // itself is. The last case is already in the temporary file when its line feeds come, and an
  // empty piece must change nothing.
  const std::vector<std::vector<std::string>> cases = {
      {"abc", "\n\n"},
      {"abc\r", "\n"},
      {"abc\r", "\n\n", "x"},
      {"\n", "\n"},
      {std::string(3999, 'a'), "\r\n\n"},
      {std::string(4000, 'a'), "\n"},
      {std::string(5000, 'b') + "\r", std::string(3000, '\n'), "", "c"},
  };
  for (const auto &pieces : cases) {
    std::string stored[2];
    std::uint32_t length[2] = {};
    for (int bytewise = 0; bytewise < 2; ++bytewise) {
      std::filesystem::remove_all(dir_.path());
      std::filesystem::create_directories(dir_.path());
      JamMessageBase jam(clock);
      jam.SetBasePath(Base());
      jam.SetTempDir(temp_.path());
      ASSERT_EQ(jam.CreateBase(), 0);
      ASSERT_EQ(jam.OpenBase(), 0);
      jam.StartMessage();
      for (const std::string &piece : pieces) {
        if (bytewise) {
          for (const char c : piece)
            jam.AddChar(c);
        } else {
          jam.AddText(piece);
        }
      }
      // Taken before WriteMessage, which may still add a line end, so this compares what AddText
      // and AddChar counted themselves.
      length[bytewise] = jam.TextLength();
      ASSERT_EQ(jam.WriteMessage(), 0);
      ASSERT_EQ(jam.CloseBase(), 0);
      stored[bytewise] = Read(kJamTextExt);
    }
    EXPECT_EQ(length[0], length[1]) << pieces[0].size();
    EXPECT_EQ(stored[0], stored[1]) << pieces[0].size();
  }
}

// Messages written under one holding of the lock take their offsets from what they wrote; after
// the lock was given back, from the files, where another writer may have appended meanwhile.
TEST_F(JamTest, MessagesUnderOneLockAndAnotherWritersBetween) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  JamMessageBase jam(clock);
  jam.SetBasePath(Base());
  ASSERT_EQ(jam.CreateBase(), 0);
  ASSERT_EQ(jam.OpenBase(), 0);
  // Uses the setters directly, so these texts carry no program line; of the four messages only the
  // one sent through Post has kPid in front.
  auto write = [&](const std::string &to, const std::string &text) {
    jam.StartMessage();
    jam.SetRecipient(to);
    jam.AddText(text);
    return jam.WriteMessage();
  };
  ASSERT_TRUE(jam.LockBase());
  ASSERT_EQ(write("Erster", "eins\r\n"), 0);
  ASSERT_EQ(write("Zweiter", std::string(5000, 'z') + "\r\n"), 0);
  ASSERT_TRUE(jam.UnlockBase());
  // Goes through a JamMessageBase of its own while jam keeps its files open. The lengths jam
  // remembered are now out of date, and the fourth message would overwrite the third if they were
  // used again.
  ASSERT_TRUE(Post(clock, Statement("Dritter", "drei\r\n")).ok());
  ASSERT_TRUE(jam.LockBase());
  ASSERT_EQ(write("Vierter", "vier\r\n"), 0);
  ASSERT_TRUE(jam.UnlockBase());
  ASSERT_EQ(jam.CloseBase(), 0);

  const JamBaseContents base = ReadJamBase(Base());
  EXPECT_TRUE(base.problems.empty());
  ASSERT_TRUE(base.header);
  EXPECT_EQ(base.header->active_msgs, 4u);
  EXPECT_EQ(base.header->mod_counter, 4u);
  ASSERT_EQ(base.messages.size(), 4u);
  const std::string to[] = {"Erster", "Zweiter", "Dritter", "Vierter"};
  const std::string text[] = {"eins\r\n", std::string(5000, 'z') + "\r\n", kPid + "drei\r\n",
                              "vier\r\n"};
  // Sums the lengths to get each expected offset: 0, then 6, then 6 + 5002 = 5008 for the third,
  // and 5008 plus the length of the third text for the last. The sum must also be the size of the
  // text file, so no gap or leftover is hidden between texts.
  std::uint32_t text_offset = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const JamMessage &m = base.messages[i];
    EXPECT_EQ(m.header.message_number, i + 1);
    EXPECT_EQ(m.Subfield(kJamSubReceiverName), to[i]);
    EXPECT_EQ(m.text, text[i]);
    EXPECT_EQ(m.header.text_offset, text_offset);
    EXPECT_EQ(base.index[i].header_offset, m.header_offset);
    text_offset += m.header.text_length;
  }
  EXPECT_EQ(Read(kJamTextExt).size(), text_offset);
}

TEST_F(JamTest, ExistingBaseKeepsItsHeaderAndGetsItsLastReadFile) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  ASSERT_TRUE(Post(clock, Statement("Hans Mueller", "x\r\n")).ok());
  const std::string before = Snapshot();
  JamMessageBase jam(clock);
  jam.SetBasePath(Base());
  ASSERT_EQ(jam.CreateBase(), 0); // a second creation resets nothing
  EXPECT_EQ(Snapshot(), before);

  // Readers refuse a base without its last-read file: opening it makes one.
  ASSERT_EQ(platform::DeleteFile(Base() + kJamLastReadExt), 0);
  ASSERT_TRUE(Post(clock, Statement("Hans Mueller", "y\r\n")).ok());
  EXPECT_TRUE(testing::PathExists(Base() + kJamLastReadExt));
  const JamBaseContents base = ReadJamBase(Base());
  ASSERT_TRUE(base.header);
  // Two messages show that the second post added to the existing base instead of starting a new
  // one.
  EXPECT_EQ(base.header->active_msgs, 2u);
  EXPECT_EQ(base.messages.size(), 2u);
}

TEST_F(JamTest, CreationCutShortIsCompletedByTheNextMessage) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  // What a creation on a full disk or a kill leaves behind: no message in any of them.
  const std::vector<std::vector<std::pair<const char *, const char *>>> leftovers = {
      {{kJamHeaderExt, ""}},
      {{kJamHeaderExt, ""}, {kJamTextExt, ""}},
      {{kJamHeaderExt, nullptr}, {kJamLastReadExt, ""}}, // nullptr: a whole base header
  };
  for (const auto &files : leftovers) {
    SCOPED_TRACE(files.size());
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    for (const auto &[ext, bytes] : files) {
      if (bytes) {
        WriteFileBytes(Base() + ext, bytes);
        continue;
      }
      // CreateBase makes all four files and the others are then deleted, leaving a whole base
      // header alone. This entry must come first in its list, since the deletion would also remove
      // a last-read file written before it.
      JamMessageBase jam(clock);
      jam.SetBasePath(Base());
      ASSERT_EQ(jam.CreateBase(), 0);
      for (const char *other : {kJamTextExt, kJamIndexExt, kJamLastReadExt})
        ASSERT_EQ(platform::DeleteFile(Base() + other), 0);
    }
    // Asked again after the post without being opened in between, so BaseComplete has to judge by
    // the files on disk, not by an earlier answer.
    JamMessageBase probe(clock);
    probe.SetBasePath(Base());
    EXPECT_FALSE(probe.BaseComplete());
    ASSERT_TRUE(Post(clock, Statement("Hans Mueller", "x\r\n")).ok());
    const JamBaseContents base = ReadJamBase(Base());
    ASSERT_TRUE(base.header);
    EXPECT_EQ(base.messages.size(), 1u);
    EXPECT_TRUE(probe.BaseComplete());
  }
}

TEST_F(JamTest, DamagedBaseRefusedUntouched) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  struct Case {
    const char *ext;
    std::string content;
    int error;
  };
  // Each case replaces one file of a good base with one message: a header of full size without its
  // signature, a header of 4 bytes, and an index of 12 bytes, one and a half records.
  const Case cases[] = {
      {kJamHeaderExt, std::string(1024, 'x'), 100},  // no signature
      {kJamHeaderExt, std::string("JAM\0", 4), 100}, // header cut short
      {kJamIndexExt, std::string(12, '\0'), 100},    // a partial index record
  };
  for (const Case &c : cases) {
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    ASSERT_TRUE(Post(clock, Statement("Hans Mueller", "x\r\n")).ok());
    WriteFileBytes(Base() + c.ext, c.content);
    // Taken after the damage is done, so the comparison shows that the refused post neither
    // repaired nor extended the files.
    const std::string before = Snapshot();
    const PostResult r = Post(clock, Statement("Hans Mueller", "y\r\n"));
    EXPECT_EQ(r.status, PostStatus::kFileError) << c.ext;
    EXPECT_EQ(r.error, c.error) << c.ext;
    EXPECT_EQ(Snapshot(), before) << c.ext;
  }
  // A missing text file is an open error, nothing else.
  ASSERT_EQ(platform::DeleteFile(Base() + kJamTextExt), 0);
  // The base still has the partial index of the last case, yet the result is 2 and not 100: the
  // missing text file is met first. The base has a message, so it counts as complete and no new
  // text file may be created.
  const PostResult r = Post(clock, Statement("Hans Mueller", "y\r\n"));
  EXPECT_EQ(r.error, 2);
  EXPECT_NE(r.file.find(".jdt"), std::string::npos);
}

// Another JAM program holding the header lock: a child process locks byte 0 of the header file,
// tells the parent through a pipe, and lets go after hold_ms (or never).
pid_t HoldHeaderLock(const std::string &jhr, int hold_ms) {
  int fds[2];
  if (pipe(fds) != 0)
    return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    platform::File f;
    int rc = f.Open(jhr, platform::Access::kReadWrite, platform::Share::kDenyNone);
    if (rc == 0)
      rc = f.LockRange(0, 1);
    // One byte tells the parent how locking went. Its blocking read makes sure the lock is held
    // before HoldHeaderLock returns.
    const char ok = rc == 0 ? 'L' : 'E';
    (void)!write(fds[1], &ok, 1);
    // A negative time waits for a signal, so the caller has to kill this child.
    if (hold_ms < 0)
      pause();
    usleep(static_cast<useconds_t>(hold_ms) * 1000);
    (void)f.UnlockRange(0, 1);
    // _exit ends the child without running the exit handlers or flushing the output buffers it
    // copied from the test process.
    _exit(0);
  }
  // The parent must close its own writing end, or read would wait forever if the child died before
  // sending its byte. With it closed, read returns 0 and the function gives -1, which also covers
  // a failed fork.
  close(fds[1]);
  char c = 0;
  if (read(fds[0], &c, 1) != 1 || c != 'L') {
    close(fds[0]);
    return -1;
  }
  close(fds[0]);
  return pid;
}

TEST_F(JamTest, SecondWriterRetriesUntilTheLockIsReleased) {
  ASSERT_TRUE(Post(platform::CurrentClock(), Statement("Hans Mueller", "x\r\n")).ok());
  // 700 ms is far below the 15 seconds or so that 150 attempts at 100 ms allow, so the second
  // writer should get the lock after a few retries.
  const pid_t holder = HoldHeaderLock(Base() + kJamHeaderExt, 700);
  ASSERT_GT(holder, 0);
  // The holder's 700 ms began before this point, so the wait seen here may be shorter; the check
  // below therefore asks for 600.
  const auto start = std::chrono::steady_clock::now();
  const PostResult r = Post(platform::CurrentClock(), Statement("Hans Mueller", "y\r\n"));
  const auto waited = std::chrono::steady_clock::now() - start;
  int status = 0;
  // Reaped before the assertions, so a failing one leaves no child behind.
  waitpid(holder, &status, 0);
  ASSERT_TRUE(r.ok()) << DescribeFailure(r);
  EXPECT_EQ(r.message_number, 2u);
  // It could only write after the holder let go.
  EXPECT_GE(waited, std::chrono::milliseconds(600));
  const JamBaseContents base = ReadJamBase(Base());
  ASSERT_TRUE(base.header);
  EXPECT_EQ(base.header->active_msgs, 2u);
  EXPECT_EQ(base.header->mod_counter, 2u);
}

TEST_F(JamTest, LockNeverReleasedGivesFiveAndWritesNothing) {
  ASSERT_TRUE(Post(platform::CurrentClock(), Statement("Hans Mueller", "x\r\n")).ok());
  const pid_t holder = HoldHeaderLock(Base() + kJamHeaderExt, -1);
  ASSERT_GT(holder, 0);
  const std::string before = Snapshot();
  PostResult r;
  std::uint64_t slept = 0;
  {
    testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
    // The fake clock makes the full wait cost no real time. The 9000 characters exceed the buffer,
    // so a temporary file exists when the lock fails and must be gone afterwards.
    r = Post(clock, Statement("Hans Mueller", std::string(9000, 'z')));
    slept = clock.SleptMs();
  }
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(r.status, PostStatus::kFileError);
  EXPECT_EQ(r.error, 5);
  // The pauses lie between the attempts, so 150 attempts have 149 of them, 14900 ms.
  EXPECT_GE(slept, 149u * 100u); // 150 attempts, 100 ms apart
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
}

TEST_F(JamTest, FailedHeaderWriteIsUndone) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  JamMessageBase creator(clock);
  creator.SetBasePath(Base());
  ASSERT_EQ(creator.CreateBase(), 0);
  const std::string before = Snapshot();
  // The header file may not grow past 1100 bytes: text and index are appended, the message
  // header is not, and both are taken back.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Passing the size limit raises SIGXFSZ, which would end the process; ignored, it lets the
    // write fail with an error that the code can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    // After the 1024 bytes of the base header 76 remain, while this message's header with its
    // subfields needs more than 131. Text and index stay far below the limit. It is set in the
    // child because a lowered hard limit cannot normally be raised again.
    rlimit lim{1100, 1100};
    setrlimit(RLIMIT_FSIZE, &lim);
    const PostResult r = Post(clock, Statement("Hans Mueller", "x\r\n"));
    // A failed expectation in the child would not reach the parent's test result, so the outcome
    // travels as the exit status.
    _exit(r.status == PostStatus::kFileError && r.error == 101 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The base header is compared too, so the counters must also be as before the failed message.
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(JamTest, BaseInMissingDirectoryIsAnError) {
  const PostResult r =
      WriteJamMessage(dir_ / "missing/dir/base", Statement("A", "x"), {}, platform::CurrentClock());
  EXPECT_EQ(r.status, PostStatus::kFileError);
  // A missing directory gives 3, unlike the 2 for a missing file, and the error names the header
  // file as the one that failed. The text is short, so the empty temporary directory argument
  // plays no part.
  EXPECT_EQ(r.error, 3);
  EXPECT_NE(r.file.find("base.jhr"), std::string::npos);
}

} // namespace
} // namespace zevano::msgbase
