#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exit.h"
#include "tariff/zones.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace zevano::tariff {
namespace {

using testing::At;
using testing::FakeClock;
using testing::TempDir;
using testing::WriteFileBytes;

// Door-style options that record what was written and which fatal stop was asked for; the
// fatal hook ends the program the way the door does.
struct DoorHooks {
  std::string out;
  std::vector<int> fatal;
  ListOptions Options(bool verbose = true) {
    ListOptions o;
    o.verbose = verbose;
    o.write = [this](std::string_view t) { out.append(t); };
    o.fatal_file_error = [this](int code) {
      fatal.push_back(code);
      platform::ExitProgram(255);
    };
    return o;
  }
};

std::string ZoneLine(std::string_view list, std::string_view result) {
  return "`f3:\xFE Durchsuche Tarifzonenfile `f11:" + std::string(list) + " " +
         std::string(result) + "\r\n";
}

TEST(ZoneLineHolds, Cases) {
  struct Row {
    std::string line;
    std::string area_code;
    bool hit;
  };
  const Row rows[] = {
      {"02214 Frechen", "0221", true},
      {"Koeln 0221, Bonn 0228", "0228", true},
      {"0222", "0221", false},
      {"02214 Frechen", "", false},
      {"", "", false},
      {std::string(76, ' ') + "0221", "0221", true},
      {std::string(77, ' ') + "0221", "0221", false}, // reaches past column 80
      {std::string(200, 'x') + "0221", "0221", false},
  };
  for (const Row &r : rows)
    EXPECT_EQ(ZoneLineHolds(r.line, r.area_code), r.hit) << r.line;
}

class ZoneLists : public ::testing::Test {
protected:
  void SetUp() override {
    WriteFileBytes(dir / "CITY.KST", "Koeln\r\n02203 Porz\r\n02214 Frechen\r\n0221\r\n");
    WriteFileBytes(dir / "REGIO50.KST", "0228 Bonn\r\n02203\r\n0211 Duesseldorf\r\n");
    WriteFileBytes(dir / "REGIO200.KST", "0231 Dortmund\r\n0201 Essen\r\n");
  }
  TempDir dir;
  FakeClock clock{At(2024, 10, 2, 12)};
};

TEST_F(ZoneLists, FirstListWithTheAreaCodeDecides) {
  struct Row {
    const char *area_code;
    TariffZone zone;
  };
  const Row rows[] = {
      {"02214", TariffZone::City},    {"02203", TariffZone::City}, // also in REGIO50.KST
      {"0228", TariffZone::Region50}, {"0201", TariffZone::Region200},
      {"030", TariffZone::Fern},      {"", TariffZone::Fern},
  };
  for (const Row &r : rows)
    EXPECT_EQ(DetermineZone(dir.path(), r.area_code, clock), r.zone) << r.area_code;
}

TEST_F(ZoneLists, VerboseShowsOneLinePerListOpened) {
  DoorHooks hooks;
  EXPECT_EQ(DetermineZone(dir.path(), "0221", clock, hooks.Options()), TariffZone::City);
  EXPECT_EQ(hooks.out, ZoneLine("CITY.KST", "`f15:FOUND"));

  hooks.out.clear();
  EXPECT_EQ(DetermineZone(dir.path(), "089", clock, hooks.Options()), TariffZone::Fern);
  EXPECT_EQ(hooks.out, ZoneLine("CITY.KST", "`f12:NOT FOUND") +
                           ZoneLine("REGIO50.KST", "`f12:NOT FOUND") +
                           ZoneLine("REGIO200.KST", "`f12:NOT FOUND"));

  hooks.out.clear();
  EXPECT_EQ(DetermineZone(dir.path(), "0228", clock, hooks.Options(false)), TariffZone::Region50);
  EXPECT_EQ(hooks.out, "");
  EXPECT_TRUE(hooks.fatal.empty());
}

TEST_F(ZoneLists, ListBehindTheFirstHitIsNotOpened) {
  TempDir only_city;
  WriteFileBytes(only_city / "CITY.KST", "0221\r\n");
  DoorHooks hooks;
  EXPECT_EQ(DetermineZone(only_city.path(), "0221", clock, hooks.Options()), TariffZone::City);
  EXPECT_TRUE(hooks.fatal.empty());
}

TEST_F(ZoneLists, UtilityTakesAMissingListAsWithoutHits) {
  TempDir partial;
  WriteFileBytes(partial / "REGIO200.KST", "0221\r\n");
  EXPECT_EQ(DetermineZone(partial.path(), "0221", clock), TariffZone::Region200);
  EXPECT_EQ(DetermineZone(partial.path(), "030", clock), TariffZone::Fern);
  // The open was retried once after 55 ticks (about 3 s) per missing list.
  EXPECT_GE(clock.SleptMs(), 2 * 3000u);
}

TEST_F(ZoneLists, DoorStopsWithCodeTwoAfterTheRetry) {
  TempDir partial;
  WriteFileBytes(partial / "CITY.KST", "0221\r\n");
  DoorHooks hooks;
  EXPECT_THROW((void)DetermineZone(partial.path(), "030", clock, hooks.Options()),
               platform::ProgramExit);
  EXPECT_EQ(hooks.fatal, std::vector<int>{2});
  EXPECT_EQ(hooks.out, ZoneLine("CITY.KST", "`f12:NOT FOUND") +
                           "`f3:\xFE Durchsuche Tarifzonenfile `f11:REGIO50.KST ");
  EXPECT_GE(clock.SleptMs(), 3000u);
  EXPECT_LT(clock.SleptMs(), 3200u);
}

TEST_F(ZoneLists, LowerCaseFileNamesAreFound) {
  TempDir lower;
  WriteFileBytes(lower / "city.kst", "0221\n");
  EXPECT_EQ(DetermineZone(lower.path(), "0221", clock), TariffZone::City);
}

// A clock whose pause lets another node put the list back, to see the retry succeed.
class RetryClock final : public platform::Clock {
public:
  RetryClock(std::string path, std::string content)
      : path_(std::move(path)), content_(std::move(content)) {}
  platform::DateTime Now() override {
    platform::DateTime t = At(2024, 10, 2, 12);
    t.second = static_cast<int>(ms_ / 1000 % 60);
    t.minute = static_cast<int>(ms_ / 60000);
    t.hundredths = static_cast<int>(ms_ / 10 % 100);
    return t;
  }
  void Sleep(std::uint32_t ms) override {
    ms_ += ms;
    if (!written_)
      WriteFileBytes(path_, content_);
    written_ = true;
  }

private:
  std::string path_, content_;
  std::uint64_t ms_ = 0;
  bool written_ = false;
};

TEST(ZoneListRetry, SecondOpenAfterThePauseIsUsed) {
  TempDir dir;
  DoorHooks hooks;
  {
    RetryClock clock(dir / "CITY.KST", "0221\r\n");
    EXPECT_TRUE(SearchZoneList(dir.path(), kCityList, "0221", clock, hooks.Options()));
  }
  EXPECT_TRUE(hooks.fatal.empty());
  {
    RetryClock clock(dir / "FEIERTAG.CTL", "0210\r\n");
    EXPECT_TRUE(DetermineHolidayTariff(dir.path(), clock.Now(), clock, hooks.Options()));
  }
  EXPECT_TRUE(hooks.fatal.empty());
}

TEST(HolidayLineValue, Cases) {
  struct Row {
    std::string line;
    long value;
  };
  const Row rows[] = {
      {"2512", 2512},
      {"0310", 310},
      {"Tag: 0310", 310},
      {"  0310", 310},
      {"00310", 310},
      {"2512 ", 0}, // a blank behind the number spoils it
      {"2512 Weihnachten", 0},
      {"0310 ; Einheit", 0}, // a ";" anywhere makes a comment
      {";0310", 0},
      {"101", 0},  // three characters are not enough
      {" 101", 0}, // nor after the leading blank is dropped
      {"abcd", 0},
      {"", 0},
      {"03-10", 0},
      {"$136", 0},
      {std::string(77, 'x') + "0310", 0}, // the number reaches past column 80
      {std::string(76, 'x') + "0310", 310},
      {"99999999999999999999", 0},
  };
  for (const Row &r : rows)
    EXPECT_EQ(HolidayLineValue(r.line), r.value) << r.line;
}

struct HolidayCase {
  const char *what;
  platform::DateTime date;
  const char *list; // nullptr: no FEIERTAG.CTL
  bool holiday;
};

TEST(DetermineHolidayTariff, Cases) {
  const HolidayCase cases[] = {
      {"Christmas on a Wednesday", At(2024, 12, 25), "0101\r\n2512\r\n2612\r\n", true},
      {"trailing blank", At(2024, 12, 25), "2512 \r\n", false},
      {"leading text", At(2024, 10, 3), "Tag: 0310\r\n", true},
      {"comment after the date", At(2024, 10, 3), "0310 ; Tag der Einheit\r\n", false},
      {"day before month", At(2024, 10, 3), "1003\r\n", false},
      {"three digits", At(2025, 1, 1), "101\r\n", false},
      {"four digits", At(2025, 1, 1), "101\r\n0101\r\n", true},
      {"Linux line ends", At(2025, 1, 1), "2512\n0101\n", true},
      {"after the end-of-file mark", At(2025, 1, 1),
       "2512\r\n\x1a"
       "0101\r\n",
       false},
      {"ordinary Wednesday", At(2024, 10, 2), "0310\r\n", false},
      {"empty list", At(2024, 10, 2), "", false},
      {"Saturday", At(2024, 10, 5), nullptr, true},
      {"Sunday", At(2024, 10, 6), nullptr, true},
      {"24 December on a Tuesday", At(2024, 12, 24), nullptr, true},
      {"31 December on a Tuesday", At(2024, 12, 31), nullptr, true},
      {"no list on a working day", At(2024, 10, 3), nullptr, false},
  };
  for (const HolidayCase &c : cases) {
    TempDir dir;
    if (c.list)
      WriteFileBytes(dir / "FEIERTAG.CTL", c.list);
    FakeClock clock(c.date);
    EXPECT_EQ(DetermineHolidayTariff(dir.path(), clock.Now(), clock), c.holiday) << c.what;
  }
}

TEST(DetermineHolidayTariff, DoorLinesAndStops) {
  const std::string head = "`f3:\xFE Wochenend-/Feiertagstarif gueltig  ";
  TempDir dir; // no FEIERTAG.CTL
  DoorHooks hooks;
  {
    // Not opened on these days, so the missing list goes unnoticed.
    for (const auto &date : {At(2024, 12, 24), At(2024, 12, 31), At(2024, 10, 5)}) {
      FakeClock clock(date);
      hooks.out.clear();
      EXPECT_TRUE(DetermineHolidayTariff(dir.path(), clock.Now(), clock, hooks.Options()));
      EXPECT_EQ(hooks.out, head + "`f15:JA\r\n");
      EXPECT_EQ(clock.SleptMs(), 0u);
    }
    EXPECT_TRUE(hooks.fatal.empty());
  }
  {
    FakeClock clock(At(2024, 10, 2));
    hooks.out.clear();
    EXPECT_THROW((void)DetermineHolidayTariff(dir.path(), clock.Now(), clock, hooks.Options()),
                 platform::ProgramExit);
    EXPECT_EQ(hooks.fatal, std::vector<int>{3});
    EXPECT_EQ(hooks.out, head);
    EXPECT_GE(clock.SleptMs(), 3000u);
  }
  {
    WriteFileBytes(dir / "FEIERTAG.CTL", "0310\r\n");
    FakeClock clock(At(2024, 10, 2));
    hooks.out.clear();
    EXPECT_FALSE(DetermineHolidayTariff(dir.path(), clock.Now(), clock, hooks.Options()));
    EXPECT_EQ(hooks.out, head + "`f12:NEIN\r\n");
  }
}

} // namespace
} // namespace zevano::tariff
