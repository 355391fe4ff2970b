#include "util/maintenance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/exit.h"
#include "platform/file.h"
#include "records/le_codec.h"
#include "records/short_text.h"
#include "testing/fake_clock.h"
#include "util/testing/packen_testing.h"

namespace zevano::util {
namespace {

using test::Call;
using test::Caller;
using test::ConsoleCapture;
using test::PackenTree;

// Only differences between two day numbers are compared, so the day from which the numbering
// starts is free to change. 1900 has no leap day and 2000 has one, which tells the century rule
// from a plain division by four. From 31 January to 2 March 2026 is 28 + 2 = 30 days.
TEST(DayNumber, CountsCalendarDaysAcrossMonthsYearsAndLeapDays) {
  struct Case {
    int y1, m1, d1, y2, m2, d2;
    std::int64_t days; // second date minus first
  };
  const Case cases[] = {
      {2026, 2, 28, 2026, 3, 1, 1},
      {2024, 2, 28, 2024, 3, 1, 2},
      {2000, 2, 28, 2000, 3, 1, 2},
      {1900, 2, 28, 1900, 3, 1, 1},
      {2025, 12, 31, 2026, 1, 1, 1},
      {1970, 1, 1, 2026, 1, 1, 20454},
      {2025, 12, 5, 2026, 1, 5, 31},
      {2026, 1, 31, 2026, 3, 2, 30},
      // Stored months outside 1..12 are carried into the year instead of failing.
      {2025, 13, 1, 2026, 1, 1, 0},
      {2026, 0, 1, 2025, 12, 1, 0},
  };
  for (const Case &c : cases) {
    // Month 13 of 2025 must equal January 2026, and month 0 of 2026 must equal December 2025, so
    // both differences are 0.
    EXPECT_EQ(DayNumber(c.y2, c.m2, c.d2) - DayNumber(c.y1, c.m1, c.d1), c.days)
        << c.y1 << "-" << c.m1 << "-" << c.d1 << " .. " << c.y2 << "-" << c.m2 << "-" << c.d2;
  }
}

// An age is today's day number minus the call's, so 2 February to 4 March 2026 gives 26 + 4 = 30,
// and a call dated tomorrow gives -1 rather than an error.
TEST(CallAge, DayFromCallDayMonthFromCallDateTwoDigitYearsAre19xx) {
  const platform::DateTime today = testing::At(2026, 3, 4);
  // CallAgeInDays works on the encoded bytes of a record, so each call is encoded first. This also
  // ties the test to the field offsets of the record format.
  auto age = [&](const records::CallRecord &call) {
    std::array<std::uint8_t, records::kCallRecordSize> raw{};
    call.Encode(raw);
    return CallAgeInDays(raw, today);
  };
  EXPECT_EQ(age(Call("A", 4, 3, 2026)), 0);
  EXPECT_EQ(age(Call("A", 2, 2, 2026)), 30);
  EXPECT_EQ(age(Call("A", 5, 3, 2026)), -1);
  // Year 100 or less: 1900 plus the value.
  EXPECT_EQ(age(Call("A", 4, 3, 100)), DayNumber(2026, 3, 4) - DayNumber(2000, 3, 4));
  // The limit lies between 100 and 101: 99 becomes 1999 and 100 becomes 2000, but 101 is taken as
  // the year 101 itself.
  EXPECT_EQ(age(Call("A", 4, 3, 99)), DayNumber(2026, 3, 4) - DayNumber(1999, 3, 4));
  EXPECT_EQ(age(Call("A", 4, 3, 101)), DayNumber(2026, 3, 4) - DayNumber(101, 3, 4));
  // The month is taken from CallDate, not from anywhere else.
  records::CallRecord c = Call("A", 4, 3, 2026);
  // The day still comes from CallDay, which stays 4; only the month changes, so the age grows from
  // 0 to the days since 4 January.
  c.CallDate = decltype(c.CallDate)("04.01");
  EXPECT_EQ(age(c), DayNumber(2026, 3, 4) - DayNumber(2026, 1, 4));
  // A CallDate without a month (garbage) ages without failing.
  c.CallDate = decltype(c.CallDate)("4");
  EXPECT_GT(age(c), 0);
}

// The purge's fast age check decides as the plain rule does: across month, year and leap-day
// ends, two-digit years, months met again after others (its cache of months), holding times
// around the age, and stored dates its fast path cannot read.
TEST(CallAge, FastCheckAgreesWithTheRuleOnEveryCall) {
  std::vector<std::array<std::uint8_t, records::kCallRecordSize>> calls;
  auto add = [&](const records::CallRecord &call) { call.Encode(calls.emplace_back()); };
  for (int year : {1996, 1999, 2000, 2024, 2025, 2026})
    for (int month = 1; month <= 12; ++month)
      for (int day : {1, 15, 28, 29, 31})
        add(Call("A", day, month, year));
  for (int year : {96, 99, 100, 101})
    add(Call("A", 4, 3, year));
  records::CallRecord odd = Call("A", 4, 3, 2026);
  for (const char *date : {"4", "04.x3", "04.13", "04.00", "4.3", ""}) {
    odd.CallDate = decltype(odd.CallDate)(date);
    add(odd);
  }
  // The months in turn again, out of order: the cache meets each of them a second time.
  const std::size_t in_order = calls.size();
  for (std::size_t k = 0; k < in_order; k += 7)
    calls.push_back(calls[in_order - 1 - k]);
  for (const platform::DateTime today :
       {testing::At(2026, 3, 4), testing::At(2025, 1, 1), testing::At(2024, 2, 29)}) {
    for (const std::int64_t holding : {0, 1, 30, 330, 365, 366, 10000}) {
      AgeCheck older(today, holding);
      for (const auto &call : calls)
        ASSERT_EQ(older.Older(call), CallAgeInDays(call, today) > holding)
            << records::GetText<5>(call, records::call_record_offset::kCallDate).str() << " "
            << records::GetWord(call, records::call_record_offset::kCallYear) << ", holding "
            << holding;
    }
  }
}

TEST(ProgressBar, DrawsThirtyNineCellsInProportionAndNeverMore) {
  for (std::uint64_t records : {0ull, 1ull, 3ull, 39ull, 100ull, 1000ull, 12345ull}) {
    ConsoleCapture con;
    ProgressBar bar(*con, records);
    EXPECT_EQ(con->Text(), std::string(39, '\xB0') + std::string(39, '\b'));
    int last = 0;
    for (std::uint64_t n = 1; n <= records; ++n) {
      bar.Advance(n);
      EXPECT_GE(bar.Drawn(), last);
      last = bar.Drawn();
    }
    const std::string cells = con->Text().substr(78);
    EXPECT_EQ(cells, std::string(static_cast<std::size_t>(bar.Drawn()), '\xB2'));
    EXPECT_EQ(bar.Drawn(), records == 0 ? 0 : 39) << records;
  }
  // Three records: a third of the bar per record.
  ConsoleCapture con;
  ProgressBar bar(*con, 3);
  bar.Advance(1);
  EXPECT_EQ(bar.Drawn(), 13);
  bar.Advance(2);
  EXPECT_EQ(bar.Drawn(), 26);
}

// The bar draws a cell exactly when the drawn cells are at most n * 39 / records - 1 in
// floating point, after every record or after jumps over many.
TEST(ProgressBar, CellsWhereTheComparisonPutsThem) {
  for (const std::uint64_t records :
       {1ull, 2ull, 7ull, 38ull, 40ull, 77ull, 1001ull, 100500ull, 913667ull, 1000000ull}) {
    for (const std::uint64_t step : {1ull, 3ull, 1000ull}) {
      ConsoleCapture con;
      ProgressBar bar(*con, records);
      const double scale = 39.0 / static_cast<double>(records);
      int expected = 0;
      for (std::uint64_t n = 0; n <= records + step; n += step) {
        bar.Advance(n);
        while (expected < 39 &&
               static_cast<double>(expected) <= static_cast<double>(n) * scale - 1.0)
          ++expected;
        ASSERT_EQ(bar.Drawn(), expected) << records << " at " << n;
      }
      EXPECT_EQ(con->Text().substr(78), std::string(39, '\xB2'));
    }
  }
}

class Maintenance : public ::testing::Test {
protected:
  Maintenance() { tree.state.settings.keep_days = 30; }
  testing::FakeClock clock{testing::At(2026, 3, 4, 10, 0, 0)};
  ConsoleCapture con;
  PackenTree tree{clock, *con};
};

// One run with each reason for a record to go. Callers are matched against USERS.BBS with letter
// case, and a call goes when its caller was removed or when it is too old. The output and log
// texts are compared byte for byte, padding included.
TEST_F(Maintenance, RemovesUnknownCallersPacksAndDropsTheirCallsAndOldOnes) {
  tree.Users({"Anna Alt", "Bert Bauer", "Carla Christ"});
  records::CallerRecord carla = Caller("Carla Christ");
  // Carla is still in USERS.BBS, so her calls stay, but the mark alone is enough for her record to
  // be left out when the user base is packed.
  carla.DeletedMark = 1; // left by an interrupted earlier run
  tree.Callers({Caller("Anna Alt"), Caller("bert bauer"), Caller("Dora Dorn"), carla});
  tree.Calls({
      Call("Anna Alt", 2, 2, 2026),     // 1: exactly 30 days old: stays
      Call("Anna Alt", 1, 2, 2026),     // 2: 31 days: dropped
      Call("Dora Dorn", 1, 3, 2026),    // 3: removed user
      Call("Dora Dorn", 1, 1, 2026),    // 4: removed user and old: counted once
      Call("Anna Alt", 5, 3, 2026),     // 5: in the future: stays
      Call("bert bauer", 3, 3, 2026),   // 6: letter case differs from USERS.BBS: removed
      Call("Carla Christ", 3, 3, 2026), // 7: stays
  });

  const MaintenanceCounts counts = MaintainDatabases(tree.state);
  // Only bert bauer and Dora Dorn count as removed in this run. Carla's record disappears too, but
  // it was already marked, so the user base shrinks by three while the count is 2.
  EXPECT_EQ(counts.removed_users, 2u);
  // Calls 2, 3, 4 and 6 go. Call 4 meets both conditions and still adds only one.
  EXPECT_EQ(counts.dropped_calls, 4u);

  const auto callers = tree.CallerRows();
  ASSERT_EQ(callers.size(), 1u);
  EXPECT_EQ(callers[0].UserName, "Anna Alt");
  const auto calls = tree.CallRows();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].CallDate, "02.02");
  EXPECT_EQ(calls[1].CallDate, "05.03");
  EXPECT_EQ(calls[2].UserName, "Carla Christ");
  // Both temporary files must be gone once their contents have been copied over the databases.
  EXPECT_FALSE(testing::PathExists(tree.prog + "$TMPUSR$.$$$"));
  EXPECT_FALSE(testing::PathExists(tree.prog + "$TMPCDB$.$$$"));

  const std::string out = con->Text();
  const std::string bar = std::string(39, '\xB0') + std::string(39, '\b');
  EXPECT_NE(out.find("\xFE RA-Userbase oeffnen                  OK (3 Eintraege)\r\n"),
            std::string::npos);
  EXPECT_NE(out.find("\xFE ZeVaNo-Userbase oeffnen              OK (4 Eintraege)\r\n"),
            std::string::npos);
  // After 39 filled cells, 28 backspaces put the cursor behind the eleventh cell. The 18
  // characters of the result then cover cells 12 to 29, so the text stands in the middle of the
  // bar.
  EXPECT_NE(out.find("\xFE Wartung der ZeVaNo-Userbase          " + bar + std::string(39, '\xB2') +
                     std::string(28, '\b') + " 2 User geloescht \r\n"),
            std::string::npos);
  EXPECT_NE(out.find("\xFE RA-Userbase schliessen               OK\r\n"), std::string::npos);
  EXPECT_NE(out.find("\xFE Backing up ZeVaNo-Userbase           OK\r\n"
                     "\xFE ZeVaNo-Userbase schliessen           OK\r\n"
                     "\xFE ZeVaNo-Userbase packen               OK\r\n"
                     "\xFE ZeVaNo-Database oeffnen              OK (7 Eintraege)\r\n"
                     "\xFE Wartung der ZeVaNo-Database          " +
                     bar),
            std::string::npos);
  // Searched for separately because the filled cells come between the empty bar and this text. The
  // result is 23 characters long here, so 31 backspaces leave 8 cells free on either side.
  EXPECT_NE(out.find(std::string(31, '\b') + " 4 Eintraege geloescht \r\n"
                                             "\xFE ZeVaNo-Database schliessen           OK\r\n"),
            std::string::npos);

  const std::string log = tree.Log();
  // Each line is looked up on its own, so this loop does not check their order. The entry numbers
  // are positions in the old call database, counted from 1 and including the calls already
  // dropped.
  for (const char *line : {
           "$ 10:00:00  RA-Userbase wurde geoeffnet (3 Eintraege)\r\n",
           "$ 10:00:00  ZeVaNo-Userbase wurde geoeffnet (4 Eintraege)\r\n",
           "# 10:00:00  User aus ZeVaNo-Database geloescht: bert bauer\r\n",
           "# 10:00:00  User aus ZeVaNo-Database geloescht: Dora Dorn\r\n",
           "\" 10:00:00  2 User aus ZeVaNo-Database geloescht\r\n",
           "$ 10:00:00  RA-Userbase wurde geschlossen\r\n",
           "% 10:00:00  Kopiere ZeVaNo-Userbase nach $TMPUSR$.$$$\r\n",
           "\" 10:00:00  ZeVaNo-Userbase wird gepackt\r\n",
           "% 10:00:00  $TMPUSR$.$$$ nach ZEVANO.USR kopiert\r\n",
           "% 10:00:00  Schreibe temporaere Database $TMPCDB$.$$$\r\n",
           "\" 10:00:00  Wartung der ZeVaNo-Database\r\n",
           "% 10:00:00  Database-Eintrag #2 geloescht (Haltezeit ueberschritten)\r\n",
           "% 10:00:00  Database-Eintrag #3 geloescht (User Dora Dorn unbekannt)\r\n",
           "% 10:00:00  Database-Eintrag #4 geloescht (User Dora Dorn unbekannt)\r\n",
           "% 10:00:00  Database-Eintrag #6 geloescht (User bert bauer unbekannt)\r\n",
           "# 10:00:00  4 Database-Eintraege geloescht\r\n",
           "% 10:00:00  Temporaere Database $TMPCDB$.$$$ wurde geschlossen\r\n",
           "$ 10:00:00  ZeVaNo-Database wurde geschlossen\r\n",
           "% 10:00:00  $TMPCDB$.$$$ nach ZEVANO.CDB kopiert\r\n",
       }) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  // The unknown caller is tested before the age, so call 4 is logged with that reason and not with
  // the holding time.
  EXPECT_EQ(log.find("#4 geloescht (Haltezeit"), std::string::npos);
  // One reason in brackets per dropped call. The summary line has no bracket after the word and is
  // not counted.
  EXPECT_EQ(test::Occurrences(log, "geloescht ("), 4u);
}

// From 6 December to 5 January is 25 + 5 = 30 days, so the limit falls in the previous year.
// Future dates have a negative age and stay, even a whole year ahead.
TEST_F(Maintenance, HoldingTimeAgesByCalendarDaysAcrossTheYearEnd) {
  struct Case {
    int day, month, year;
    bool stays;
  };
  // Today is 2026-01-05; HALTEZEIT 30.
  const Case cases[] = {
      {6, 12, 2025, true},  // 30 days
      {5, 12, 2025, false}, // 31 days
      {31, 12, 2025, true}, // last year's last day
      {6, 1, 2026, true},   // tomorrow
      {5, 1, 26, false},    // stored year 26 counts as 1926
      {5, 1, 100, false},   // 100 counts as 2000
      {5, 1, 2027, true},   // next year
  };
  // The fixture's date is replaced before the run, since the ages are taken from the current day.
  clock.Set(testing::At(2026, 1, 5, 10, 0, 0));
  tree.Users({"Anna Alt"});
  tree.Callers({Caller("Anna Alt")});
  std::vector<records::CallRecord> rows;
  for (const Case &c : cases)
    rows.push_back(Call("Anna Alt", c.day, c.month, c.year));
  tree.Calls(rows);

  MaintainDatabases(tree.state);
  std::vector<records::CallRecord> expected;
  for (const Case &c : cases) {
    if (c.stays)
      expected.push_back(Call("Anna Alt", c.day, c.month, c.year));
  }
  // Whole records are compared in order, so a call that was kept but altered or moved fails as
  // well.
  EXPECT_EQ(tree.CallRows(), expected);
}

// When there is nothing to remove, neither database is packed or copied back, yet the steps are
// still shown and the counts of 0 are still reported.
TEST_F(Maintenance, NothingToDoLeavesBothFilesUntouched) {
  tree.Users({"Anna Alt", "Bert Bauer"});
  records::CallerRecord anna = Caller("Anna Alt");
  anna.NetmailZone = 2; // carried unchanged
  tree.Callers({anna, Caller("Bert Bauer")});
  tree.Calls({Call("Anna Alt", 1, 3, 2026), Call("Bert Bauer", 3, 3, 2026)});
  // A trailing piece shorter than a record stays too, as the file is not rewritten.
  testing::WriteFileBytes(tree.CallDb(), testing::ReadFileBytes(tree.CallDb()) + "xyz");
  // The contents are read only after the three extra bytes were appended, so the comparison covers
  // the incomplete piece too.
  const std::string callers_before = testing::ReadFileBytes(tree.CallerDb());
  const std::string calls_before = testing::ReadFileBytes(tree.CallDb());
  // Equal contents would not reveal a file rewritten with the same bytes; the time of the last
  // write does.
  const auto calls_time = std::filesystem::last_write_time(tree.CallDb());
  const auto calls_inode = std::filesystem::hard_link_count(tree.CallDb());

  const MaintenanceCounts counts = MaintainDatabases(tree.state);
  EXPECT_EQ(counts.removed_users, 0u);
  EXPECT_EQ(counts.dropped_calls, 0u);
  EXPECT_EQ(testing::ReadFileBytes(tree.CallerDb()), callers_before);
  EXPECT_EQ(testing::ReadFileBytes(tree.CallDb()), calls_before);
  EXPECT_EQ(std::filesystem::last_write_time(tree.CallDb()), calls_time);
  EXPECT_EQ(std::filesystem::hard_link_count(tree.CallDb()), calls_inode);
  EXPECT_FALSE(testing::PathExists(tree.prog + "$TMPUSR$.$$$"));
  EXPECT_FALSE(testing::PathExists(tree.prog + "$TMPCDB$.$$$"));

  const std::string out = con->Text();
  // The two closing steps follow each other directly, which shows that no backup step came between
  // them.
  EXPECT_NE(out.find(std::string(28, '\b') + " 0 User geloescht \r\n"
                                             "\xFE RA-Userbase schliessen               OK\r\n"
                                             "\xFE ZeVaNo-Userbase schliessen           OK\r\n"
                                             "\xFE ZeVaNo-Database oeffnen"),
            std::string::npos);
  EXPECT_EQ(out.find("Backing up"), std::string::npos);
  const std::string log = tree.Log();
  EXPECT_NE(log.find("0 Database-Eintraege geloescht"), std::string::npos);
  EXPECT_EQ(log.find("gepackt"), std::string::npos);
  EXPECT_EQ(log.find("nach ZEVANO.CDB kopiert"), std::string::npos);
}

// Each of the 120 removed callers has two calls, hence 240 dropped ones. The calls that stay are
// the first and the last of the file, so the long gap lies between them.
TEST_F(Maintenance, AnyNumberOfRemovedUsersTheirCallsAllGo) {
  tree.Users({"Bleibt"});
  std::vector<records::CallerRecord> callers{Caller("Bleibt")};
  std::vector<records::CallRecord> calls{Call("Bleibt", 1, 3, 2026)};
  for (int i = 0; i < 120; ++i) {
    const std::string name = "Weg " + std::to_string(i);
    callers.push_back(Caller(name));
    calls.push_back(Call(name, 2, 3, 2026));
    calls.push_back(Call(name, 3, 3, 2026));
  }
  calls.push_back(Call("Bleibt", 4, 3, 2026));
  tree.Callers(callers);
  tree.Calls(calls);

  const MaintenanceCounts counts = MaintainDatabases(tree.state);
  EXPECT_EQ(counts.removed_users, 120u);
  EXPECT_EQ(counts.dropped_calls, 240u);
  EXPECT_EQ(tree.CallerRows(), std::vector<records::CallerRecord>{Caller("Bleibt")});
  const auto kept = tree.CallRows();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].UserName, "Bleibt");
  EXPECT_EQ(kept[1].UserName, "Bleibt");
  // The last name in the list is looked up, to show that callers far down the table are still
  // recognised.
  EXPECT_NE(tree.Log().find("User Weg 119 unbekannt"), std::string::npos);
}

// A call database of many chunks: the first call dropped only after a whole chunk was kept,
// gaps of every length, a chunk's worth of calls dropped at once, calls kept at the end. The
// copy holds exactly the calls that stay, in order; the digest describes it.
TEST_F(Maintenance, LargeCallDatabaseCopiedWithEveryCallThatStays) {
  tree.Users({"Bleibt", "Auch"});
  tree.Callers({Caller("Bleibt"), Caller("Weg"), Caller("Auch")});
  std::vector<records::CallRecord> calls;
  std::vector<bool> stays;
  // Keeps the calls and their expected fate in step, one entry in each vector per call. The units
  // run from 1 to 7 by position, so most mix-ups of calls change the sum.
  auto add = [&](std::string_view name, int day, int month, bool kept) {
    calls.push_back(Call(name, day, month, 2026, 1 + static_cast<double>(calls.size() % 7)));
    stays.push_back(kept);
  };
  // 5000 calls stay at the front, which puts the first gap far into the file.
  for (int i = 0; i < 5000; ++i)
    add(i % 2 ? "Bleibt" : "Auch", 3, 3, true);
  // The remainders by 7, 11 and 13 give short, irregular gaps, while the second condition drops
  // 100 calls in a row out of every 500, such as numbers 200 to 299.
  for (int i = 0; i < 9000; ++i) {
    if (i % 7 == 3 || (i / 100) % 5 == 2)
      add("Weg", 3, 3, false); // a removed caller's
    else if (i % 11 == 5 || i % 13 < 2)
      add("Bleibt", 1, 1, false); // too old
    else
      add("Auch", 2 + i % 3, 3, true);
  }
  // 3000 dropped calls in one stretch, followed by 777 kept ones, so the copy has to resume after
  // a long gap and also write out its last, partly filled portion.
  for (int i = 0; i < 3000; ++i)
    add("Weg", 4, 3, false);
  for (int i = 0; i < 777; ++i)
    add("Bleibt", 4, 3, true);
  tree.Calls(calls);

  const MaintenanceCounts counts = MaintainDatabases(tree.state);
  std::string expected;
  std::uint64_t kept = 0;
  double units = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (!stays[i])
      continue;
    std::string bytes(records::kCallRecordSize, '\0');
    calls[i].Encode(std::span(reinterpret_cast<std::uint8_t *>(bytes.data()), bytes.size()));
    expected += bytes;
    ++kept;
    units += calls[i].Units.value();
  }
  EXPECT_EQ(counts.removed_users, 1u);
  EXPECT_EQ(counts.dropped_calls, calls.size() - kept);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary files on a mismatch.
  EXPECT_TRUE(testing::ReadFileBytes(tree.CallDb()) == expected);
  EXPECT_EQ(counts.digest.records, kept);
  // The units are small whole numbers, which a double adds without rounding, so the sums can be
  // compared for exact equality.
  EXPECT_EQ(counts.digest.units, units);
  // The digest's last record must be the last one kept, not the last one read.
  EXPECT_EQ(std::string(counts.digest.last.bytes.begin(), counts.digest.last.bytes.end()),
            expected.substr(expected.size() - records::kCallRecordSize));
  EXPECT_FALSE(testing::PathExists(tree.prog + "$TMPCDB$.$$$"));
}

// Calls in date order, as SPEICHERN appends them: the old ones at the front go, then every call
// stays but a removed caller's now and then, over several of the copy's blocks.
TEST_F(Maintenance, DateOrderedDatabaseKeepsEveryCallAcrossTheCopysBlocks) {
  tree.Users({"Bleibt", "Auch"});
  tree.Callers({Caller("Bleibt"), Caller("Weg"), Caller("Auch")});
  // With 0 only the 3000 old calls at the front go. With 997 another 57 calls are scattered
  // through the rest, and with 13 another 4385, so the unbroken stretches become shorter each
  // time.
  for (const int removed_every : {0, 997, 13}) {
    std::vector<records::CallRecord> calls;
    std::string expected;
    double units = 0;
    for (int i = 0; i < 60000; ++i) {
      const bool old = i < 3000;
      // The test for a value above 0 has to come before the remainder, as a division by 0 would
      // otherwise end the first round.
      const bool removed = !old && removed_every > 0 && i % removed_every == 0;
      calls.push_back(Call(removed ? "Weg" : (i % 3 ? "Bleibt" : "Auch"), old ? 1 : 3, old ? 1 : 3,
                           2026, 1 + i % 5));
      if (old || removed)
        continue;
      std::string bytes(records::kCallRecordSize, '\0');
      calls.back().Encode(std::span(reinterpret_cast<std::uint8_t *>(bytes.data()), bytes.size()));
      expected += bytes;
      units += calls.back().Units.value();
    }
    // The round before removed Weg from the user base, so it is written again; his calls are to go
    // because he is removed in this run.
    tree.Callers({Caller("Bleibt"), Caller("Weg"), Caller("Auch")});
    tree.Calls(calls);
    const MaintenanceCounts counts = MaintainDatabases(tree.state);
    // Both sides are byte counts: the dropped calls times the record size must equal what the file
    // lost.
    EXPECT_EQ(counts.dropped_calls * records::kCallRecordSize,
              calls.size() * records::kCallRecordSize - expected.size())
        << removed_every;
    EXPECT_TRUE(testing::ReadFileBytes(tree.CallDb()) == expected) << removed_every;
    EXPECT_EQ(counts.digest.units, units) << removed_every;
  }
}

// Only USERS.BBS is written here. The run must not stop over the two other files but open them
// with 0 entries and leave them empty.
TEST_F(Maintenance, MissingDatabasesAreCreatedEmpty) {
  tree.Users({"Anna Alt"});
  const MaintenanceCounts counts = MaintainDatabases(tree.state);
  EXPECT_EQ(counts.removed_users, 0u);
  EXPECT_EQ(counts.dropped_calls, 0u);
  EXPECT_EQ(testing::ReadFileBytes(tree.CallerDb()), "");
  EXPECT_EQ(testing::ReadFileBytes(tree.CallDb()), "");
  EXPECT_NE(con->Text().find("\xFE ZeVaNo-Database oeffnen              OK (0 Eintraege)"),
            std::string::npos);
}

TEST_F(Maintenance, MissingUsersBbsIsAFatalStopBeforeAnyChange) {
  tree.Callers({Caller("Anna Alt")});
  // This call from 2020 would be dropped by any maintenance that got as far as the call database,
  // so its survival shows that the stop came first.
  tree.Calls({Call("Anna Alt", 1, 1, 2020)});
  const std::string callers_before = testing::ReadFileBytes(tree.CallerDb());
  const std::string calls_before = testing::ReadFileBytes(tree.CallDb());
  try {
    MaintainDatabases(tree.state);
    // Reached only when the run returns normally; the fatal stop arrives here as a ProgramExit
    // with code 255.
    FAIL() << "no stop";
  } catch (const platform::ProgramExit &e) {
    EXPECT_EQ(e.code, 255);
  }
  // The line break follows the padded label directly, since the step ended without a result.
  EXPECT_NE(con->Text().find("\xFE RA-Userbase oeffnen                  \r\nError: Datei " +
                             tree.msg + "USERS.BBS kann nicht geoeffnet werden.\r\n"),
            std::string::npos);
  // The last digit of the seconds is left open, and the message is searched for separately without
  // its time.
  EXPECT_NE(tree.Log().find("! 10:00:0"), std::string::npos);
  EXPECT_NE(
      tree.Log().find("Error: Datei " + tree.msg + "USERS.BBS konnte nicht geoffnet werden\r\n"),
      std::string::npos);
  // The log is already closed when the exception reaches the caller.
  EXPECT_FALSE(tree.state.log.IsOpen());
  EXPECT_EQ(testing::ReadFileBytes(tree.CallerDb()), callers_before);
  EXPECT_EQ(testing::ReadFileBytes(tree.CallDb()), calls_before);
}

// Another node holding a database (SPEICHERN appending, the door writing its caller): PACKEN
// waits for it before it changes anything, then does its work.
TEST_F(Maintenance, WaitsForTheDatabaseLocksOfOtherRuns) {
  // One round for each lock, with all three files written anew because the round before has
  // changed them.
  for (const std::string &held : std::vector<std::string>{tree.CallDb(), tree.CallerDb()}) {
    tree.Users({"Anna Alt"});
    tree.Callers({Caller("Anna Alt"), Caller("Weg")});
    tree.Calls({Call("Anna Alt", 1, 1, 2020), Call("Anna Alt", 1, 3, 2026)});
    const std::string callers_before = testing::ReadFileBytes(tree.CallerDb());
    const std::string calls_before = testing::ReadFileBytes(tree.CallDb());
    platform::NamedLock other;
    // Taken before the thread starts and before the maintenance is called, so PACKEN cannot get
    // ahead of it.
    ASSERT_EQ(other.Acquire(held), 0);
    std::atomic<bool> unchanged_while_held{false};
    std::thread other_node([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      // Compared before the release, because PACKEN may change the files at any moment afterwards.
      unchanged_while_held = testing::ReadFileBytes(tree.CallerDb()) == callers_before &&
                             testing::ReadFileBytes(tree.CallDb()) == calls_before;
      other.Release();
    });
    const MaintenanceCounts counts = MaintainDatabases(tree.state);
    // The thread uses the local lock and flag, so it must have ended before the flag is read and
    // the round's variables go out of scope.
    other_node.join();
    EXPECT_TRUE(unchanged_while_held) << held;
    EXPECT_EQ(counts.removed_users, 1u);
    EXPECT_EQ(counts.dropped_calls, 1u);
    EXPECT_EQ(tree.CallerRows().size(), 1u);
  }
}

// SPEICHERN on another node appends its call under the call database's lock; while PACKEN
// filters the database into its copy, the append waits and lands in the new file.
TEST(MaintenanceConcurrency, CallAppendedDuringMaintenanceIsNotLost) {
  ConsoleCapture con;
  PackenTree tree{platform::CurrentClock(), *con};
  tree.state.settings.keep_days = 30;
  const platform::DateTime now = tree.state.clock.Now();
  tree.Users({"Anna Alt"});
  tree.Callers({Caller("Anna Alt")});
  std::vector<records::CallRecord> rows;
  for (int i = 0; i < 300000; ++i) {
    rows.push_back(i % 2 == 0 ? Call("Anna Alt", now.day, now.month, now.year - 1)
                              : Call("Anna Alt", now.day, now.month, now.year));
  }
  tree.Calls(rows);

  std::atomic<bool> appended{false};
  std::atomic<int> tries_during_copy{0};
  std::atomic<bool> got_lock_during_copy{false};
  std::thread other_node([&] {
    // While the filtered copy exists, the call database's lock must be taken.
    const std::string temp = tree.prog + "$TMPCDB$.$$$";
    for (int i = 0; i < 4000 && !testing::PathExists(temp); ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    while (testing::PathExists(temp)) {
      platform::NamedLock probe;
      ++tries_during_copy;
      if (probe.Acquire(tree.CallDb(), 0) == 0 && testing::PathExists(temp)) {
        got_lock_during_copy = true;
        break;
      }
      probe.Release();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Then SPEICHERN's append, under the lock.
    platform::NamedLock lock;
    if (lock.Acquire(tree.CallDb()) != 0)
      return;
    records::RecordFile<records::CallRecord> calls;
    if (calls.Open(tree.CallDb(), platform::Access::kReadWrite, platform::Share::kDenyNone) != 0)
      return;
    appended = calls.Append(Call("Neu Anrufer", now.day, now.month, now.year)) == 0;
    calls.Close();
  });
  const MaintenanceCounts counts = MaintainDatabases(tree.state);
  other_node.join();
  EXPECT_GT(tries_during_copy, 0);
  EXPECT_FALSE(got_lock_during_copy);
  ASSERT_TRUE(appended);
  EXPECT_EQ(counts.dropped_calls, 150000u);
  const auto kept = tree.CallRows();
  ASSERT_EQ(kept.size(), 150001u);
  EXPECT_EQ(kept.back().UserName, "Neu Anrufer");
}

} // namespace
} // namespace zevano::util
