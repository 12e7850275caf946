// The flight tile's paths and tracks: the cache shared with the flight store, the reshape to the
// simulator's numbers, brightness, means, drawing order, replays and the level of detail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/ui/explorer/flight3d.h"

namespace kestrin::ui::explorer::flight3d {
namespace {

history::ShotRecord shot(std::string time, uint32_t number, double speed, std::optional<std::string> club = "I7") {
    history::ShotRecord r;
    r.time = std::move(time);
    r.shot_number = number;
    r.club_code = std::move(club);
    r.ball = GsBall{.Speed = speed, .SpinAxis = 2, .TotalSpin = 6500, .BackSpin = 6490, .SideSpin = 200, .HLA = 1, .VLA = 19};
    return r;
}

GsproResult result(double carry, double total, double side, double apex) { return {carry, total, side, apex, 45, std::nullopt}; }

// Shots with their flights and summaries as the explorer hands them to a tile.
struct Shown {
    std::vector<history::ShotRecord> records;
    FlightStore store;
    std::vector<const history::ShotRecord*> shots;
    std::vector<FlightStore::Entry> flights;
    std::vector<FlightSummary> summaries;

    void build(bool gspro) {
        shots.clear();
        flights.clear();
        summaries.clear();
        for (const auto& r : records) {
            shots.push_back(&r);
            flights.push_back(store.get(r));
        }
        flight_summaries(shots, store, gspro, summaries);
    }
};

TEST(FlightPaths, TheCacheSharesTheStoresRunsAndReshapesOnlyWithSimulatorResults) {
    Shown s;
    s.records = {shot("2026-10-21T14:03:27+02:00", 1, 110), shot("2026-10-21T14:03:27+02:00", 2, 95),
                 shot("2026-10-21T14:05:01+02:00", 3, 100)};
    s.records[0].gspro = result(150, 162, 3, 26);
    s.records[1].gspro = result(120, 131, -2, 22);

    for (bool gspro : {false, true}) {
        SCOPED_TRACE(gspro);
        s.build(gspro);
        PathCache cache;
        const auto paths = flight_paths(cache, s.shots, s.flights, s.summaries, gspro);
        ASSERT_EQ(paths.size(), 3u);
        // Without a simulator result (or without wanting it) the path is the store's own, not a copy.
        EXPECT_EQ(paths[2].get(), &s.flights[2]->path);
        for (size_t i : {0, 1}) EXPECT_EQ(paths[i].get() == &s.flights[i]->path, !gspro) << i;
        // Only reshaped paths have entries; same time text, other number: an entry of its own.
        EXPECT_EQ(cache.entries.size(), gspro ? 2u : 0u);
        // Reshaped from the model, never from the simulator's numbers.
        if (gspro) {
            EXPECT_EQ(paths[0]->points,
                      reshape(s.flights[0]->path, s.flights[0]->model, s.summaries[0]).points);
        }
        // A second frame adds nothing and reshapes nothing again.
        const auto again = flight_paths(cache, s.shots, s.flights, s.summaries, gspro);
        EXPECT_EQ(cache.entries.size(), gspro ? 2u : 0u);
        EXPECT_EQ(again, paths);
    }
}

TEST(FlightPaths, AReshapedPathLivesWhileAListUsesIt) {
    Shown s;
    for (uint32_t n = 1; n <= 100; ++n) {
        s.records.push_back(shot("2026-10-21T14:03:27+02:00", n, 80 + n % 40));
        s.records.back().gspro = result(100 + n % 40, 110 + n % 40, 1, 20);
    }
    s.build(true);
    PathCache cache;
    auto paths = flight_paths(cache, s.shots, s.flights, s.summaries, true);
    const std::weak_ptr<const FlightPath> first = paths[0];
    // While a list uses it, the next list shares it.
    EXPECT_EQ(flight_paths(cache, s.shots, s.flights, s.summaries, true)[0], paths[0]);
    // Other numbers for the shot: a path of their own.
    auto changed = s.summaries;
    changed[0].carry += 5;
    EXPECT_NE(flight_paths(cache, s.shots, s.flights, changed, true)[0], paths[0]);
    // Once no list uses them they go, and a later list reshapes them again.
    paths.clear();
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(flight_paths(cache, s.shots, s.flights, s.summaries, true)[0]->points,
              reshape(s.flights[0]->path, s.flights[0]->model, s.summaries[0]).points);
    // The entries of gone paths are swept out as the cache grows.
    for (uint32_t round = 0; round < 4; ++round) {
        for (auto& r : s.records) r.time = "2026-10-2" + std::to_string(2 + round) + "T14:03:27+02:00";
        s.build(true);
        flight_paths(cache, s.shots, s.flights, s.summaries, true);
    }
    EXPECT_LE(cache.entries.size(), 2 * s.records.size() + 64);
}

// A reshaped path reads the points of the run it was reshaped from: it keeps that run while it lives,
// however soon the list lets go of the run.
TEST(FlightPaths, AReshapedPathKeepsTheRunItReads) {
    Shown s;
    s.records = {shot("2026-10-21T14:03:27+02:00", 1, 110)};
    s.records[0].gspro = result(150, 162, 3, 26);
    s.build(true);
    PathCache cache;
    const PathRef path = flight_paths(cache, s.shots, s.flights, s.summaries, true)[0];
    const std::vector<std::array<float, 3>> shown(path->points.begin(), path->points.end());
    s.flights.clear();
    ASSERT_NE(s.store.find(ShotKey::of(s.records[0])), nullptr);
    const std::vector<std::array<float, 3>> later(path->points.begin(), path->points.end());
    EXPECT_EQ(later, shown);
}

TEST(FlightPaths, ReshapeStretchesToTheTarget) {
    FlightPath path;
    path.points = {{0, 0, 0}, {1, 20, 70}, {2, 0, 140}};
    path.rest = {3, 0, 150};
    struct Case {
        const char* name;
        FlightSummary model, target;
        std::vector<std::array<float, 3>> points;
        std::array<float, 3> rest;
    };
    const std::vector<Case> cases = {
        {"carry 150 over 140, apex 30 over 20, side 2 → 5",
         {140, 150, 2, 3, 20},
         {150, 165, 5, -4, 30},
         {{0, 0, 0}, {1 + 3 * 70.0f / 140, 30, 75}, {5, 0, 150}},
         {-4, 0, 165}},
        {"tiny model carry and apex count as 1 m and 0.5 m",
         {0.2, 0.3, 0, 0, 0.1},
         {2, 3, 0, 0, 1},
         {{0, 0, 0}, {1, 40, 140}, {2, 0, 280}},
         {0, 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FlightPath r = reshape(path, c.model, c.target);
        ASSERT_EQ(r.points.size(), c.points.size());
        for (size_t i = 0; i < r.points.size(); ++i)
            for (int a = 0; a < 3; ++a) EXPECT_NEAR(r.points[i][a], c.points[i][a], 1e-4f) << i << " " << a;
        EXPECT_EQ(r.rest, c.rest);
    }
}

// A simulator's result or a ball from a hand-edited history can be absurd: a reshaped path and a
// sampled one keep every coordinate finite and within the bound of a path's points (the side,
// sheared by the distance, within twice it), and a flight that is not finite has no path.
TEST(FlightPaths, AbsurdFiguresStayWithinTheBoundOfAPath) {
    FlightPath path;
    path.points = {{0, 0, 0}, {1, 20, 70}, {2, 0, 140}};
    const float bound = PathPoints::MAX_COORD;
    const auto within = [&](const FlightPath& p, float side) {
        for (const auto& q : p.points) {
            EXPECT_TRUE(std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]));
            EXPECT_LE(std::fabs(q[0]), side * bound * 1.001f);
            EXPECT_LE(std::fabs(q[1]), bound * 1.001f);
            EXPECT_LE(std::fabs(q[2]), bound * 1.001f);
        }
        for (float v : p.rest) EXPECT_LE(std::fabs(v), bound);
    };
    for (double far : {1e6, 1e8, 3e32, 1e300, -1e300}) {
        SCOPED_TRACE(far);
        const FlightPath r = reshape(path, {140, 150, 2, 3, 20}, {far, far, far, -far, far});
        ASSERT_EQ(r.points.size(), 3u);
        within(r, 2);
    }
    // A target that is not a number moves nothing past the bound either.
    within(reshape(path, {140, 150, 2, 3, 20}, {NAN, 150, NAN, 3, 20}), 2);

    const double inf = INFINITY;
    for (double speed : {1e12, -1e20, 1e300, inf, -inf, std::nan("")}) {
        SCOPED_TRACE(speed);
        GsBall ball{.Speed = speed, .SpinAxis = 2, .TotalSpin = 3000, .BackSpin = 2990, .SideSpin = 100, .HLA = 1, .VLA = 12};
        const FlightPath sampled = fly_entry(ball).path;
        const flight::Flight f = flight::fly(ball);
        const bool finite = std::isfinite(f.landing.first) && std::isfinite(f.rest.first) && std::isfinite(f.rest.second) &&
                            std::isfinite(f.apex);
        EXPECT_EQ(sampled.points.empty(), !finite);
        within(sampled, 1);
    }
}

TEST(FlightPaths, AFlightNotFlownYetIsTakenUpLater) {
    Shown s;
    s.records = {shot("2026-10-21T14:03:27+02:00", 1, 110)};
    s.build(false);
    const auto flown = s.flights;
    s.flights = {nullptr};
    s.summaries = {not_ready_summary()};
    PathCache cache;
    auto paths = flight_paths(cache, s.shots, s.flights, s.summaries, false);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(paths[0]->points.empty());
    EXPECT_TRUE(cache.entries.empty());
    paths = flight_paths(cache, s.shots, flown, s.summaries, false);
    EXPECT_EQ(paths[0].get(), &flown[0]->path);
    // Lists of other lengths are cut to the shortest.
    EXPECT_TRUE(flight_paths(cache, s.shots, {}, s.summaries, false).empty());
}

std::vector<PathRef> paths_of_length(std::vector<size_t> lengths) {
    std::vector<PathRef> out;
    for (size_t n : lengths) {
        auto p = std::make_shared<FlightPath>();
        std::vector<std::array<float, 3>> points;
        for (size_t i = 0; i < n; ++i) points.push_back({0, 1, static_cast<float>(i)});
        p->points = PathPoints(points);
        p->rest = {0, 0, static_cast<float>(n + 5)};
        out.push_back(p);
    }
    return out;
}

TEST(FlightPaths, BrightnessFollowsSelectionReplayAndExclusion) {
    const auto paths = paths_of_length({10, 10, 10, 10, 10});
    std::vector<ShotLook> looks(5, ShotLook{IM_COL32(1, 2, 3, 255), false});
    looks[4].excluded = true;
    const std::vector<size_t> all = {0, 1, 2, 3, 4};
    struct Case {
        const char* name;
        std::vector<uint8_t> selected;
        std::optional<Replay> replay;
        std::vector<float> alpha;
        std::vector<bool> emphasised;
    };
    const std::vector<Case> cases = {
        {"nothing selected", {0, 0, 0, 0, 0}, std::nullopt, {1, 1, 1, 1, 0.25f}, {0, 0, 0, 0, 0}},
        {"one of five selected", {0, 1, 0, 0, 0}, std::nullopt, {0.5f, 1, 0.5f, 0.5f, 0.25f}, {0, 1, 0, 0, 0}},
        {"a replay dims every other shot", {0, 1, 0, 0, 0}, Replay{2, 0.4f}, {0.35f, 0.35f, 0.5f, 0.35f, 0.25f}, {0, 1, 1, 0, 0}},
        {"an excluded selected shot stays dim", {0, 0, 0, 0, 1}, std::nullopt, {0.5f, 0.5f, 0.5f, 0.5f, 0.25f}, {0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool any = std::ranges::any_of(c.selected, [](uint8_t f) { return f != 0; });
        const auto tracks = shot_tracks(paths, looks, c.selected, all, c.replay, any, false);
        ASSERT_EQ(tracks.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_FLOAT_EQ(tracks[i].alpha, c.alpha[i]) << i;
            EXPECT_EQ(tracks[i].emphasised, c.emphasised[i]) << i;
            EXPECT_EQ(tracks[i].visible, i != 4) << i;
            EXPECT_EQ(tracks[i].replaying, c.replay && c.replay->shot == i) << i;
            EXPECT_EQ(tracks[i].points.id(), paths[i]->points.id()) << i;  // the path's own points
        }
    }
    EXPECT_TRUE(shot_tracks(paths, looks, {}, all, std::nullopt, false, true).empty());  // Mean mode
}

TEST(FlightPaths, MeansPairPointsAtEqualFractionsAndLeaveExcludedShotsOut) {
    std::vector<history::ShotRecord> records = {shot("a", 1, 0, "I7"), shot("b", 2, 0, "DR"), shot("c", 3, 0, "I7"),
                                                shot("d", 4, 0, "I7"), shot("e", 5, 0, "PW"), shot("f", 6, 0, std::nullopt)};
    std::vector<const history::ShotRecord*> shots;
    for (const auto& r : records) shots.push_back(&r);
    // The two counted 7-irons: 48 and 95 points long, so their fractions fall on different indices.
    const auto paths = paths_of_length({48, 30, 95, 60, 20, 2});
    std::vector<ShotLook> looks(6);
    looks[3].excluded = true;  // the third 7-iron
    looks[4].excluded = true;  // the only pitching wedge
    for (size_t i = 0; i < 6; ++i) looks[i].color = IM_COL32(i, 0, 0, 255);

    const auto means = mean_paths(shots, paths, looks);
    ASSERT_EQ(means.size(), 3u);  // I7, DR, no club; no PW
    EXPECT_EQ(means[0].club, std::optional<std::string>("I7"));
    EXPECT_EQ(means[1].club, std::optional<std::string>("DR"));
    EXPECT_EQ(means[2].club, std::nullopt);
    EXPECT_EQ(means[0].color, looks[0].color);
    ASSERT_EQ(means[0].points.size(), MEAN_POINTS);
    // Point j: path 0 at index j (47 = its last), path 2 at j ÷ 47 × 94 = 2j.
    for (size_t j : {0u, 1u, 20u, 47u}) EXPECT_NEAR(means[0].points[j][2], (j + 2.0f * j) / 2, 1e-3f) << j;
    EXPECT_NEAR(means[0].rest[2], (53 + 100) / 2.0f, 1e-4f);

    const auto tracks = mean_tracks(means);
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_TRUE(tracks[0].mean);
    EXPECT_FLOAT_EQ(tracks[0].alpha, 1);
    EXPECT_FALSE(tracks[0].emphasised);
}

TEST(FlightPaths, DrawingOrderPutsDimTracksFirstAndEmphasisedLast) {
    std::vector<Track> tracks(3);
    tracks[0].alpha = 1, tracks[0].shot = 0;
    tracks[1].alpha = 1, tracks[1].emphasised = true, tracks[1].shot = 1;
    tracks[2].alpha = 0.35f, tracks[2].shot = 2;
    sort_tracks(tracks);
    EXPECT_EQ(tracks[0].shot, 2u);
    EXPECT_EQ(tracks[1].shot, 0u);
    EXPECT_EQ(tracks[2].shot, 1u);
    // Equal keys keep their order.
    std::vector<Track> same(4);
    for (size_t i = 0; i < 4; ++i) same[i].shot = i;
    sort_tracks(same);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(same[i].shot, i);
}

TEST(FlightPaths, AReplayRunsForTheFlightAndTheRoll) {
    const auto paths = paths_of_length({10, 40});  // 40 points: 3.2 s of flight
    struct Case {
        const char* name;
        bool averages;
        std::optional<size_t> fresh;
        float age;
        bool runs;
    };
    for (const Case& c : std::vector<Case>{{"just hit", false, 1, 0.0f, true},
                                          {"rolling", false, 1, 4.7f, true},
                                          {"over", false, 1, 4.8f, false},
                                          {"the fresh shot is not shown", false, std::nullopt, 1.0f, false},
                                          {"Mean mode", true, 1, 1.0f, false}}) {
        const auto r = find_replay(c.averages, c.fresh, c.age, paths);
        EXPECT_EQ(r.has_value(), c.runs) << c.name;
        if (r) {
            EXPECT_EQ(*r, (Replay{1, c.age})) << c.name;
        }
    }
}

TEST(FlightPaths, LargeScopesKeepTheNewestAndSelectedShotsExact) {
    // Up to the cap every shot is drawn.
    EXPECT_EQ(drawn_shots(TRACK_CAP, {}).size(), TRACK_CAP);
    EXPECT_TRUE(drawn_shots(0, {}).empty());

    const size_t count = 50000;
    const std::vector<size_t> must = {7, 12345, 49999, 3};
    const auto drawn = drawn_shots(count, must);
    EXPECT_TRUE(std::ranges::is_sorted(drawn));
    EXPECT_EQ(std::ranges::adjacent_find(drawn), drawn.end());
    EXPECT_LE(drawn.size(), TRACK_CAP + must.size());
    EXPECT_GE(drawn.size(), TRACK_CAP - 2);
    for (size_t i = count - NEWEST_EXACT; i < count; ++i) EXPECT_TRUE(std::ranges::binary_search(drawn, i)) << i;
    for (size_t i : must) EXPECT_TRUE(std::ranges::binary_search(drawn, i)) << i;
    // The older shots drawn are spread evenly over the whole history, not bunched at one end.
    const size_t older = count - NEWEST_EXACT, gap = older / (TRACK_CAP - NEWEST_EXACT) + 1;
    EXPECT_EQ(drawn.front(), 0u);
    for (size_t k = 1; k < drawn.size() && drawn[k] <= older; ++k) EXPECT_LE(drawn[k] - drawn[k - 1], gap) << drawn[k];
    // The choice holds still when the selection changes.
    const auto plain = drawn_shots(count, {});
    EXPECT_TRUE(std::ranges::includes(drawn, plain));
}

}  // namespace
}  // namespace kestrin::ui::explorer::flight3d
