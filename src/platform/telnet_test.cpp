// The telnet protocol on the caller's line: what reaches the door as keys, what is answered,
// and the line that carries it.
#include <gtest/gtest.h>

#include <string>

#include "platform/telnet.h"
#include "platform/telnet_line.h"
#include "testing/fake_clock.h"
#include "testing/fake_line.h"

namespace zevano::platform {
namespace {

using namespace std::string_literals;

const std::string kIac = "\xFF";
const std::string kWill = "\xFF\xFB";
const std::string kWont = "\xFF\xFC";
const std::string kDo = "\xFF\xFD";
const std::string kDont = "\xFF\xFE";
const std::string kSb = "\xFF\xFA";
const std::string kSe = "\xFF\xF0";
constexpr char kEcho = '\x01';
constexpr char kSga = '\x03';
constexpr char kTtype = '\x18';
constexpr char kNaws = '\x1F';

struct Result {
  std::string data;
  std::string replies;
};

// Fed in pieces cut at the given places (none: at once).
Result FeedCut(TelnetReceiver &r, std::string_view bytes, std::initializer_list<std::size_t> cuts) {
  Result out;
  std::size_t from = 0;
  auto feed = [&](std::size_t to) {
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.data()) + from;
    r.Feed(std::span(p, to - from), out.data, out.replies);
    from = to;
  };
  for (std::size_t cut : cuts)
    feed(cut);
  feed(bytes.size());
  return out;
}

Result Feed(std::string_view bytes) {
  TelnetReceiver r;
  return FeedCut(r, bytes, {});
}

TEST(TelnetReceiver, KeysCommandsAndAnswers) {
  struct Case {
    const char *what;
    std::string in;
    std::string data;
    std::string replies;
  };
  const Case cases[] = {
      {"plain keys", "ab1 ", "ab1 ", ""},
      {"a doubled 0xFF is one 0xFF", "a" + kIac + kIac + "b",
       "a\xFF"
       "b",
       ""},
      {"CR NUL is Enter", "a\r\0b"s, "a\rb", ""},
      {"CR LF is Enter", "a\r\nb", "a\rb", ""},
      {"two Enters", "\r\n\r\0"s, "\r\r", ""},
      {"CR before a key", "\rx", "\rx", ""},
      {"a lone LF and NUL stay keys", "\n\0"s, "\n\0"s, ""},
      {"a NUL after a doubled 0xFF", kIac + kIac + "\0"s, "\xFF\0"s, ""},
      {"NOP, GA, AYT, break are no keys",
       "a" + kIac + "\xF1" + kIac + "\xF9" + kIac + "\xF6" + kIac + "\xF3" + "b", "ab", ""},
      {"DO ECHO agreed", kDo + kEcho, "", kWill + kEcho},
      {"DO SGA agreed", kDo + kSga, "", kWill + kSga},
      {"DO BINARY agreed", kDo + '\0', "", kWill + '\0'},
      {"WILL BINARY agreed", kWill + '\0', "", kDo + '\0'},
      {"DO TTYPE refused", kDo + kTtype, "", kWont + kTtype},
      {"WILL NAWS refused", kWill + kNaws, "", kDont + kNaws},
      {"WILL ECHO refused: the caller does not echo", kWill + kEcho, "", kDont + kEcho},
      {"DONT ECHO acknowledged", kDont + kEcho, "", kWont + kEcho},
      {"WONT TTYPE acknowledged", kWont + kTtype, "", kDont + kTtype},
      {"a request repeated is answered once",
       kDo + kEcho + kDo + kEcho + kWill + kNaws + kWill + kNaws, "",
       kWill + kEcho + kDont + kNaws},
      {"no answer to what is already confirmed",
       kDo + kTtype + kDont + kTtype + kWill + kNaws + kWont + kNaws, "",
       kWont + kTtype + kDont + kNaws},
      {"a change of mind is followed", kDo + kEcho + kDont + kEcho + kDo + kEcho, "",
       kWill + kEcho + kWont + kEcho + kWill + kEcho},
      // The terminal type reply that once set the caller's netmail choice.
      {"subnegotiation", "n" + kSb + kTtype + "\0XTERM-256COLOR"s + kSe + "j", "nj", ""},
      {"0xFF doubled inside a subnegotiation",
       kSb + kNaws + "\0\x50"s + kIac + kIac + "\x19"s + kSe + "x", "x", ""},
      {"a subnegotiation without its end stops at the next command",
       kSb + kTtype + "abc" + kWill + kNaws + "k", "k", kDont + kNaws},
  };
  for (const Case &c : cases) {
    const Result r = Feed(c.in);
    EXPECT_EQ(r.data, c.data) << c.what;
    EXPECT_EQ(r.replies, c.replies) << c.what;
  }
}

TEST(TelnetReceiver, SplitAnywhereGivesTheSameResult) {
  const std::string stream = "a\r" + kDo + kEcho + "\0b"s + kIac + kIac + kSb + kTtype + "\0ANSI"s +
                             kSe + "\r\n" + kWill + kNaws + "c" + kIac;
  const Result whole = Feed(stream);
  EXPECT_EQ(whole.data, "a\rb\xFF\rc");
  EXPECT_EQ(whole.replies, kWill + kEcho + kDont + kNaws);
  for (std::size_t i = 1; i < stream.size(); ++i) {
    for (std::size_t j = i; j < stream.size(); ++j) {
      TelnetReceiver r;
      const Result cut = FeedCut(r, stream, {i, j});
      EXPECT_EQ(cut.data, whole.data) << "cut at " << i << " and " << j;
      EXPECT_EQ(cut.replies, whole.replies) << "cut at " << i << " and " << j;
    }
  }
}

TEST(TelnetEscape, DoublesEvery0xFF) {
  EXPECT_EQ(TelnetEscape("a\xFF\xFF"
                         "b\xFE"),
            "a\xFF\xFF\xFF\xFF"
            "b\xFE");
  EXPECT_EQ(TelnetEscape(""), "");
}

TEST(TelnetLine, AnswersOnTheLineAndPassesOnlyKeys) {
  testing::FakeClock clock(testing::At(2026, 3, 4, 10, 0, 0));
  auto raw = std::make_unique<testing::FakeLine>(clock);
  testing::FakeLine &fake = *raw;
  const std::unique_ptr<Line> line = MakeTelnetLine(std::move(raw));
  // Commands alone: no key waiting, the answer is sent.
  fake.Type(kDo + kTtype + kSb + kTtype + "\0VT100"s + kSe);
  EXPECT_FALSE(line->ByteWaiting());
  EXPECT_EQ(fake.TakeSent(), kWont + kTtype);
  fake.Type("\xFF\xFF\r\0"s);
  EXPECT_EQ(line->ReadByte(), 0xFF);
  EXPECT_EQ(line->ReadByte(), '\r');
  EXPECT_EQ(line->ReadByte(), std::nullopt);
  line->Send("\xDB\xFF\xDB");
  EXPECT_EQ(fake.TakeSent(), "\xDB\xFF\xFF\xDB");
  fake.carrier = false;
  EXPECT_FALSE(line->Carrier());
}

} // namespace
} // namespace zevano::platform
