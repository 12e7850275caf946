// The shared chart: club groups, spread ellipses, dashes, the nearest dot, tooltip heads, what a
// chart keeps between frames and how its dots look.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <set>
#include <tuple>
#include <vector>

#include "core/ui/explorer/chart.h"
#include "core/ui/kit/kit.h"
#include "core/ui/style/style.h"
#include "support/eventually.h"
#include "support/headless_ui.h"
#include "support/raster.h"
#include "tile_fixture.h"

using namespace kestrin;
using namespace kestrin::ui::explorer;
using test_support::tile_shot;
namespace kit = kestrin::ui::kit;

namespace {

::testing::AssertionResult near(ImVec2 a, ImVec2 b, float tolerance = 1e-3f) {
    if (std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") is not (" << b.x << ", " << b.y << ")";
}

}  // namespace

TEST(ChartEllipse, SpreadFloorsAndOrientation) {
    // A single point: a mean marker only.
    const std::vector<ImVec2> one = {{5, 5}};
    EXPECT_FALSE(spread_ellipse(one, 1));

    // Two shots at the same spot: spread floored at 3 points, k = 0, semi-axes 6 points.
    const std::vector<ImVec2> same = {{40, 20}, {40, 20}};
    for (float z : {1.0f, 2.0f}) {
        const auto e = spread_ellipse(same, z);
        ASSERT_TRUE(e) << z;
        EXPECT_FLOAT_EQ(e->a, 6 * z);
        EXPECT_FLOAT_EQ(e->b, 6 * z);
        EXPECT_TRUE(near(e->centre, ImVec2(40, 20)));
    }

    // Spread along x: σu 10, σv floored; both points at normalised radius 1.
    const std::vector<ImVec2> across = {{-10, 0}, {10, 0}};
    auto e = spread_ellipse(across, 1);
    ASSERT_TRUE(e);
    EXPECT_FLOAT_EQ(e->a, 16);
    EXPECT_FLOAT_EQ(e->b, 9);
    EXPECT_FLOAT_EQ(e->c, 1);
    EXPECT_FLOAT_EQ(e->s, 0);

    // Along the diagonal the major axis turns by 45°.
    const std::vector<ImVec2> diagonal = {{-10, -10}, {10, 10}, {0, 0}};
    e = spread_ellipse(diagonal, 1);
    ASSERT_TRUE(e);
    EXPECT_NEAR(e->c, std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(e->s, std::sqrt(0.5f), 1e-6);
    EXPECT_GT(e->a, e->b);

    // A value that is not a number: no ellipse (the mean marker stays).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<ImVec2> broken = {{1, 2}, {nan, 3}, {4, 5}};
    EXPECT_FALSE(spread_ellipse(broken, 1));
}

TEST(ChartEllipse, OutlineIsClosedAndStartsOnTheMajorAxis) {
    const Ellipse e{ImVec2(100, 50), 20, 10, std::sqrt(0.5f), std::sqrt(0.5f)};
    const auto outline = ellipse_outline(e);
    ASSERT_EQ(outline.size(), 65u);
    EXPECT_TRUE(near(outline.front(), ImVec2(100 + 20 * std::sqrt(0.5f), 50 + 20 * std::sqrt(0.5f))));
    EXPECT_TRUE(near(outline.back(), outline.front()));
    EXPECT_TRUE(near(outline[16], ImVec2(100 - 10 * std::sqrt(0.5f), 50 + 10 * std::sqrt(0.5f))));
}

TEST(ChartPick, NearestDotWithinNinePointsEarlierOnTies) {
    auto a = tile_shot(1), b = tile_shot(2);
    const std::vector<ChartPoint> dots = {{&a, {100, 100}, 0, false, false}, {&b, {104, 100}, 0, false, false}};
    struct Case {
        ImVec2 pointer;
        std::optional<size_t> hit;
    };
    const std::vector<Case> cases = {
        {{101, 100}, 0},            // nearer the first
        {{103, 100}, 1},            // nearer the second
        {{102, 100}, 0},            // exactly between: the earlier shot
        {{113, 100}, 1},            // exactly 9 points
        {{113.1f, 100}, std::nullopt},
        {{100, 91}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(nearest_point(dots, c.pointer, 9), c.hit) << c.pointer.x << "," << c.pointer.y;
    EXPECT_EQ(nearest_point({}, ImVec2(0, 0), 9), std::nullopt);
}

TEST(ChartGroups, CountedShotsByClubInOrderOfFirstAppearance) {
    test_support::TileViewFixture f;
    auto excluded = tile_shot(2, "I7");
    excluded.excluded = true;
    const TileView view = f.view({tile_shot(1, "DR"), excluded, tile_shot(3, "I7"), tile_shot(4, std::nullopt),
                                  tile_shot(5, "DR"), tile_shot(6, "PW")});
    const std::vector<std::optional<ImVec2>> points = {ImVec2(1, 1), ImVec2(2, 2), ImVec2(3, 3),
                                                       ImVec2(4, 4), ImVec2(5, 5), std::nullopt};
    const auto groups = club_groups(view, points);
    ASSERT_EQ(groups.size(), 3u);  // the wedge has no point
    EXPECT_EQ(groups[0].club, "DR");
    EXPECT_EQ(groups[0].points.size(), 2u);
    EXPECT_TRUE(near(groups[0].points[1], ImVec2(5, 5)));
    EXPECT_EQ(groups[1].club, "I7");
    ASSERT_EQ(groups[1].points.size(), 1u);
    EXPECT_TRUE(near(groups[1].points[0], ImVec2(3, 3)));
    EXPECT_EQ(groups[2].club, std::nullopt);
    for (const auto& g : groups) EXPECT_EQ(g.colour, view.club_color(g.club));
    EXPECT_TRUE(near(mean_of(groups[0].points), ImVec2(3, 3)));
}

TEST(ChartTexts, TimeOfDayAndTooltipHead) {
    struct Case {
        std::string_view stored, want;
    };
    for (const Case& c : std::vector<Case>{
             {"2026-10-21T14:32:05+02:00", "14:32:05"},
             {"2026-10-21T14:32:05", "14:32:05"},                         // exactly to the end of the cut
             {"2026-10-21T14:32:0", "2026-10-21T14:32:0"},                // shorter
             {"2026-10-21T14:32:0\u00E9", "2026-10-21T14:32:0\u00E9"},    // é straddles the end
             {"2026-10-21T14:3\u00E9:05", "14:3\u00E9:0"},                // within the cut
             {"2026-10-2\u00E914:32:05+02", "14:32:05"},                  // a two-byte character before
             {"2026-10-21\u00E914:32:05", "2026-10-21\u00E914:32:05"},    // the cut starts inside é
         })
        EXPECT_EQ(time_of_day(c.stored), c.want) << c.stored;
    auto shot = tile_shot(5, std::nullopt);
    EXPECT_EQ(tooltip_head(shot), "14:32:05 · –");
    shot.club_code = "I7";
    EXPECT_EQ(tooltip_head(shot), "14:32:05 · I7");
}

TEST(ChartSelection, SmallAndLargeSelectionsFindTheShot) {
    test_support::TileViewFixture f;
    const TileView view = f.view({tile_shot(1), tile_shot(2)});
    const auto& shots = view.shots();
    EXPECT_FALSE(is_selected(view, *shots[0]));
    f.selected.insert(ShotKey::of(*shots[1]));
    EXPECT_FALSE(is_selected(view, *shots[0]));
    EXPECT_TRUE(is_selected(view, *shots[1]));
    for (uint32_t n = 100; n < 140; ++n) f.selected.insert(ShotKey{"2026-01-01T00:00:00+01:00", n});
    EXPECT_TRUE(is_selected(view, *shots[1]));
    EXPECT_FALSE(is_selected(view, *shots[0]));
}

TEST(ChartDots, OnlyDotsThatLaterOpaqueDotsCoverEntirelyAreLeftOut) {
    // A plain dot at scale 1: reach 3.8 + 0.5 + 1.5 points, opaque within 3.8 · cos 15° − 0.5.
    const auto dot = [](float x, float y, float core = 3.8f * std::cos(std::numbers::pi_v<float> / 12) - 0.5f) {
        return DotPaint{ImVec2(x, y), 5.8f, core};
    };
    const DotPaint wide{ImVec2(100, 100), 14, 12};  // a dot of radius 12.5, say
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Later dots on a grid 2 points apart around (100, 100): together they cover a dot there.
    std::vector<DotPaint> crowd = {dot(100, 100)}, faint = {dot(100, 100)};
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j) {
            crowd.push_back(dot(100 + 2.0f * i, 100 + 2.0f * j));
            faint.push_back(dot(100 + 2.0f * i, 100 + 2.0f * j, 0));
        }
    struct Case {
        const char* what;
        std::vector<DotPaint> dots;
        bool first_hidden;
    };
    const std::vector<Case> cases = {
        // The smoothed edge of one dot blends with the edge of the same dot painted over it.
        {"the same spot", {dot(100, 100), dot(100, 100)}, false},
        {"a pixel aside: its edge shows", {dot(100, 100), dot(101, 100)}, false},
        {"a later dot's wide core around it", {dot(102, 101), wide}, true},
        {"a wide core that misses its edge", {dot(108, 100), wide}, false},
        {"covered by many later dots together", crowd, true},
        {"under as many see-through dots", faint, false},
        {"outside the rectangle", {dot(-20, 50)}, true},
        {"across the rectangle's edge", {dot(2, 50)}, false},
        {"a centre that is not a number", {dot(nan, 50)}, true},
    };
    for (const Case& c : cases) {
        const auto hidden = hidden_dots(c.dots, ImVec2(0, 0), ImVec2(200, 200));
        ASSERT_EQ(hidden.size(), c.dots.size()) << c.what;
        EXPECT_EQ(hidden[0] != 0, c.first_hidden) << c.what;
        // Nothing lies over the last dot.
        if (c.dots.size() > 1) {
            EXPECT_EQ(hidden.back(), 0) << c.what;
        }
    }
    // A rectangle of no size paints nothing.
    EXPECT_EQ(hidden_dots(std::vector<DotPaint>{dot(0, 0)}, ImVec2(5, 5), ImVec2(5, 5)), std::vector<uint8_t>{1});
}

TEST(ChartDots, ADotPaintedAgainExactlyIsPaintedOnce) {
    const ImU32 red = kit::rgb(200, 40, 40);
    const DotLook plain{ImVec2(50, 50), red, false};
    const auto at = [](DotLook d, ImVec2 centre) {
        d.centre = centre;
        return d;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<DotLook> dots;
        bool first_repeated;
    };
    const std::vector<Case> cases = {
        {"the same dot again", {plain, plain}, true},
        {"the same dot later, others between", {plain, at(plain, ImVec2(52, 50)), plain}, true},
        {"another colour", {plain, DotLook{ImVec2(50, 50), kit::rgb(40, 200, 40), false}}, false},
        {"the same colour faded (excluded)", {plain, DotLook{ImVec2(50, 50), kit::fade(red, 0.3f), false}}, false},
        {"selected", {plain, DotLook{ImVec2(50, 50), red, true}}, false},
        {"a quarter pixel aside", {plain, at(plain, ImVec2(50.25f, 50))}, false},
        {"at minus zero and at zero", {at(plain, ImVec2(-0.0f, 0)), at(plain, ImVec2(0, 0))}, true},
        {"a centre that is not a number", {at(plain, ImVec2(nan, 50)), at(plain, ImVec2(nan, 50))}, false},
    };
    for (const Case& c : cases) {
        const auto repeated = repeated_dots(c.dots);
        ASSERT_EQ(repeated.size(), c.dots.size()) << c.what;
        EXPECT_EQ(repeated[0] != 0, c.first_repeated) << c.what;
        EXPECT_EQ(repeated.back(), 0) << c.what;  // nothing is painted after the last
    }
}

TEST(ChartDots, ShotsFromAFewSpotsPaintOneDotPerSpotAndLook) {
    // A long history hit from three spots with two clubs, some shots excluded, one selected: each
    // spot is painted once per look, the last shot of it on top, and no dot is painted twice.
    test_support::TileViewFixture f;
    std::vector<history::ShotRecord> shots;
    std::vector<std::optional<ImVec2>> screen;
    const ImVec2 spots[] = {{40, 40}, {120, 80}, {160, 150}};
    for (uint32_t i = 0; i < 600; ++i) {
        shots.push_back(tile_shot(i + 1, i % 2 ? "DR" : "I7"));
        shots.back().excluded = i % 5 == 0;
        screen.emplace_back(spots[i % 3]);
    }
    const TileView view = f.view(shots);
    f.selected.insert(ShotKey::of(*view.shots()[7]));
    for (const bool marks : {false, true}) {
        SCOPED_TRACE(marks ? "marks" : "polygons");
        ChartLayer layer;
        lay_out(layer, view, screen, 1);
        plan_painting(layer, ImVec2(0, 0), ImVec2(200, 200), 1, marks);
        // Per spot: two clubs, counted or excluded; and the selected shot's dot at its spot (its
        // opaque disc is not wide enough to cover the plain ones' outlines).
        EXPECT_EQ(layer.plan.painted.size(), 3u * 2 * 2 + 1);
        std::set<std::tuple<float, float, ImU32, bool, bool>> looks;
        for (uint32_t k : layer.plan.painted) {
            const ChartPoint& p = layer.dots[k];
            EXPECT_TRUE(looks.emplace(p.pos.x, p.pos.y, p.colour, p.excluded, p.selected).second)
                << "painted twice: " << p.pos.x << ", " << p.pos.y;
        }
    }
}

TEST(ChartInputs, AnyChangeOfListUnitsRectangleScaleOrSelectionLaysTheChartOutAgain) {
    test_support::TileViewFixture f;
    const TileView base = f.view({tile_shot(1), tile_shot(2)});
    const ChartRect rect{ImVec2(10, 20), ImVec2(300, 200)};
    ChartInputs inputs;
    EXPECT_FALSE(inputs.same(base, rect));  // never laid out
    inputs.take(base, rect);
    EXPECT_TRUE(inputs.same(base, rect));

    struct Case {
        const char* what;
        std::function<void(TileView&, ChartRect&)> change;
    };
    const std::vector<Case> cases = {
        {"another list", [&](TileView& v, ChartRect&) { v = f.view({tile_shot(1), tile_shot(2)}); }},
        {"metres", [](TileView& v, ChartRect&) { v.meters = !v.meters; }},
        {"km/h", [](TileView& v, ChartRect&) { v.metric = !v.metric; }},
        {"a wider rectangle", [](TileView&, ChartRect& r) { r.max.x += 0.5f; }},
        {"a moved rectangle", [](TileView&, ChartRect& r) { r.min.y -= 1; }},
        {"a shot selected", [&](TileView& v, ChartRect&) { f.selected.insert(ShotKey::of(*v.shots()[0])); }},
    };
    for (const Case& c : cases) {
        f.selected.clear();
        TileView view = base;
        view.list = base.list;
        ChartRect r = rect;
        inputs.take(view, r);
        c.change(view, r);
        EXPECT_FALSE(inputs.same(view, r)) << c.what;
        inputs.take(view, r);
        EXPECT_TRUE(inputs.same(view, r)) << c.what;
    }
    inputs.forget();
    EXPECT_FALSE(inputs.same(base, rect));
}

TEST(ChartLayer, DotsKeepTheirShotColourAndSelection) {
    test_support::TileViewFixture f;
    const TileView view = f.view({tile_shot(1, "DR"), tile_shot(2, "I7"), tile_shot(3, "DR"), tile_shot(4, std::nullopt)});
    f.selected.insert(ShotKey::of(*view.shots()[2]));
    const std::vector<std::optional<ImVec2>> screen = {ImVec2(1, 1), std::nullopt, ImVec2(3, 3), ImVec2(4, 4)};
    ChartLayer layer;
    lay_out(layer, view, screen);
    ASSERT_EQ(layer.dots.size(), 3u);
    EXPECT_EQ(layer.shot_of, (std::vector<uint32_t>{0, 2, 3}));
    for (size_t k = 0; k < layer.dots.size(); ++k) {
        const history::ShotRecord& shot = *view.shots()[layer.shot_of[k]];
        EXPECT_EQ(layer.dots[k].shot, &shot);
        EXPECT_EQ(layer.dots[k].colour, view.club_color(shot.club_code));
        EXPECT_EQ(layer.dots[k].selected, k == 1);
    }
    // DR's two dots and the one without a club; the iron has no point.
    ASSERT_EQ(layer.groups.size(), 2u);
    EXPECT_TRUE(near(layer.groups[0].mean, ImVec2(2, 2)));
    EXPECT_FALSE(layer.groups[0].dashes.empty());
    EXPECT_TRUE(layer.groups[1].dashes.empty());  // one point: no ellipse
}

namespace {

// Paints a chart's dots as the program paints them: with polygons while the atlas has no marks
// yet, with the marks once it does.
struct DotPicture : ::testing::Test {
    std::optional<test_support::HeadlessUi> ui;
    void SetUp() override { ui.emplace(); }
    void TearDown() override { ui.reset(); }

    test_support::Raster paint(ChartLayer& layer, const ChartRect& rect) {
        test_support::begin_frame(ImVec2(-10, -10), false);
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::GetWindowDrawList()->AddRectFilled(rect.min, rect.max, kit::rgb(35, 80, 47));
        pick_point("dots", rect, layer, nullptr);
        ImGui::End();
        ImGui::Render();
        test_support::Raster r(0, 0, 200, 40);
        int w = 0, h = 0;
        const unsigned char* tex = ui->texture(w, h);
        r.paint(ImGui::GetDrawData(), tex, w, h);
        return r;
    }
};

}  // namespace

TEST_F(DotPicture, MarksPaintTheDotsThePolygonsPainted) {
    const history::ShotRecord shot = tile_shot(1);
    const ImU32 gold = CLUB_COLOURS[0], blue = CLUB_COLOURS[1];
    // Whole pixels, quarters and places between them; plain, selected and see-through dots, 20
    // pixels apart.
    ChartLayer layer;
    layer.dots = {
        {&shot, ImVec2(20, 20), gold, false, false},          {&shot, ImVec2(40.5f, 20.25f), blue, false, false},
        {&shot, ImVec2(60.37f, 19.81f), gold, false, false},  {&shot, ImVec2(80.1f, 20.6f), blue, true, false},
        {&shot, ImVec2(100.5f, 20.5f), gold, true, false},    {&shot, ImVec2(120.3f, 20.2f), blue, false, true},
        {&shot, ImVec2(140.66f, 19.5f), gold, false, true},
    };
    const ChartRect rect{ImVec2(8, 8), ImVec2(160, 32)};
    // Without the style's marks the chart paints polygons; the same moved half a pixel right
    // shows how much a difference below a pixel changes.
    kit::use_style({});
    const test_support::Raster polygons = paint(layer, rect);
    ASSERT_FALSE(layer.plan.marks);
    ChartLayer moved = layer;
    for (ChartPoint& d : moved.dots) d.pos.x += 0.5f;
    moved.plan = {};
    const test_support::Raster polygons_moved = paint(moved, rect);
    ui::style::setup_style();
    paint(layer, rect);  // asks for the marks
    ui->rebake();
    const test_support::Raster marks = paint(layer, rect);
    ASSERT_TRUE(layer.plan.marks);
    // Per dot, the sum over its square of each pixel's largest difference of a colour channel.
    const auto difference = [](const test_support::Raster& a, const test_support::Raster& b, int x0) {
        int sum = 0;
        for (int y = 8; y < 32; ++y)
            for (int x = x0; x < x0 + 20; ++x) {
                const auto p = a.at(x, y), q = b.at(x, y);
                sum += std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
            }
        return sum;
    };
    for (size_t k = 0; k < layer.dots.size(); ++k) {
        const int x0 = 10 + 20 * static_cast<int>(k);
        // The same discs, rings and colours: the smoothed edges of a 12-sided polygon and of a
        // circle placed to a quarter pixel differ by less than half a pixel's move.
        EXPECT_LT(difference(marks, polygons, x0), 0.75 * difference(polygons_moved, polygons, x0)) << "dot " << k;
        // The middle of each dot is its fill colour, as the polygon painted it.
        const int cx = static_cast<int>(layer.dots[k].pos.x), cy = static_cast<int>(layer.dots[k].pos.y);
        EXPECT_EQ(marks.at(cx, cy), polygons.at(cx, cy)) << "dot " << k;
    }
}

namespace {

// Dots placed where the test says, one per shot of the list; the worker waits at the gate (when
// there is one) before placing them.
struct Placed final : ChartSource {
    std::vector<std::optional<ImVec2>> at;
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        void let_go() {
            {
                std::lock_guard lock(mutex);
                open = true;
            }
            opened.notify_all();
        }
    };
    std::shared_ptr<Gate> gate;
    std::vector<std::optional<ImVec2>> screen(const ChartRect&) const override {
        if (gate) {
            std::unique_lock lock(gate->mutex);
            gate->opened.wait_for(lock, std::chrono::seconds(30), [&] { return gate->open; });
        }
        return at;
    }
};

// One frame of a chart tile: the chart it paints, and the shot index its tooltip was asked with.
struct ChartFrame {
    std::shared_ptr<const Chart> painted;
    std::optional<size_t> tooltip;
};
ChartFrame chart_frame(ChartState& state, const TileView& view, const std::shared_ptr<const ChartSource>& source, ImVec2 pointer) {
    test_support::begin_frame(pointer, false);
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    const ChartRect rect{ImVec2(10, 10), ImVec2(400, 300)};
    ChartFrame out;
    out.painted = chart_to_paint(state, view, source, rect);
    if (out.painted)
        pick_point("chart", rect, out.painted->layer, state.hover, [&](size_t i) {
            out.tooltip = i;
            return std::string("tip");
        });
    ImGui::End();
    ImGui::Render();
    return out;
}

}  // namespace

TEST(ChartWorker, ALongListsChartIsLaidOutOnTheWorkerWhileTheLastOneIsPaintedAndHoveredWithItsOwnDots) {
    test_support::HeadlessUi ui;
    test_support::TileViewFixture f;
    // The first list: 600 dots on a grid; the pointer rests on the last one.
    std::vector<history::ShotRecord> shots;
    for (uint32_t i = 0; i < 600; ++i) shots.push_back(tile_shot(i));
    const TileView first = f.view(shots);
    auto grid = std::make_shared<Placed>();
    grid->list = first.list;
    for (size_t i = 0; i < 600; ++i) grid->at.push_back(ImVec2(20.0f + (i % 30) * 10, 30.0f + (i / 30) * 10));
    const ImVec2 pointer = *grid->at[599];
    ChartState state;
    ChartFrame frame;
    ASSERT_TRUE(test_support::eventually([&] { return (frame = chart_frame(state, first, grid, pointer)).painted != nullptr; }));
    EXPECT_EQ(frame.painted->job->source, grid);
    ASSERT_EQ(frame.painted->layer.dots.size(), 600u);
    frame = chart_frame(state, first, grid, pointer);
    EXPECT_EQ(frame.tooltip, 599u);

    // A new list of 501 shots whose dots lie far from the pointer: until the worker has laid it
    // out, each frame paints the first chart and hovers its dot.
    shots.resize(501);
    const TileView second = f.view(shots);
    auto corner = std::make_shared<Placed>();
    corner->list = second.list;
    corner->at.assign(501, ImVec2(380, 280));
    corner->gate = std::make_shared<Placed::Gate>();
    for (int i = 0; i < 3; ++i) {
        frame = chart_frame(state, second, corner, pointer);
        EXPECT_EQ(frame.painted->job->source, grid);
        EXPECT_EQ(frame.tooltip, 599u);  // the first list's shot
    }
    // Once it is there, the pointer that has not moved is over none of its 501 dots.
    corner->gate->let_go();
    ASSERT_TRUE(test_support::eventually([&] { return (frame = chart_frame(state, second, corner, pointer)).painted->job->source == corner; }));
    EXPECT_EQ(frame.painted->layer.dots.size(), 501u);
    EXPECT_EQ(frame.tooltip, std::nullopt);
    frame = chart_frame(state, second, corner, pointer);
    EXPECT_EQ(frame.tooltip, std::nullopt);
}
