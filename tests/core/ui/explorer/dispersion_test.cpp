// The dispersion tile's landing points, ranges, distance lines, mapping and tooltips.
#include <gtest/gtest.h>

#include "core/i18n/i18n.h"
#include "core/ui/explorer/tile_bodies.h"
#include "tile_fixture.h"

using namespace kestrin;
using namespace kestrin::ui::explorer;
using namespace kestrin::ui::explorer::dispersion;
using test_support::tile_shot;

// Checks the way from a flight summary to a dot on the dispersion chart. landing picks carry or
// total in the unit shown, ranges fits the axes around the points, distance_lines divides the
// depth and map_point turns a point into screen coordinates. Points without finite figures drop
// out at the first step, and the later steps are tested with huge and non-finite ranges of their
// own.
TEST(DispersionRanges, DistancesInStepsOf25AndASideOfAtLeast20) {
    using L = std::optional<Landing>;
    struct Case {
        const char* what;
        std::vector<L> points;
        Ranges expected;
    };
    // A distance on a step still gets a step of room, so 150 alone gives 125 to 175, while 180
    // just rounds up to 200. The side gets a quarter more than the widest point: 30 becomes 37.5,
    // but 10 would give 12.5 and so stays at the least width of 20.
    const std::vector<Case> cases = {
        {"100 to 180", {Landing{-3, 100}, Landing{2, 180}}, {75, 200, 20}},
        {"a short one", {Landing{0, 12}, Landing{0, 60}}, {0, 75, 20}},
        {"side 10", {Landing{-10, 150}}, {125, 175, 20}},
        {"side 30", {Landing{30, 150}, Landing{-5, 150}}, {125, 175, 37.5}},
        {"no points", {std::nullopt}, {0, 250, 20}},
        {"nothing", {}, {0, 250, 20}},
    };
    for (const auto& c : cases) EXPECT_EQ(ranges(c.points), c.expected) << c.what;
}

TEST(DispersionRanges, LinesEvery25BrighterAt50AndLabelledAboveTheLowest) {
    const auto lines = distance_lines({75, 200, 20});
    ASSERT_EQ(lines.size(), 6u);
    const std::vector<DistanceLine> expected = {{75, false, false}, {100, true, true},  {125, false, true},
                                                {150, true, true},  {175, false, true}, {200, true, true}};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(distance_lines({0, 250, 20}).size(), 11u);
    EXPECT_TRUE(distance_lines({0, 250, 20})[0].bright);
}

// A shot an outside figure put a billion metres away stretches the range, not the work: the lines
// lie further apart, at most MOST_DISTANCE_LINES of them, covering it; a range that is not finite
// has none.
TEST(DispersionRanges, AHugeRangeKeepsItsLinesFew) {
    for (double far : {1e4, 1e6, 1e9, 3e32, 1e300}) {
        SCOPED_TRACE(far);
        const Ranges r = ranges(std::vector<std::optional<Landing>>{Landing{0, 150}, Landing{0, far}});
        const auto lines = distance_lines(r);
        // At least two lines are needed, as front and back are read below and have to be different
        // lines for their label checks to agree.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_LE(lines.size(), MOST_DISTANCE_LINES + 1);
        // With wide steps the last line may stop short of the farthest shot, but it has to reach
        // at least half way.
        EXPECT_GE(lines.back().d, far / 2);
        EXPECT_FALSE(lines.front().labelled);
        EXPECT_TRUE(lines.back().labelled);
    }
    EXPECT_TRUE(distance_lines({0, INFINITY, 20}).empty());
    EXPECT_TRUE(distance_lines({NAN, 250, 20}).empty());
}

TEST(DispersionPoints, SummariesInShownUnitsAndTheirPlaceOnScreen) {
    const FlightSummary s{150, 160, -2, -3, 25};
    EXPECT_EQ(landing(s, false, true), (Landing{-2, 150}));
    EXPECT_EQ(landing(s, true, true), (Landing{-3, 160}));
    const auto yards = landing(s, false, false);
    ASSERT_TRUE(yards);
    EXPECT_DOUBLE_EQ(yards->distance, 150 * 1.093613);
    EXPECT_DOUBLE_EQ(yards->side, -2 * 1.093613);
    EXPECT_EQ(landing(not_ready_summary(), false, true), std::nullopt);
    // A figure that is not finite is no point.
    EXPECT_EQ(landing({INFINITY, 160, -2, -3, 25}, false, true), std::nullopt);
    EXPECT_EQ(landing({150, 160, -2, -INFINITY, 25}, true, true), std::nullopt);
    // Only the figures in use have to be finite: a broken total side does not remove the carry
    // point.
    EXPECT_EQ(landing({150, 160, -2, -INFINITY, 25}, false, true), (Landing{-2, 150}));

    // The chart is 400 wide for sides of -20 to 20, so 10 points a unit around the centre at 210.
    // It is 300 high for 100 units of distance, and y grows downwards: 125 lies at 320 - 25 × 3 =
    // 245.
    const ChartRect rect{ImVec2(10, 20), ImVec2(410, 320)};
    const Ranges r{100, 200, 20};
    const auto at = [&](Landing p) { return map_point(rect, r, p); };
    EXPECT_EQ(at({0, 100}).x, 210);
    EXPECT_EQ(at({0, 100}).y, 320);
    EXPECT_EQ(at({-20, 200}).x, 10);
    EXPECT_EQ(at({-20, 200}).y, 20);
    EXPECT_EQ(at({10, 150}).x, 310);
    EXPECT_EQ(at({10, 150}).y, 170);
    EXPECT_EQ(map_distance(rect, r, 125), 245);
}

TEST(DispersionTooltip, TimeClubDistanceAndSide) {
    i18n::set(i18n::Language("en"));
    auto shot = tile_shot(5, "I7");
    EXPECT_EQ(tooltip(shot, {3.2, 152.4}, false, false), "14:32:05 · I7\nCarry* 152 yd · 3 yd R");
    // The figures are already in the unit shown and are only rounded. A side of -0.3 becomes 0 and
    // loses its letter.
    EXPECT_EQ(tooltip(shot, {-0.3, 140.6}, true, true), "14:32:05 · I7\nTotal* 141 m · 0 m");
    shot.club_code.reset();
    EXPECT_EQ(tooltip(shot, {-12.4, 99.6}, false, true), "14:32:05 · –\nCarry* 100 m · 12 m L");
    i18n::set(i18n::Language("de"));
    EXPECT_EQ(tooltip(shot, {1, 50}, true, false), "14:32:05 · –\nGesamt* 50 yd · 1 yd R");
    i18n::set(i18n::Language("en"));
}
