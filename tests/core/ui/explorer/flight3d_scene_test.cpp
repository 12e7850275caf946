// The rules the flight view paints by: colours, stripes, height lines, markers and their labels,
// pieces, the replay's progress, the bounce, and the texts of labels and hovers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/i18n/i18n.h"
#include "core/ui/explorer/flight3d.h"

namespace kestrin::ui::explorer::flight3d {
namespace {

TEST(FlightScene, FadeTowardMixesChannelsAndOpacity) {
    struct Case {
        ImU32 colour, target;
        float t;
        ImU32 want;
    };
    const std::vector<Case> cases = {
        {GREEN, HAZE, 0, GREEN},
        {GREEN, HAZE, 1, HAZE},
        {GREEN, HAZE, 0.5f, IM_COL32(75, 132, 116, 255)},  // 75, 132, 116: halves rounded
        {GREEN, HAZE, 7, HAZE},                               // t is clamped
        {GREEN, HAZE, -1, GREEN},
        // The colour counts as opaque; the alpha moves toward the target's.
        {IM_COL32(0, 0, 0, 10), IM_COL32(200, 100, 50, 0), 0.5f, IM_COL32(100, 50, 25, 128)},
    };
    for (const Case& c : cases) EXPECT_EQ(fade_toward(c.colour, c.target, c.t), c.want) << c.t;
}

TEST(FlightScene, StripesHeightLinesAndMarkersInMetresAndYards) {
    EXPECT_EQ(stripes(151.2f).count, 16u);  // 0 … 150
    EXPECT_EQ(stripes(150.0f).count, 15u);
    EXPECT_EQ(stripes(0.0f).count, 0u);
    EXPECT_EQ(stripes(151.2f).width, 10.0f);

    struct Lines {
        float apex;
        bool meters;
        std::vector<std::string> labels;
        float spacing;
    };
    for (const Lines& c : std::vector<Lines>{
             {10, true, {"10 m"}, 10},                        // an apex of 8 m counts as 10: 10 ≤ 11.5
             {30, true, {"10 m", "20 m", "30 m"}, 10},        // 30 ≤ 34.5
             {30, false, {"10 yd", "20 yd", "30 yd"}, 9.144f},  // 27.4 ≤ 34.5; 36.6 is not
             {8, true, {}, 10},                               // the spacing above 1.15 × apex: none
         }) {
        const auto lines = height_lines(c.apex, c.meters);
        ASSERT_EQ(lines.size(), c.labels.size()) << c.apex;
        for (size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(lines[k].label, c.labels[k]);
            EXPECT_FLOAT_EQ(lines[k].height, c.spacing * static_cast<float>(k + 1));
        }
    }

    const auto m = markers(210, 20, true);
    ASSERT_EQ(m.size(), 4u);  // 50 … 200
    EXPECT_EQ(m[0].value, 50);
    EXPECT_EQ(m[3].value, 200);
    EXPECT_FLOAT_EQ(m[3].distance, 200);
    EXPECT_FLOAT_EQ(m[0].x, 0.14f * 20);   // right of the target line
    EXPECT_FLOAT_EQ(m[1].x, -0.18f * 20);  // left
    const auto yd = markers(100, 20, false);
    ASSERT_EQ(yd.size(), 2u);
    EXPECT_FLOAT_EQ(yd[0].distance, 45.72f);
    EXPECT_FLOAT_EQ(yd[1].distance, 91.44f);
    EXPECT_EQ(yd[1].value, 100);
    EXPECT_TRUE(markers(45, 20, true).empty());
}

// A range made huge by an outside figure (a carry of a million metres, or one the flight model
// gave an absurd ball) is drawn with a bounded number of stripes, height lines and markers, further
// apart, still covering it, with round labels.
TEST(FlightScene, AHugeRangeHasBoundedStripesLinesAndMarkers) {
    for (float far : {300.0f, 1.08e6f, 1e9f, 3e38f, INFINITY, NAN}) {
        SCOPED_TRACE(far);
        const Stripes s = stripes(far);
        EXPECT_LE(s.count, MOST_STRIPES);
        if (std::isfinite(far)) {
            EXPECT_GE(s.width * static_cast<float>(s.count), far);
        } else {
            EXPECT_EQ(s.count, 0u);
        }
        for (bool meters : {true, false}) {
            const auto lines = height_lines(far, meters);
            const auto marks = markers(far, 20, meters);
            EXPECT_LE(lines.size(), MOST_HEIGHT_LINES);
            EXPECT_LE(marks.size(), MOST_MARKERS);
            if (std::isfinite(far)) {
                EXPECT_GE(lines.size(), MOST_HEIGHT_LINES / 5 - 1);
                EXPECT_GE(marks.size(), std::min(MOST_MARKERS / 5 - 1, std::floor(far / 50.0)));
                EXPECT_GE(marks.back().distance, far / 5);
            }
            for (const Marker& m : marks) {
                EXPECT_LE(m.distance, far);
                if (far < 1e10f) {
                    EXPECT_EQ(std::fmod(m.value, 50), 0) << m.value;  // 50, 100, … 10000, …
                }
            }
        }
    }
    // 1,000 km from the tee: markers every 50 km (50 m times 1000), stripes 2 km wide.
    const auto m = markers(1e6f, 20, true);
    ASSERT_EQ(m.size(), 20u);
    EXPECT_EQ(m[0].value, 50000);
    EXPECT_FLOAT_EQ(m[0].distance, 50000);
    EXPECT_EQ(stripes(1e6f).width, 2000);
    EXPECT_EQ(height_lines(1e6f, true).front().label, "50000 m");
}

TEST(FlightScene, MarkerLabelsGiveWay) {
    struct Case {
        Camera camera;
        ImVec2 last, anchor;
        bool crowded;
    };
    for (const Case& c : std::vector<Case>{
             {Camera::Tee, {100, 100}, {300, 110}, true},    // from the tee the height alone decides
             {Camera::Tee, {100, 100}, {100, 114}, false},
             {Camera::Side, {100, 100}, {130, 110}, true},
             {Camera::Side, {100, 100}, {140, 110}, false},  // 40 apart sideways
             {Camera::Above, {100, 100}, {100, 120}, false},
         })
        EXPECT_EQ(label_crowded(c.last, c.anchor, c.camera), c.crowded) << c.anchor.x << "," << c.anchor.y;
    EXPECT_FALSE(label_crowded(std::nullopt, {0, 0}, Camera::Tee));
    EXPECT_TRUE(label_crowded(ImVec2(100, 100), ImVec2(100, 120), Camera::Tee, 2));  // 14 points at scale 2

    // The box centres on the anchor and stays 4 inside the right edge.
    auto [min, max] = marker_box({100, 50}, {20, 10}, 400);
    EXPECT_FLOAT_EQ(min.x, 86);
    EXPECT_FLOAT_EQ(max.y, 56.5f);
    std::tie(min, max) = marker_box({390, 50}, {20, 10}, 400);
    EXPECT_FLOAT_EQ(max.x, 396);
    EXPECT_FLOAT_EQ(min.x, 368);
}

TEST(FlightScene, PiecesSpreadOverTheShownPoints) {
    const auto p40 = pieces(40);
    ASSERT_EQ(p40.size(), 8u);
    EXPECT_EQ(p40.front(), (Piece{0, 4, 2, 2.0f / 39}));
    EXPECT_EQ(p40.back().b, 39u);
    for (size_t i = 1; i < p40.size(); ++i) EXPECT_EQ(p40[i].a, p40[i - 1].b);  // no gaps
    EXPECT_EQ(pieces(5).size(), 4u);  // pieces with b ≤ a are left out
    EXPECT_TRUE(pieces(1).empty());
    EXPECT_FLOAT_EQ(piece_brightness(1, 1, 1), 1);
    EXPECT_FLOAT_EQ(piece_brightness(1, 0, 1), 0.6f);
    EXPECT_FLOAT_EQ(piece_brightness(0.5f, 1, 2), 0.55f);   // the ratio counts up to 1.1
    EXPECT_FLOAT_EQ(piece_brightness(0.5f, 1, 0.6f), 0.4f);  // and down to 0.8
    Track t;
    EXPECT_FLOAT_EQ(width_factor(t), 1);
    t.alpha = 0.25f;  // an excluded shot
    EXPECT_FLOAT_EQ(width_factor(t), 0.8f);
    t.emphasised = true;
    EXPECT_FLOAT_EQ(width_factor(t), 1.8f);
    t.mean = true;
    EXPECT_FLOAT_EQ(width_factor(t), 2.2f);
}

TEST(FlightScene, AReplayShowsTheFlightThenTheBounce) {
    struct Case {
        float age;
        bool replaying;
        size_t points;
        bool in_flight;
        size_t bounce;
    };
    // A path of 40 points flies 3.2 s, then bounces and rolls for 1.6 s.
    for (const Case& c : std::vector<Case>{
             {1.0f, true, 13, true, 0},
             {0.0f, true, 1, true, 0},
             {3.19f, true, 40, true, 0},
             {3.25f, true, 40, false, 1},
             {4.0f, true, 40, false, 14},  // p = 0.5: 0.75 × 18 = 13.5, rounded to 14
             {4.8f, true, 40, false, 18},
             {1.0f, false, 40, false, 18},
         }) {
        bool in_flight = false;
        EXPECT_EQ(shown_points(40, c.replaying, c.age, in_flight), c.points) << c.age;
        EXPECT_EQ(in_flight, c.in_flight) << c.age;
        EXPECT_EQ(bounce_shown(40, c.replaying, c.age), c.bounce) << c.age;
    }
    EXPECT_FALSE(find_replay(false, 0, 4.8f, std::vector<PathRef>{std::make_shared<FlightPath>(FlightPath{
                                                  PathPoints(std::vector<std::array<float, 3>>(40)), {}})}));
}

TEST(FlightScene, BounceHopsThenRolls) {
    const auto b = bounce_points({0, 0, 100}, {0, 0, 120});  // 20 m: h1 = 2.4, h2 = 0.8
    EXPECT_EQ(b[0], (V3{0, 0, 100}));
    EXPECT_FLOAT_EQ(b[4].y, 2.4f);   // top of the first hop
    EXPECT_FLOAT_EQ(b[8].z, 107);    // 35 % of the way
    EXPECT_FLOAT_EQ(b[8].y, 0);
    EXPECT_FLOAT_EQ(b[12].y, 0.8f);  // top of the second hop
    EXPECT_FLOAT_EQ(b[16].z, 111);   // 55 %
    EXPECT_EQ(b[18], (V3{0, 0, 120}));
    EXPECT_FLOAT_EQ(bounce_points({0, 0, 0}, {0, 0, 100})[4].y, 2.5f);  // hops no higher than 2.5 m
}

TEST(FlightScene, ALineOnScreenKeepsThePointsThatBendIt) {
    // A flight's arc sampled every 2 pixels across 300: the points the chords may skip.
    std::vector<ImVec2> arc;
    for (int i = 0; i <= 150; ++i) {
        const float x = 2.0f * static_cast<float>(i);
        arc.push_back(ImVec2(x, 200 - x * (300 - x) / 150));
    }
    struct Case {
        const char* what;
        std::vector<ImVec2> line;
        std::vector<ImVec2> want;  // empty: checked by the tolerance below
    };
    const std::vector<Case> cases = {
        {"straight: its ends", {{0, 0}, {1, 1}, {2, 2}, {5, 5}, {9, 9}}, {{0, 0}, {9, 9}}},
        {"a bend beyond the tolerance stays", {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}}, {{0, 0}, {10, 0}, {10, 10}}},
        {"a wobble within it goes", {{0, 0}, {5, 0.2f}, {10, 0}}, {{0, 0}, {10, 0}}},
        {"a wobble beyond it stays", {{0, 0}, {5, 0.5f}, {10, 0}}, {{0, 0}, {5, 0.5f}, {10, 0}}},
        {"turning back stays", {{0, 0}, {10, 0}, {5, 0}}, {{0, 0}, {10, 0}, {5, 0}}},
        {"two points", {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
        {"the arc", arc, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ImVec2> thin = c.line;
        thin_line(thin);
        ASSERT_GE(thin.size(), 2u);
        EXPECT_EQ(thin.front().x, c.line.front().x);
        EXPECT_EQ(thin.back().y, c.line.back().y);
        if (!c.want.empty()) {
            ASSERT_EQ(thin.size(), c.want.size());
            for (size_t i = 0; i < thin.size(); ++i) EXPECT_TRUE(thin[i].x == c.want[i].x && thin[i].y == c.want[i].y) << i;
            continue;
        }
        // Far fewer points, and every one left out lies within the tolerance of the line drawn.
        EXPECT_LT(thin.size(), c.line.size() / 3);
        for (const ImVec2& p : c.line) {
            float nearest = INFINITY;
            for (size_t i = 1; i < thin.size(); ++i) {
                const ImVec2 a = thin[i - 1], b = thin[i];
                const float dx = b.x - a.x, dy = b.y - a.y;
                const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
                nearest = std::min(nearest, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
            }
            EXPECT_LE(nearest, THIN_TOLERANCE + 1e-4f) << p.x;
        }
    }
}

TEST(FlightScene, LabelAndHoverTexts) {
    EXPECT_EQ(carry_label(152.4, true), "Carry* 152 m");
    EXPECT_EQ(carry_label(152.4, false), "Carry* 167 yd");
    EXPECT_EQ(apex_label(29.6, true), "Apex* 30 m");

    history::ShotRecord shot;
    shot.time = "2026-10-21T14:03:22+02:00";
    shot.club_code = "I7";
    const FlightSummary s{152.4, 160, 1, 2, 29.6};
    EXPECT_EQ(hover_text(shot, s, true), "14:03:22 \u00b7 I7\nCarry* 152 m \u00b7 Apex* 30 m");
    shot.club_code.reset();
    EXPECT_EQ(hover_text(shot, s, false), "14:03:22 \u00b7 \u2013\nCarry* 167 yd \u00b7 Apex* 32 yd");
}

}  // namespace
}  // namespace kestrin::ui::explorer::flight3d
