/*
 * Builds small shot lists and checks the per-club statistics computed from them. club_stats_with
 * takes the shots and a flag that prefers simulator results over the flight model, while
 * club_stats_of takes pointers to shots and distances already worked out. Shots are grouped by
 * club code in order of first appearance, and excluded ones are skipped. Within a club each
 * statistic has its own set of contributing shots, so one with no usable value is absent while the
 * shot count still includes every shot grouped there. Expected figures are mostly worked out by
 * hand from the inputs, or taken from history::Distances.
 */
#include "core/stats/stats.h"

#include "core/flight/distances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace kestrin;
using history::ClubStats;
using history::ShotRecord;

namespace {

// The spin axis is tied to the launch direction at twice its value, so a single argument moves
// both start and curve to the same side, and the default of 0 leaves both neutral.
ShotRecord shot(std::optional<std::string> code, double speed = 120, double vla = 15, double spin = 5000,
                double hla = 0) {
    ShotRecord r;
    r.club_code = std::move(code);
    r.ball.Speed = speed;
    r.ball.VLA = vla;
    r.ball.TotalSpin = spin;
    r.ball.HLA = hla;
    r.ball.SpinAxis = hla * 2;
    return r;
}

// Takes the record by value and returns it, as with_tempo does, so the two can be nested around
// shot() and the caller's own record stays as it was.
ShotRecord with_club(ShotRecord r, double speed, double face = 0, double path = 0) {
    GsClub c;
    c.Speed = speed;
    c.FaceToTarget = face;
    c.Path = path;
    r.club = c;
    return r;
}

ShotRecord with_tempo(ShotRecord r, double back, double down) {
    r.tempo = Tempo{back, down};
    return r;
}

// Keeps the optional as it is, so that a shot without a code and one with an empty code remain two
// different clubs in the comparison.
std::vector<std::optional<std::string>> clubs_of(const std::vector<ClubStats>& stats) {
    std::vector<std::optional<std::string>> out;
    for (const auto& s : stats) out.push_back(s.club);
    return out;
}

}  // namespace

TEST(ClubStats, ClubsInOrderOfFirstAppearance) {
    using Codes = std::vector<std::optional<std::string>>;
    // The excluded list may be shorter than the input: shots beyond its end count as included, so
    // most rows leave it empty.
    struct Case { const char* name; Codes input; std::vector<bool> excluded; Codes want; std::vector<size_t> counts; };
    const Case cases[] = {
        {"empty list", {}, {}, {}, {}},
        {"all excluded", {"I7", "DR"}, {true, true}, {}, {}},
        {"first appearance, no code is a club", {"I7", "DR", "I7", std::nullopt, "DR"}, {}, {"I7", "DR", std::nullopt},
         {2, 2, 1}},
        {"letter case matters", {"I7", "i7", "I7"}, {}, {"I7", "i7"}, {2, 1}},
        {"excluded shots neither count nor open a club", {"PW", "I9", "PW", "I9"}, {false, true, true, false},
         {"PW", "I9"}, {1, 1}},
        {"empty code differs from no code", {"", std::nullopt}, {}, {"", std::nullopt}, {1, 1}},
    };
    for (const auto& c : cases) {
        std::vector<ShotRecord> shots;
        for (size_t i = 0; i < c.input.size(); ++i) {
            shots.push_back(shot(c.input[i]));
            // The index is tested before the list is read, which keeps a short list from being
            // read past its end. In the PW, I9, PW, I9 row the two middle shots drop out, leaving
            // one of each club with PW first.
            shots.back().excluded = i < c.excluded.size() && c.excluded[i];
        }
        const auto stats = history::club_stats_with(shots, false);
        EXPECT_EQ(clubs_of(stats), c.want) << c.name;
        std::vector<size_t> counts;
        for (const auto& s : stats) counts.push_back(s.shots);
        EXPECT_EQ(counts, c.counts) << c.name;
    }
}

TEST(ClubStats, MeanAndSampleDeviation) {
    std::vector<ShotRecord> shots;
    const double speeds[] = {100, 104, 108, 112};
    const double vlas[] = {14, 15, 16, 19};
    // The launch directions become -1.5, -0.5, 0.5 and 1.5, which average 0 and have squares
    // adding up to 5.
    for (int i = 0; i < 4; ++i) shots.push_back(shot("I7", speeds[i], vlas[i], 6000 + 100 * i, i - 1.5));
    const auto stats = history::club_stats_with(shots, false);
    ASSERT_EQ(stats.size(), 1u);
    const ClubStats& s = stats[0];
    EXPECT_EQ(s.shots, 4u);
    ASSERT_TRUE(s.ball_speed && s.launch_angle && s.spin && s.launch_direction);
    EXPECT_DOUBLE_EQ(s.ball_speed->mean, 106);
    // The sum of squares is divided by one less than the number of shots. Speeds 100, 104, 108 and
    // 112 lie -6, -2, 2 and 6 from their mean of 106, so the squares add up to 36 + 4 + 4 + 36 =
    // 80, divided by 3. The launch angles give 4 + 1 + 0 + 9 = 14 in the same way.
    EXPECT_DOUBLE_EQ(s.ball_speed->std_dev, std::sqrt(80.0 / 3));
    EXPECT_DOUBLE_EQ(s.launch_angle->mean, 16);
    EXPECT_DOUBLE_EQ(s.launch_angle->std_dev, std::sqrt(14.0 / 3));
    EXPECT_DOUBLE_EQ(s.spin->mean, 6150);
    EXPECT_DOUBLE_EQ(s.launch_direction->mean, 0);
    EXPECT_DOUBLE_EQ(s.launch_direction->std_dev, std::sqrt(5.0 / 3));
    // No club or tempo data: those statistics are absent.
    EXPECT_FALSE(s.club_speed);
    EXPECT_FALSE(s.smash);
    EXPECT_FALSE(s.face_to_path);
    EXPECT_FALSE(s.tempo);

    // Distances come from the flight model for each shot.
    std::vector<double> carry, side;
    for (const auto& r : shots) {
        // The flag must match the one given to club_stats_with above, or the two sides would be
        // measuring different distances.
        const auto d = history::Distances::of(r, false);
        carry.push_back(d.carry);
        side.push_back(d.carry_side);
    }
    double mean = 0;
    for (double c : carry) mean += c;
    mean /= 4;
    double sq = 0;
    for (double c : carry) sq += (c - mean) * (c - mean);
    ASSERT_TRUE(s.carry && s.total && s.carry_side && s.carry_side_spread);
    EXPECT_DOUBLE_EQ(s.carry->mean, mean);
    EXPECT_DOUBLE_EQ(s.carry->std_dev, std::sqrt(sq / 3));
    // The spread is the largest carry side minus the smallest. Launch direction rises with the
    // index, so the last shot lies at one end and the first at the other.
    EXPECT_DOUBLE_EQ(*s.carry_side_spread, side[3] - side[0]);
    EXPECT_GT(*s.carry_side_spread, 0);
}

TEST(ClubStats, SingleShotHasZeroDeviationAndSpread) {
    // Simple ratios make the means easy to check: smash is 150 / 100 = 1.5, face to path is 1 -
    // (-2) = 3 and tempo is 3 / 1 = 3.
    const auto stats = history::club_stats_with({with_tempo(with_club(shot("DR", 150, 11, 2700, 2), 100, 1, -2), 3, 1)},
                                                false);
    ASSERT_EQ(stats.size(), 1u);
    const ClubStats& s = stats[0];
    for (const auto& stat : {s.ball_speed, s.club_speed, s.smash, s.launch_angle, s.spin, s.launch_direction,
                             s.face_to_path, s.tempo, s.carry, s.total, s.carry_side}) {
        ASSERT_TRUE(stat);
        // With one shot the divisor of the sample deviation would be zero, so the result has to be
        // a plain 0, not NaN or an absent statistic.
        EXPECT_EQ(stat->std_dev, 0);
    }
    EXPECT_EQ(s.carry_side_spread, 0.0);
    EXPECT_DOUBLE_EQ(s.smash->mean, 1.5);
    EXPECT_DOUBLE_EQ(s.face_to_path->mean, 3);
    EXPECT_DOUBLE_EQ(s.tempo->mean, 3);
}

TEST(ClubStats, ClubAndTempoFiguresOnlyFromShotsThatHaveThem) {
    const std::vector<ShotRecord> shots = {
        with_club(shot("I7", 120), 80, 2, 1),
        shot("I7", 110),
        with_club(shot("I7", 126), 84, -1, 1),
        with_tempo(shot("I7", 118), 0.9, 0.3),
    };
    // The returned vector is a temporary, so the element is copied out; a reference to it would
    // dangle after this statement.
    const auto s = history::club_stats_with(shots, false).at(0);
    EXPECT_EQ(s.shots, 4u);
    EXPECT_DOUBLE_EQ(s.ball_speed->mean, 118.5);
    EXPECT_DOUBLE_EQ(s.club_speed->mean, 82);
    // Two shots have club data, with speeds 80 and 84 around a mean of 82. The squares add up to 4
    // + 4 = 8 and are divided by 2 - 1. Dividing by the club's four shots would give a wrong mean
    // as well as a wrong deviation.
    EXPECT_DOUBLE_EQ(s.club_speed->std_dev, std::sqrt(8.0));
    EXPECT_DOUBLE_EQ(s.smash->mean, (120.0 / 80 + 126.0 / 84) / 2);
    // Face minus path is taken per shot and then averaged: 2 - 1 = 1 and -1 - 1 = -2, so the mean
    // is -0.5.
    EXPECT_DOUBLE_EQ(s.face_to_path->mean, -0.5);
    EXPECT_DOUBLE_EQ(s.tempo->mean, 0.9 / 0.3);
    EXPECT_EQ(s.tempo->std_dev, 0);
}

TEST(ClubStats, ZeroClubSpeedGivesClubSpeedButNoSmash) {
    // A club speed of 0 is a finite value and takes part in its own mean, but as the divisor of
    // the smash factor it gives no usable ratio.
    const auto s = history::club_stats_with({with_club(shot("W3"), 0), with_club(shot("W3"), 0)}, false).at(0);
    ASSERT_TRUE(s.club_speed);
    EXPECT_EQ(s.club_speed->mean, 0);
    EXPECT_FALSE(s.smash);
}

TEST(ClubStats, SimulatorPreferenceChangesOnlyDistancesOfShotsWithAResult) {
    ShotRecord a = with_club(shot("I7", 120, 16, 6000, 1), 82);
    GsproResult r;
    r.carry = 150;
    r.total = 158;
    r.side = -4;
    r.apex = 25;
    a.gspro = r;
    // Same club as a, but without a simulator result, so the I7 mixes both sources once the
    // simulator is preferred.
    const ShotRecord b = with_club(shot("I7", 118, 15, 6200, -1), 81);
    const ShotRecord c = shot("PW", 95, 24, 8500);

    const auto model = history::club_stats_with({a, b, c}, false);
    const auto sim = history::club_stats_with({a, b, c}, true);
    ASSERT_EQ(model.size(), 2u);
    ASSERT_EQ(sim.size(), 2u);

    // Shot measurements are untouched.
    EXPECT_EQ(sim[0].ball_speed, model[0].ball_speed);
    EXPECT_EQ(sim[0].club_speed, model[0].club_speed);
    EXPECT_EQ(sim[0].smash, model[0].smash);
    EXPECT_EQ(sim[0].launch_angle, model[0].launch_angle);
    EXPECT_EQ(sim[0].spin, model[0].spin);

    // The club with a stored result takes the simulator's figures for that shot.
    const auto da = history::Distances::of(a, true);
    // Even with the preference on, this shot falls back to the flight model because it has no
    // result stored. The expected I7 carry is therefore the mean of 150 and a modelled figure.
    const auto db = history::Distances::of(b, true);
    ASSERT_TRUE(da.from_simulator);
    EXPECT_DOUBLE_EQ(sim[0].carry->mean, (150 + db.carry) / 2);
    EXPECT_DOUBLE_EQ(sim[0].total->mean, (158 + db.total) / 2);
    // The side is read from da instead of being written out as -4, so the test does not depend on
    // how a result's side becomes a carry side.
    EXPECT_DOUBLE_EQ(sim[0].carry_side->mean, (da.carry_side + db.carry_side) / 2);
    EXPECT_DOUBLE_EQ(*sim[0].carry_side_spread, std::abs(da.carry_side - db.carry_side));
    // Guards against a preference that has no effect: the comparisons of the shot measurements
    // above would pass in that case too.
    EXPECT_NE(sim[0].carry, model[0].carry);

    // A club without stored results is the same either way.
    EXPECT_EQ(sim[1].carry, model[1].carry);
    EXPECT_EQ(sim[1].total, model[1].total);
    EXPECT_EQ(sim[1].carry_side, model[1].carry_side);
    EXPECT_EQ(sim[1].carry_side_spread, model[1].carry_side_spread);
}

// A value that is not a finite number, from a hand-edited history or a division by a zero
// downswing, is absent: it takes no part in its statistic or the spread, which are what the other
// shots give; a statistic with no finite value, or whose sums overflow, is absent.
TEST(ClubStats, ValuesThatAreNotFiniteTakeNoPart) {
    const double inf = INFINITY, nan = std::nan("");
    const ShotRecord a = with_tempo(with_club(shot("I5", 130, 14, 5000, 2), 90, 1, 0), 0.9, 0.3);
    const ShotRecord b = with_tempo(with_club(shot("I5", 128, 13, 5200, -2), 88, -1, 0), 0.8, 0.25);
    const auto plain = history::club_stats_with({a, b}, false).at(0);
    struct Case {
        const char* what;
        // Each row pairs a function that spoils one field with a pointer to the statistic that
        // depends on it. The lambdas capture nothing, which is what lets them convert to plain
        // function pointers.
        void (*spoil)(ShotRecord&);
        std::optional<history::Stat> ClubStats::*stat;
    };
    const Case cases[] = {
        {"zero downswing", [](ShotRecord& r) { r.tempo->downswing = 0; }, &ClubStats::tempo},
        {"zero back- and downswing", [](ShotRecord& r) { r.tempo = Tempo{0, 0}; }, &ClubStats::tempo},
        {"club speed +inf", [](ShotRecord& r) { r.club->Speed = INFINITY; }, &ClubStats::club_speed},
        {"face -inf", [](ShotRecord& r) { r.club->FaceToTarget = -INFINITY; }, &ClubStats::face_to_path},
        {"spin NaN", [](ShotRecord& r) { r.ball.TotalSpin = std::nan(""); }, &ClubStats::spin},
        {"launch angle +inf", [](ShotRecord& r) { r.ball.VLA = INFINITY; }, &ClubStats::launch_angle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each row, so that one row's damage does not carry over into the next.
        ShotRecord odd = b;
        c.spoil(odd);
        const auto s = history::club_stats_with({a, odd}, false).at(0);
        const auto alone = history::club_stats_with({a}, false).at(0);
        EXPECT_EQ(s.shots, 2u);
        // Equality with the statistic of a alone shows that the spoiled value is missing from the
        // divisor as well as from the sum: the mean is that of one shot and the deviation is 0.
        EXPECT_EQ(s.*c.stat, alone.*c.stat);
        EXPECT_EQ(s.ball_speed, plain.ball_speed);  // the other figures as they were
    }

    // A ball speed that is not a number flies nowhere: its distances take no part either.
    const auto flown = history::club_stats_with({a, shot("I5", nan, 14, 5000, 2), shot("I5", inf), b}, false).at(0);
    EXPECT_EQ(flown.ball_speed, plain.ball_speed);
    EXPECT_EQ(flown.carry, plain.carry);
    EXPECT_EQ(flown.carry_side, plain.carry_side);
    EXPECT_EQ(flown.carry_side_spread, plain.carry_side_spread);

    // Nothing finite, or sums beyond the doubles: absent.
    const auto none = history::club_stats_with({with_tempo(shot("H4"), 0.9, 0)}, false).at(0);
    EXPECT_EQ(none.tempo, std::nullopt);
    // Each speed is finite by itself, but their sum of 3e308 is above the largest double, about
    // 1.8e308, so no mean can be formed from it.
    const auto huge = history::club_stats_with({shot("W3", 1.5e308), shot("W3", 1.5e308)}, false).at(0);
    EXPECT_EQ(huge.ball_speed, std::nullopt);
}

TEST(ClubStats, GivenDistancesAreUsedAndThoseNotComputedYetTakeNoPart) {
    const double nan = std::nan("");
    const std::vector<ShotRecord> shots = {shot("I7", 120), shot("I7", 124), shot("I7", 118), shot("DR", 160)};
    // The pointers refer to elements of shots, which has to outlive them and must not grow. The
    // distances are matched to them by position, so both lists need the same order.
    const std::vector<const ShotRecord*> pointers = {&shots[0], &shots[1], &shots[2], &shots[3]};
    // (carry, total, carry side, total side, apex) as a caller keeps them; the third not flown yet.
    const std::vector<history::Distances> given = {
        {150, 160, -4, -5, 30, false}, {154, 166, 2, 3, 31, false}, {nan, nan, nan, nan, nan, false}, {nan, nan, nan, nan, nan, false}};
    const auto stats = history::club_stats_of(pointers, given);
    ASSERT_EQ(stats.size(), 2u);
    const ClubStats& i7 = stats[0];
    EXPECT_EQ(i7.shots, 3u);                       // counted, even without its distances
    // All three shots count for the ball speed, (120 + 124 + 118) / 3, while the distances below
    // average the first two: carry (150 + 154) / 2 = 152 and total (160 + 166) / 2 = 163.
    EXPECT_DOUBLE_EQ(i7.ball_speed->mean, 362.0 / 3);
    EXPECT_DOUBLE_EQ(i7.carry->mean, 152);
    EXPECT_DOUBLE_EQ(i7.total->mean, 163);
    EXPECT_DOUBLE_EQ(i7.carry_side->mean, -1);
    // From -4 to 2. The NaN side of the third shot must be left out before the extremes are taken,
    // since comparisons with NaN are false and could leave the wrong end in place.
    EXPECT_DOUBLE_EQ(*i7.carry_side_spread, 6);
    // A club with no distance yet has no distance statistics.
    EXPECT_EQ(stats[1].carry, std::nullopt);
    EXPECT_EQ(stats[1].carry_side_spread, std::nullopt);
    EXPECT_TRUE(stats[1].ball_speed);

    // Flown distances give what club_stats_with computes.
    std::vector<history::Distances> flown;
    // Computed with the same flag as the reference below, so the two ways of getting the
    // statistics can be compared exactly.
    for (const auto& s : shots) flown.push_back(history::Distances::of(s, false));
    const auto same = history::club_stats_of(pointers, flown);
    const auto reference = history::club_stats_with(shots, false);
    ASSERT_EQ(same.size(), reference.size());
    for (size_t i = 0; i < same.size(); ++i) {
        EXPECT_EQ(same[i].carry, reference[i].carry);
        EXPECT_EQ(same[i].carry_side_spread, reference[i].carry_side_spread);
    }
}
