// Messages written by the JAM writer, read back through jamnntpd, an NNTP server that serves JAM
// bases with its own JAM library (Debian's jamnntpd, built by scripts/build-jamnntpd.sh). The
// server runs on 127.0.0.1 on a free port with configuration files of the test's own and is stopped
// at the end.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jamnntpd_client.h"
#include "msgbase/jam_format.h"
#include "msgbase/jam_message_base.h"
#include "platform/file.h"
#include "records/version.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace zevano::msgbase {
namespace {

using e2e::FindJamnntpd;
using e2e::JamNntpServer;
using e2e::NntpClient;
using e2e::ShownLines;

struct Article {
  std::map<std::string, std::string> headers;
  std::vector<std::string> body;
};

std::optional<Article> FetchArticle(NntpClient &nntp, int number) {
  const std::string status = nntp.Command("ARTICLE " + std::to_string(number));
  if (status.rfind("220 ", 0) != 0)
    return std::nullopt;
  auto lines = nntp.Block();
  if (!lines)
    return std::nullopt;
  Article a;
  std::size_t i = 0;
  for (; i < lines->size() && !(*lines)[i].empty(); ++i) {
    const std::string &h = (*lines)[i];
    const auto colon = h.find(": ");
    if (colon != std::string::npos)
      a.headers[h.substr(0, colon)] = h.substr(colon + 2);
  }
  // format=flowed: a line ending in a space goes on in the next one; a leading space was added.
  std::string pending;
  for (++i; i < lines->size(); ++i) {
    std::string line = (*lines)[i];
    if (!line.empty() && line[0] == ' ')
      line.erase(0, 1);
    pending += line;
    if (!line.empty() && line.back() == ' ' && line != "-- ")
      continue;
    a.body.push_back(pending);
    pending.clear();
  }
  if (!pending.empty())
    a.body.push_back(pending);
  while (!a.body.empty() && a.body.back().empty())
    a.body.pop_back();
  return a;
}

const std::string kPid = "\x01PID: " ZEVANO_PROGRAM_VERSION "\r";

OutgoingMessage Statement(std::string to, std::string body) {
  OutgoingMessage m;
  m.from = ZEVANO_PROGRAM_VERSION;
  m.to = std::move(to);
  m.subject = "Deine Telefonkosten";
  m.text = kPid + body;
  m.origin = m.destination = {2, 2454, 100, 0};
  return m;
}

// A statement of the usual kind: greeting, listing with box lines, totals. Umlauts in CP437.
std::string StatementBody(int calls) {
  std::string s =
      "Hallo J\x94rg,\r\nhier ist Deine Telefonkostenabrechnung f\x81r M\x84rz.\r\n\r\n";
  s += "\xDA" + std::string(76, '\xC4') + "\xBF\r\n";
  s += "\xB3 Nr.   Vorwahl         Datum    Logon Minuten Tarif        Zone        Einh.\xB3\r\n";
  s += "\xC0" + std::string(76, '\xC4') + "\xD9\r\n";
  for (int i = 1; i <= calls; ++i) {
    std::string n = std::to_string(i);
    s += std::string(5 - n.size(), ' ').substr(1) + n +
         "   0221            15.03    14:30 003:12  Nachmittag   Fern           2\r\n";
  }
  s += std::string(79, '\xC4') + "\r\n";
  s += "  Einheiten Gesamt: 2        Kosten Gesamt: 0.24 DM\r\n\r\nGr\x81\xE1"
       "e\r\n";
  return s;
}

class JamReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    exe_ = FindJamnntpd();
    if (!exe_)
      GTEST_SKIP() << e2e::kNoJamnntpd;
    e2e::WriteJamnntpdConfig(dir_.path(), "$STATEMENTS A 2:2454/100 " + dir_ / "stmts" + "\n" +
                                              "!NETMAIL A 2:2454/100 " + dir_ / "netmail" + "\n");
  }
  std::string ServerLog() const { return e2e::JamnntpdLog(dir_.path()); }

  std::optional<std::string> exe_;
  testing::TempDir dir_;
  testing::TempDir temp_;
};

TEST_F(JamReaderTest, LocalStatementsReadBackThroughJamnntpd) {
  const OutgoingMessage first = Statement("J\x94rg B\x94hm", StatementBody(1));
  const OutgoingMessage second = Statement("Hans Mueller", "Kurz.\r\n");
  // Long enough to pass through the temporary file.
  const OutgoingMessage third = Statement("Sysop", StatementBody(80));
  ASSERT_GT(third.text.size(), 4000u);
  {
    testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
    for (const OutgoingMessage *m : {&first, &second, &third}) {
      const PostResult r = WriteJamMessage(dir_ / "stmts", *m, temp_.path(), clock);
      ASSERT_TRUE(r.ok()) << DescribeFailure(r);
    }
  }
  JamNntpServer server;
  ASSERT_TRUE(server.Start(*exe_, dir_.path())) << ServerLog();
  NntpClient nntp;
  ASSERT_TRUE(nntp.Connect(server.Port()));
  ASSERT_EQ(nntp.Line().substr(0, 3), "200");
  EXPECT_EQ(nntp.Command("GROUP STATEMENTS").substr(0, 12), "211 3 1 3 ST");

  int number = 1;
  for (const OutgoingMessage *m : {&first, &second, &third}) {
    SCOPED_TRACE(m->to);
    const auto article = FetchArticle(nntp, number++);
    ASSERT_TRUE(article) << ServerLog();
    EXPECT_EQ(article->headers.at("X-JAM-From"), m->from);
    EXPECT_EQ(article->headers.at("X-JAM-To"), m->to);
    EXPECT_EQ(article->headers.at("Subject"), m->subject);
    EXPECT_EQ(article->headers.at("X-JAM-Attributes"), "Local Private TypeLocal");
    // Written 14:30 local time, counted as JAM does without a time zone.
    EXPECT_EQ(article->headers.at("Date"), "Fri, 15 Mar 2024 14:30:00 GMT");
    EXPECT_EQ(article->body, ShownLines(m->text));
  }
  // The umlaut bytes arrive as they were written.
  const auto article = FetchArticle(nntp, 1);
  ASSERT_TRUE(article);
  EXPECT_EQ(article->body.at(1), "Hallo J\x94rg,");
  EXPECT_EQ(nntp.Command("QUIT").substr(0, 3), "205");
}

TEST_F(JamReaderTest, NetmailStatementCarriesBothAddresses) {
  OutgoingMessage m = Statement("Sysop", "Hallo Sysop, Deine Kosten: 0.24 DM\r\n");
  m.netmail = true;
  {
    testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
    ASSERT_TRUE(WriteJamMessage(dir_ / "netmail", m, temp_.path(), clock).ok());
  }
  JamNntpServer server;
  ASSERT_TRUE(server.Start(*exe_, dir_.path())) << ServerLog();
  NntpClient nntp;
  ASSERT_TRUE(nntp.Connect(server.Port()));
  ASSERT_EQ(nntp.Line().substr(0, 3), "200");
  // Netmail is shown only to its sender or recipient.
  EXPECT_EQ(nntp.Command("AUTHINFO USER sysop").substr(0, 3), "381");
  EXPECT_EQ(nntp.Command("AUTHINFO PASS geheim").substr(0, 3), "281");
  EXPECT_EQ(nntp.Command("GROUP NETMAIL").substr(0, 9), "211 1 1 1");
  const auto article = FetchArticle(nntp, 1);
  ASSERT_TRUE(article) << ServerLog();
  EXPECT_EQ(article->headers.at("X-JAM-From"), ZEVANO_PROGRAM_VERSION " <2:2454/100>");
  EXPECT_EQ(article->headers.at("X-JAM-To"), "Sysop <2:2454/100>");
  EXPECT_EQ(article->headers.at("Subject"), "Deine Telefonkosten");
  EXPECT_EQ(article->headers.at("X-JAM-Attributes"), "Local Private Sent TypeNet");
  EXPECT_EQ(article->body, ShownLines(m.text));
  nntp.Command("QUIT");
}

TEST_F(JamReaderTest, BaseWithoutLastReadFileIsRefusedByTheReader) {
  // Why every base gets its .jlr file: without it the reader does not open the base.
  {
    testing::FakeClock clock(testing::At(2024, 3, 15, 14, 30, 45));
    ASSERT_TRUE(
        WriteJamMessage(dir_ / "stmts", Statement("Hans Mueller", "x\r\n"), {}, clock).ok());
  }
  ASSERT_EQ(platform::DeleteFile(dir_ / "stmts.jlr"), 0);
  JamNntpServer server;
  ASSERT_TRUE(server.Start(*exe_, dir_.path())) << ServerLog();
  {
    NntpClient nntp;
    ASSERT_TRUE(nntp.Connect(server.Port()));
    ASSERT_EQ(nntp.Line().substr(0, 3), "200");
    EXPECT_NE(nntp.Command("GROUP STATEMENTS").substr(0, 3), "211");
    nntp.Command("QUIT");
  }
  // The next message puts the file back, and the base is readable again.
  {
    testing::FakeClock clock(testing::At(2024, 3, 15, 14, 31, 0));
    ASSERT_TRUE(
        WriteJamMessage(dir_ / "stmts", Statement("Hans Mueller", "y\r\n"), {}, clock).ok());
  }
  NntpClient nntp;
  ASSERT_TRUE(nntp.Connect(server.Port()));
  ASSERT_EQ(nntp.Line().substr(0, 3), "200");
  EXPECT_EQ(nntp.Command("GROUP STATEMENTS").substr(0, 9), "211 2 1 2");
  nntp.Command("QUIT");
}

} // namespace
} // namespace zevano::msgbase
