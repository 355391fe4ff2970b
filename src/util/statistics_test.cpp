#include "util/statistics.h"

#include <gtest/gtest.h>

#include "platform/exit.h"
#include "records/version.h"
#include "testing/fake_clock.h"
#include "util/testing/packen_testing.h"

namespace zevano::util {
namespace {

using test::Call;
using test::ConsoleCapture;
using test::PackenTree;

#define E "\x1B"
// The empty row of the frame.
const std::string kRow = E "[9C" E "[30;46m\xB3  " E "[37m\xB3" + std::string(55, ' ') +
                         E "[30m\xB3  " E "[37m\xB3" E "[40m\r\n";
const std::string kRowStart = E "[9C" E "[30;46m\xB3  " E "[37m\xB3";
const std::string kRowEnd = E "[1m\xB3  " E "[37m\xB3" E "[40m\r\n";

// The screen for three calls of 2, 3 and 7 units from 01.03 to 03.03, written out by hand.
std::string GoldenScreen() {
  std::string s;
  s += E "[?7h" E "[40m" E "[2J" E "[40m\r\n";
  s += E "[0;1m" E "[9C" E "[30;46m\xDA" E "[37m" + std::string(61, '\xC4') + "\xBF" E "[40m\r\n";
  s += E "[9C" E "[30;46m\xB3  \xDA" + std::string(55, '\xC4') + "\xBF  " E "[37m\xB3" E "[40m\r\n";
  s += kRow;
  s += kRowStart + "    " E "[0;30;46mDie User dieses Systems bescherten der " E
                   "[35mTELEKOM     " E "[1;30m\xB3  " E "[37m\xB3" E "[40m\r\n";
  s += kRowStart +
       "      " E "[0;30;46mvom " E "[34m01.03 " E "[30mbis zum " E "[34m03.03 " E
       "[30mfolgende Gewinne :       " +
       kRowEnd;
  s += kRow;
  s +=
      kRowStart + "     " E "[0;30;46mAnrufe         Einheiten            Kosten        " + kRowEnd;
  s += kRow;
  s += kRowStart +
       "     " E "[0;30;46m    3           " E "[1;33m   12              " E "[0;31;46m  1.44 " E
       "[30mDM      " +
       kRowEnd;
  s += kRow + kRow + kRow;
  s +=
      kRowStart + "    " E "[0;30;46mJeder Anrufer verbrauchte durchschnittlich         " + kRowEnd;
  s += kRow;
  s += kRowStart + std::string(21, ' ') + E "[0;30;46m4.00 Einheiten pro Anruf.         " + kRowEnd;
  s += kRow;
  s += E "[9C" E "[30;46m\xB3  " E "[37m\xC0" + std::string(55, '\xC4') +
       E "[30m\xD9  " E "[37m\xB3" E "[40m\r\n";
  s += E "[9C" E "[30;46m\xC0" + std::string(61, '\xC4') + E "[37m\xD9" E "[40m\r\n";
  s += E "[58C" E "[36m" ZEVANO_PROGRAM_VERSION E "[0m\r\n";
  return s;
}

std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

TEST(StatisticsText, TwentyLinesByteForByte) {
  const std::string text = StatisticsText({3, 12.0, "01.03", "03.03"});
  EXPECT_EQ(SplitLines(text).size(), 20u);
  const auto got = SplitLines(text);
  const auto want = SplitLines(GoldenScreen());
  for (std::size_t i = 0; i < want.size() && i < got.size(); ++i)
    EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
  EXPECT_EQ(text, GoldenScreen());
}

TEST(StatisticsText, WideNumbersTakeTheBlanksBeforeThemAndEmptyDatabaseShowsZeros) {
  // A number wider than its column takes its extra characters from the blanks in front of it,
  // keeping one: the lines keep their width and the frame stays closed.
  struct Case {
    std::uint64_t calls;
    double units;
    std::string row10; // from the blanks before the calls up to "DM"
    std::string row16; // from the average on
  };
  const Case cases[] = {
      {3, 55.0,
       "     " E "[0;30;46m    3           " E "[1;33m   55              " E "[0;31;46m  6.60 ",
       std::string(20, ' ') + E "[0;30;46m18.33 Einheiten pro Anruf."},
      {1000, 123456.7,
       "     " E "[0;30;46m 1000          " E "[1;33m123456            " E "[0;31;46m14814.80 ",
       std::string(19, ' ') + E "[0;30;46m123.46 Einheiten pro Anruf."},
      {123456, 8333.34,
       "    " E "[0;30;46m123456           " E "[1;33m 8333             " E "[0;31;46m1000.00 ",
       std::string(21, ' ') + E "[0;30;46m0.07 Einheiten pro Anruf."},
  };
  const auto normal = SplitLines(GoldenScreen());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.calls);
    const auto lines = SplitLines(StatisticsText({c.calls, c.units, "01.03", "03.03"}));
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[9],
              kRowStart + c.row10 + E "[30mDM      " + kRowEnd.substr(0, kRowEnd.size() - 2));
    EXPECT_EQ(lines[15], kRowStart + c.row16 + "         " + kRowEnd.substr(0, kRowEnd.size() - 2));
    EXPECT_EQ(lines[9].size(), normal[9].size());
    EXPECT_EQ(lines[15].size(), normal[15].size());
  }
  // Numbers wider than all the blanks keep one blank before them.
  const auto huge = SplitLines(StatisticsText({1, 1e30, "01.03", "03.03"}));
  ASSERT_EQ(huge.size(), 20u);
  EXPECT_NE(huge[9].find(" " E "[1;33m1000000000000000019884624838656 " E "[0;31;46m"),
            std::string::npos);
  EXPECT_EQ(huge[15].find(kRowStart + " " E "[0;30;46m1000000000000000019884624838656.00 "), 0u);

  const auto empty = SplitLines(StatisticsText({0, 0.0, "", ""}));
  ASSERT_EQ(empty.size(), 20u);
  EXPECT_EQ(empty[5], kRowStart +
                          "      " E "[0;30;46mvom " E "[34m " E "[30mbis zum " E "[34m " E
                          "[30mfolgende Gewinne :       " +
                          kRowEnd.substr(0, kRowEnd.size() - 2));
  EXPECT_EQ(empty[9], kRowStart +
                          "     " E "[0;30;46m    0           " E "[1;33m    0              " E
                          "[0;31;46m  0.00 " E "[30mDM      " +
                          kRowEnd.substr(0, kRowEnd.size() - 2));
  EXPECT_NE(empty[15].find(E "[0;30;46m0.00 Einheiten pro Anruf."), std::string::npos);
}

class Statistics : public ::testing::Test {
protected:
  testing::FakeClock clock{testing::At(2026, 3, 4, 10, 0, 0)};
  ConsoleCapture con;
  PackenTree tree{clock, *con};
};

TEST_F(Statistics, WritesTheFileFromTheCallDatabase) {
  tree.state.settings.statistics_file = tree.dir / "TELEKOM.ANS";
  tree.Calls({Call("A", 1, 3, 2026, 2), Call("B", 2, 3, 2026, 3), Call("A", 3, 3, 2026, 7)});
  WriteStatistics(tree.state);
  EXPECT_EQ(testing::ReadFileBytes(tree.dir / "TELEKOM.ANS"), GoldenScreen());
  EXPECT_EQ(con->Text(), "\xFE ZeVaNo-Database oeffnen              OK (3 Eintraege)\r\n"
                         "\xFE Berechne Gesamteinheiten aller User  OK (12 Einheiten)\r\n"
                         "\xFE ZeVaNo-Database schliessen           OK\r\n"
                         "\xFE Schreibe Statistikfile               OK\r\n"
                         "\xFE Schliesse Statistikfile              OK\r\n");
  const std::string log = tree.Log();
  for (const char *line : {"\" 10:00:00  Statistik wird erstellt\r\n",
                           "$ 10:00:00  Statistik-Outputfile wurde geoeffnet\r\n",
                           "$ 10:00:00  ZeVaNo-Database wurde geoeffnet (3 Eintraege)\r\n",
                           "# 10:00:00  Gesamteinheiten aller User: 12 Einheiten\r\n",
                           "$ 10:00:00  ZeVaNo-Database wurde geschlossen\r\n",
                           "$ 10:00:00  Statistik-Outputfile wurde geschlossen\r\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
}

TEST_F(Statistics, EmptyOrMissingCallDatabaseStillWritesTheFile) {
  tree.state.settings.statistics_file = tree.dir / "TELEKOM.ANS";
  WriteStatistics(tree.state); // no ZEVANO.CDB: created empty
  EXPECT_EQ(testing::ReadFileBytes(tree.CallDb()), "");
  const std::string screen = testing::ReadFileBytes(tree.dir / "TELEKOM.ANS");
  EXPECT_EQ(screen, StatisticsText({0, 0.0, "", ""}));
  EXPECT_NE(screen.find("    0           " E "[1;33m    0              " E "[0;31;46m  0.00 "),
            std::string::npos);
  EXPECT_NE(con->Text().find("OK (0 Einheiten)"), std::string::npos);
}

TEST_F(Statistics, NotSetMeansNothingAtAll) {
  tree.Calls({Call("A", 1, 3, 2026, 2)});
  WriteStatistics(tree.state);
  EXPECT_EQ(con->Text(), "");
  EXPECT_EQ(tree.Log(), "");
}

TEST_F(Statistics, PathInAMissingDirectoryIsAFatalStop) {
  const std::string path = tree.dir / "FEHLT/TELEKOM.ANS";
  tree.state.settings.statistics_file = path;
  try {
    WriteStatistics(tree.state);
    FAIL() << "no stop";
  } catch (const platform::ProgramExit &e) {
    EXPECT_EQ(e.code, 255);
  }
  EXPECT_EQ(con->Text(), "\r\nError: Datei " + path + " kann nicht angelegt werden.\r\n");
  EXPECT_NE(tree.Log().find("! 10:00:0"), std::string::npos);
  EXPECT_NE(tree.Log().find("Error: Datei " + path + " kann nicht angelegt werden\r\n"),
            std::string::npos);
}

TEST_F(Statistics, GarbageUnitsNeitherCrashNorOverflow) {
  tree.state.settings.statistics_file = tree.dir / "TELEKOM.ANS";
  // Records of 0xFF bytes: huge negative units, 255-byte lengths clamped.
  testing::WriteFileBytes(tree.CallDb(), std::string(records::kCallRecordSize * 3, '\xFF'));
  WriteStatistics(tree.state);
  const auto lines = SplitLines(testing::ReadFileBytes(tree.dir / "TELEKOM.ANS"));
  ASSERT_EQ(lines.size(), 20u);
  // The calls in their column; the huge units take the blanks before them, keeping one.
  EXPECT_NE(lines[9].find("     " E "[0;30;46m    3 " E "[1;33m-"), std::string::npos) << lines[9];
}
#undef E

} // namespace
} // namespace zevano::util
