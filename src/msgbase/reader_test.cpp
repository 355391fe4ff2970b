/*
 * Checks that the base readers survive damaged input. The writers first make small bases in a
 * temporary directory; the files are then read into strings, and each damaged variant is cut or
 * patched in memory and parsed from there. Cut tests parse the undamaged base first, so later
 * problems must come from the cut. The last test decodes hand-built Hudson records instead.
 */
#include <gtest/gtest.h>

#include "msgbase/hudson_format.h"
#include "msgbase/hudson_writer.h"
#include "msgbase/jam_format.h"
#include "msgbase/jam_message_base.h"
#include "records/version.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace zevano::msgbase {
namespace {

using testing::ReadFileBytes;

// The span borrows the string's bytes, so the string must outlive it. A temporary passed inside a
// parse call lives until that full expression ends.
std::span<const std::uint8_t> Bytes(const std::string &s) {
  return {reinterpret_cast<const std::uint8_t *>(s.data()), s.size()};
}

OutgoingMessage Message(std::string to, std::size_t text_size) {
  OutgoingMessage m;
  m.from = ZEVANO_PROGRAM_VERSION;
  m.to = std::move(to);
  m.subject = "Deine Telefonkosten";
  m.text = std::string(text_size, 'q');
  return m;
}

// A real base cut at every length: the readers report what is missing and never read past
// the bytes they were given (the sanitizers watch that).
TEST(ReaderTest, JamBaseCutAnywhere) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  testing::TempDir dir;
  const std::string base = dir / "b";
  ASSERT_TRUE(WriteJamMessage(base, Message("A", 10), {}, clock).ok());
  ASSERT_TRUE(WriteJamMessage(base, Message("B", 300), {}, clock).ok());
  const std::string jhr = ReadFileBytes(base + kJamHeaderExt);
  const std::string jdt = ReadFileBytes(base + kJamTextExt);
  const std::string jdx = ReadFileBytes(base + kJamIndexExt);
  // The order is header, text, index. Bytes gives them all the same type, so swapped files would
  // still compile.
  const JamBaseContents whole = ParseJamBase({Bytes(jhr), Bytes(jdt), Bytes(jdx)});
  ASSERT_EQ(whole.messages.size(), 2u);
  EXPECT_TRUE(whole.problems.empty());

  for (std::size_t n = 0; n < jhr.size(); ++n) {
    const std::string cut = jhr.substr(0, n);
    const JamBaseContents c = ParseJamBase({Bytes(cut), Bytes(jdt), Bytes(jdx)});
    EXPECT_FALSE(c.problems.empty()) << n;
    EXPECT_LE(c.messages.size(), 2u);
  }
  // The index still lists both messages, so lost text must be reported. No message may return more
  // text than the n bytes left.
  for (std::size_t n = 0; n < jdt.size(); ++n) {
    const std::string cut = jdt.substr(0, n);
    const JamBaseContents c = ParseJamBase({Bytes(jhr), Bytes(cut), Bytes(jdx)});
    EXPECT_FALSE(c.problems.empty()) << n;
    for (const JamMessage &m : c.messages)
      EXPECT_LE(m.text.size(), n);
  }
  // The index sets the message count, and a partial record at its end counts for nothing: with
  // 8-byte records, n = 15 gives one message.
  for (std::size_t n = 0; n < jdx.size(); ++n) {
    const std::string cut = jdx.substr(0, n);
    const JamBaseContents c = ParseJamBase({Bytes(jhr), Bytes(jdt), Bytes(cut)});
    EXPECT_EQ(c.messages.size(), n / kJamIndexRecordSize);
  }
}

TEST(ReaderTest, JamHostileLengthsAndOffsets) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  testing::TempDir dir;
  const std::string base = dir / "b";
  ASSERT_TRUE(WriteJamMessage(base, Message("A", 10), {}, clock).ok());
  const std::string jhr = ReadFileBytes(base + kJamHeaderExt);
  const std::string jdt = ReadFileBytes(base + kJamTextExt);
  const std::string jdx = ReadFileBytes(base + kJamIndexExt);
  // Overwrites four bytes in little-endian order, so 10 becomes 0A 00 00 00. The string is taken
  // by value, which keeps the original intact for the next case; at + 4 must not exceed its size.
  auto patched = [](std::string s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  struct Case {
    const char *what;
    std::string jhr, jdx;
  };
  // The message header starts at 1024, behind the base header, and its first subfield 76 bytes
  // later; in the index, the header offset is at byte 4. The huge values also probe 32-bit
  // overflow: text offset 0xFFFFFFFF plus length 10 wraps to 9, which would look like a place
  // inside the text file.
  const Case cases[] = {
      {"subfield length huge", patched(jhr, 1024 + 8, 0xFFFFFFF0), jdx},
      {"one subfield's length huge", patched(jhr, 1024 + 76 + 4, 0xFFFFFFFF), jdx},
      {"text offset huge", patched(jhr, 1024 + 60, 0xFFFFFFFF), jdx},
      {"text length huge", patched(jhr, 1024 + 64, 0xFFFFFFFF), jdx},
      {"header offset beyond the file", jhr, patched(jdx, 4, 0x7FFFFFFF)},
      {"header offset inside the base header", jhr, patched(jdx, 4, 10)},
      {"header offset at the last byte", jhr,
       patched(jdx, 4, static_cast<std::uint32_t>(jhr.size() - 1))},
  };
  for (const Case &c : cases) {
    const JamBaseContents r = ParseJamBase({Bytes(c.jhr), Bytes(jdt), Bytes(c.jdx)});
    EXPECT_FALSE(r.problems.empty()) << c.what;
  }
  // A deleted index entry is no message and no problem.
  const std::string deleted = patched(patched(jdx, 0, 0xFFFFFFFF), 4, 0xFFFFFFFF);
  // Both halves of the entry are 0xFFFFFFFF here. That marks a deletion, whereas the offset
  // 0x7FFFFFFF above had to be reported.
  const JamBaseContents r = ParseJamBase({Bytes(jhr), Bytes(jdt), Bytes(deleted)});
  EXPECT_TRUE(r.messages.empty());
  EXPECT_TRUE(r.problems.empty());
}

TEST(ReaderTest, HudsonBaseCutAnywhere) {
  testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
  testing::TempDir dir;
  // The empty Hudson base is laid out by hand: a zeroed MSGINFO.BBS of full size and four empty
  // files.
  testing::WriteFileBytes(dir / kMsgInfoName, std::string(kMsgInfoSize, '\0'));
  for (const char *name : {kMsgIdxName, kMsgToIdxName, kMsgTxtName, kMsgHdrName})
    testing::WriteFileBytes(dir / name, "");
  ASSERT_TRUE(WriteHudsonMessage(dir.path(), 1, Message("A", 10), clock).ok());
  ASSERT_TRUE(WriteHudsonMessage(dir.path(), 2, Message("B", 600), clock).ok());
  const std::string info = ReadFileBytes(dir / kMsgInfoName);
  const std::string idx = ReadFileBytes(dir / kMsgIdxName);
  const std::string to = ReadFileBytes(dir / kMsgToIdxName);
  const std::string hdr = ReadFileBytes(dir / kMsgHdrName);
  const std::string txt = ReadFileBytes(dir / kMsgTxtName);
  const HudsonBaseContents whole =
      ParseHudsonBase({Bytes(info), Bytes(idx), Bytes(to), Bytes(hdr), Bytes(txt)});
  ASSERT_EQ(whole.messages.size(), 2u);
  EXPECT_TRUE(whole.problems.empty());
  // 600 bytes span three blocks (255 + 255 + 90), so this also checks that they are joined in
  // order.
  EXPECT_EQ(whole.messages[1].text, std::string(600, 'q'));

  // A step of 7 does not divide the 256-byte block, so the cuts fall at shifting places within
  // blocks. The last one removes only unused bytes behind the final 90 and must still be reported.
  for (std::size_t n = 0; n < txt.size(); n += 7) {
    const std::string cut = txt.substr(0, n);
    const HudsonBaseContents c =
        ParseHudsonBase({Bytes(info), Bytes(idx), Bytes(to), Bytes(hdr), Bytes(cut)});
    EXPECT_FALSE(c.problems.empty()) << n;
  }
  // Only whole headers count as messages. MSGINFO.BBS is cut as well, since the remainder is below
  // its full size, so a problem is due even when n falls on a header boundary.
  for (std::size_t n = 0; n < hdr.size(); ++n) {
    const std::string cut = hdr.substr(0, n);
    const HudsonBaseContents c = ParseHudsonBase(
        {Bytes(info.substr(0, n % kMsgInfoSize)), Bytes(idx), Bytes(to), Bytes(cut), Bytes(txt)});
    EXPECT_EQ(c.messages.size(), n / kMsgHdrSize);
    EXPECT_FALSE(c.problems.empty());
  }
  // A header whose blocks lie beyond MSGTXT.BBS.
  std::string bad = hdr;
  // Bytes 8 and 9 hold the first header's start block, which becomes 65535.
  bad[8] = '\xFF';
  bad[9] = '\xFF';
  const HudsonBaseContents c =
      ParseHudsonBase({Bytes(info), Bytes(idx), Bytes(to), Bytes(bad), Bytes(txt)});
  // The message stays listed with an empty text; the damage shows only in the problems.
  ASSERT_EQ(c.messages.size(), 2u);
  EXPECT_EQ(c.messages[0].text, "");
  EXPECT_FALSE(c.problems.empty());
}

TEST(ReaderTest, ShortTextLengthBytesBeyondTheirFieldAreClamped) {
  std::string hdr(kMsgHdrSize, '\0');
  hdr[27] = '\xFF';  // time: capacity 5
  hdr[114] = '\xFF'; // subject: capacity 72, the last field of the record
  // The subject's length byte claims 255, but 114 + 1 + 72 already reaches the record's end at
  // 187; following the claim would read up to 370.
  const auto h = DecodeHudsonHeader(Bytes(hdr));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->post_time.size(), 5u);
  EXPECT_EQ(h->subject.size(), 72u);
  // One byte short of a full record gives no result at all, rather than a partly filled one.
  EXPECT_FALSE(DecodeHudsonHeader(Bytes(hdr.substr(0, kMsgHdrSize - 1))));
  EXPECT_FALSE(DecodeMsgInfo(Bytes(std::string(kMsgInfoSize - 1, '\0'))));
}

} // namespace
} // namespace zevano::msgbase
