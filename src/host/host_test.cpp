/*
 * Checks, without opening a socket, the drop file's text, name cleaning, the telnet exchange, the
 * line editor, the node table and the command line. Several tests walk a table of inputs with
 * their expected results and name the input when one fails. Telnet bytes are written as plain
 * numbers, so a wrong constant in the code under test shows up here. Objects that remember earlier
 * input are made anew for each case of a table.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/door32.h"
#include "host/host_options.h"
#include "host/node_table.h"
#include "host/telnet.h"

namespace zevano::host {
namespace {

// Takes ints so that a byte such as 255 can be written without a narrowing error for char, and
// keeps zero bytes, at which a C string would end.
std::string Iac(std::initializer_list<int> bytes) {
  std::string s;
  for (const int b : bytes)
    s.push_back(static_cast<char>(b));
  return s;
}

TEST(Door32, ElevenLinesInTheirOrder) {
  Door32Fields f;
  f.handle = 7;
  f.bbs_id = "zevhost 2.15g";
  f.real_name = "Hans Meier";
  f.alias = "Hansi";
  f.security = 20;
  f.minutes_left = 45;
  f.emulation = Emulation::kAvatar;
  f.node = 3;
  EXPECT_EQ(
      Door32Text(f),
      "2\r\n7\r\n38400\r\nzevhost 2.15g\r\n1\r\nHans Meier\r\nHansi\r\n20\r\n45\r\n2\r\n3\r\n");
}

// Written as given, the name would fill lines[5] to lines[7] and put 65535 where the security
// level belongs. With the breaks dropped its digits run on into the name, and lines[7] keeps the
// default 100.
TEST(Door32, ALineBreakInANameCannotShiftTheFields) {
  Door32Fields f;
  f.handle = 4;
  f.real_name = "Eve\r\n0\r\n65535";
  f.alias = f.real_name;
  const std::string text = Door32Text(f);
  std::vector<std::string> lines;
  for (std::size_t at = 0, next; (next = text.find("\r\n", at)) != std::string::npos; at = next + 2)
    lines.push_back(text.substr(at, next - at));
  ASSERT_EQ(lines.size(), 11u) << text;
  EXPECT_EQ(lines[5], "Eve065535");
  EXPECT_EQ(lines[7], "100");
}

// Blanks and tabs in a row become one blank, and those at the ends go. An escape sequence loses
// only its ESC byte, so "[2J" stays as text, while the three bytes 0xFF, 0xFB and 1 between A and
// B all vanish.
TEST(CallerName, CleanedToPrintableTextOfLimitedLength) {
  const struct {
    std::string raw, clean;
  } cases[] = {
      {"Hans Meier", "Hans Meier"},
      {"  Hans   Meier  ", "Hans Meier"},
      {"Hans\tMeier", "Hans Meier"},
      {"Ha\x1b[2Jns", "Ha[2Jns"},             // no terminal codes
      {"J\xC3\xBCrgen", "Jrgen"},             // UTF-8 bytes go
      {Iac({'A', 0xFF, 0xFB, 1, 'B'}), "AB"}, // as do telnet bytes
      {"\r\n\x07", ""},
      {std::string(50, 'x'), std::string(kMaxCallerName, 'x')},
      {std::string(34, 'x') + " y", std::string(34, 'x')}, // no blank left at the cut
  };
  for (const auto &c : cases)
    EXPECT_EQ(CleanCallerName(c.raw), c.clean) << c.raw;
}

TEST(Telnet, NegotiationAsBbsesSendIt) {
  EXPECT_EQ(NegotiationBytes(),
            Iac({255, 251, 1, 255, 251, 3, 255, 253, 3, 255, 251, 0, 255, 253, 0, 255, 254, 34}));
}

// What real clients answered to the host's questions (DO TTYPE, DO NEW-ENVIRON, WILL CHARSET
// after the line's set-up), recorded from a capturing server on 127.0.0.1 with LANG=de_DE.UTF-8
// and TERM=xterm-256color (telnet) or TERM=xterm (plink) in their environment:
//   Debian 12 telnet (netkit 0.17): WILL TTYPE, WILL NEW-ENVIRON, DONT CHARSET; TTYPE IS the
//     upper-cased TERM; NEW-ENVIRON IS lists LANG and LC_ALL as USERVARs without a value (it
//     sends only variables exported with "environ export").
//   PuTTY's plink 0.78 (-telnet): WILL NAWS, WILL TSPEED, WILL TTYPE, WILL NEW-ENVIRON, DONT
//     CHARSET; TTYPE IS XTERM; NEW-ENVIRON IS only VAR USER with its value, whatever is asked.
// Neither tells the character set: the door then asks the terminal.
const std::string kDebianTelnetAnswers =
    Iac({255, 253, 1,   255, 253, 3,   255, 251, 3,   255, 253, 0,   255, 251,
         0,   255, 251, 24,  255, 251, 39,  255, 254, 42,  255, 250, 24,  0}) +
    "XTERM-256COLOR" + Iac({255, 240, 255, 250, 39, 0, 3}) + "LANG" + Iac({3}) + "LC_ALL" +
    Iac({3}) + "LANG" + Iac({255, 240});
// WILL NAWS (31) and WILL TSPEED (32) at the front answer nothing the host asked and must draw no
// reply. USER=root is neither LANG nor LC_ALL, so the environment gives no fact.
const std::string kPlinkAnswers =
    Iac({255, 251, 31,  255, 251, 32,  255, 251, 24,  255, 251, 39,  255, 253, 1,   255, 251,
         3,   255, 253, 3,   255, 253, 0,   255, 251, 0,   255, 254, 42,  255, 250, 24,  0}) +
    "XTERM" + Iac({255, 240, 255, 250, 39, 0, 0}) + "USER" + Iac({1}) + "root" + Iac({255, 240});

// Feeds each client's answers to a negotiation and checks the requests it sends back, whether it
// is finished, and the hint drawn from the facts. The cases expect it finished once all three
// questions are answered and each consent has been followed by its subnegotiation.
TEST(Telnet, TerminalQuestionsAndWhatTheAnswersTell) {
  EXPECT_EQ(TerminalQuestions(), Iac({255, 253, 24, 255, 253, 39, 255, 251, 42}));
  struct Case {
    const char *name;
    std::vector<std::string> reads; // the client's answers, as they arrive
    std::string requests;           // what the host sends back, all reads together
    bool done;
    std::optional<std::string> hint;
  };
  const std::string ttype_send = Iac({255, 250, 24, 1, 255, 240});
  // Both names are asked for as VAR (0) and as USERVAR (3); the cases below answer with either
  // kind.
  const std::string env_send = Iac({255, 250, 39, 1, 0}) + "LANG" + Iac({0}) + "LC_ALL" + Iac({3}) +
                               "LANG" + Iac({3}) + "LC_ALL" + Iac({255, 240});
  const std::string charset_request = Iac({255, 250, 42, 1}) + ";UTF-8;IBM437" + Iac({255, 240});
  const std::string will_both = Iac({255, 251, 24, 255, 251, 39});
  // In the LC_ALL case the value C hides LANG=de_DE.UTF-8 and names no character set, so there is
  // no hint. In the last case TTYPE is refused twice and NEW-ENVIRON once: that makes two answers,
  // CHARSET is still open and the negotiation is not done.
  const Case cases[] = {
      {"Debian telnet", {kDebianTelnetAnswers}, ttype_send + env_send, true, std::nullopt},
      {"plink", {kPlinkAnswers}, ttype_send + env_send, true, std::nullopt},
      {"LANG exported",
       {will_both + Iac({255, 252, 42}), Iac({255, 250, 24, 0}) + "xterm" +
                                             Iac({255, 240, 255, 250, 39, 0, 0}) + "LANG" +
                                             Iac({1}) + "de_DE.UTF-8" + Iac({255, 240})},
       ttype_send + env_send,
       true,
       "utf-8 NEW-ENVIRON LANG=de_DE.UTF-8"},
      {"LC_ALL wins over LANG",
       {Iac({255, 252, 24, 255, 251, 39, 255, 252, 42, 255, 250, 39, 0, 3}) + "LANG" + Iac({1}) +
        "de_DE.UTF-8" + Iac({3}) + "LC_ALL" + Iac({1}) + "C" + Iac({255, 240})},
       env_send,
       true,
       std::nullopt},
      {"CHARSET accepted",
       {Iac({255, 252, 24, 255, 252, 39, 255, 253, 42}),
        Iac({255, 250, 42, 2}) + "UTF-8" + Iac({255, 240})},
       charset_request,
       true,
       "utf-8 CHARSET UTF-8"},
      {"CHARSET IBM437 by a BBS terminal",
       {Iac({255, 251, 24, 255, 252, 39, 255, 253, 42, 255, 250, 42, 2}) + "IBM437" +
        Iac({255, 240, 255, 250, 24, 0}) + "SyncTERM" + Iac({255, 240})},
       ttype_send + charset_request,
       true,
       "cp437 CHARSET IBM437"},
      {"a BBS terminal by its name",
       {Iac({255, 251, 24, 255, 252, 39, 255, 252, 42, 255, 250, 24, 0}) + "ANSI-BBS" +
        Iac({255, 240})},
       ttype_send,
       true,
       "cp437 TTYPE ANSI-BBS"},
      {"consent without the subnegotiation yet",
       {will_both + Iac({255, 252, 42})},
       ttype_send + env_send,
       false,
       std::nullopt},
      {"answers twice count once",
       {Iac({255, 252, 24, 255, 252, 24, 255, 252, 39})},
       "",
       false,
       std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TerminalNegotiation n;
    std::string requests;
    // Each read in the table ends with a whole command, since Feed keeps no unfinished bytes for
    // the next call.
    for (const std::string &read : c.reads)
      requests += n.Feed(read);
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(n.Done(), c.done);
    EXPECT_EQ(CharsetHint(n.Facts()), c.hint);
  }
}

// The length covers whole commands at the front, and the answers count only WILL, WONT, DO and
// DONT. A TTYPE subnegotiation of 8 bytes followed by a WILL of 3 gives 11 bytes but one answer;
// an unfinished command is left out of both.
TEST(Telnet, LeadingCommandsStopAtDataAndUnfinishedCommands) {
  const struct {
    std::string bytes;
    std::size_t length;
    int answers;
  } cases[] = {
      {Iac({255, 253, 1, 255, 253, 3, 255, 251, 0}), 9, 3},
      {Iac({255, 253, 1, 'x', 255, 253, 3}), 3, 1},
      {Iac({255, 255, 255, 253, 1}), 0, 0}, // IAC IAC is the caller's 0xFF
      {Iac({255, 253}), 0, 0},              // the option is still to come
      {Iac({255, 250, 24, 0, 'x', 't', 255, 240, 255, 251, 3}), 11, 1},
      {Iac({255, 250, 24, 255, 255, 0, 255, 240}), 8, 0}, // IAC IAC inside a subnegotiation
      {Iac({255, 250, 24, 0, 'x'}), 0, 0},
      {Iac({255, 241, 'a'}), 2, 0}, // NOP
      {"hello", 0, 0},
  };
  for (const auto &c : cases) {
    // Starts at -1 so that a call that leaves the count unset does not pass for 0.
    int answers = -1;
    EXPECT_EQ(LeadingCommands(c.bytes, &answers), c.length) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(answers, c.answers) << ::testing::PrintToString(c.bytes);
  }
}

// The line is what was kept, the echo what goes back to the caller, and taken the number of bytes
// used up to the end of Enter. "Hans\rrest" takes 5, because the r after the CR is not part of
// Enter, while CR NUL and CR LF take 6. The case with a NUL gives its length, as a plain literal
// would end there.
TEST(TelnetLineEditor, TypedLinesWithCommandsRubOutsAndEnters) {
  const struct {
    std::string typed;
    std::string line;
    std::string echo;
    std::size_t taken;
  } cases[] = {
      {"Hans\r", "Hans", "Hans\r\n", 5},
      {std::string("Hans\r\0rest", 9), "Hans", "Hans\r\n", 6}, // CR NUL is one Enter
      {"Hans\r\nrest", "Hans", "Hans\r\n", 6},                 // so is CR LF
      {"Hans\rrest", "Hans", "Hans\r\n", 5},
      {"Hans\n", "Hans", "Hans\r\n", 5},
      {"Hanx\bs\r", "Hans", "Hanx\b \bs\r\n", 7},
      {"\x7f\x7fHa\x7fi\r", "Hi", "Ha\b \bi\r\n", 7}, // nothing to rub out at first
      {Iac({'H', 255, 253, 1, 'i', 255, 250, 24, 0, 'x', 255, 240, 255, 255, '\r'}), "Hi", "Hi\r\n",
       15},
      {"abcdefgh\r", "abcd", "abcd\r\n", 9}, // the limit
  };
  for (const auto &c : cases) {
    // A limit of 4 lets "Hans" just fit and cuts "abcdefgh" to "abcd"; all nine bytes are still
    // taken, but the surplus is not echoed.
    TelnetLineEditor editor(4);
    std::string echo;
    const std::size_t taken = editor.Feed(c.typed, echo);
    ASSERT_TRUE(editor.Line().has_value()) << ::testing::PrintToString(c.typed);
    EXPECT_EQ(*editor.Line(), c.line) << ::testing::PrintToString(c.typed);
    EXPECT_EQ(echo, c.echo) << ::testing::PrintToString(c.typed);
    EXPECT_EQ(taken, c.taken) << ::testing::PrintToString(c.typed);
  }
}

// Cuts the input at every byte, so the state of a command or an Enter has to last from one call to
// the next.
TEST(TelnetLineEditor, BytesComeOneAtATime) {
  TelnetLineEditor editor(35);
  std::string echo;
  const std::string typed = Iac({'E', 255, 251, 1, 'v', 'a', '\r', 0});
  for (std::size_t i = 0; i < typed.size(); ++i) {
    EXPECT_EQ(editor.Feed(typed.substr(i, 1), echo), 1u) << i;
    // Byte 6 is the CR: the line is there at once, without waiting to see whether a NUL or LF
    // follows. The NUL at 7 is still taken as part of that Enter.
    EXPECT_EQ(editor.Line().has_value(), i >= 6) << i;
  }
  EXPECT_EQ(*editor.Line(), "Eva");
  EXPECT_FALSE(editor.AfterCr());
  EXPECT_EQ(editor.Feed("x", echo), 0u);
  EXPECT_EQ(echo, "Eva\r\n");
}

TEST(NodeTable, LowestFreeNodeAndNodesGivenBack) {
  NodeTable nodes(3);
  EXPECT_EQ(nodes.Take(), 1);
  nodes.Assign(1, 100);
  EXPECT_EQ(nodes.Take(), 2);
  nodes.Assign(2, 200);
  EXPECT_EQ(nodes.Take(), 3); // taken before its process is there: never handed out twice
  EXPECT_EQ(nodes.Take(), std::nullopt);
  EXPECT_EQ(nodes.ReleasePid(100), 1);
  EXPECT_EQ(nodes.ReleasePid(100), std::nullopt);
  EXPECT_EQ(nodes.ReleasePid(999), std::nullopt);
  EXPECT_EQ(nodes.Take(), 1);
  nodes.Release(3);
  // Node 1 is taken again but has no process, so it is missing from Pids() while Empty() still
  // counts it.
  EXPECT_EQ(nodes.Pids(), std::vector<int>{200});
  EXPECT_FALSE(nodes.Empty());
  nodes.Release(1);
  nodes.ReleasePid(200);
  EXPECT_TRUE(nodes.Empty());
  // Free nodes the host cannot use (their folder planted, or a door of an earlier host still
  // there) are passed over and stay free.
  EXPECT_EQ(nodes.Take([](int node) { return node == 3; }), 3);
  EXPECT_EQ(nodes.Take([](int) { return false; }), std::nullopt);
  EXPECT_EQ(nodes.Take(), 1);
}

// The last --port has no value and would be refused if it stood before the --; behind it both
// words go to the door unchanged.
TEST(HostOptions, CommandLines) {
  std::string error;
  const auto o = ParseHostOptions({"--port",      "0",
                                   "--bind",      "0.0.0.0",
                                   "--nodes",     "2",
                                   "--dir",       "/srv/nodes",
                                   "--name",      " Hans\x01 Meier ",
                                   "--security",  "20",
                                   "--minutes",   "30",
                                   "--emulation", "avatar",
                                   "--door",      "/usr/bin/zevano-door",
                                   "--name-time", "90",
                                   "--",          "KURZ",
                                   "--port"},
                                  &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->port, 0);
  EXPECT_EQ(o->bind_address, "0.0.0.0");
  EXPECT_EQ(o->nodes, 2);
  EXPECT_EQ(o->node_root, "/srv/nodes");
  EXPECT_EQ(o->caller_name, "Hans Meier");
  EXPECT_EQ(o->security, 20);
  EXPECT_EQ(o->minutes_left, 30);
  EXPECT_EQ(o->emulation, Emulation::kAvatar);
  EXPECT_EQ(o->door, "/usr/bin/zevano-door");
  EXPECT_EQ(o->name_seconds, 90);
  EXPECT_EQ(o->door_args, (std::vector<std::string>{"KURZ", "--port"}));

  const auto defaults = ParseHostOptions({}, &error);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->bind_address, "127.0.0.1"); // this machine only, unless asked
  EXPECT_EQ(defaults->port, 2323);
  EXPECT_TRUE(defaults->caller_name.empty());
  EXPECT_EQ(defaults->name_seconds, 60);
  EXPECT_TRUE(defaults->door_args.empty());
}

// A reason is matched in part, so its wording may change around the piece given. An unknown option
// at the end of the line is reported as unknown and not as lacking a value.
TEST(HostOptions, WrongCommandLinesAreRefusedWithTheReason) {
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"--port", "65536"}, "--port"},
      {{"--port", "12x"}, "--port"},
      {{"--port"}, "--port needs a value"},
      {{"--nodes", "0"}, "--nodes"},
      {{"--name", "\x01\x02"}, "no printable characters"},
      {{"--emulation", "rip"}, "--emulation"},
      {{"--minutes", "-5"}, "--minutes"},
      {{"--name-time", "0"}, "--name-time"},
      {{"KURZ"}, "unknown argument 'KURZ'"},
      {{"--colour", "on"}, "unknown argument '--colour'"},
      {{"--port", "0", "--colour"}, "unknown argument '--colour'"},
  };
  for (const auto &c : cases) {
    std::string error;
    EXPECT_FALSE(ParseHostOptions(c.args, &error)) << c.args[0];
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

} // namespace
} // namespace zevano::host
