// Flight summaries with and without the simulator's results, the sampled paths and the store
// that flies each shot once while a list holds its flight.
#include <gtest/gtest.h>

#include <cmath>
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
        for (const auto& p : path.points) z.push_back(p[2]);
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
