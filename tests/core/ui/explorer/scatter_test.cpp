// The correlation tile's metric values, axis ranges, coefficient and tooltips.
#include <gtest/gtest.h>

#include <cmath>

#include "core/i18n/i18n.h"
#include "core/ui/explorer/tile_bodies.h"
#include "tile_fixture.h"

using namespace kestrin;
using namespace kestrin::ui::explorer;
using namespace kestrin::ui::explorer::scatter;
using test_support::tile_shot;

// metric_value answers nullopt where a shot lacks the data, so a missing reading is never taken
// for a real 0.
TEST(ScatterValues, PresentOnlyWhenTheShotHasThem) {
    auto bare = tile_shot(1);  // no club data, no tempo
    auto full = tile_shot(2);
    full.club = GsClub{.Speed = 80, .SpeedAtImpact = 80, .AngleOfAttack = -2, .FaceToTarget = 1, .Path = 3};
    full.tempo = Tempo{.backswing = 0.9, .downswing = 0.3};
    auto no_speed = full;
    // Club data is present here but its speed is 0. Smash is ball speed over club speed, 100 / 80
    // = 1.25 for `full`, so a zero divisor has to count as absent.
    no_speed.club->Speed = 0;
    // The distances come from this summary and not from the shot: carry 150, total 160, side -3
    // and apex 25, in metres.
    const FlightSummary s{150, 160, -2, -3, 25};

    struct Case {
        Metric m;
        const history::ShotRecord* shot;
        std::optional<double> value;
    };
    // FaceToPath is derived as face minus path, 1 - 3 = -2, so it is absent without club data.
    const std::vector<Case> cases = {
        {Metric::BallSpeed, &bare, 100},   {Metric::ClubSpeed, &bare, std::nullopt}, {Metric::ClubSpeed, &full, 80},
        {Metric::Smash, &full, 1.25},      {Metric::Smash, &no_speed, std::nullopt}, {Metric::Vla, &bare, 17.5},
        {Metric::Hla, &bare, -0.8},        {Metric::Spin, &bare, 5200},              {Metric::SpinAxis, &bare, 1.5},
        {Metric::AngleOfAttack, &full, -2}, {Metric::Path, &full, 3},                {Metric::FaceToTarget, &full, 1},
        {Metric::FaceToPath, &full, -2},   {Metric::FaceToPath, &bare, std::nullopt}, {Metric::Carry, &bare, 150},
        {Metric::Total, &bare, 160},       {Metric::Side, &bare, -3},                {Metric::Apex, &bare, 25},
        {Metric::Tempo, &full, 0.9 / 0.3}, {Metric::Tempo, &bare, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(metric_value(c.m, *c.shot, s, false, true), c.value) << name(c.m);

    // Shown units: km/h and yards; a flight not computed yet has no distances.
    EXPECT_DOUBLE_EQ(*metric_value(Metric::BallSpeed, bare, s, true, true), 160.9344);
    // The last flag chooses metres or yards, the one before it km/h or mph.
    EXPECT_DOUBLE_EQ(*metric_value(Metric::Apex, bare, s, false, false), 25 * 1.093613);
    EXPECT_EQ(metric_value(Metric::Carry, bare, not_ready_summary(), false, true), std::nullopt);
    // Spin is measured on the ball, so it is there before the flight has been computed.
    EXPECT_EQ(metric_value(Metric::Spin, bare, not_ready_summary(), false, true), 5200);
}

TEST(ScatterAxes, SymmetricAxesAreCentredOthersPadded) {
    struct Case {
        std::vector<double> values;
        bool symmetric;
        double lo, hi;
    };
    // A symmetric axis reaches the largest magnitude plus 10 %: 4 gives 4.4. That magnitude counts
    // as at least 0.5, hence 0.55 for 0.2. Other axes get 8 % of their span on each side: 50 gives
    // 4, so 146 to 204. Equal values have no span and get 1 on each side, and an empty list has a
    // fixed range, so no axis has zero width.
    const std::vector<Case> cases = {
        {{-4, 2}, true, -4.4, 4.4},
        {{0.1, 0.2}, true, -0.55, 0.55},
        {{}, true, -1, 1},
        {{150, 200}, false, 146, 204},
        {{5, 5, 5}, false, 4, 6},
        {{}, false, 0, 1},
    };
    for (const auto& c : cases) {
        const auto [lo, hi] = axis_range(c.values, c.symmetric);
        EXPECT_NEAR(lo, c.lo, 1e-9) << c.values.size() << c.symmetric;
        EXPECT_NEAR(hi, c.hi, 1e-9) << c.values.size() << c.symmetric;
    }
    EXPECT_EQ(decimals(Metric::Smash), 2u);
    EXPECT_EQ(decimals(Metric::Apex), 0u);
    EXPECT_EQ(decimals(Metric::Tempo), 1u);
    EXPECT_TRUE(symmetric(Metric::Side));
    EXPECT_FALSE(symmetric(Metric::Carry));
}

TEST(ScatterCoefficient, NeedsThreePairsAndTwoVaryingValues) {
    using P = std::vector<std::pair<double, double>>;
    EXPECT_NEAR(*pearson(P{{1, 2}, {2, 4}, {3, 6}}), 1.0, 1e-12);
    EXPECT_NEAR(*pearson(P{{1, 3}, {2, 2}, {3, 1}}), -1.0, 1e-12);
    EXPECT_EQ(pearson(P{{1, 2}, {2, 4}}), std::nullopt);
    // When one side does not vary its deviation is 0 and the coefficient would be 0 / 0, so there
    // is none.
    EXPECT_EQ(pearson(P{{1, 2}, {2, 2}, {3, 2}}), std::nullopt);
    EXPECT_EQ(pearson(P{{1, 2}, {1, 4}, {1, 5}}), std::nullopt);
    EXPECT_EQ(coefficient_text(0.9999), "r = 1.00");
    // Plain rounding would print "-0.00"; the sign is dropped.
    EXPECT_EQ(coefficient_text(-0.004), "r = 0.00");

    // Over the view's shots: excluded shots and shots without both values are left out.
    test_support::TileViewFixture f;
    std::vector<history::ShotRecord> shots;
    for (uint32_t i = 0; i < 3; ++i) {
        auto s = tile_shot(i);
        s.ball.HLA = i;
        // Spin axis is twice HLA, an exact line with r = 1. The outlier below would pull it to
        // about -0.86 if it were counted.
        s.ball.SpinAxis = 2.0 * i;
        shots.push_back(s);
    }
    auto outlier = tile_shot(9);
    outlier.ball.HLA = 5;
    outlier.ball.SpinAxis = -20;
    outlier.excluded = true;
    shots.push_back(outlier);
    const TileView view = f.view(shots);
    EXPECT_NEAR(*coefficient(view, Metric::Hla, Metric::SpinAxis), 1.0, 1e-12);
    EXPECT_EQ(coefficient(view, Metric::Hla, Metric::ClubSpeed), std::nullopt);
}

TEST(ScatterPairs, ATempoThatIsNotFiniteIsAbsentAndLeavesTheAxisAlone) {
    test_support::TileViewFixture f;
    std::vector<history::ShotRecord> shots;
    for (uint32_t i = 0; i < 3; ++i) {
        auto s = tile_shot(i);
        s.tempo = Tempo{.backswing = 0.8 + 0.1 * i, .downswing = 0.3};
        shots.push_back(s);
    }
    // Only a hand-edited history holds these: no downswing, and neither swing.
    for (const Tempo tempo : {Tempo{.backswing = 0.9, .downswing = 0}, Tempo{.backswing = 0, .downswing = 0}}) {
        // 0.9 / 0 is infinity and 0 / 0 is NaN; either would spoil the axis range and the
        // coefficient.
        auto s = tile_shot(7);
        s.tempo = tempo;
        shots.push_back(s);
    }
    const TileView view = f.view(shots);
    const auto p = pairs(view, Metric::Tempo, Metric::BallSpeed);
    // There is one entry per shot, empty ones included, so an index still names its shot; `count`
    // holds the usable pairs.
    ASSERT_EQ(p->pairs.size(), 5u);
    EXPECT_EQ(p->count, 3u);
    EXPECT_FALSE(p->pairs[3]);
    EXPECT_FALSE(p->pairs[4]);
    EXPECT_TRUE(std::isfinite(p->x_range.first) && std::isfinite(p->x_range.second));
    // The largest real tempo is 1.0 / 0.3, about 3.33, and padding takes the axis to about 3.39.
    EXPECT_LT(p->x_range.second, 4.0);
    EXPECT_NEAR(*p->r, *coefficient(view, Metric::Tempo, Metric::BallSpeed), 1e-12);
    const auto dots = p->screen(ChartRect{ImVec2(0, 0), ImVec2(200, 100)});
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(dots[i] && std::isfinite(dots[i]->x)) << i;
}

TEST(ScatterTooltip, LabelsWithUnitsAndTheMetricsDecimals) {
    i18n::set(i18n::Language("en"));
    const auto shot = tile_shot(5, "I7");
    EXPECT_EQ(tooltip(shot, Metric::Hla, -2.3, Metric::SpinAxis, 4.1, false, false),
              "14:32:05 · I7\nHLA (°): -2.3\nSpin Axis (°): 4.1");
    // The values are already in the shown unit: the flags pick the label, and the number is just
    // rounded to its metric's decimals, 1.456 to 1.46 and 151.6 to 152.
    EXPECT_EQ(tooltip(shot, Metric::Smash, 1.456, Metric::Carry, 151.6, true, true),
              "14:32:05 · I7\nSmash Factor: 1.46\nCarry* (m): 152");
    i18n::set(i18n::Language("de"));
    EXPECT_EQ(tooltip(shot, Metric::BallSpeed, 160.94, Metric::Tempo, 3, true, false),
              "14:32:05 · I7\nBallgeschwindigkeit (km/h): 160.9\nTempo: 3.0");
    // The language is shared by the whole process, so it is put back for the tests that follow.
    i18n::set(i18n::Language("en"));
}
