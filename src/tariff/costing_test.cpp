#include <gtest/gtest.h>

#include <cstdint>

#include "tariff/costing.h"

namespace zevano::tariff {
namespace {

using Program = TariffContext::Program;

struct Span {
  std::uint16_t h1, m1, s1, h2, m2, s2;
};

struct Case {
  const char *what;
  TariffZone zone;
  bool holiday;
  Program program;
  double round_up_rate; // door only
  std::uint16_t surcharge;
  std::int32_t call_seconds;
  Span span;
  double units;
};

// call_seconds 0 switches the round-up test off, so those rows show the split alone.
const Case kCases[] = {
    {"door example: City 10:00 to 10:03:05, surcharge 45",
     TariffZone::City,
     false,
     Program::kDoor,
     90,
     45,
     230,
     {10, 0, 0, 10, 3, 5},
     3},
    {"the same call costed by the utility",
     TariffZone::City,
     false,
     Program::kUtility,
     0,
     45,
     230,
     {10, 0, 0, 10, 3, 5},
     3},
    {"split example 8:59 to 9:01: each part rounds up",
     TariffZone::City,
     false,
     Program::kDoor,
     90,
     45,
     165,
     {8, 59, 0, 9, 1, 0},
     2},
    {"split example in the utility",
     TariffZone::City,
     false,
     Program::kUtility,
     0,
     45,
     165,
     {8, 59, 0, 9, 1, 0},
     2},
    {"Region50 8:00 to 10:00 splits 3599 + 3599 + 0 s",
     TariffZone::Region50,
     false,
     Program::kUtility,
     0,
     0,
     0,
     {8, 0, 0, 10, 0, 0},
     79 + 138 + 0},
    {"the same with the surcharge in the first part only",
     TariffZone::Region50,
     false,
     Program::kUtility,
     0,
     45,
     0,
     {8, 0, 0, 10, 0, 0},
     80 + 138 + 0},
    {"the same with the round-up test per part",
     TariffZone::Region50,
     false,
     Program::kUtility,
     0,
     0,
     7200,
     {8, 0, 0, 10, 0, 0},
     79 + 139 + 1},
    {"four parts, surcharge 100 only in the start part",
     TariffZone::Region50,
     false,
     Program::kUtility,
     0,
     100,
     0,
     {8, 59, 0, 11, 0, 30},
     3 + 138 + 138 + 1},
    {"City 8:30 to 19:10 is one part at 150 s: the 90 s hours are not looked at",
     TariffZone::City,
     false,
     Program::kUtility,
     0,
     0,
     0,
     {8, 30, 0, 19, 10, 0},
     256},
    {"City across 2 o'clock: equal rates, no split",
     TariffZone::City,
     false,
     Program::kUtility,
     0,
     0,
     0,
     {1, 0, 0, 3, 0, 0},
     30},
    {"single rate 23:50 to 0:10 costs 1200 s",
     TariffZone::Region50,
     false,
     Program::kUtility,
     0,
     0,
     0,
     {23, 50, 0, 0, 10, 0},
     20},
    {"single rate across midnight with surcharge",
     TariffZone::Region50,
     false,
     Program::kUtility,
     0,
     45,
     0,
     {23, 50, 0, 0, 10, 0},
     20},
    {"rate 240, 241 s: 1/240 is not above the threshold",
     TariffZone::City,
     false,
     Program::kUtility,
     0,
     0,
     241,
     {22, 0, 0, 22, 4, 1},
     1},
    {"rate 240, 242 s rounds up",
     TariffZone::City,
     false,
     Program::kUtility,
     0,
     0,
     242,
     {22, 0, 0, 22, 4, 2},
     2},
    {"rate 240 in the door",
     TariffZone::City,
     false,
     Program::kDoor,
     240,
     0,
     241,
     {22, 0, 0, 22, 4, 1},
     1},
    {"rate 90, one second over rounds up",
     TariffZone::City,
     false,
     Program::kUtility,
     0,
     0,
     91,
     {10, 0, 0, 10, 1, 31},
     2},
    {"nothing at all",
     TariffZone::Fern,
     false,
     Program::kUtility,
     0,
     0,
     0,
     {12, 0, 0, 12, 0, 0},
     0},
    {"door divides by the current rate: 180/90 is whole",
     TariffZone::City,
     false,
     Program::kDoor,
     90,
     0,
     180,
     {8, 59, 0, 9, 1, 0},
     0},
    {"utility divides by each part's rate: 180/150 is not",
     TariffZone::City,
     false,
     Program::kUtility,
     0,
     0,
     180,
     {8, 59, 0, 9, 1, 0},
     1},
    {"door, 300/90 rounds up in both parts",
     TariffZone::City,
     false,
     Program::kDoor,
     90,
     0,
     300,
     {8, 59, 0, 9, 1, 0},
     2},
    {"utility, 300/150 is whole, 300/90 is not",
     TariffZone::City,
     false,
     Program::kUtility,
     0,
     0,
     300,
     {8, 59, 0, 9, 1, 0},
     1},
    {"door without a round-up rate set: no round-up, no fault",
     TariffZone::City,
     false,
     Program::kDoor,
     0,
     0,
     301,
     {10, 0, 0, 10, 5, 1},
     3},
    {"holiday: Region200 has one rate all day",
     TariffZone::Region200,
     true,
     Program::kUtility,
     0,
     0,
     0,
     {3, 0, 0, 7, 0, 0},
     400},
    {"holiday: Region50 splits at 5 o'clock",
     TariffZone::Region50,
     true,
     Program::kUtility,
     0,
     0,
     0,
     {4, 30, 0, 5, 30, 0},
     29 + 40},
    // Across midnight with different rates: the hours up to 23, then from 0.
    {"midnight split 22:30 to 2:15, Region50",
     TariffZone::Region50,
     false,
     Program::kUtility,
     0,
     0,
     0,
     {22, 30, 0, 2, 15, 0},
     29 + 59 + 59 + 59 + 7},
    {"midnight split with surcharge and round-up per part",
     TariffZone::Region50,
     false,
     Program::kUtility,
     0,
     45,
     13545,
     {22, 30, 0, 2, 15, 0},
     31 + 60 + 60 + 60 + 8},
    {"midnight split in the door",
     TariffZone::Region50,
     false,
     Program::kDoor,
     120,
     45,
     13545,
     {22, 30, 0, 2, 15, 0},
     31 + 60 + 60 + 60 + 8},
    {"midnight split ending in hour 0 does not run past 23",
     TariffZone::Region50,
     false,
     Program::kUtility,
     0,
     0,
     0,
     {20, 50, 0, 0, 5, 0},
     13 + 59 + 59 + 59 + 5},
    {"midnight split from the evening into the night, Fern",
     TariffZone::Fern,
     false,
     Program::kUtility,
     0,
     0,
     0,
     {20, 0, 0, 3, 0, 0},
     167 + 119 + 119 + 119 + 119 + 119 + 29 + 0},
    {"end before start within one hour costs nothing, not less",
     TariffZone::City,
     false,
     Program::kUtility,
     0,
     45,
     0,
     {10, 30, 0, 10, 10, 0},
     0},
};

TEST(ChargeUnits, Cases) {
  for (const Case &c : kCases) {
    TariffContext ctx;
    ctx.zone = c.zone;
    ctx.holiday_tariff = c.holiday;
    ctx.program = c.program;
    ctx.round_up_rate = records::Real48(c.round_up_rate);
    ctx.pending_surcharge = c.surcharge;
    ctx.call_seconds = c.call_seconds;
    const Span &s = c.span;
    const records::Real48 units = ChargeUnits(ctx, s.h1, s.m1, s.s1, s.h2, s.m2, s.s2);
    EXPECT_EQ(units.value(), c.units) << c.what;
    EXPECT_EQ(ctx.pending_surcharge, 0) << c.what;
  }
}

TEST(ChargeUnits, SecondCallWithoutRestoringHasNoSurcharge) {
  TariffContext ctx;
  ctx.zone = TariffZone::City;
  ctx.pending_surcharge = 45;
  // 50 s + 45 s is one unit of 90 s; 50 s alone is none.
  EXPECT_EQ(ChargeUnits(ctx, 10, 0, 0, 10, 0, 50).value(), 1);
  EXPECT_EQ(ChargeUnits(ctx, 10, 0, 0, 10, 0, 50).value(), 0);
  ctx.pending_surcharge = 45;
  EXPECT_EQ(ChargeUnits(ctx, 10, 0, 0, 10, 0, 50).value(), 1);
}

TEST(ChargeUnits, GarbageHoursStayBounded) {
  TariffContext ctx;
  ctx.zone = TariffZone::City;
  ctx.call_seconds = 1;
  // Hours from a damaged drop file: the costing ends and gives a finite whole number.
  for (const Span s : {Span{10, 0, 0, 65535, 65535, 65535}, Span{65535, 0, 0, 3, 0, 0},
                       Span{99, 99, 99, 0, 0, 0}, Span{0, 65535, 65535, 23, 0, 0}}) {
    const double u = ChargeUnits(ctx, s.h1, s.m1, s.s1, s.h2, s.m2, s.s2).value();
    EXPECT_GE(u, 0);
    EXPECT_EQ(u, static_cast<double>(static_cast<long long>(u)));
  }
}

TEST(ElapsedSeconds, Cases) {
  struct Row {
    std::uint16_t d1, h1, m1, s1, d2, h2, m2, s2;
    std::int32_t seconds;
  };
  const Row rows[] = {
      {5, 9, 0, 0, 5, 20, 0, 0, 39600},   {1, 23, 50, 0, 2, 0, 10, 0, 1200},
      {31, 23, 0, 0, 1, 0, 0, 0, 3600},   {7, 10, 3, 5, 7, 10, 0, 0, -185},
      {7, 0, 0, 0, 7, 23, 59, 59, 86399}, {1, 0, 0, 0, 1, 65535, 65535, 65535, 239923635},
  };
  for (const Row &r : rows)
    EXPECT_EQ(ElapsedSeconds(r.d1, r.h1, r.m1, r.s1, r.d2, r.h2, r.m2, r.s2), r.seconds)
        << r.h1 << ":" << r.m1 << " -> " << r.h2 << ":" << r.m2;
}

TEST(CostOfUnits, TwelvePfennigPerUnitInStoredPrecision) {
  const records::Real48 price(kUnitPrice);
  for (int units : {0, 1, 3, 217, 65535}) {
    const records::Real48 cost = CostOfUnits(records::Real48(units));
    EXPECT_NEAR(cost.value(), units * 0.12, (units + 1) * 1e-12) << units;
    EXPECT_EQ(cost, records::Real48(units * price.value())) << units;
    EXPECT_EQ(records::Real48::FromBytes(cost.Bytes()), cost) << units;
  }
  EXPECT_NEAR(CostOfUnits(records::Real48(3)).value(), 0.36, 1e-11);
}

} // namespace
} // namespace zevano::tariff
