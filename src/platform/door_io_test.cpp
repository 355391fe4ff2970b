// The door's caller line, local terminal and key decoding.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/line.h"
#include "platform/local_terminal.h"

namespace zevano::platform {
namespace {

using namespace std::string_literals;

std::optional<LocalKey> Decode(std::string_view bytes, std::uint64_t later_ms = 1000) {
  KeyDecoder d;
  d.Feed(bytes, 0);
  auto k = d.Next(0);
  if (!k)
    k = d.Next(later_ms);
  return k;
}

TEST(KeyDecoder, TerminalSequencesBecomePcKeys) {
  struct Case {
    std::string bytes;
    LocalKey key;
  };
  const Case cases[] = {
      {"a", {'a', 0}},
      {"\r", {'\r', 0}},
      {"\x7f", {0x08, 0}}, // the Backspace key
      {"\0"s, {0, 0x03}},  // Ctrl-@ is the extended NUL key, never a key without a code
      {"\x1b"
       "a",
       {0, 0x1E}}, // Alt-A
      {"\x1b"
       "C",
       {0, 0x2E}}, // Alt-C, either case
      {"\x1bq", {0, 0x10}},
      {"\x1b"
       "1",
       {0, 0x78}},
      {"\x1bOP", {0, scan::kF1}},
      {"\x1bOS", {0, 0x3E}},
      {"\x1b[11~", {0, scan::kF1}},
      {"\x1b[15~", {0, 0x3F}},
      {"\x1b[17~", {0, 0x40}},
      {"\x1b[21~", {0, scan::kF10}},
      {"\x1b[[A", {0, scan::kF1}}, // Linux console
      {"\x1b[1;3P", {0, scan::kAltF1}},
      {"\x1b[21;3~", {0, 0x71}}, // Alt-F10
      {"\x1b\x1bOP", {0, scan::kAltF1}},
      {"\x1b[1;5P", {0, scan::kCtrlF1}},
      {"\x1b[1;2P", {0, scan::kShiftF1}},
      {"\x1b[A", {0, scan::kUp}},
      {"\x1bOB", {0, scan::kDown}},
      {"\x1b[C", {0, scan::kRight}},
      {"\x1b[D", {0, scan::kLeft}},
      {"\x1b[H", {0, scan::kHome}},
      {"\x1b[1~", {0, scan::kHome}},
      {"\x1b[F", {0, scan::kEnd}},
      {"\x1b[4~", {0, scan::kEnd}},
      {"\x1b[5~", {0, scan::kPgUp}},
      {"\x1b[6~", {0, scan::kPgDn}},
      {"\x1b[2~", {0, scan::kIns}},
      {"\x1b[3~", {0, scan::kDel}},
      {"\x1b[5;5~", {0, scan::kCtrlPgUp}},
      {"\x1b[6;5~", {0, scan::kCtrlPgDn}},
      {"\x1b[1;5D", {0, scan::kCtrlLeft}},
      {"\x1b[1;5C", {0, scan::kCtrlRight}},
      {"\x1b[Z", {0, scan::kShiftTab}},
      {"\xc3\xa4", {0x84, 0}},     // ä
      {"\xe2\x96\x91", {0xB0, 0}}, // light shade
      {"\x1b", {0x1B, 0}},         // alone, after the timeout
      {"\x1bO", {0, 0x18}},        // ESC O alone is Alt-O
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const auto k = Decode(c.bytes);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(int(k->ch), int(c.key.ch));
    EXPECT_EQ(int(k->scan), int(c.key.scan));
  }
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeoutAndUnknownSequencesVanish) {
  KeyDecoder d(50);
  d.Feed("\x1b", 100);
  EXPECT_FALSE(d.Next(120).has_value());
  EXPECT_EQ(d.PendingMs(120), 30);
  EXPECT_EQ(d.Next(150), (LocalKey{0x1B, 0}));
  EXPECT_EQ(d.PendingMs(150), -1);
  d.Feed("\x1b[99~x\x1b[1;5Qy", 200); // unknown key: nothing; Ctrl-F2
  EXPECT_EQ(d.Next(200), (LocalKey{'x', 0}));
  EXPECT_EQ(d.Next(200), (LocalKey{0, 0x5F}));
  EXPECT_EQ(d.Next(200), (LocalKey{'y', 0}));
  d.Feed("\x1b[" + std::string(40, '1'), 300); // never ends: not a key, and not held for ever
  for (int i = 0; i < 50; ++i)
    (void)d.Next(400);
  EXPECT_EQ(d.PendingMs(400), -1);
}

TEST(Line, SocketLineSendsReceivesAndSeesTheHangUp) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  auto line = OpenLine("fd:" + std::to_string(sv[0]));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->Carrier());
  line->Send("hello\xfe");
  char buf[16] = {};
  ASSERT_EQ(::read(sv[1], buf, sizeof buf), 6);
  EXPECT_EQ(std::string(buf, 6), "hello\xfe");
  EXPECT_FALSE(line->ByteWaiting());
  ASSERT_EQ(::write(sv[1], "ab", 2), 2);
  EXPECT_TRUE(WaitReadable({line->PollDescriptor()}, 1000, CurrentClock()));
  EXPECT_EQ(line->ReadByte(), 'a');
  EXPECT_EQ(line->ReadByte(), 'b');
  EXPECT_FALSE(line->ReadByte().has_value());
  EXPECT_TRUE(line->OutputEmpty());
  ASSERT_EQ(::write(sv[1], "z", 1), 1);
  ::close(sv[1]); // the caller hangs up: the carrier is gone at once
  EXPECT_FALSE(line->Carrier());
  line->Send("into the void"); // no SIGPIPE, no error
  line->Close();
  ::close(sv[0]);
}

TEST(Line, LoweringDtrOnASocketHangsUp) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  auto line = OpenLine("fd:" + std::to_string(sv[0]));
  ASSERT_NE(line, nullptr);
  line->SetDtr(false);
  EXPECT_FALSE(line->Carrier());
  char c;
  EXPECT_EQ(::read(sv[1], &c, 1), 0); // the peer sees the end
  line->Close();
  ::close(sv[0]);
  ::close(sv[1]);
}

TEST(Line, BadSpecsOpenNothing) {
  EXPECT_EQ(OpenLine("fd:99999"), nullptr);
  EXPECT_EQ(OpenLine("fd:x"), nullptr);
  EXPECT_EQ(OpenLine("/nonexistent/ttyS9"), nullptr);
}

// Whether a descriptor (standard error) would write onto the caller's line, by every name the
// line can have.
TEST(Line, DescriptorReachesTheLineByAnyNameOfTheSameEndpoint) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  const int pty_a = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
  const int pty_b = ::open(slave.c_str(), O_RDWR | O_NOCTTY); // a second open of the same pty
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const int sock_dup = ::dup(sv[0]);
  char file_name[] = "/tmp/zevano_reach_XXXXXX";
  const int file = ::mkstemp(file_name);
  ASSERT_GE(file, 0);
  ::unlink(file_name);
  const int out_dup = ::dup(STDOUT_FILENO);
  int closed = ::dup(file);
  ::close(closed);
  const std::string sock = "fd:" + std::to_string(sv[0]);
  struct Case {
    int fd;
    std::string line;
    bool reaches;
  };
  const Case cases[] = {
      {pty_a, slave, true},
      {pty_b, "fd:" + std::to_string(pty_a), true},
      {pty_a, sock, false},
      {sock_dup, sock, true},
      {sv[1], sock, false}, // the other end is the caller's side, not the line
      {file, sock, false},
      {file, slave, false},
      {out_dup, "stdio", true},
      {out_dup, "", true},
      {file, "stdio", false},
      {file, "fd:x", false},
      {file, "/nonexistent/ttyS9", false},
      {closed, sock, true}, // not open: its number may be anybody's later
  };
  for (const Case &c : cases)
    EXPECT_EQ(DescriptorReachesLine(c.fd, c.line), c.reaches) << c.fd << " on " << c.line;
  for (const int fd : {pty_a, pty_b, sv[0], sv[1], sock_dup, file, out_dup, master})
    ::close(fd);
}

TEST(Line, TtyIsMadeRawAndGivenBack) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  const int keep = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
  termios before{};
  ASSERT_EQ(::tcgetattr(keep, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    auto line = OpenLine(slave);
    ASSERT_NE(line, nullptr);
    termios raw{};
    ASSERT_EQ(::tcgetattr(keep, &raw), 0);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO));
    EXPECT_EQ(::cfgetospeed(&raw), ::cfgetospeed(&before));
    ASSERT_EQ(::write(master, "\r", 1), 1);
    ASSERT_TRUE(WaitReadable({line->PollDescriptor()}, 1000, CurrentClock()));
    EXPECT_EQ(line->ReadByte(), '\r'); // no CR to LF translation
    EXPECT_TRUE(line->Carrier());
    line->Close();
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(keep, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  ::close(keep);
  ::close(master);
}

TEST(LocalTerminal, RendersCodePage437AsUtf8AndReadsKeys) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  auto term = OpenLocalTerminal(slave);
  ASSERT_NE(term, nullptr);
  auto drain = [&] {
    std::string out;
    char buf[8192];
    while (WaitReadable({master}, 100, CurrentClock())) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0)
        break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  };
  drain();
  ScreenCells cells{};
  cells[0] = ScreenCell{0xFE, 0x0E};
  cells[1] = ScreenCell{'A', 0x1F};
  term->Render(cells, 3, 1);
  std::string out = drain();
  EXPECT_NE(out.find("\x1b[0;93;40m\xe2\x96\xa0"), std::string::npos); // yellow box
  EXPECT_NE(out.find("\x1b[0;97;44mA"), std::string::npos);
  EXPECT_NE(out.find("\x1b[1;3H"), std::string::npos);
  term->Render(cells, 3, 1); // nothing changed: nothing written
  EXPECT_EQ(drain(), "");
  ASSERT_EQ(::write(master, "\x1b[A", 3), 3);
  ASSERT_TRUE(WaitReadable({term->PollDescriptor()}, 1000, CurrentClock()));
  EXPECT_EQ(term->ReadKey(), (LocalKey{0, scan::kUp}));
  term->Close();
  EXPECT_NE(drain().find("\x1b[?25h"), std::string::npos);
  ::close(master);
}

} // namespace
} // namespace zevano::platform
