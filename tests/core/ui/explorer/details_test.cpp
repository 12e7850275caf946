// The details tile's items, grid and header texts, and the shot-shape rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/flight/distances.h"
#include "core/flight/flight.h"
#include "core/i18n/i18n.h"
#include "core/ui/explorer/tile_bodies.h"
#include "tile_fixture.h"

using namespace kestrin;
using namespace kestrin::ui::explorer;
using test_support::tile_shot;

namespace {

// Checks the texts of the details tile from the shot down to the grid. distances_of picks the
// simulator's figures or the flight model's, items turns them and the shot into labelled values,
// and columns_for and cell_of place those in the grid. The tests compare the order of the labels
// apart from the values, so a failure tells which of the two changed. The language is global, and
// each test that switches it sets English again at its end.
std::vector<std::string> labels(const std::vector<details::Item>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.label);
    return out;
}

// Labels with their values.
using Values = std::vector<std::pair<std::string, std::string>>;

// The items' values of the labels in `want`, each "(none)" where no item has the label: equal to
// `want` when every label shows the value wanted.
Values values_of(const std::vector<details::Item>& items, const Values& want) {
    Values out;
    // The result follows the order of `want`, and items that `want` does not name are ignored, so
    // a test can check a few values without listing them all.
    for (const auto& [label, ignored] : want) {
        const auto it = std::ranges::find(items, label, &details::Item::label);
        out.emplace_back(label, it == items.end() ? "(none)" : it->value);
    }
    return out;
}

}  // namespace

TEST(ShotShape, ThresholdsBelongToTheOuterShape) {
    i18n::set(i18n::Language("en"));
    struct Case {
        double hla, axis;
        std::string text;
    };
    // A limit counts as reached at the value itself: 3.0 degrees is already a push and 2.99 is
    // straight, an axis of 3.0 is a fade and 10.0 a slice. The signs are mirrored, so -10.0 is a
    // hook and -9.9 still a draw.
    const std::vector<Case> cases = {
        {-3.0, 3.0, "Pull-Fade"}, {3.0, -3.0, "Push-Draw"}, {0, 0, "Straight"},   {2.9, -10.0, "Hook"},
        {-2.9, -9.9, "Draw"},     {2.9, 9.9, "Fade"},       {0, 10.0, "Slice"},   {-2.99, 2.99, "Straight"},
        {4.0, 0.0, "Push"},       {-7.5, -12.0, "Pull-Hook"},
    };
    for (const auto& c : cases) EXPECT_EQ(shape_text(shape_of(c.hla, c.axis)), c.text) << c.hla << " " << c.axis;
    // Only "Straight" is translated.
    i18n::set(i18n::Language("de"));
    EXPECT_EQ(shape_text(shape_of(0, 0)), "Gerade");
    EXPECT_EQ(shape_text(shape_of(-3, 3)), "Pull-Fade");
    i18n::set(i18n::Language("en"));
}

TEST(DetailsItems, ElevenForEveryShotMoreWithClubDataAndTempo) {
    i18n::set(i18n::Language("en"));
    auto shot = tile_shot(3);
    // The distances are in metres and the side is 0.3 yards: 150 m × 1.093613 = 164.04 gives "164
    // yd", while the side rounds to "0 yd" and then carries no letter for left or right.
    const details::ShotDistances model{150.0, 162.0, 0.3 / 1.093613, 28.4, 44.6, false};
    auto items = details::items(shot, model, false, false);
    using V = std::vector<std::string>;
    EXPECT_EQ(labels(items), (V{"Carry*", "Total*", "Side*", "Apex*", "Descent*", "Ball Speed", "VLA", "HLA", "Total Spin",
                                "Spin Axis", "Shape"}));
    const Values model_values = {
        {"Carry*", "164 yd"}, {"Side*", "0 yd"}, {"Apex*", "31 yd"}, {"Descent*", "45°"}, {"Ball Speed", "100.0 mph"},
        {"VLA", "17.5°"}, {"HLA", "-0.8°"}, {"Total Spin", "5200 rpm"}, {"Shape", "Straight"},
    };
    EXPECT_EQ(values_of(items, model_values), model_values);

    // A club speed of 0 leaves nothing to divide the ball speed by, so the smash factor shows a
    // dash. Face to path is the difference 1.0 - 3.5 = -2.5, shown as "2.5 C": the letter stands
    // in for the sign.
    shot.club = GsClub{.Speed = 0, .SpeedAtImpact = 0, .AngleOfAttack = -2.04, .FaceToTarget = 1.0, .Path = 3.5};
    shot.tempo = Tempo{.backswing = 0.9, .downswing = 0.3};
    const details::ShotDistances simulator{140.0, 150.0, -12.4, 20.0, 40.0, true};
    items = details::items(shot, simulator, true, true);
    // Eleven basic items, six from the club data and one for the tempo make 18. The assertion
    // stops the test before the indexing below could run past the end of a shorter list.
    ASSERT_EQ(items.size(), 18u);
    EXPECT_EQ(labels(items)[0], "Carry");  // the simulator's: no asterisk
    const Values simulator_values = {
        {"Side", "12 m L"}, {"Ball Speed", "160.9 km/h"}, {"Club Speed", "0.0 km/h"}, {"Smash Factor", "–"},
        {"Club AoA", "2.0 D"}, {"Club Path", "3.5 I-O"}, {"Face to Target", "1.0 O"}, {"Face to Path", "2.5 C"},
    };
    EXPECT_EQ(values_of(items, simulator_values), simulator_values);
    EXPECT_EQ(items.back(), (details::Item{"Tempo", "3.0 : 1"}));

    // German labels, the launch angles as they are.
    i18n::set(i18n::Language("de"));
    items = details::items(shot, model, false, true);
    EXPECT_EQ(labels(items)[0], "Carry*");
    EXPECT_EQ(labels(items)[1], "Gesamt*");
    EXPECT_EQ(labels(items)[6], "VLA");
    // Index 13 lies past the eleven basic items; it exists because the shot still has the club
    // data set above.
    EXPECT_EQ(labels(items)[13], "Anstellwinkel");
    i18n::set(i18n::Language("en"));
}

TEST(DetailsItems, DistancesAreTheSimulatorsOnlyWhenWantedAndStored) {
    auto shot = tile_shot(4);
    const flight::Flight f = flight::fly(shot.ball);
    auto d = details::distances_of(shot, true);
    EXPECT_FALSE(d.from_simulator);  // nothing stored
    // Exact equality works for these doubles because both sides come from the same calculation on
    // the same ball.
    EXPECT_EQ(d.carry, f.landing.first);
    EXPECT_EQ(d.descent, f.descent);

    shot.gspro = GsproResult{.carry = 140, .total = 150, .side = 3, .apex = 20, .descent = 41, .to_pin = {}};
    d = details::distances_of(shot, true);
    EXPECT_TRUE(d.from_simulator);
    EXPECT_EQ(d.carry, 140);
    EXPECT_EQ(d.apex, 20);
    EXPECT_EQ(d.descent, 41);
    // The side is compared with the one history derives from the stored result, not with the raw
    // 3, so the tile and the history have to agree.
    EXPECT_EQ(d.side, history::Distances::of(shot, true).carry_side);
    d = details::distances_of(shot, false);
    EXPECT_FALSE(d.from_simulator);
    EXPECT_EQ(d.descent, f.descent);
}

TEST(DetailsGrid, TwoColumnsFrom360PointsFilledTopToBottom) {
    EXPECT_EQ(details::columns_for(359.0f), 1u);
    EXPECT_EQ(details::columns_for(360.0f), 2u);
    // Eleven items in two columns: six rows, items 1 to 6 left, 7 to 11 right.
    EXPECT_EQ(details::cell_of(5, 6), (details::Cell{0, 5}));
    // The column is the index divided by the rows, the row is the remainder: 6 / 6 gives column 1,
    // row 0, and 10 / 6 gives column 1, row 4.
    EXPECT_EQ(details::cell_of(6, 6), (details::Cell{1, 0}));
    EXPECT_EQ(details::cell_of(10, 6), (details::Cell{1, 4}));
    // Eighteen in two: nine rows; in one column every item has its row.
    EXPECT_EQ(details::cell_of(9, 9), (details::Cell{1, 0}));
    EXPECT_EQ(details::cell_of(10, 11), (details::Cell{0, 10}));
}

TEST(DetailsHeader, TimeClubAndNoteTexts) {
    i18n::set(i18n::Language("en"));
    EXPECT_EQ(details::time_text("2026-10-21T14:03:27+02:00", true), "2026-10-21 14:03");
    EXPECT_EQ(details::time_text("2026-10-21T14:03:27+02:00", false), "14:03:27");
    // A time cut short gives as much as it has, with the T still replaced by a space.
    EXPECT_EQ(details::time_text("2026-10T14", true), "2026-10 14");
    EXPECT_EQ(details::corrected_club_text(""), "GSPro: –");
    EXPECT_EQ(details::corrected_club_text("W3"), "GSPro: W3");
    EXPECT_EQ(details::misread_text(history::Misread::Direction), "start direction");
    i18n::set(i18n::Language("de"));
    EXPECT_EQ(details::misread_text(history::Misread::Launch), "Abflugwinkel");
    i18n::set(i18n::Language("en"));

    test_support::TileViewFixture f;
    TileView view = f.view({});
    EXPECT_EQ(empty_text(view), "No shots yet.");
    // The flags add up from here on, which tests their precedence: loading is set while all_time
    // is still true, and its text wins.
    view.all_time = true;
    EXPECT_EQ(empty_text(view), "No shots saved yet – shots hit with the R10 are saved, test shots aren't.");
    view.loading = true;
    EXPECT_EQ(empty_text(view), "Loading …");
    i18n::set(i18n::Language("de"));
    EXPECT_EQ(empty_text(view), "Wird geladen …");
    i18n::set(i18n::Language("en"));
    // A history that cannot be read does not pass for an empty one.
    view.loading = false;
    view.unreadable = true;
    EXPECT_EQ(empty_text(view), "Saved shots can't be read – shots.jsonl is not a readable file.");
    i18n::set(i18n::Language("de"));
    EXPECT_EQ(empty_text(view), "Gespeicherte Schläge können nicht gelesen werden – shots.jsonl ist keine lesbare Datei.");
    i18n::set(i18n::Language("en"));
}
