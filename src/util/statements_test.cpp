/*
 * Checks how monthly phone cost statements are made, from expanding a template up to posting the
 * message in a Hudson or JAM area. The first tests call the text functions directly: keywords,
 * wrapping, the call listing and the cutting into blocks. The later ones build a program tree in a
 * temporary directory, run CreateStatements on it and read back the message base, the user base,
 * the console and the log. The date in a user's record links the runs: it is set when he has been
 * dealt with, so a second run on the same day passes him over. A clock set by the test decides who
 * is due, which makes dates and log times exact.
 */
#include "util/statements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <limits>

#include "msgbase/hudson_format.h"
#include "msgbase/jam_format.h"
#include "platform/exit.h"
#include "records/version.h"
#include "testing/fake_clock.h"
#include "util/maintenance.h"
#include "util/message_area.h"
#include "util/statistics.h"
#include "util/testing/packen_testing.h"

namespace zevano::util {
namespace {

using test::Area;
using test::Call;
using test::Caller;
using test::ConsoleCapture;
using test::PackenTree;

// The third value is the sender and the fourth the name of the box. The sender is the program
// version here, so %ABSENDER% and %PROGID% expand to the same text, and the tests below cannot
// tell the two apart.
const StatementContext kContext{"01.03", "04.03", ZEVANO_PROGRAM_VERSION, "ZEVANO Testbox"};

// Expands a template for one caller. Without a listing writer %ABRECHNUNG% is still recognised and
// taken out of the line, but puts nothing in its place.
std::string Expand(const std::vector<std::string> &lines, std::string_view name = "Hans Meier",
                   const ListingWriter &listing = {}) {
  return ExpandStatement(lines, Caller(name, 4, "01.01.26", "0761"), kContext, listing);
}

// Each output line ends in a blank before its CR LF, even an empty one, so the expected texts all
// end in " \r\n". A change to that blank alters statement texts all through these tests.
TEST(StatementKeywords, ScanReplacesExactlyTheKeywordsBetweenPercentSigns) {
  struct Case {
    const char *line;
    const char *text;
  };
  // The table fixes where the scan goes on after a "%" that opens no keyword: directly behind that
  // one sign. In "%FOO%VON%" the text "%FOO" is copied, the second "%" is then tried as an opener
  // and "%VON%" becomes 01.03. In "%%VON%" the first sign encloses an empty word and is copied. A
  // "%" without a partner, as in "50% %VON", stays as it is, and upper and lower case do not
  // matter.
  const Case cases[] = {
      {"%vorname%", "Hans \r\n"},
      {"%VORNAME% %NACHNAME%", "Hans Meier \r\n"},
      // Right behind an inserted text a "%" starts no keyword.
      {"%VORNAME%%NACHNAME%", "Hans%NACHNAME% \r\n"},
      {"%FOO% und 100%", "%FOO% und 100% \r\n"},
      // The closing "%" of a word that is no keyword can open one.
      {"%FOO%VON%", "%FOO01.03 \r\n"},
      {"%%VON%", "%01.03 \r\n"},
      {"50% %VON", "50% %VON \r\n"},
      {"%VoRwAhL%/%BOXNAME%/%ABSENDER%/%PROGID%/%VON%-%BIS%",
       "0761/ZEVANO Testbox/" ZEVANO_PROGRAM_VERSION "/" ZEVANO_PROGRAM_VERSION
       "/01.03-04.03 \r\n"},
      {"%ABRECHNUNG%", " \r\n"},
      {"", " \r\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Expand({c.line}), c.text) << c.line;
  }
  // A name without a blank stands for first and last name alike.
  EXPECT_EQ(Expand({"%VORNAME%|%NACHNAME%"}, "Sysop"), "Sysop|Sysop \r\n");
  // The name is split at its first blank, so everything behind the first word counts as the last
  // name.
  EXPECT_EQ(Expand({"%NACHNAME%"}, "Anna Maria Alt"), "Maria Alt \r\n");
}

TEST(StatementWrapping, SeventyEightColumnsAndTheCarriedParagraph) {
  // 100 characters without a blank: 78 of them, then the rest and a blank.
  EXPECT_EQ(Expand({std::string(100, 'A')}),
            std::string(78, 'A') + "\r\n" + std::string(22, 'A') + " \r\n");
  // A wrapped line's rest is carried; the empty line after it becomes a CR inside the next
  // output line, so the carried text ends its paragraph.
  std::string words;
  // Nineteen times five characters make 95, too many for 78 columns. The sixteenth word would end
  // in column 79, so the break comes after fifteen words, or 75 characters; the blank at the break
  // stays on the upper line.
  for (int i = 0; i < 19; ++i)
    words += "abcd ";
  std::string expected;
  for (int i = 0; i < 15; ++i)
    expected += "abcd ";
  expected += "\r\n";
  for (int i = 0; i < 4; ++i)
    expected += "abcd ";
  // The four carried words get their line-end blank, then the CR that stands for the empty line,
  // then that line's own blank. Only "Next" brings the CR LF that ends the carried text.
  expected += " \r \r\nNext \r\n";
  EXPECT_EQ(Expand({words, "", "Next"}), expected);
  // An empty line without a wrap before it stays an empty line.
  EXPECT_EQ(Expand({"kurz", "", "auch"}), "kurz \r\n \r\nauch \r\n");
}

// A list goes straight into the finished text, while the line that holds the keyword is still
// being collected, so it appears above its own line. The last template has three keywords but
// gives two lists: the second stands right behind the first, where a "%" opens no keyword.
TEST(StatementWrapping, ListingComesAfterWrittenLinesBeforePendingText) {
  const ListingWriter listing = [](std::string &text) { text += "<LISTE>\r\n"; };
  EXPECT_EQ(
      Expand({"Hallo %VORNAME%,", "vorher %ABRECHNUNG%nachher", "Ende"}, "Hans Meier", listing),
      "Hallo Hans, \r\n<LISTE>\r\nvorher nachher \r\nEnde \r\n");
  // The 78 characters of the first row are already written when the keyword is met, the other 22
  // are still pending and follow the list. They end in two blanks, one from each of the two
  // template lines.
  EXPECT_EQ(Expand({std::string(100, 'x'), "%ABRECHNUNG%"}, "Hans Meier", listing),
            std::string(78, 'x') + "\r\n<LISTE>\r\n" + std::string(22, 'x') + "  \r\n");
  // Twice in the template: listed twice.
  EXPECT_EQ(test::Occurrences(Expand({"%ABRECHNUNG%%ABRECHNUNG%", "%ABRECHNUNG%"}, "H", listing),
                              "<LISTE>"),
            2u);
}

TEST(StatementTemplate, HostileTemplatesStayLinearAndLoseNoText) {
  // Thousands of "%" signs, lines of the maximum length, keywords that grow every line.
  std::vector<std::string> lines(3000, std::string(255, '%'));
  // 25 keywords of ten characters fit, 250 characters in all. Each line grows when the sender's
  // text is longer than the keyword, so the output can be far longer than the template.
  for (int i = 0; i < 3000; ++i) {
    std::string line;
    while (line.size() + 10 <= 255)
      line += "%ABSENDER%";
    lines.push_back(line);
  }
  lines.push_back(std::string(255, 'y'));
  const std::string text = Expand(lines);
  // Sums up the characters without the CR LF pairs. The total therefore does not depend on where
  // the lines were broken, and any character lost or doubled at a break changes it.
  std::size_t content = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    ASSERT_LE(end - at, kStatementWidth);
    content += end - at;
    at = end + 2;
  }
  // Of the keywords written without a character between them every second one is replaced:
  // 13 senders (the program's name and version) and 12 words left as they were.
  const std::size_t expected =
      3000 * 256 + 3000 * (13 * kContext.sender.size() + 12 * 10 + 1) + 256;
  // In the first term 256 is a line of 255 signs and its line-end blank. In the second the 1 is
  // that blank, next to 13 inserted senders and 12 keywords of ten characters left standing. The
  // last 256 is the line of "y".
  EXPECT_EQ(content, expected);
}

// Fixes the listing byte by byte, since HansText and other tests build their expected messages
// from the same functions and would not notice a change in the layout.
TEST(CallListing, LineColumnsHeaderAndTotals) {
  records::CallRecord call = Call("Hans Meier", 2, 3, 2026, 2);
  const std::string line = CallListingLine(7, call);
  EXPECT_EQ(line, "    7   0761            02.03    20:15   3:05  Freizeit     Region 50      2");
  ASSERT_EQ(line.size(), 76u);
  EXPECT_EQ(line.substr(72, 4), "   2");
  // Units are rounded in the line; the total adds their whole parts.
  records::CallRecord half = call;
  // 2.5 lies halfway, so the line shows whether a half is rounded up: it prints 3, where rounding
  // to the even number would print 2.
  half.Units = records::Real48(2.5);
  // A long number is not cut but takes up blanks behind it: 7 ends in the fifth column, 12345 in
  // the sixth.
  EXPECT_EQ(CallListingLine(12345, half).substr(0, 8), " 12345  ");
  EXPECT_EQ(CallListingLine(1, half).substr(72), "   3");

  std::string text;
  // Without calls the result is false, yet the header, the rule and totals of zero are still
  // written. A caller that wants no empty list must go by the result, not by the text.
  EXPECT_FALSE(WriteCallListing({}, text));
  const std::string header =
      "\r\n\xDA" + std::string(76, '\xC4') +
      "\xBF\r\n\xB3 Nr.   Vorwahl         Datum    Logon Minuten Tarif        Zone        Einh.\xB3"
      "\r\n\xC0" +
      std::string(76, '\xC4') + "\xD9\r\n";
  EXPECT_EQ(text, header + std::string(79, '\xC4') +
                      "\r\n  Einheiten Gesamt: 0        Kosten Gesamt: 0.00 DM\r\n\r\n");
  text.clear();
  // The total takes 2, then 2 of the 2.5 units, then 7, which makes 11 and 11 * 0.12 = 1.32 DM.
  // The lines themselves show 2, 3 and 7, so adding up the printed column gives 12. The numbers 3,
  // 9 and 10 come from the caller and are printed as given.
  const std::vector<ListedCall> calls{
      {3, call}, {9, half}, {10, Call("Hans Meier", 3, 3, 2026, 7)}};
  EXPECT_TRUE(WriteCallListing(calls, text));
  EXPECT_EQ(text, header + CallListingLine(3, calls[0].call) + "\r\n" +
                      CallListingLine(9, calls[1].call) + "\r\n" +
                      CallListingLine(10, calls[2].call) + "\r\n" + std::string(79, '\xC4') +
                      "\r\n  Einheiten Gesamt: 11        Kosten Gesamt: 1.32 DM\r\n\r\n");
}

// The line written from a call's bytes is the line of the decoded call, whatever its fields
// hold: texts at and over their length, length bytes past the field, bytes behind the texts,
// units that round up, down or are negative or huge.
TEST(CallListing, LineFromTheBytesIsTheLineOfTheDecodedCall) {
  // Whole records as they lie in the file, so that the bytes behind a text and impossible length
  // bytes can be tested too; a decoded record could not carry them.
  std::vector<std::array<std::uint8_t, records::kCallRecordSize>> calls;
  auto add = [&](const records::CallRecord &call) {
    std::array<std::uint8_t, records::kCallRecordSize> bytes{};
    call.Encode(bytes);
    calls.push_back(bytes);
  };
  records::CallRecord call = Call("Hans Meier", 2, 3, 2026, 2);
  add(call);
  // 99999 is wider than the units column, and 1e20 is more than a 64-bit integer can hold, so a
  // conversion by way of an integer has to treat it separately. 1e-30 must come out like zero.
  for (const double units : {0.0, 0.5, 2.5, 2.4999, 3.5, -3.5, 99999.0, 1e20, 1e-30}) {
    call.Units = records::Real48(units);
    add(call);
  }
  // The texts now fill their fields to the last character, ten for the area code and the period
  // and six for the duration, while the zone is empty. The units are still 1e-30 from the loop.
  call.AreaCode = records::ShortText<10>(std::string(10, '9'));
  call.PeriodName = records::ShortText<10>("Mondschein");
  call.ZoneName = records::ShortText<10>("");
  call.Duration = records::ShortText<6>("1000:0");
  add(call);
  std::array<std::uint8_t, records::kCallRecordSize> odd = calls.back();
  // Starts from the record with the full texts. A length of 255 is more than these fields can
  // hold, and the line made from the bytes has to cut the text just where decoding does.
  for (const std::size_t offset : {36, 47, 53, 59, 66, 77})
    odd[offset] = 0xFF; // past the field
  calls.push_back(odd);
  // Fills the whole record with a pattern that wraps at 256: byte 7 gets 259 - 256 = 3. This puts
  // odd values into the units as well as into the texts.
  for (std::size_t i = 0; i < records::kCallRecordSize; ++i)
    odd[i] = static_cast<std::uint8_t>(i * 37);
  calls.push_back(odd);
  for (const auto &bytes : calls) {
    // One digit, four digits that just fill the column, and nine digits that push the rest of the
    // line to the right.
    for (const std::uint64_t number :
         {std::uint64_t{1}, std::uint64_t{9999}, std::uint64_t{123456789}}) {
      // The text starts with an "x" to show that the line is appended and that what was there
      // before remains.
      std::string text = "x";
      AppendCallListingLine(text, number, bytes);
      std::string expected = "x";
      expected += CallListingLine(number, records::CallRecord::Decode(bytes));
      EXPECT_EQ(text, expected);
      std::string from_fields = "x";
      AppendCallListingLine(from_fields, number, ListingFieldsOf(bytes));
      EXPECT_EQ(from_fields, expected);
    }
  }
}

// The cost in the totals line is written as printf's "%.2f" writes it, for any unit total.
TEST(CallListing, CostWithTwoDecimalsAsPrintfWritesIt) {
  // The cost is the units times 0.12, so 1e20 units give 1.2e19, beyond a signed 64-bit integer.
  // 0.04166666 units cost a little less than half a penny and must print as 0.00, and 2.675 / 0.12
  // brings the cost close to the middle between two pennies.
  for (const double units : {0.0, 1.0, 11.0, 37.5, 2.675 / 0.12, 12345.0, 99999999.0, 1e15, 1e20,
                             123456789012.0, 0.04166666, -3.0}) {
    // The longest finite double has 309 digits before the point; with a sign, two decimals and the
    // end of the string it fits into 400 characters.
    char expected[400];
    std::snprintf(expected, sizeof expected, "%.2f", units * 0.12);
    const std::string footer = CallListingFooter(units);
    EXPECT_NE(footer.find(std::string("Kosten Gesamt: ") + expected + " DM\r\n"), std::string::npos)
        << units << ": " << footer;
  }
}

// Every cost of whole units, ties of the binary value, the smallest and the largest values
// and the signs come out as printf writes them.
TEST(CallListing, TwoDecimalsAsPrintfWritesThem) {
  // 0.125 and 0.375 are exact in binary and true halves, which rounding to even turns into 0.12
  // and 0.38. 2.675 and 0.015 are stored slightly below the half and 0.005 slightly above, so
  // adding a half and cutting off can go wrong. -0.0 and -0.001 keep their sign and print as
  // -0.00.
  std::vector<double> values = {
      0.0,    -0.0,          0.125,  0.375,  2.675,     0.005,
      0.015,  -0.001,        -0.125, 1e-300, 5e-324,    0.00499,
      0.995,  99.995,        1e14,   1e15,   5.6e14,    -3.0,
      0x1p49, 0x1p49 - 0.25, 1e300,  -1e20,  0.1 + 0.2, std::numeric_limits<double>::infinity()};
  for (int u = -1000; u <= 200000; ++u)
    values.push_back(u * 0.12);
  // An xorshift generator with a fixed seed, so a failure comes back with the same value on the
  // next run.
  std::uint64_t state = 88172645463325252ULL; // random doubles of every size
  for (int i = 0; i < 20000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // Keeps the sign and the 52 mantissa bits and replaces the exponent with a value from 0 to
    // 1099. The sizes reach from zero and the subnormal numbers to just under 2 to the power of
    // 77; exponent 2047, which would mean infinity or not a number, cannot occur.
    const double v = std::bit_cast<double>((state & 0x800FFFFFFFFFFFFFULL) |
                                           (std::uint64_t{(state >> 52) % 1100 + 0} << 52));
    values.push_back(v);
  }
  for (const double v : values) {
    char expected[400];
    std::snprintf(expected, sizeof expected, "%.2f", v);
    // Ends the test at the first difference, as one wrong rule could otherwise report many
    // thousands of values.
    ASSERT_EQ(TwoDecimals(v), expected) << v;
  }
}

TEST(MessageBlocksTest, KludgeFirstFullBlocksAnyLength) {
  const std::vector<std::string> small = MessageBlocks("abc");
  ASSERT_EQ(small.size(), 1u);
  EXPECT_EQ(small[0], std::string("\x01PID: " ZEVANO_PROGRAM_VERSION "\r") + "abc");
  EXPECT_EQ(small[0].size(), kPidKludge.size() + 3);
  for (std::size_t length : {235u, 1000u, 17000u, 100000u}) {
    const std::string text(length, 'z');
    const std::vector<std::string> blocks = MessageBlocks(text);
    std::string joined;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (i + 1 < blocks.size()) {
        EXPECT_EQ(blocks[i].size(), 255u);
      }
      joined += blocks[i];
    }
    EXPECT_EQ(joined, std::string(kPidKludge) + text) << length;
    // When kludge and text together are an exact multiple of 255, the formula asks for one more
    // block: 255 / 255 + 1 = 2, the second of them empty. Code that goes through the blocks must
    // expect an empty last one.
    EXPECT_EQ(blocks.size(), (kPidKludge.size() + length) / 255 + 1) << length;
  }
  // 17000 / 255 is 66 with a rest, so even without the kludge at least 67 blocks are needed.
  EXPECT_GT(MessageBlocks(std::string(17000, 'z')).size(), 66u);
}

// ---- the whole step on a base in a temporary directory -----------------------------------

const std::vector<std::string> kTemplate{
    "Hallo %VORNAME%,", "", "hier deine Telefonkosten vom %VON% bis %BIS%:", "%ABRECHNUNG%",
    "Gruss, %ABSENDER%"};

// The common ground of the tests of the whole run: 4 March 2026, two Hudson and two JAM areas,
// four users and four calls. Tests that need something else overwrite a part of it before they
// call Run.
class Statements : public ::testing::Test {
protected:
  Statements() {
    tree.state.settings.statement_area = 1;
    tree.state.settings.statement_from = "Der Sysop";
    tree.state.settings.statement_subject = "Deine Telefonkosten";
    tree.state.settings.ra_version = 250;
    // Has to be set before the areas are written, because their records take up the path. Areas 5
    // and 6 share this base and differ in the netmail flag.
    jam_base = tree.dir.MakeDir("jam") + "STATEMNT";
    tree.Areas({Area(1, false), Area(5, true, false, jam_base), Area(6, true, true, jam_base),
                Area(201, false)});
    Template(kTemplate);
    HudsonBase();
    // The number is the statement day, the date that of the last statement. The first two users
    // are due on the 4th, but the second has no call; the third is due on the 5th, and the fourth
    // already carries today's date. Each thus stands for one way through the run.
    tree.Callers({Caller("Hans Meier", 4, "04.02.26"), Caller("Eva Ernst", 4, "04.02.26"),
                  Caller("Otto Ohne", 5, "04.02.26"), Caller("Paul Punkt", 4, "04.03.26")});
    // The first user's calls are the first and the fourth record. His statement shows them as 1
    // and 4, since the number in a line is the call's place in the database and not a count of his
    // own calls.
    tree.Calls({Call("Hans Meier", 1, 3, 2026, 2), Call("Otto Ohne", 2, 3, 2026, 5),
                Call("Paul Punkt", 2, 3, 2026, 1), Call("Hans Meier", 3, 3, 2026, 7)});
  }
  void Template(const std::vector<std::string> &lines) {
    std::string bytes;
    for (const auto &l : lines)
      bytes += l + "\r\n";
    testing::WriteFileBytes(TemplatePath(), bytes);
  }
  // An empty Hudson base: MSGINFO.BBS of zeros and four empty files.
  void HudsonBase() const {
    testing::WriteFileBytes(tree.msg + "MSGINFO.BBS", std::string(406, '\0'));
    for (const char *name : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
      testing::WriteFileBytes(tree.msg + name, "");
  }
  [[nodiscard]] std::string TemplatePath() const { return tree.dir / "MESSAGE.TPL"; }
  // Hands over no digest, so the run looks up the due users and reads the calls itself, and names
  // the template so that the current directory does not matter.
  std::uint64_t Run() { return CreateStatements(tree.state, TemplatePath()); }
  // Hans Meier's statement as the template makes it.
  [[nodiscard]] std::string HansText() const {
    // The period ends on 03.03, the day of the last call in the database, and not on the day of
    // the run. Behind the footer comes " \r\n", what is left of the template line that held just
    // the keyword; the footer's 9 is 2 + 7 units.
    return std::string(kPidKludge) +
           "Hallo Hans, \r\n \r\nhier deine Telefonkosten vom 01.03 bis 03.03: \r\n" +
           CallListingHeader() + CallListingLine(1, Call("Hans Meier", 1, 3, 2026, 2)) + "\r\n" +
           CallListingLine(4, Call("Hans Meier", 3, 3, 2026, 7)) + "\r\n" + CallListingFooter(9) +
           " \r\nGruss, Der Sysop \r\n";
  }

  testing::FakeClock clock{testing::At(2026, 3, 4, 10, 30, 0)};
  ConsoleCapture con;
  // Takes the clock and the console declared above it. Members are constructed in the order of
  // their declaration, so it has to stay behind both.
  PackenTree tree{clock, *con};
  std::string jam_base;
};

TEST_F(Statements, HudsonStatementPostedDatesSetSecondRunPostsNothing) {
  EXPECT_EQ(Run(), 1u);
  const msgbase::HudsonBaseContents base = msgbase::ReadHudsonBase(tree.msg);
  EXPECT_TRUE(base.problems.empty());
  ASSERT_EQ(base.messages.size(), 1u);
  const msgbase::HudsonHeader &h = base.messages[0].header;
  EXPECT_EQ(h.who_to, "Hans Meier");
  EXPECT_EQ(h.who_from, "Der Sysop");
  EXPECT_EQ(h.subject, "Deine Telefonkosten");
  EXPECT_EQ(h.board, 1);
  EXPECT_EQ(h.msg_attr, 0x48);
  EXPECT_EQ(h.post_date, "03-04-26");
  EXPECT_EQ(h.post_time, "10:30");
  EXPECT_EQ(base.messages[0].text, HansText());

  const auto callers = tree.CallerRows();
  EXPECT_EQ(callers[0].LastStatementDate, "04.03.26");
  EXPECT_EQ(callers[1].LastStatementDate, "04.03.26"); // no call, date set all the same
  EXPECT_EQ(callers[2].LastStatementDate, "04.02.26"); // not due today
  EXPECT_EQ(callers[3].LastStatementDate, "04.03.26"); // had today's already

  const std::string out = con->Text();
  EXPECT_NE(out.find("\xFE Bestimme Msg-AreaType                Area #1 [HMB]\r\n"
                     "\xFE Abrechnungsziel pruefen              OK\r\n"
                     "\xFE ZeVaNo-Userbase oeffnen              OK (4 Eintraege)\r\n"
                     "\xFE Bestimme Database-Zeitraum           01.03 - 03.03\r\n"
                     "\xFE ZeVaNo-Database schliessen           OK\r\n"
                     "\xFE Erstelle Monatsabrechnungen          "),
            std::string::npos);
  // The backspaces take the cursor back 32 columns, so that the final count is written over the
  // progress shown behind the label.
  EXPECT_NE(out.find(std::string(32, '\b') + " 1 Abrechnungen erstellt \r\n"
                                             "\xFE ZeVaNo-Userbase schliessen           OK\r\n"),
            std::string::npos);
  const std::string log = tree.Log();
  for (const char *line : {
           "# 10:30:00  ZeVaNo-Database umfasst Zeitraum vom 01.03 bis 03.03\r\n",
           "\" 10:30:00  Monatsabrechnungen werden erstellt\r\n",
           "% 10:30:00  Abrechnung faellig fuer Hans Meier\r\n",
           "$ 10:30:00  Abrechnung wurde erstellt fuer Hans Meier\r\n",
           "% 10:30:00  Abrechnung faellig fuer Eva Ernst\r\n",
           "% 10:30:00  Abrechnung nicht erstellt (kein Anruf im Abrechnungszeitraum)\r\n",
           "\" 10:30:00  1 Abrechnungen erstellt\r\n",
       }) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  // A user who is not due, or who already has today's statement, leaves no line in the log.
  EXPECT_EQ(log.find("Otto"), std::string::npos);
  EXPECT_EQ(log.find("Paul"), std::string::npos);
  EXPECT_FALSE(testing::PathExists(tree.prog + "$$MSGTMP.$$$"));

  // The same day again: nobody is due.
  const std::size_t log_size = tree.Log().size();
  // The search starts at the length the log had before the second run; the first run's lines
  // contain the word and would be found otherwise.
  EXPECT_EQ(Run(), 0u);
  EXPECT_EQ(msgbase::ReadHudsonBase(tree.msg).messages.size(), 1u);
  EXPECT_EQ(tree.Log().find("faellig", log_size), std::string::npos);
}

// Due users next to one another get their dates in one write: every byte between the fields
// stays as it was, and a user far from the others gets his field alone.
TEST_F(Statements, DatesOfNeighboursWrittenTogetherLeaveEveryOtherByte) {
  // Gives the other fields values of their own, with a different zone for neighbouring users, so
  // that a write that spills over or mixes up two records changes a byte the test compares.
  auto with_settings = [](records::CallerRecord c, std::uint16_t zone) {
    c.NetmailZone = zone;
    c.NetmailNet = 240;
    c.NetmailNode = 5;
    c.FileAttachChoice = 1;
    c.NetmailChoice = 1;
    return c;
  };
  std::vector<records::CallerRecord> rows = {
      with_settings(Caller("Hans Meier", 4, "04.02.26"), 2),
      with_settings(Caller("Otto Ohne", 5, "04.02.26"), 3), // not due, between two who are
      with_settings(Caller("Eva Ernst", 4, "04.02.26"), 4)};
  for (int i = 0; i < 20; ++i) // more than a kilobyte to the last one
    rows.push_back(with_settings(Caller("Filler " + std::to_string(i), 9, "04.02.26"), 5));
  rows.push_back(with_settings(Caller("Paul Punkt", 4, "04.02.26"), 6));
  tree.Callers(rows);
  const std::string before = testing::ReadFileBytes(tree.CallerDb());
  // Three dates are due, in records 0, 2 and 23. The first two lie close together with a user
  // between them who is not due, and the third is far behind them.
  Run();
  const std::string after = testing::ReadFileBytes(tree.CallerDb());
  ASSERT_EQ(after.size(), before.size());
  constexpr std::size_t kField = records::caller_record_offset::kLastStatementDate;
  const std::vector<std::size_t> due = {0, 2, rows.size() - 1};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::size_t at = r * records::kCallerRecordSize;
    const bool is_due = std::find(due.begin(), due.end(), r) != due.end();
    for (std::size_t b = 0; b < records::kCallerRecordSize; ++b) {
      // The field takes nine bytes, a length byte and the eight characters of a date such as
      // 04.03.26. These are the bytes the run may change.
      if (is_due && b >= kField && b < kField + 9)
        continue;
      ASSERT_EQ(after[at + b], before[at + b]) << "record " << r << ", byte " << b;
    }
    EXPECT_EQ(tree.CallerRows()[r].LastStatementDate, is_due ? "04.03.26" : "04.02.26") << r;
  }
}

TEST_F(Statements, JamNetmailStatementWithLongTextPostedWhole) {
  tree.state.settings.statement_area = 6;
  // 300 calls: far more than 66 blocks of text, and more than the JAM writer's buffer.
  std::vector<records::CallRecord> calls;
  // The days go round from 1 to 3, so the calls stay within the period before the 4th. With three
  // units each the total is 900, and 900 * 0.12 gives the 108.00 DM expected below.
  for (int i = 0; i < 300; ++i)
    calls.push_back(Call("Hans Meier", 1 + i % 3, 3, 2026, 3));
  tree.Calls(calls);
  EXPECT_EQ(Run(), 1u);
  const msgbase::JamBaseContents base = msgbase::ReadJamBase(jam_base);
  EXPECT_TRUE(base.problems.empty());
  ASSERT_EQ(base.messages.size(), 1u);
  const msgbase::JamMessage &m = base.messages[0];
  EXPECT_EQ(m.Subfield(msgbase::kJamSubReceiverName), "Hans Meier");
  EXPECT_EQ(m.Subfield(msgbase::kJamSubSenderName), "Der Sysop");
  EXPECT_EQ(m.Subfield(msgbase::kJamSubSubject), "Deine Telefonkosten");
  EXPECT_EQ(m.Subfield(msgbase::kJamSubOrigAddress), "2:240/5");
  EXPECT_EQ(m.Subfield(msgbase::kJamSubDestAddress), "2:240/5");
  EXPECT_EQ(m.header.attributes, 0x02000015u);
  // A listing line takes 76 characters and its CR LF, so 300 calls alone make 23400 characters,
  // well over 66 * 255 = 16830.
  EXPECT_GT(m.text.size(), 66u * 255u);
  EXPECT_EQ(m.text.substr(0, kPidKludge.size()), kPidKludge);
  EXPECT_EQ(test::Occurrences(m.text, "Freizeit"), 300u);
  EXPECT_NE(m.text.find("  Einheiten Gesamt: 900        Kosten Gesamt: 108.00 DM\r\n"),
            std::string::npos);
  EXPECT_NE(con->Text().find("Area #6 [JAM]"), std::string::npos);
}

TEST_F(Statements, ManyJamStatementsNumberedAndCountedInTheBaseHeader) {
  tree.state.settings.statement_area = 5;
  std::vector<records::CallerRecord> callers;
  std::vector<records::CallRecord> calls;
  for (int i = 0; i < 70; ++i) {
    const std::string name = "Anrufer " + std::to_string(i);
    callers.push_back(Caller(name, 4, "04.02.26"));
    // The units are the running number, so the first caller's call has none. He still gets a
    // statement: having a call in the period counts, not what it cost.
    calls.push_back(Call(name, 1 + i % 3, 3, 2026, i));
  }
  tree.Callers(callers);
  tree.Calls(calls);
  EXPECT_EQ(Run(), 70u);
  const msgbase::JamBaseContents base = msgbase::ReadJamBase(jam_base);
  EXPECT_TRUE(base.problems.empty());
  ASSERT_TRUE(base.header);
  EXPECT_EQ(base.header->active_msgs, 70u);
  // The counter goes up by one for each message posted, and the messages stand in the order of the
  // user base with numbers from 1.
  EXPECT_EQ(base.header->mod_counter, 70u);
  ASSERT_EQ(base.messages.size(), 70u);
  for (std::size_t i = 0; i < base.messages.size(); ++i) {
    EXPECT_EQ(base.messages[i].header.message_number, i + 1);
    EXPECT_EQ(base.messages[i].Subfield(msgbase::kJamSubReceiverName),
              "Anrufer " + std::to_string(i));
    // Differs from the value expected for area 6, although both areas write to the same base: the
    // attributes follow the kind of area, not the base.
    EXPECT_EQ(base.messages[i].header.attributes, 0x00800005u);
  }
  for (const auto &c : tree.CallerRows())
    EXPECT_EQ(c.LastStatementDate, "04.03.26");
}

TEST_F(Statements, HudsonStatementOfAnyLengthKeepsAllBlocks) {
  std::vector<records::CallRecord> calls;
  for (int i = 0; i < 300; ++i)
    calls.push_back(Call("Hans Meier", 1, 3, 2026, 1));
  tree.Calls(calls);
  EXPECT_EQ(Run(), 1u);
  const msgbase::HudsonBaseContents base = msgbase::ReadHudsonBase(tree.msg);
  ASSERT_EQ(base.messages.size(), 1u);
  EXPECT_GT(base.messages[0].header.num_blocks, 66);
  EXPECT_EQ(test::Occurrences(base.messages[0].text, "Region 50"), 300u);
  // The closing line comes after the long listing, so finding it shows that the end of the text
  // was not cut off.
  EXPECT_NE(base.messages[0].text.find("Gruss, Der Sysop \r\n"), std::string::npos);
}

// The area exists in the fixture's list, so the stop comes from the board number and not from a
// missing record. MSGINFO.BBS holds three words and 200 board counts, 406 bytes, which leaves no
// count for board 201.
TEST_F(Statements, HudsonBoardOutsideTheBoardCountsIsRefusedBeforeWriting) {
  tree.state.settings.statement_area = 201;
  const std::string callers_before = testing::ReadFileBytes(tree.CallerDb());
  try {
    Run();
    FAIL() << "no stop";
  } catch (const platform::ProgramExit &e) {
    EXPECT_EQ(e.code, 255);
  }
  EXPECT_NE(con->Text().find("Area #201 [HMB]\r\n\r\nError: Hudson-Area #201 liegt nicht im "
                             "Bereich 1 bis 200.\r\n"),
            std::string::npos);
  EXPECT_NE(tree.Log().find("! 10:30:00  Error: Die in ZEVANO.CFG angegebene Hudson-Area 201 "
                            "liegt nicht im Bereich 1 bis 200\r\n"),
            std::string::npos);
  EXPECT_EQ(testing::ReadFileBytes(tree.msg + "MSGINFO.BBS"), std::string(406, '\0'));
  EXPECT_EQ(testing::ReadFileBytes(tree.msg + "MSGHDR.BBS"), "");
  EXPECT_EQ(testing::ReadFileBytes(tree.CallerDb()), callers_before);
}

// The three runs build on one another. A statement that fails leaves the user's date alone, so he
// is still due in the second and third run, and the third finally posts it.
TEST_F(Statements, WriterFailureIsAnErrorNotACreatedStatement) {
  // A Hudson base at its limit of text blocks.
  testing::WriteFileBytes(tree.msg + "MSGTXT.BBS", std::string(65525u * 256u, '\0'));
  EXPECT_EQ(Run(), 0u);
  const std::string out = con->Text();
  EXPECT_NE(out.find("\r\nError: Abrechnung fuer Hans Meier konnte nicht geschrieben werden: "),
            std::string::npos);
  const std::string log = tree.Log();
  EXPECT_NE(log.find("! 10:30:00  Error: Abrechnung fuer Hans Meier konnte nicht geschrieben "
                     "werden: "),
            std::string::npos);
  EXPECT_EQ(log.find("Abrechnung wurde erstellt"), std::string::npos);
  EXPECT_NE(out.find(" 0 Abrechnungen erstellt "), std::string::npos);
  // Not recorded as done: a later run of the day tries again.
  EXPECT_EQ(tree.CallerRows()[0].LastStatementDate, "04.02.26");
  EXPECT_EQ(testing::ReadFileBytes(tree.msg + "MSGHDR.BBS"), "");

  // A JAM base that cannot be created (its directory cannot be made: a file is in the way).
  con->Clear();
  // A plain file takes the name the JAM directory would need. Neither the missing directory nor
  // the base inside it can then be created.
  testing::WriteFileBytes(tree.dir / "datei", "x");
  tree.state.settings.statement_area = 7;
  tree.Areas({Area(7, true, false, tree.dir / "datei/STATEMNT")});
  EXPECT_EQ(Run(), 0u);
  // The slash binds tighter than the plus, so the path is put together first and then set into the
  // message.
  EXPECT_NE(con->Text().find("\r\nError: Verzeichnis " + tree.dir / "datei" +
                             " der JAM-Base fehlt und kann nicht angelegt werden\r\n"),
            std::string::npos)
      << con->Text();
  EXPECT_NE(con->Alerts().find("Error: Verzeichnis "), std::string::npos);
  EXPECT_NE(con->Text().find("Error: Abrechnung fuer Hans Meier konnte nicht geschrieben werden: "
                             "Fehler "),
            std::string::npos);
  EXPECT_EQ(tree.CallerRows()[0].LastStatementDate, "04.02.26");

  // A JAM base whose directory is missing gets it (logged), and its statement.
  con->Clear();
  tree.Areas({Area(7, true, false, tree.dir / "msgs/neu/STATEMNT")});
  EXPECT_EQ(Run(), 1u);
  EXPECT_NE(con->Text().find("Abrechnungsziel pruefen              OK (" + tree.dir / "msgs/neu" +
                             " angelegt)\r\n"),
            std::string::npos)
      << con->Text();
  EXPECT_NE(tree.Log().find("Verzeichnis " + tree.dir / "msgs/neu" + " der JAM-Base angelegt"),
            std::string::npos);
  EXPECT_EQ(tree.CallerRows()[0].LastStatementDate, "04.03.26");
}

// The run goes on without a period. Nobody can have a statement, but the due users get today's
// date all the same and are not tried again on this day.
TEST_F(Statements, EmptyCallDatabasePostsNothingAndHasNoPeriod) {
  tree.Calls({});
  EXPECT_EQ(Run(), 0u);
  EXPECT_TRUE(msgbase::ReadHudsonBase(tree.msg).messages.empty());
  EXPECT_NE(con->Text().find("\xFE Bestimme Database-Zeitraum           keine Eintraege\r\n"),
            std::string::npos);
  EXPECT_NE(tree.Log().find("ZeVaNo-Database ist leer"), std::string::npos);
  EXPECT_EQ(tree.CallerRows()[0].LastStatementDate, "04.03.26");
}

// The first user has calls and is due, yet gets no message: it takes a list in the text as well,
// which the template has to ask for. His date is still set.
TEST_F(Statements, TemplateWithoutListingPostsNothing) {
  Template({"Hallo %VORNAME%", "keine Liste"});
  EXPECT_EQ(Run(), 0u);
  EXPECT_EQ(testing::ReadFileBytes(tree.msg + "MSGHDR.BBS"), "");
  EXPECT_EQ(tree.CallerRows()[0].LastStatementDate, "04.03.26");
}

// On the last day of a month a statement day of 31 matches, while 0 and 32 are not taken for the
// end of the month. All three users have a call, so the day alone decides.
TEST_F(Statements, StatementDayOnlyMatchesItsDay) {
  clock.Set(testing::At(2026, 3, 31, 10, 30, 0));
  tree.Callers({Caller("Hans Meier", 31, "28.02.26"), Caller("Eva Ernst", 0, "28.02.26"),
                Caller("Otto Ohne", 32, "28.02.26")});
  tree.Calls({Call("Hans Meier", 30, 3, 2026), Call("Eva Ernst", 30, 3, 2026),
              Call("Otto Ohne", 30, 3, 2026)});
  EXPECT_EQ(Run(), 1u);
  const auto base = msgbase::ReadHudsonBase(tree.msg);
  ASSERT_EQ(base.messages.size(), 1u);
  EXPECT_EQ(base.messages[0].header.who_to, "Hans Meier");
}

// The statements and the statistics take what the maintenance of the run read instead of
// reading the call database again; they must come out as if they had read it: also with calls
// appended on another node in between, and when the database was replaced meanwhile.
TEST_F(Statements, MaintenanceDigestGivesTheSameStatementsAndStatistics) {
  enum class Between { kNothing, kAppended, kReplaced };
  for (const Between between : {Between::kNothing, Between::kAppended, Between::kReplaced}) {
    // Place 0 holds the results of the pass that reads the database itself, place 1 those of the
    // pass with the digest. Both start from the same data, so the two must be equal at the end.
    std::string texts[2];
    std::string screens[2];
    std::string callers[2]; // the user base after the statements, with their dates
    for (int with_digest = 0; with_digest < 2; ++with_digest) {
      PackenTree t{clock, *con};
      t.state.settings = tree.state.settings;
      t.state.settings.keep_days = 30;
      t.state.settings.statistics_file = t.dir / "TELEKOM.ANS";
      t.Areas({Area(1, false)});
      testing::WriteFileBytes(t.msg + "MSGINFO.BBS", std::string(406, '\0'));
      for (const char *name : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
        testing::WriteFileBytes(t.msg + name, "");
      t.Users({"Hans Meier", "Eva Ernst"});
      t.Callers({Caller("Hans Meier", 4, "04.02.26"), Caller("Weg", 4, "04.02.26"),
                 Caller("Eva Ernst", 4, "04.02.26")});
      // The maintenance leaves three of these five calls: the one from January is older than 30
      // days, and the call of the user missing from the user list goes with him.
      t.Calls({Call("Hans Meier", 1, 1, 2026, 9), Call("Hans Meier", 1, 3, 2026, 2),
               Call("Weg", 2, 3, 2026, 4), Call("Eva Ernst", 2, 3, 2026, 3),
               Call("Hans Meier", 3, 3, 2026, 7)});
      // "Weg" is due as well, and removed before Eva: the due users handed over have their
      // places in the packed user base.
      MaintenanceCounts maintained = MaintainDatabases(t.state, /*hold_callers=*/with_digest);
      if (with_digest) {
        // Held from the maintenance on: no other program changes the user base between.
        platform::NamedLock other;
        EXPECT_NE(other.Acquire(t.CallerDb(), 0), 0);
        EXPECT_EQ(maintained.digest.due_users.size(), 2u);
      }
      if (between == Between::kAppended) {
        records::RecordFile<records::CallRecord> calls;
        ASSERT_EQ(calls.Open(t.CallDb(), platform::Access::kReadWrite, platform::Share::kDenyNone),
                  0);
        // These become records 4 and 5 behind the three that the maintenance left. The second
        // belongs to nobody in the user base; it brings no statement but counts in the statistics.
        ASSERT_EQ(calls.Append(Call("Hans Meier", 4, 3, 2026, 5)), 0);
        ASSERT_EQ(calls.Append(Call("Otto Neu", 4, 3, 2026, 1)), 0);
        calls.Close();
      } else if (between == Between::kReplaced) {
        t.Calls({Call("Eva Ernst", 4, 3, 2026, 6), Call("Hans Meier", 4, 3, 2026, 8)});
      }
      CallDigest *digest = with_digest ? &maintained.digest : nullptr;
      EXPECT_EQ(CreateStatements(t.state, TemplatePath(), digest), 2u);
      {
        platform::NamedLock other; // given back by the statements
        EXPECT_EQ(other.Acquire(t.CallerDb(), 0), 0);
      }
      callers[with_digest] = testing::ReadFileBytes(t.CallerDb());
      const auto rows = t.CallerRows();
      ASSERT_EQ(rows.size(), 2u);
      for (const auto &row : rows)
        EXPECT_EQ(row.LastStatementDate, "04.03.26") << row.UserName.str();
      WriteStatistics(t.state, digest);
      for (const auto &m : msgbase::ReadHudsonBase(t.msg).messages)
        texts[with_digest] += m.text;
      screens[with_digest] = testing::ReadFileBytes(t.dir / "TELEKOM.ANS");
      if (with_digest) {
        // The digest is what was used, unless the database was replaced.
        CallDigest poisoned = maintained.digest;
        // Makes it visible whether the digest is used at all: a thousand units more must change
        // the statistics. After a replaced database they must stay the same, because the digest is
        // then put aside and the calls are read anew.
        poisoned.units += 1000;
        WriteStatistics(t.state, &poisoned);
        EXPECT_EQ(testing::ReadFileBytes(t.dir / "TELEKOM.ANS") != screens[1],
                  between != Between::kReplaced);
      }
    }
    const int b = static_cast<int>(between);
    EXPECT_EQ(texts[1], texts[0]) << b;
    EXPECT_EQ(screens[1], screens[0]) << b;
    EXPECT_EQ(callers[1], callers[0]) << b;
    // Without this check two empty results would count as equal.
    EXPECT_NE(texts[1].find("Hallo Hans"), std::string::npos) << b;
    if (between == Between::kAppended) {
      EXPECT_NE(texts[1].find(CallListingLine(4, Call("Hans Meier", 4, 3, 2026, 5))),
                std::string::npos);
      // Three calls from the digest and the two appended ones, so the statistics have to join both
      // sources.
      EXPECT_NE(screens[1].find("    5           "), std::string::npos); // five calls
    }
    if (between == Between::kReplaced) {
      EXPECT_NE(texts[1].find(CallListingLine(2, Call("Hans Meier", 4, 3, 2026, 8))),
                std::string::npos);
    }
  }
}

// The due users the maintenance hands over are used only for the day and the user base they
// were found in: a maintenance just before midnight with its statements after it, or a user
// base that is not the one the maintenance left behind, has the statements find them anew.
TEST_F(Statements, DueUsersOfTheMaintenanceOnlyForItsDayAndItsUserBase) {
  enum class Between { kMidnight, kUserAdded };
  for (const Between between : {Between::kMidnight, Between::kUserAdded}) {
    SCOPED_TRACE(static_cast<int>(between));
    PackenTree t{clock, *con};
    t.state.settings = tree.state.settings;
    t.state.settings.keep_days = 30;
    t.Areas({Area(1, false)});
    testing::WriteFileBytes(t.msg + "MSGINFO.BBS", std::string(406, '\0'));
    for (const char *name : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
      testing::WriteFileBytes(t.msg + name, "");
    const std::vector<records::CallerRecord> callers = {Caller("Gestern Faellig", 3, "03.02.26"),
                                                        Caller("Heute Faellig", 4, "04.02.26")};
    t.Users({"Gestern Faellig", "Heute Faellig", "Neu Faellig"});
    t.Callers(callers);
    t.Calls({Call("Gestern Faellig", 1, 3, 2026, 2), Call("Heute Faellig", 2, 3, 2026, 3),
             Call("Neu Faellig", 2, 3, 2026, 4)});
    // One second before midnight, so the maintenance finds the user with statement day 3. The
    // statements follow on the 4th, when he is no longer due and the other one is. The clock then
    // stays on the 4th, which the second pass needs.
    if (between == Between::kMidnight)
      clock.Set(testing::At(2026, 3, 3, 23, 59, 59));
    MaintenanceCounts maintained = MaintainDatabases(t.state, /*hold_callers=*/true);
    ASSERT_EQ(maintained.digest.due_users.size(), 1u);
    std::string billed = "Heute Faellig";
    if (between == Between::kMidnight) {
      clock.Set(testing::At(2026, 3, 4, 0, 0, 1));
    } else {
      // Behind the maintenance's back (the lock only keeps out those who take it).
      std::vector<records::CallerRecord> more = callers;
      more.push_back(Caller("Neu Faellig", 4, "04.02.26"));
      // Rewrites the user base with a third user who is due but missing from the digest. Two
      // statements can come out only if the due users are looked up again.
      t.Callers(more);
      billed += "Neu Faellig";
    }
    EXPECT_EQ(CreateStatements(t.state, TemplatePath(), &maintained.digest),
              between == Between::kMidnight ? 1u : 2u);
    std::string recipients;
    // Joined in the order of the base, so the comparison also covers the order and any message too
    // many.
    for (const auto &m : msgbase::ReadHudsonBase(t.msg).messages)
      recipients += m.header.who_to;
    EXPECT_EQ(recipients, billed);
    const auto rows = t.CallerRows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].LastStatementDate.str(), "03.02.26"); // yesterday's, not billed today
    for (std::size_t i = 1; i < rows.size(); ++i)
      EXPECT_EQ(rows[i].LastStatementDate.str(), "04.03.26") << rows[i].UserName.str();
  }
}

// The run takes its day (and its messages' dates) and its console from its state, not from the
// program's current ones.
TEST_F(Statements, DayAndConsoleOfTheRunsState) {
  // A clock of its own that stands still, so the day of this run can differ from that of the
  // fixture.
  struct StoppedClock final : platform::Clock {
    platform::DateTime Now() override { return testing::At(2026, 3, 4, 10, 30, 0); }
    void Sleep(std::uint32_t) override {}
  } run_clock;
  platform::test::RecordingConsole run_console;
  UtilState run(run_clock, run_console);
  // The new state begins without the tree's directories and settings. They are copied so that both
  // states work on the same files and differ in clock and console.
  run.program_dir = tree.state.program_dir;
  run.ra_dir = tree.state.ra_dir;
  run.ra_system_dir = tree.state.ra_system_dir;
  run.ra_msgbase_dir = tree.state.ra_msgbase_dir;
  run.settings = tree.state.settings;
  // Had the run taken this clock, the user with statement day 5, who also has a call, would be
  // billed instead and the message would carry another date.
  clock.Set(testing::At(2026, 3, 5, 10, 30, 0)); // Otto Ohne's day
  EXPECT_EQ(CreateStatements(run, TemplatePath()), 1u);
  const auto base = msgbase::ReadHudsonBase(tree.msg);
  ASSERT_EQ(base.messages.size(), 1u);
  EXPECT_EQ(base.messages[0].header.who_to, "Hans Meier");
  EXPECT_EQ(base.messages[0].header.post_date, "03-04-26");
  EXPECT_EQ(tree.CallerRows()[0].LastStatementDate.str(), "04.03.26");
  EXPECT_NE(run_console.Text().find("\xFE Bestimme Msg-AreaType                Area #1 [HMB]\r\n"),
            std::string::npos);
  EXPECT_NE(run_console.Text().find(" 1 Abrechnungen erstellt \r\n"), std::string::npos);
  EXPECT_EQ(con->Text(), "");
}

// The template is read before anything is posted, so the message headers stay empty and the user
// stays due. The error is 2, the DOS code for a file that was not found.
TEST_F(Statements, MissingTemplateIsARunTimeErrorBeforeAnyMessage) {
  (void)platform::DeleteFile(TemplatePath());
  try {
    Run();
    FAIL() << "no stop";
  } catch (const platform::RunTimeErrorStop &e) {
    EXPECT_EQ(e.error, 2);
  }
  EXPECT_EQ(testing::ReadFileBytes(tree.msg + "MSGHDR.BBS"), "");
  EXPECT_EQ(tree.CallerRows()[0].LastStatementDate, "04.02.26");
}

// ---- the message area -----------------------------------------------------------------

class MessageAreaTest : public ::testing::Test {
protected:
  testing::FakeClock clock{testing::At(2026, 3, 4, 10, 30, 0)};
  ConsoleCapture con;
  PackenTree tree{clock, *con};
};

TEST_F(MessageAreaTest, BothReadingsOfRaVersion) {
  tree.Areas({Area(3, false), Area(7, true, false, "C:\\RA\\JAM\\ERSTE"),
              Area(7, true, false, "C:\\RA\\JAM\\ZWEITE"), Area(9, true, true, "C:\\NET")});
  // With version 250 the number stored in the record is searched for. Area 7 is the second record
  // here, and the third carries the same number.
  tree.state.settings.ra_version = 250;
  tree.state.settings.statement_area = 7;
  rafiles::MessageArea area = FindMessageArea(tree.state);
  EXPECT_TRUE(area.is_jam);
  EXPECT_EQ(area.jam_base, "C:\\RA\\JAM\\ERSTE"); // the first of two with the number
  EXPECT_FALSE(area.is_netmail);
  tree.state.settings.statement_area = 9;
  area = FindMessageArea(tree.state);
  EXPECT_TRUE(area.is_jam);
  EXPECT_TRUE(area.is_netmail);

  // RemoteAccess 2.0x: the record position is the area number.
  tree.state.settings.ra_version = 202;
  // Now 3 is a position and leads to the third record, although its own number is 7. The result
  // still reports area 3, the number that was asked for.
  tree.state.settings.statement_area = 3;
  area = FindMessageArea(tree.state);
  EXPECT_EQ(area.area_number, 3);
  EXPECT_EQ(area.jam_base, "C:\\RA\\JAM\\ZWEITE");
  tree.state.settings.statement_area = 1;
  area = FindMessageArea(tree.state);
  EXPECT_FALSE(area.is_jam);
  EXPECT_EQ(con->Text(), "\xFE Bestimme Msg-AreaType                Area #7 [JAM]\r\n"
                         "\xFE Bestimme Msg-AreaType                Area #9 [JAM]\r\n"
                         "\xFE Bestimme Msg-AreaType                Area #3 [JAM]\r\n"
                         "\xFE Bestimme Msg-AreaType                Area #1 [HMB]\r\n");
}

TEST_F(MessageAreaTest, MissingAreaOrFileIsAFatalStop) {
  struct Case {
    int ra_version;
    std::uint16_t area;
    bool file;
    const char *console;
    const char *log;
  };
  const std::string missing_area =
      "\r\nError: Die in Zevano angegebene Areanummer existiert nicht.\r\n";
  // The missing file has to stay the last case. Waiting for the retry moves the clock on by three
  // seconds, and any case behind it would no longer be logged at 10:30:00 as expected below.
  const Case cases[] = {
      {250, 4, true, nullptr, nullptr}, // no record carries 4
      {202, 0, true, nullptr, nullptr},
      {202, 3, true, nullptr, nullptr},      // two whole records and a piece
      {250, 0x7878, true, nullptr, nullptr}, // the piece's first bytes, "xx", are no area
      {250, 1, false, "MESSAGES.RA kann nicht geoeffnet werden\r\n",
       "MESSAGES.RA konnte nicht geoeffnet werden\r\n"},
  };
  for (const Case &c : cases) {
    con->Clear();
    (void)platform::DeleteFile((tree.ra + "MESSAGES.RA"));
    if (c.file) {
      tree.Areas({Area(1, false), Area(2, false)});
      // Adds 100 bytes that do not make a whole record. The old content is read before the file is
      // written, because arguments are evaluated before the call.
      testing::WriteFileBytes(tree.ra + "MESSAGES.RA",
                              testing::ReadFileBytes(tree.ra + "MESSAGES.RA") +
                                  std::string(100, 'x'));
    }
    tree.state.settings.ra_version = static_cast<std::uint16_t>(c.ra_version);
    tree.state.settings.statement_area = c.area;
    // The stop of the case before can leave the log closed, and this case needs it open to have
    // its own line written.
    if (!tree.state.log.IsOpen()) {
      ASSERT_EQ(tree.state.log.Open(tree.LogPath(), platform::Access::kWriteOnly,
                                    platform::Share::kDenyNone),
                0);
    }
    try {
      (void)FindMessageArea(tree.state);
      FAIL() << "no stop " << c.area;
    } catch (const platform::ProgramExit &e) {
      EXPECT_EQ(e.code, 255);
    }
    // The missing file alone has texts of its own in the table; the other cases share one message,
    // whatever made the area impossible to find.
    if (c.console) {
      EXPECT_EQ(con->Text(), "\xFE Bestimme Msg-AreaType                \r\nError: Datei " +
                                 tree.ra + c.console);
      // Logged after the retry's wait.
      EXPECT_NE(tree.Log().find("! 10:30:03  Error: Datei " + tree.ra + c.log), std::string::npos);
    } else {
      EXPECT_EQ(con->Text(), "\xFE Bestimme Msg-AreaType                " + missing_area);
      EXPECT_NE(tree.Log().find("! 10:30:00  Error: Die in ZEVANO.CFG angegebene Areanummer "
                                "existiert nicht in RA\r\n"),
                std::string::npos);
    }
  }
}

} // namespace
} // namespace zevano::util
