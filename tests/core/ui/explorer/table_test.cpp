// The table tile's columns, layout and cell texts, and its averages form.
#include <gtest/gtest.h>

#include "core/flight/distances.h"
#include "core/i18n/i18n.h"
#include "core/num/num.h"
#include "core/stats/stats.h"
#include "core/ui/explorer/tile_bodies.h"
#include "tile_fixture.h"

using namespace kestrin;
using namespace kestrin::ui::explorer;
using namespace kestrin::ui::explorer::table;
using test_support::tile_shot;

namespace {

// Every header as wide as six points per byte.
float six_per_byte(std::string_view text) { return 6.0f * static_cast<float>(text.size()); }
float nothing(std::string_view) { return 0.0f; }

std::vector<std::string> headers(std::span<const Column> columns, std::span<const size_t> shown) {
    std::vector<std::string> out;
    for (size_t i : shown) out.push_back(columns[i].header);
    return out;
}

}  // namespace

TEST(TableColumns, FittingTakesPrioritiesInOrderAndSkipsAWideColumnForANarrowerOne) {
    // Natural widths with headers narrower than the minimum: A 42, B 52, C 112, D 32, E 42.
    const std::vector<Column> columns = {{"A", 30, 0}, {"B", 40, 1}, {"C", 100, 3}, {"D", 20, 4}, {"E", 30, 2}};
    struct Case {
        float width;
        std::vector<size_t> shown;
    };
    const std::vector<Case> cases = {
        {10, {0}},            // priority 0 stays even when it overflows
        {120, {0, 1}},        // 14 + 42 + 52 = 108; E would need 150
        {150, {0, 1, 4}},     // exactly fits
        {200, {0, 1, 3, 4}},  // C (112) is left out, the narrower D still fits after it
        {300, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) EXPECT_EQ(fit_columns(columns, c.width, nothing), c.shown) << c.width;

    // A header wider than its minimum sets the width: "Longer" is 36 + 12 = 48.
    const std::vector<Column> named = {{"T", 10, 0}, {"Longer", 20, 1}};
    EXPECT_EQ(natural_width(named[1], six_per_byte), 48.0f);
    EXPECT_EQ(fit_columns(named, 14 + 22 + 47, six_per_byte), (std::vector<size_t>{0}));
    EXPECT_EQ(fit_columns(named, 14 + 22 + 48, six_per_byte), (std::vector<size_t>{0, 1}));
}

TEST(TableColumns, TheShotsFormGivesUpColumnsInItsOrderAsTheTileNarrows) {
    i18n::set(i18n::Language("en"));
    const auto columns = shot_columns(false);
    ASSERT_EQ(columns.size(), 15u);
    using V = std::vector<std::string>;
    // Minimum widths only: Time 64, Club 36, Carry 40 make 154 with the start.
    EXPECT_EQ(headers(columns, fit_columns(columns, 100, nothing)), (V{"Time", "Club", "Carry*"}));
    EXPECT_EQ(headers(columns, fit_columns(columns, 290, nothing)), (V{"Time", "Club", "Carry*", "Ball", "VLA", "Spin"}));
    // Shape (78) no longer fits after Total, HLA (42) still does.
    EXPECT_EQ(headers(columns, fit_columns(columns, 470, nothing)),
              (V{"Time", "Club", "Carry*", "Total*", "Side*", "Ball", "VLA", "HLA", "Spin", "Smash"}));
    EXPECT_EQ(fit_columns(columns, 716, nothing).size(), 15u);
    EXPECT_EQ(fit_columns(columns, 715, nothing).size(), 14u);  // Tempo is the first to go
    // "All time" widens the time column to show the date.
    EXPECT_EQ(shot_columns(true)[0].min_width, 84.0f);
    EXPECT_EQ(columns[0].min_width, 52.0f);
}

TEST(TableColumns, OffsetsShareTheRoomLeftAndNeverShrink) {
    const std::vector<float> widths = {64, 36, 40};
    EXPECT_FLOAT_EQ(extra_width(widths, 200), (200.0f - 154.0f) / 3);
    const auto offsets = column_offsets(widths, extra_width(widths, 200));
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_FLOAT_EQ(offsets[0], 14);
    EXPECT_FLOAT_EQ(offsets[1], 14 + 64 + 46.0f / 3);
    EXPECT_FLOAT_EQ(offsets[2], 14 + 64 + 36 + 2 * 46.0f / 3);
    // Narrower than the columns: no extra, the rows run past the edge.
    EXPECT_EQ(extra_width(widths, 100), 0.0f);
    EXPECT_EQ(column_offsets(widths, 0), (std::vector<float>{14, 78, 114}));
    EXPECT_EQ(column_offsets(widths, 0, 0), (std::vector<float>{0, 64, 100}));
}

TEST(TableCells, ShotRowTextsFollowUnitsAndMissingValues) {
    i18n::set(i18n::Language("en"));
    history::ShotRecord plain = tile_shot(5);
    plain.time = "2026-10-21T14:03:27+02:00";
    plain.ball.HLA = 3.0;
    plain.ball.SpinAxis = 4.0;

    auto cells = shot_cells(plain, {150.0, 160.4, -0.4}, false, true, false);
    EXPECT_EQ(cells[0], "14:03:27");
    EXPECT_EQ(cells[1], "I7");
    EXPECT_EQ(cells[2], "150");
    EXPECT_EQ(cells[3], "160");
    EXPECT_EQ(cells[4], "0");  // under half a metre
    EXPECT_EQ(cells[5], "100.0");
    EXPECT_EQ(cells[6], "17.5");
    EXPECT_EQ(cells[7], "3.0");
    EXPECT_EQ(cells[8], "5200");
    EXPECT_EQ(cells[9], "4.0");
    for (size_t k : {10, 11, 12, 13}) EXPECT_EQ(cells[k], "–") << k;  // no club data, no tempo
    EXPECT_EQ(cells[14], "Push-Fade");

    // Yards and km/h, "All time", club data and tempo.
    history::ShotRecord full = plain;
    full.club_code.reset();
    full.club = GsClub{.Speed = 80, .SpeedAtImpact = 80, .AngleOfAttack = -1, .FaceToTarget = 1.5, .Path = -1.0};
    full.tempo = Tempo{.backswing = 0.9, .downswing = 0.3};
    cells = shot_cells(full, {100.0, 110.0, -7.6 / 1.093613}, true, false, true);
    EXPECT_EQ(cells[0], "10-21 14:03");
    EXPECT_EQ(cells[1], "–");
    EXPECT_EQ(cells[2], "109");
    EXPECT_EQ(cells[4], "8 L");
    EXPECT_EQ(cells[5], "160.9");
    EXPECT_EQ(cells[10], "128.7");
    EXPECT_EQ(cells[11], "1.25");
    EXPECT_EQ(cells[12], "2.5 O");
    EXPECT_EQ(cells[13], "3.0");

    // A club speed of 0 has no smash factor.
    full.club->Speed = 0;
    EXPECT_EQ(shot_cells(full, {}, false, false, false)[11], "–");
}

TEST(TableCells, SideWordsRoundHalvesAwayFromZeroAndZeroHasNoDirection) {
    struct Case {
        double v;
        std::string_view unit;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0.49, "", "0"},     {-0.49, "m", "0 m"},    {0.5, "", "1 R"},     {-0.5, "", "1 L"},
        {2.5, "yd", "3 yd R"}, {-2.5, "m", "3 m L"}, {-3.5, "", "4 L"},    {1.49, "", "1 R"},
        {-0.0, "", "0"},     {12.4, "m", "12 m R"},
    };
    for (const auto& c : cases) EXPECT_EQ(side_words(c.v, c.unit), c.text) << c.v << " " << c.unit;
}

TEST(TableCells, TimeTextsCutTheStoredTimeOrShowItWhole) {
    struct Case {
        std::string stored;
        bool all_time;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"2026-10-21T14:03:27+02:00", false, "14:03:27"},
        {"2026-10-21T14:03:27+02:00", true, "10-21 14:03"},
        {"14:03", false, "14:03"},
        {"2026T10", true, "2026 10"},                 // too short: whole, with the blank
        {"2026-10-21T14:03:2\u20AC", false, "2026-10-21T14:03:2\u20AC"},  // the cut would split the €
    };
    for (const auto& c : cases) EXPECT_EQ(time_text(c.stored, c.all_time), c.shown) << c.stored;
}

TEST(TableCells, StatisticTextsShowTheSpreadFromTwoShots) {
    EXPECT_EQ(stat_text(std::nullopt, 3, 1, 0), "–");
    EXPECT_EQ(stat_text(history::Stat{152.2, 0}, 1, 1, 0), "152");
    EXPECT_EQ(stat_text(history::Stat{152.2, 6.7}, 2, 1, 0), "152 ±7");
    EXPECT_EQ(stat_text(history::Stat{100, 10}, 4, 1.093613, 1), "109.4 ±10.9");
    EXPECT_EQ(stat_text(history::Stat{-0.04, 0.01}, 2, 1, 1), "0.0 ±0.0");  // never "-0.0"

    EXPECT_EQ(side_stat_text(std::nullopt, 2, 1), "–");
    EXPECT_EQ(side_stat_text(history::Stat{3.2, 5.1}, 3, 1), "3 R ±5");
    EXPECT_EQ(side_stat_text(history::Stat{-4.0, 2.0}, 1, 1), "4 L");
    EXPECT_EQ(side_stat_text(history::Stat{-0.3, 2.0}, 2, 1), "0 ±2");
}

TEST(TableAverages, HeadersCarryTheUnitsAndTranslate) {
    i18n::set(i18n::Language("en"));
    auto columns = average_columns(false, false);
    ASSERT_EQ(columns.size(), 14u);
    EXPECT_EQ(columns[2].header, "Carry* (yd)");
    EXPECT_EQ(columns[6].header, "Ball (mph)");
    columns = average_columns(true, true);
    EXPECT_EQ(columns[5].header, "Width* (m)");
    EXPECT_EQ(columns[7].header, "Club (km/h)");
    EXPECT_EQ(columns[9].header, "VLA");
    i18n::set(i18n::Language("de"));
    EXPECT_EQ(average_columns(false, false)[3].header, "Gesamt* (yd)");
    EXPECT_EQ(shot_columns(false)[4].header, "Seitlich*");
    i18n::set(i18n::Language("en"));
}

TEST(TableAverages, RowsComeFromTheViewsSummariesOncePerList) {
    i18n::set(i18n::Language("en"));
    test_support::TileViewFixture f;
    auto a = tile_shot(1, "I7", 100);
    auto b = tile_shot(2, "I7", 104);
    b.club = GsClub{.Speed = 80, .SpeedAtImpact = 80, .AngleOfAttack = 0, .FaceToTarget = 0, .Path = 0};
    auto c = tile_shot(3, std::nullopt, 90);
    auto d = tile_shot(4, "DR", 150);
    d.excluded = true;
    b.gspro = GsproResult{.carry = 140, .total = 150, .side = 3, .apex = 20, .descent = 40, .to_pin = {}};
    TileView view = f.view({a, b, c, d});

    const auto stats = club_stats(view);
    // The same statistics as flying every shot again, in order of first appearance; the
    // excluded driver takes no part.
    const auto reference = history::club_stats_with({a, b, c, d}, true);
    ASSERT_EQ(stats->size(), 2u);
    ASSERT_EQ(reference.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ((*stats)[i].club, reference[i].club);
        EXPECT_EQ((*stats)[i].shots, reference[i].shots);
        EXPECT_NEAR((*stats)[i].carry->mean, reference[i].carry->mean, 1e-9);
        EXPECT_NEAR((*stats)[i].carry_side->std_dev, reference[i].carry_side->std_dev, 1e-9);
        EXPECT_NEAR(*(*stats)[i].carry_side_spread, *reference[i].carry_side_spread, 1e-9);
    }

    // Club speed of one shot in two: "±" with a spread of 0; the club without a code is "Unknown".
    const auto i7 = average_cells((*stats)[0], false, true);
    EXPECT_EQ(i7[0], "7-Iron");
    EXPECT_EQ(i7[1], "2");
    EXPECT_EQ(i7[7], "80.0 ±0.0");
    EXPECT_EQ(i7[6], "102.0 ±2.8");
    const auto unknown = average_cells((*stats)[1], false, true);
    EXPECT_EQ(unknown[0], "Unknown");
    EXPECT_EQ(unknown[5], "0");
    EXPECT_EQ(unknown[7], "–");
    EXPECT_EQ(unknown[13], "–");
    // Metres to yards for the width.
    EXPECT_EQ(average_cells((*stats)[0], false, false)[5],
              num(0, *(*stats)[0].carry_side_spread * 1.093613));

    // Kept while the list and the switch stay; computed again for a new list or switch.
    EXPECT_EQ(club_stats(view), stats);
    view.gspro_results = false;
    EXPECT_NE(club_stats(view), stats);
    TileView again = f.view({a, b, c, d});
    const auto first = club_stats(again);
    EXPECT_NE(first, stats);
    EXPECT_EQ(club_stats(again), first);

    // All shots excluded: nothing to average (the tile shows its empty text).
    a.excluded = b.excluded = c.excluded = true;
    TileView none_counted = f.view({a, b, c, d});
    EXPECT_TRUE(club_stats(none_counted)->empty());
}

TEST(TableRows, DistancesComeFromTheSummaryOrOneFlightWhenItIsNotReady) {
    auto shot = tile_shot(7);
    shot.gspro = GsproResult{.carry = 140, .total = 150, .side = 3, .apex = 20, .descent = 40, .to_pin = {}};
    const FlightSummary summary{120, 130, 2, 4, 22};
    const auto from_summary = row_distances(shot, summary, true);
    EXPECT_EQ(from_summary.carry, 120);
    EXPECT_EQ(from_summary.side, 2);
    const auto flown = row_distances(shot, not_ready_summary(), true);
    const auto expected = history::Distances::of(shot, true);
    EXPECT_EQ(flown.carry, 140);
    EXPECT_EQ(flown.total, 150);
    EXPECT_EQ(flown.side, expected.carry_side);
    EXPECT_EQ(row_distances(shot, not_ready_summary(), false).carry, history::Distances::of(shot, false).carry);
}
