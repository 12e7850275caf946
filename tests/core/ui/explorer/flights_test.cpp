// Flight summaries with and without the simulator's results, the sampled paths and the store
// that flies each shot once while a list holds its flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "core/ui/explorer/explorer.h"

using namespace kestrin;
using namespace kestrin::ui::explorer;

namespace {

GsproResult result(double carry, double total, double side, double apex) { return {carry, total, side, apex, 45, std::nullopt}; }

history::ShotRecord shot(std::string time, uint32_t number, double speed) {
    history::ShotRecord r;
    r.time = std::move(time);
    r.shot_number = number;
    r.ball = GsBall{.Speed = speed, .SpinAxis = 3, .TotalSpin = 6000, .BackSpin = 5990, .SideSpin = 300, .HLA = 1, .VLA = 18};
    return r;
}

}  // namespace

TEST(FlightSummaries, SimulatorValuesReplaceTheModelsOnlyWhenWanted) {
    struct Case {
        const char* what;
        FlightSummary model;
        std::optional<GsproResult> result;
        bool use;
        FlightSummary expected;
    };
    const std::vector<Case> cases = {
        {"small model side: the simulator's side", {140, 150, 0.2, 0.3, 28}, result(150, 160, 4.0, 30), true, {150, 160, 4.0, 4.0, 30}},
        {"side scaled by the model's curve", {140, 150, 6.0, 8.0, 28}, result(150, 160, 4.0, 30), true, {150, 160, 3.0, 4.0, 30}},
        {"not wanted", {140, 150, 6.0, 8.0, 28}, result(150, 160, 4.0, 30), false, {140, 150, 6.0, 8.0, 28}},
        {"no result", {140, 150, 6.0, 8.0, 28}, std::nullopt, true, {140, 150, 6.0, 8.0, 28}},
    };
    for (const auto& c : cases) EXPECT_EQ(with_result(c.model, c.result, c.use), c.expected) << c.what;
    EXPECT_FALSE(ready(with_result(not_ready_summary(), result(150, 160, 4, 30), true)));
}

// A sampled path reads back within half a step of each axis's span of the model's points (taken
// at ±MAX_COORD), and for any flight a golf ball can make within a few millimetres; an untrusted
// record's flight neither overflows nor wraps, and what the model could not compute stays so.
TEST(FlightSummaries, SampledPathsReadBackTheModelsPoints) {
    struct Case {
        const char* what;
        GsBall ball;
        float tolerance;  // metres, for a real ball's flight; none for an untrusted one
    };
    const std::vector<Case> cases = {
        {"a long drive", {.Speed = 210, .SpinAxis = 2, .TotalSpin = 2200, .HLA = 1, .VLA = 11}, 0.005f},
        {"a very high wedge", {.Speed = 110, .SpinAxis = 0, .TotalSpin = 11000, .HLA = 0, .VLA = 60}, 0.005f},
        {"a hook far left", {.Speed = 160, .SpinAxis = -45, .TotalSpin = 4000, .HLA = -20, .VLA = 14}, 0.005f},
        {"a slice far right", {.Speed = 160, .SpinAxis = 45, .TotalSpin = 4000, .HLA = 20, .VLA = 14}, 0.005f},
        {"a topped ball", {.Speed = 40, .SpinAxis = 0, .TotalSpin = 500, .HLA = -3, .VLA = -5}, 0.005f},
        {"the fastest ball one could hit", {.Speed = 240, .SpinAxis = -10, .TotalSpin = 1800, .HLA = -8, .VLA = 14}, 0.005f},
        {"untrusted: backwards", {.Speed = 150, .SpinAxis = 0, .TotalSpin = 3000, .HLA = 180, .VLA = 20}, 0},
        {"untrusted: far beyond a ball", {.Speed = 1e5, .SpinAxis = 30, .TotalSpin = 0, .HLA = -45, .VLA = 45}, 0},
        {"untrusted: beyond a float", {.Speed = 1e40, .SpinAxis = 0, .TotalSpin = 0, .HLA = 10, .VLA = 30}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const flight::Flight f = flight::fly(c.ball);
        const FlightPath path = sample_path(f);
        // The model's points the path keeps: every fourth, then the last.
        std::vector<size_t> kept;
        for (size_t i = 0; i < f.points.size(); i += 4) kept.push_back(i);
        if ((f.points.size() - 1) % 4 != 0) kept.push_back(f.points.size() - 1);
        ASSERT_EQ(path.points.size(), kept.size());
        for (int axis = 0; axis < 3; ++axis) {
            const auto expected = [&](size_t i) {
                const float v = static_cast<float>(f.points[i][static_cast<size_t>(axis)]);
                return std::clamp(v, -PathPoints::MAX_COORD, PathPoints::MAX_COORD);
            };
            float lo = INFINITY, hi = -INFINITY;
            for (size_t i : kept)
                if (!std::isnan(expected(i))) lo = std::min(lo, expected(i)), hi = std::max(hi, expected(i));
            const float half_step = (hi - lo) / 65534 / 2;
            for (size_t k = 0; k < kept.size(); ++k) {
                const float want = expected(kept[k]), got = path.points[k][static_cast<size_t>(axis)];
                if (std::isnan(want)) {
                    EXPECT_TRUE(std::isnan(got)) << "point " << k << " axis " << axis;
                    continue;
                }
                const float slack = half_step * 1.01f + 1e-6f * std::fabs(want);
                EXPECT_NEAR(got, want, slack) << "point " << k << " of " << kept.size() << ", axis " << axis;
                if (c.tolerance > 0) {
                    EXPECT_NEAR(got, want, c.tolerance) << "point " << k << ", axis " << axis;
                }
            }
        }
    }
}

TEST(FlightSummaries, PathPointsKeepEdgeValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float max = PathPoints::MAX_COORD;
    struct Case {
        const char* what;
        std::vector<std::array<float, 3>> points, want;
        float tolerance;
    };
    const std::vector<Case> cases = {
        {"none", {}, {}, 0},
        {"one point", {{-3.5f, 12, 250}}, {{-3.5f, 12, 250}}, 0},
        {"all equal", {{1, 2, 3}, {1, 2, 3}}, {{1, 2, 3}, {1, 2, 3}}, 0},
        {"negative sides and the ends of each axis exact to float rounding",
         {{0, 0, 0}, {-60, 45, 180}, {-120.25f, 0, 360.5f}},
         {{0, 0, 0}, {-60, 45, 180}, {-120.25f, 0, 360.5f}},
         0.005f},
        {"beyond the bound: taken at it", {{-1e30f, 0, 5}, {1e30f, 1e20f, 3e38f}}, {{-max, 0, 5}, {max, max, max}}, 0.1f},
        {"not finite: infinite at the bound, not a number kept so, the other axes kept",
         {{nan, 1, 2}, {inf, 3, 4}, {-inf, 5, 6}, {7, 8, 9}},
         {{nan, 1, 2}, {max, 3, 4}, {-max, 5, 6}, {7, 8, 9}},
         31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PathPoints p(c.points);
        ASSERT_EQ(p.size(), c.want.size());
        EXPECT_EQ(p.empty(), c.want.empty());
        for (size_t k = 0; k < p.size(); ++k)
            for (size_t a = 0; a < 3; ++a) {
                if (std::isnan(c.want[k][a])) {
                    EXPECT_TRUE(std::isnan(p[k][a])) << k << " " << a;
                } else {
                    EXPECT_NEAR(p[k][a], c.want[k][a], c.tolerance + 1e-6f * std::fabs(c.want[k][a])) << k << " " << a;
                }
            }
        // A copy reads the same points from a block of its own.
        const PathPoints copy = p;
        EXPECT_EQ(copy.size(), p.size());
        if (!p.empty()) {
            EXPECT_NE(copy.id(), p.id());
        }
        for (size_t k = 0; k < p.size(); ++k)
            for (size_t a = 0; a < 3; ++a)
                EXPECT_TRUE(copy[k][a] == p[k][a] || (std::isnan(copy[k][a]) && std::isnan(p[k][a])));
    }
}

TEST(FlightSummaries, PathKeepsEveryFourthPointAndTheLast) {
    struct Case {
        size_t points;
        std::vector<float> kept;  // the downrange values kept, which are the indices here
    };
    for (const Case& c : std::vector<Case>{{10, {0, 4, 8, 9}}, {9, {0, 4, 8}}, {2, {0, 1}}, {1, {0, 0}}}) {
        flight::Flight f;
        for (size_t i = 0; i < c.points; ++i) f.points.push_back({0.5 * i, 1.0, static_cast<double>(i)});
        f.rest = {42.0, -3.0};
        const FlightPath path = sample_path(f);
        std::vector<float> z;
        for (const auto& p : path.points) z.push_back(std::round(p[2]));  // stored in steps of 0.14 mm
        EXPECT_EQ(z, c.kept) << c.points << " points";
        EXPECT_EQ(path.rest, (std::array<float, 3>{-3.0f, 0.0f, 42.0f}));
    }
}

TEST(FlightSummaries, StoreFliesEachShotOnceAndKeepsTheModelValues) {
    FlightStore store;
    std::vector<history::ShotRecord> shots = {shot("2026-10-21T14:03:27+02:00", 1, 120),
                                              shot("2026-10-21T14:03:27+02:00", 2, 90)};
    shots[0].gspro = result(201, 222, -7, 33);
    std::vector<const history::ShotRecord*> refs = {&shots[0], &shots[1], &shots[0]};
    // Held as a shown list holds them.
    const std::vector<FlightStore::Entry> held = {store.get(shots[0]), store.get(shots[1])};

    std::vector<FlightSummary> with, without;
    flight_summaries(refs, store, true, with);
    flight_summaries(refs, store, false, without);
    EXPECT_EQ(store.size(), 2u);  // same time text, other number: a shot of its own
    ASSERT_EQ(with.size(), 3u);
    EXPECT_EQ(with[0].carry, 201);
    EXPECT_EQ(with[0].total_side, -7);
    EXPECT_EQ(with[2], with[0]);
    const FlightEntry model = fly_entry(shots[0].ball);
    EXPECT_EQ(without[0], model.model);  // the cache kept the model, not the simulator
    EXPECT_EQ(store.find(ShotKey::of(shots[0]))->model, model.model);
    EXPECT_NE(without[0], without[1]);

    // A changed ball under the same key keeps its first flight.
    shots[1].ball.Speed = 150;
    std::vector<FlightSummary> again;
    flight_summaries(std::vector<const history::ShotRecord*>{&shots[1]}, store, false, again);
    EXPECT_EQ(again[0], without[1]);
}

TEST(FlightSummaries, ConcurrentFillsAgreeOnOneEntry) {
    FlightStore store;
    const history::ShotRecord s = shot("2026-10-21T15:00:00+02:00", 9, 110);
    FlightStore::Entry a, b;
    std::thread t([&] { a = store.get(s); });
    b = store.get(s);
    t.join();
    EXPECT_EQ(a, b);
    EXPECT_EQ(store.size(), 1u);
}

TEST(FlightSummaries, AStoreKeepsAFlightOnlyWhileAListHoldsIt) {
    FlightStore store;
    std::vector<history::ShotRecord> shots;
    for (uint32_t n = 1; n <= 20; ++n) shots.push_back(shot("2026-10-21T14:03:27+02:00", n, 80 + n));
    auto first = make_scope(shots, store);
    EXPECT_EQ(store.flown(), 20u);
    EXPECT_EQ(store.size(), 20u);
    const std::weak_ptr<const FlightEntry> flight = first->flights[0];

    // A scope over shots still shown takes their flights: none is flown twice.
    std::vector<history::ShotRecord> some(shots.begin(), shots.begin() + 5);
    some.push_back(shot("2026-10-21T14:04:00+02:00", 1, 100));
    auto second = make_scope(some, store);
    EXPECT_EQ(store.flown(), 21u);
    EXPECT_EQ(second->flights[0], first->flights[0]);

    // The first scope goes: only the flights the second still holds stay.
    first.reset();
    EXPECT_EQ(store.size(), 6u);
    EXPECT_FALSE(flight.expired());
    EXPECT_EQ(store.find(ShotKey::of(shots[0])), second->flights[0]);
    EXPECT_EQ(store.find(ShotKey::of(shots[10])), nullptr);
    second.reset();
    EXPECT_EQ(store.size(), 0u);
    EXPECT_TRUE(flight.expired());

    // Shown again, a shot is flown again, to the same values.
    auto again = make_scope(std::vector<history::ShotRecord>{shots[0]}, store);
    EXPECT_EQ(store.flown(), 22u);
    EXPECT_EQ(again->flights[0]->model, fly_entry(shots[0].ball).model);

    // A flight may outlive its store: it goes without a store to tell.
    {
        FlightStore gone;
        again = make_scope(std::vector<history::ShotRecord>{shots[1]}, gone);
    }
    EXPECT_TRUE(again->flights[0]);
    again.reset();
}
