/*
 * Tests how shots from the hub become one row of carry, total and side figures per club, and how
 * the gaps between neighbouring clubs' carries are then marked. A period, read from stored JSON or
 * from tile options, gives first and last days that pick shots by their local date. The picked
 * shots are grouped by club code, and a club with three or more usable shots gets percentiles,
 * means and an ellipse. The gap tests start from hand-made rows, so they do not depend on those
 * statistics. Tests that need local dates run in a fixture that fixes the time zone.
 */
#include "premium/gapping/gapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "support/env_guard.h"

using namespace kestrin;
using namespace std::chrono;
using premium::gapping::Date;
using premium::gapping::Period;
using premium::gapping::Row;
using premium::gapping::Stats;
namespace gapping = premium::gapping;
namespace gaps = premium::gapping::gaps;

namespace {

// Central European time without a zone database: local dates do not depend on the machine.
class PinnedZone : public ::testing::Test {
protected:
    // The guard is a member, so TZ is set before SetUp runs. Without tzset, a zone the C library
    // had read earlier could stay in force.
    void SetUp() override { ::tzset(); }
    void TearDown() override {
        // The guard has to go before tzset, which would otherwise read the pinned zone again and
        // leave it in force for later tests.
        tz_.reset();
        ::tzset();
    }
    // In this POSIX form the sign counts westwards, so CET-1 is one hour ahead of UTC. Summer time
    // runs from the last Sunday in March to the last Sunday in October at 3:00.
    std::unique_ptr<test_support::EnvGuard> tz_ = std::make_unique<test_support::EnvGuard>(
        "TZ", std::string("CET-1CEST,M3.5.0,M10.5.0/3"));
};

Date d(int y, unsigned m, unsigned day_) { return Date{year(y), month(m), day(day_)}; }

// Noon UTC of a date.
std::time_t noon(Date date) { return system_clock::to_time_t(sys_days(date) + 12h); }

// A settled shot with the simulator's distances: straight, so its carry side is the result's side.
premium::hub::Shot shot(std::string club, double carry, double side = 0, std::string time = "2026-10-19T18:03:05+02:00",
                        uint32_t n = 0, bool settled = true) {
    // The counter runs on from test to test. Shots share a default time, so the number is what
    // tells them apart; passing 0 for n takes the next number too.
    static uint32_t next = 1;
    history::ShotRecord r;
    r.time = std::move(time);
    r.shot_number = n ? n : next++;
    r.club_code = std::move(club);
    r.ball.Speed = 100;
    r.ball.VLA = 20;
    r.ball.TotalSpin = 7000;
    // Total is carry plus 5, so an expected total spread is the carry spread moved up by 5: 142
    // becomes 147.
    r.gspro = GsproResult{carry, carry + 5, side, 25, 45, std::nullopt};
    return {r, settled};
}

premium::bag::Bag bag(std::vector<std::string> codes) {
    premium::bag::Bag b;
    for (auto& c : codes) b.clubs.push_back({std::move(c), ""});
    return b;
}

TEST(Period, DaysForToday) {
    struct Case {
        Period period;
        Date today;
        std::optional<Date> first, last;
    };
    // A season starts on 1 October, so 30 September 2026 still belongs to the one from 1 October
    // 2025. Four weeks are 28 days with today counted: from 1 March 2024 they reach back to 3
    // February, 27 days of a leap-year February plus 1 March. A custom period comes back as given,
    // even with its end before its start. LastSession has no bounds here, just like All, so the
    // days alone do not tell the two apart.
    const Case cases[] = {
        {Period{Period::Kind::Season}, d(2026, 10, 1), d(2026, 10, 1), std::nullopt},
        {Period{Period::Kind::Season}, d(2026, 9, 30), d(2025, 10, 1), std::nullopt},
        {Period{Period::Kind::Season}, d(2026, 12, 31), d(2026, 10, 1), std::nullopt},
        {Period{Period::Kind::Last4Weeks}, d(2026, 3, 28), d(2026, 3, 1), std::nullopt},
        {Period{Period::Kind::Last4Weeks}, d(2024, 3, 1), d(2024, 2, 3), std::nullopt},
        {Period{Period::Kind::Year}, d(2026, 7, 4), d(2026, 1, 1), std::nullopt},
        {Period{Period::Kind::All}, d(2026, 7, 4), std::nullopt, std::nullopt},
        {Period{Period::Kind::LastSession}, d(2026, 7, 4), std::nullopt, std::nullopt},
        {Period::custom(d(2026, 2, 1), d(2026, 1, 1)), d(2026, 7, 4), d(2026, 2, 1), d(2026, 1, 1)},
    };
    for (const auto& c : cases) {
        const auto [first, last] = c.period.days(c.today);
        EXPECT_EQ(first, c.first) << gapping::date_text(c.today);
        EXPECT_EQ(last, c.last) << gapping::date_text(c.today);
    }
}

TEST(Period, StoredFormReadsBackAndStrangeFormsAreErrors) {
    const std::pair<std::string_view, Period> good[] = {
        {R"("last4_weeks")", Period{Period::Kind::Last4Weeks}},
        {R"("last_session")", Period{Period::Kind::LastSession}},
        {R"("season")", Period{Period::Kind::Season}},
        {R"("year")", Period{Period::Kind::Year}},
        {R"("all")", Period{Period::Kind::All}},
        {R"({"custom":{"from":"2026-01-05","to":"2026-02-28"}})", Period::custom(d(2026, 1, 5), d(2026, 2, 28))},
    };
    // Reading and writing must be inverses for these forms: the written text is compared byte for
    // byte, key order and missing spaces included.
    for (const auto& [text, period] : good) {
        auto read = Period::read(*json::parse(text));
        ASSERT_TRUE(read) << text << ": " << read.error();
        EXPECT_EQ(*read, period) << text;
        EXPECT_EQ(json::write(period.serialize()), text);
    }
    // A single-key map with a null value is a second accepted spelling of a plain period. It
    // cannot stand in the table above, because writing gives the short string form and not this
    // text.
    EXPECT_EQ(Period::read(*json::parse(R"({"season":null})")), Period{Period::Kind::Season});
    // These texts are valid JSON, so the error comes from Period::read. Dates must exist and have
    // two-digit months and days: 30 February and 2026-2-3 are both refused.
    const std::pair<std::string_view, std::string_view> bad[] = {
        {R"("custom")", "struct variant"},
        {R"("week")", "unknown variant `week`"},
        {R"(5)", "expected string or map"},
        {R"(null)", "expected string or map"},
        {R"({"custom":{"from":"2026-01-05"}})", "missing field `to`"},
        {R"({"custom":{"from":"2026-01-05","to":"2026-01-06","to":"2026-01-07"}})", "duplicate field `to`"},
        {R"({"custom":{"from":"2026-02-30","to":"2026-03-01"}})", "invalid date"},
        {R"({"custom":{"from":"2026-2-3","to":"2026-03-01"}})", "invalid date"},
        {R"({"season":null,"year":null})", "single key"},
        {R"({})", "single key"},
    };
    for (const auto& [text, says] : bad) {
        auto read = Period::read(*json::parse(text));
        ASSERT_FALSE(read) << text;
        EXPECT_NE(read.error().find(says), std::string::npos) << text << ": " << read.error();
    }
}

TEST(Period, TileOptionsGiveTolerancesAndPeriod) {
    // An unknown key is ignored, and absent options take their defaults.
    auto defaults = gapping::read_period_map(settings::Extra{{"other", json::Value::boolean(true)}});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->first, gaps::Tolerances{});
    EXPECT_EQ(defaults->second, Period{Period::Kind::Last4Weeks});

    auto given = gapping::read_period_map(settings::Extra{{"period", json::Value::string("year")},
                                                          {"tolerance_irons", json::Value::number(3)},
                                                          {"tolerance_woods", json::Value::number(12.5)}});
    ASSERT_TRUE(given);
    EXPECT_EQ(given->first, (gaps::Tolerances{3.0, 12.5}));
    EXPECT_EQ(given->second, Period{Period::Kind::Year});

    // One bad option fails the whole read instead of falling back to its default, and a number
    // written as a string is not converted.
    for (std::string_view text : {R"({"period":"all","period":"year"})", R"({"tolerance_irons":"5"})",
                                  R"({"period":"decade"})"})
        EXPECT_FALSE(gapping::read_period_map(*json::parse(text))) << text;
}

// Percentile p lies at position p × (n − 1) of the sorted values. For 1, 2, 3, 4 the 10th is at
// 0.3, giving 1.3, and the 90th at 2.7, giving 3.7. The inputs are out of order, so the functions
// have to sort for themselves.
TEST(Spread, PercentilesInterpolateBetweenSortedValues) {
    EXPECT_EQ(gapping::spread({}), std::nullopt);
    auto s = gapping::spread({4, 1, 3, 2});
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->median, 2.5);
    EXPECT_DOUBLE_EQ(s->p10, 1.3);
    EXPECT_DOUBLE_EQ(s->p90, 3.7);
    EXPECT_EQ(gapping::spread({7}), (gapping::Spread{7, 7, 7}));
    EXPECT_EQ(gapping::median({3, -1, 2}), 2.0);
}

TEST_F(PinnedZone, RowsPerBagClubThenOtherClubsByRank) {
    const premium::hub::Shots shots = {
        shot("I7", 140, -1),
        shot("W5", 200),
        shot("I7", 150, 0),
        shot("I4", 180),
        shot("PW", 110),
        shot("I7", 160, 1),
        shot("W5", 202),
        shot("PW", 112),
        shot("W5", 198),
        shot("I7", 1, 0, "2026-10-19T18:03:05+02:00", 0, false),  // unsettled
        shot("", 1),  // an empty code is a club of its own here
    };
    premium::hub::Shots all = shots;
    auto excluded = shot("I7", 1);
    excluded.edit().excluded = true;
    all.push_back(excluded);
    // A shot without a club code makes no row and adds to none, unlike the one whose code is
    // empty.
    auto no_club = shot("I7", 1);
    no_club.edit().club_code.reset();
    all.push_back(no_club);

    const auto rows = gapping::of(all, bag({"DR", "I7", "PW"}), Period{Period::Kind::All}, true, noon(d(2026, 10, 20)));
    // A wrong count has to end the test here, because the loop below uses positions in rows to
    // index the six wanted entries.
    ASSERT_EQ(rows.size(), 6u);
    // The columns are code, counted shots, in the bag, and has statistics. Bag clubs come first in
    // the bag's order, even with no shots. I7 is in the list five times but counts three, as the
    // unsettled and the excluded shot drop out. PW with two shots has no statistics, W5 with three
    // has.
    const std::vector<std::tuple<std::string, size_t, bool, bool>> want = {
        {"DR", 0, true, false}, {"I7", 3, true, true}, {"PW", 2, true, false},
        {"W5", 3, false, true}, {"I4", 1, false, false}, {"", 1, false, false}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].code, std::get<0>(want[i])) << i;
        EXPECT_EQ(rows[i].shots, std::get<1>(want[i])) << i;
        EXPECT_EQ(rows[i].in_bag, std::get<2>(want[i])) << i;
        EXPECT_EQ(rows[i].stats.has_value(), std::get<3>(want[i])) << i;
    }
    // Sides −1, 0, 1 against carries 140, 150, 160: var_s 1, var_c 100, cov 10.
    const Stats& s = *rows[1].stats;
    auto near = [](const gapping::Spread& got, const gapping::Spread& want) {
        EXPECT_NEAR(got.median, want.median, 1e-9);
        EXPECT_NEAR(got.p10, want.p10, 1e-9);
        EXPECT_NEAR(got.p90, want.p90, 1e-9);
    };
    // With three values the 10th percentile is at position 0.2, so 140 + 0.2 × 10 = 142.
    near(s.carry, {150, 142, 158});
    near(s.total, {155, 147, 163});
    near(s.side, {0, -0.8, 0.8});
    EXPECT_DOUBLE_EQ(s.mean_carry, 150);
    EXPECT_DOUBLE_EQ(s.mean_side, 0);
    // Sides and carries lie on one line, so the covariance matrix has determinant 0 and trace 101.
    // Its eigenvalues are 101 and 0, and each axis grows with the root of its own.
    EXPECT_NEAR(s.major, 1.794 * std::sqrt(101.0), 1e-9);
    // The root magnifies rounding in an eigenvalue near 0: a leftover of 1e-14 becomes 1e-7, hence
    // the wider tolerance.
    EXPECT_NEAR(s.minor, 0, 1e-6);
    // Half of atan2(2 cov, var_s − var_c) is the long axis's angle from the side axis, here about
    // 84.3 degrees. As var_s − var_c is negative, a plain atan would be a quarter turn off.
    EXPECT_NEAR(s.angle, std::atan2(20.0, -99.0) / 2, 1e-12);

    // With the flight model instead, the same shots carry what the model says.
    const auto model = gapping::of(all, bag({"I7"}), Period{Period::Kind::All}, false, noon(d(2026, 10, 20)));
    // The helper gives its shots the same ball, so the model flies all three I7 shots equally far
    // and one shot's carry is the median.
    const double flown = history::Distances::of(*shots[0].record, false).carry;
    EXPECT_DOUBLE_EQ(model[0].stats->carry.median, flown);
}

// A shot whose distances are not finite numbers (a ball edited by hand flies to none) counts among
// the club's shots but takes no part in its figures, which are those of the other shots; with fewer
// than three such shots the club has none. A stored result with such a distance is no result: the
// shot's distances are the model's.
TEST_F(PinnedZone, AShotWithoutFiniteDistancesCountsButTakesNoPart) {
    const premium::hub::Shots plain = {shot("I7", 140, -1), shot("I7", 150, 0), shot("I7", 160, 1)};
    // Returns a copy of the row, since the vector it comes from is gone after the statement.
    const auto rows_of = [&](const premium::hub::Shots& shots) {
        return gapping::of(shots, bag({"I7"}), Period{Period::Kind::All}, true, noon(d(2026, 10, 20)))[0];
    };
    ASSERT_TRUE(rows_of(plain).stats);
    for (double speed : {double(INFINITY), -double(INFINITY), std::nan("")}) {
        SCOPED_TRACE(speed);
        auto odd = shot("I7", 155, 0);
        // Without a stored result the distances have to come from the flight model, which is where
        // the odd speed takes effect.
        odd.edit().gspro.reset();
        odd.edit().ball.Speed = speed;
        premium::hub::Shots shots = plain;
        shots.push_back(odd);
        EXPECT_EQ(rows_of(shots).shots, 4u);
        EXPECT_EQ(rows_of(shots).stats, rows_of(plain).stats);
        // Three shots, but two with finite distances: the limit for statistics goes by usable
        // shots, not by the row's count.
        EXPECT_FALSE(rows_of({plain[0], plain[1], odd}).stats);
    }
    // The unary plus turns each lambda into a plain function pointer. Without it the two have
    // different types and the braced list does not compile.
    for (auto spoil : {+[](GsproResult& r) { r.carry = INFINITY; }, +[](GsproResult& r) { r.side = std::nan(""); }}) {
        // The same shot twice, one with a spoilt result and one with none. Equal statistics show
        // that a single bad figure discards the whole result, not just that figure.
        auto odd = shot("I7", 155, 0), model = odd;
        spoil(*odd.edit().gspro);
        model.edit().gspro.reset();
        premium::hub::Shots shots = plain, modelled = plain;
        shots.push_back(odd);
        modelled.push_back(model);
        EXPECT_EQ(rows_of(shots).stats, rows_of(modelled).stats);
    }
}

TEST_F(PinnedZone, DatesSelectShotsByTheirLocalDay) {
    // 23:30 UTC on 30 September is already 1 October in Central Europe.
    const premium::hub::Shots shots = {
        shot("I7", 140, 0, "2026-09-30T23:30:00+00:00"),
        shot("I7", 141, 0, "2026-09-30T23:30:00+02:00"),
        shot("I7", 142, 0, "2026-10-05T10:00:00+02:00"),
        shot("I7", 143, 0, "not a time"),
        shot("I7", 144, 0, "2025-10-01T09:00:00+02:00"),
    };
    // The season starts on 1 October 2026. The first shot falls at 01:30 that day in local time
    // and counts, as does the one of 5 October. The second is still 30 September, the last belongs
    // to the season before, and an unreadable time has no day to compare.
    const auto season = gapping::of(shots, bag({"I7"}), Period{Period::Kind::Season}, true, noon(d(2026, 10, 20)));
    EXPECT_EQ(season[0].shots, 2u);
    const auto all = gapping::of(shots, bag({"I7"}), Period{Period::Kind::All}, true, noon(d(2026, 10, 20)));
    EXPECT_EQ(all[0].shots, 5u);
    // With the end before the start no shot fits, yet the bag's clubs keep their rows.
    const auto custom = gapping::of(shots, bag({"I7", "PW"}), Period::custom(d(2026, 10, 5), d(2026, 9, 1)), true,
                                    noon(d(2026, 10, 20)));
    ASSERT_EQ(custom.size(), 2u);
    EXPECT_EQ(custom[0].shots, 0u);
    EXPECT_EQ(custom[1].code, "PW");
    // Both end days are included, which takes in the first two shots. The current time can be 0
    // because a custom period does not depend on today.
    const auto late = gapping::of(shots, bag({"I7"}), Period::custom(d(2026, 9, 30), d(2026, 10, 1)), true, 0);
    EXPECT_EQ(late[0].shots, 2u);

    // The earliest day is last in the list, so the order of the shots does not matter, and the
    // unreadable time is passed over.
    EXPECT_EQ(gapping::first_day(shots), d(2025, 10, 1));
    EXPECT_EQ(gapping::last_day(shots), d(2026, 10, 5));
    EXPECT_EQ(gapping::first_day({}), std::nullopt);
}

TEST(Memo, RemembersFlightsUntilTheBallChanges) {
    gapping::Memo memo;
    auto s = shot("I7", 150);
    auto other = shot("PW", 100);
    other.edit().ball.Speed = 80;
    auto same = [](const history::Distances& a, const history::Distances& b) {
        return a.carry == b.carry && a.total == b.total && a.carry_side == b.carry_side && a.apex == b.apex &&
               a.from_simulator == b.from_simulator;
    };
    // By key, and by position: a different shot at a remembered position is never mistaken for it.
    for (size_t position : {SIZE_MAX, size_t{0}}) {
        // Asks for both sources in turn and for two shots at one position, so an answer remembered
        // for the wrong one shows up as a mismatch.
        for (bool use : {true, false}) {
            EXPECT_TRUE(same(memo.distances(*s.record, use, position), history::Distances::of(*s.record, use)));
            EXPECT_TRUE(same(memo.distances(*other.record, use, position), history::Distances::of(*other.record, use)));
        }
    }
    // The shot keeps its time and number, so a memo going by those alone would return the old
    // flight. With the result gone, even a request for results gives the model's distances, hence
    // false on the right-hand side.
    s.edit().ball.Speed = 140;
    s.edit().gspro.reset();
    EXPECT_TRUE(same(memo.distances(*s.record, true, 0), history::Distances::of(*s.record, false)));
    EXPECT_TRUE(same(memo.distances(*s.record, true), history::Distances::of(*s.record, false)));
}

// Sets just the median carry and leaves the other figures at their defaults; without a median the
// row has no statistics at all.
Row row(std::string code, std::optional<double> median_carry, bool in_bag = true) {
    Row r{std::move(code), 3, in_bag, std::nullopt};
    if (median_carry) {
        r.stats = Stats{};
        r.stats->carry.median = *median_carry;
    }
    return r;
}

TEST(Gaps, GroupsByCode) {
    const std::pair<std::string_view, std::optional<gaps::Group>> cases[] = {
        {"DR", gaps::Group::Woods},  {"W3", gaps::Group::Woods},   {"W12", gaps::Group::Woods},
        {"H4", gaps::Group::Hybrids}, {"I7", gaps::Group::Irons},  {"PW", gaps::Group::Wedges},
        {"AW", gaps::Group::Wedges}, {"LW", gaps::Group::Wedges},  {"W", std::nullopt},
        {"I", std::nullopt},         {"PT", std::nullopt},         {"I7x", std::nullopt},
        {"i7", std::nullopt},        {"", std::nullopt},
    };
    // The whole code has to match, case included: W12 is a wood, while W, I7x and i7 have no
    // group.
    for (const auto& [code, group] : cases) EXPECT_EQ(gaps::group(code), group) << code;
}

TEST(Gaps, MarksAgainstTheGroupsMedianGapOrTheFixedBand) {
    using Mark = gaps::Mark;
    struct Case {
        const char* what;
        std::vector<Row> rows;
        std::vector<Mark> want;
    };
    // A mark holds the two codes, the size of the gap, and flags for too close and inverted; with
    // neither flag the gap is too wide. In the close irons the gaps are 10, 10 and 3, so the
    // median 10 with tolerance 5 allows 5 to 15 and the 3 is marked. An inverted gap is stored
    // without its sign: 140 before 160 gives 20.
    const Case cases[] = {
        {"even irons", {row("I6", 150), row("I7", 140), row("I8", 130), row("I9", 119)}, {}},
        {"close irons",
         {row("I6", 150), row("I7", 140), row("I8", 130), row("I9", 127)},
         {{"I8", "I9", 3, true, false}}},
        {"wood then hybrid use the fixed band",
         {row("W5", 180), row("H4", 177)},
         {{"W5", "H4", 3, true, false}}},
        {"inverted and too far",
         {row("I7", 140), row("I8", 160)},
         {{"I7", "I8", 20, false, true}}},
        {"a club without statistics breaks the chain",
         {row("I6", 150), row("I7", std::nullopt), row("I8", 100)},
         {}},
        {"clubs outside the bag or without a group take no part",
         {row("I6", 150), row("X1", 145), row("I7", 140, false), row("I8", 130)},
         {{"I6", "I8", 20, false, false}}},
        {"too few gaps in a group fall back to 5 to 15",
         {row("I6", 150), row("I7", 146), row("I8", 130)},
         {{"I6", "I7", 4, true, false}, {"I7", "I8", 16, false, false}}},
    };
    for (const auto& c : cases) EXPECT_EQ(gaps::marks(c.rows, 5, 8), c.want) << c.what;

    // The tolerance widens the band around the group's median gap: woods use the woods tolerance.
    const std::vector<Row> woods = {row("DR", 230), row("W3", 210), row("W5", 195), row("W7", 170)};
    // The gaps are 20, 15 and 25 with median 20. A tolerance of 8 allows 12 to 28 and marks
    // nothing, while 4 allows 16 to 24 and marks both 15 and 25. Using the irons tolerance by
    // mistake would turn both results round.
    EXPECT_TRUE(gaps::marks(woods, 1, 8).empty());
    EXPECT_EQ(gaps::marks(woods, 20, 4),
              (std::vector<Mark>{{"W3", "W5", 15, true, false}, {"W5", "W7", 25, false, false}}));
}

}  // namespace
