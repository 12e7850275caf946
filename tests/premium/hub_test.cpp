#include "premium/hub/hub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "core/history/history.h"
#include "core/thread/thread.h"
#include "core/ui/explorer/explorer.h"
#include "support/eventually.h"
#include "support/temp_home.h"

using namespace kestrin;
using namespace std::chrono_literals;
using premium::hub::Hub;
using premium::hub::HubState;
using premium::hub::Pending;
using premium::hub::Snapshot;

namespace {

const clock::Instant T0 = clock::Instant{} + 1000s;

history::ShotRecord rec(uint32_t n, bool delivered = true, std::string time = "2026-10-19T18:03:05+02:00") {
    history::ShotRecord r;
    r.time = std::move(time);
    r.shot_number = n;
    r.delivered = delivered;
    r.club_code = "I7";
    r.ball.Speed = 120;
    r.ball.VLA = 18;
    r.ball.TotalSpin = 6500;
    return r;
}

GsproResult result(double carry, std::optional<double> to_pin = std::nullopt) {
    return GsproResult{carry, carry + 8, -2.5, 28, 47, to_pin};
}

events::Event recorded(history::ShotRecord r, bool test = false) { return events::ShotRecorded{std::move(r), test}; }
events::Event sim(uint32_t n, GsproResult res, std::string time = "2026-10-19T18:03:05+02:00") {
    return events::SimResult{res, events::ShotId{std::move(time), n}};
}
events::Event link(uint8_t code) { return events::GsproStatus{"x", code}; }

const premium::hub::Shot& shot(const HubState& s, size_t i) { return s.snapshot->shots[i]; }

TEST(HubState, RecordedShotWaitsOnlyWhenDeliveredConnectedAndResultsUsed) {
    struct Case {
        bool connected, use, delivered, test;
        size_t shots;
        bool settled;
        size_t awaiting, grace;
    };
    const Case cases[] = {
        {true, true, true, false, 1, false, 1, 0},
        {true, false, true, false, 1, true, 0, 1},
        {false, true, true, false, 1, true, 0, 0},
        {true, true, false, false, 1, true, 0, 0},
        {false, false, false, false, 1, true, 0, 0},
        {true, true, true, true, 0, false, 0, 0},  // a test shot never enters
    };
    for (const auto& c : cases) {
        HubState s(c.connected, 6s);
        s.use_gspro_results = c.use;
        s.apply(recorded(rec(1, c.delivered), c.test), T0);
        const std::string what = ::testing::PrintToString(std::vector<bool>{c.connected, c.use, c.delivered, c.test});
        ASSERT_EQ(s.snapshot->shots.size(), c.shots) << what;
        EXPECT_EQ(s.snapshot->version, c.shots) << what;
        if (c.shots) {
            EXPECT_EQ(shot(s, 0).settled, c.settled) << what;
        }
        EXPECT_EQ(s.awaiting.size(), c.awaiting) << what;
        EXPECT_EQ(s.grace.size(), c.grace) << what;
        for (const auto& p : s.awaiting) EXPECT_EQ(p.deadline, T0 + 6s);
        for (const auto& p : s.grace) EXPECT_EQ(p.deadline, T0 + 6s);
    }
}

TEST(HubState, WaitingShotsSettleAtTheirDeadlineInOneVersionStep) {
    HubState s(true, 6s);
    s.apply(recorded(rec(1)), T0);
    s.apply(recorded(rec(2)), T0 + 1s);
    s.apply(recorded(rec(3)), T0 + 5s);
    EXPECT_EQ(s.snapshot->version, 3u);
    EXPECT_EQ(s.next_settle(), T0 + 6s);
    s.tick(T0 + 6s - 1ns);
    EXPECT_EQ(s.snapshot->version, 3u);
    EXPECT_FALSE(shot(s, 0).settled);
    s.tick(T0 + 7s);
    EXPECT_EQ(s.snapshot->version, 4u);
    EXPECT_TRUE(shot(s, 0).settled);
    EXPECT_TRUE(shot(s, 1).settled);
    EXPECT_FALSE(shot(s, 2).settled);
    EXPECT_EQ(s.awaiting, (std::vector<Pending>{{2, T0 + 11s}}));
    s.tick(T0 + 11s);
    EXPECT_TRUE(shot(s, 2).settled);
    EXPECT_EQ(s.snapshot->version, 5u);
    s.tick(T0 + 20s);
    EXPECT_EQ(s.snapshot->version, 5u);
    EXPECT_FALSE(s.next_settle());
}

TEST(HubState, SimulatorResultSettlesAndIsStoredOnlyWhenItDiffers) {
    HubState s(true, 6s);
    s.apply(recorded(rec(1)), T0);
    s.apply(sim(1, result(150)), T0 + 1s);
    EXPECT_TRUE(shot(s, 0).settled);
    EXPECT_EQ(shot(s, 0).record->gspro, result(150));
    EXPECT_TRUE(s.awaiting.empty());
    EXPECT_EQ(s.snapshot->version, 2u);
    // The same result again changes nothing.
    s.apply(sim(1, result(150)), T0 + 2s);
    EXPECT_EQ(s.snapshot->version, 2u);
    // Only the distance to the pin differs: stored.
    s.apply(sim(1, result(150, 12.0)), T0 + 2s);
    EXPECT_EQ(s.snapshot->version, 3u);
    EXPECT_EQ(shot(s, 0).record->gspro->to_pin, 12.0);
    // A NaN never counts as unchanged.
    s.apply(sim(1, result(std::nan(""))), T0 + 3s);
    s.apply(sim(1, result(std::nan(""))), T0 + 3s);
    EXPECT_EQ(s.snapshot->version, 5u);
    // Unknown shots and results without a shot are ignored.
    s.apply(sim(9, result(1)), T0);
    s.apply(events::SimResult{result(1), std::nullopt}, T0);
    s.apply(sim(1, result(1), "2026-10-19T18:03:05Z"), T0);
    EXPECT_EQ(s.snapshot->version, 5u);
}

TEST(HubState, ResultForAShotInGraceEndsItsGrace) {
    HubState s(true, 6s);
    s.use_gspro_results = false;
    s.apply(recorded(rec(1)), T0);
    ASSERT_EQ(s.grace.size(), 1u);
    s.apply(sim(1, result(150)), T0 + 1s);
    EXPECT_TRUE(s.grace.empty());
    EXPECT_EQ(s.snapshot->version, 2u);
    s.set_gspro_results(true, T0 + 2s);
    EXPECT_TRUE(s.awaiting.empty());
    EXPECT_TRUE(shot(s, 0).settled);
    EXPECT_EQ(s.snapshot->version, 2u);
}

TEST(HubState, SwitchingResultsOffAndOnMovesWaitingShotsKeepingDeadlines) {
    HubState s(true, 6s);
    s.apply(recorded(rec(1)), T0);
    s.apply(recorded(rec(2)), T0 + 1s);
    s.apply(recorded(rec(3)), T0 + 2s);
    s.set_gspro_results(false, T0 + 3s);
    EXPECT_EQ(s.snapshot->version, 4u);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(shot(s, i).settled);
    const std::vector<Pending> all = {{0, T0 + 6s}, {1, T0 + 7s}, {2, T0 + 8s}};
    EXPECT_TRUE(s.awaiting.empty());
    EXPECT_EQ(s.grace, all);
    // The value already in force changes nothing, not even the lists.
    s.set_gspro_results(false, T0 + 3s);
    EXPECT_EQ(s.grace, all);
    EXPECT_EQ(s.snapshot->version, 4u);
    // Shot 2 gets its result meanwhile; then results come back on after shot 1's deadline.
    s.apply(sim(2, result(140)), T0 + 4s);
    s.set_gspro_results(true, T0 + 6s);
    EXPECT_EQ(s.snapshot->version, 6u);
    EXPECT_EQ(s.awaiting, (std::vector<Pending>{{2, T0 + 8s}}));
    EXPECT_TRUE(s.grace.empty());
    EXPECT_TRUE(shot(s, 0).settled);
    EXPECT_TRUE(shot(s, 1).settled);
    EXPECT_FALSE(shot(s, 2).settled);
    s.set_gspro_results(true, T0 + 6s);
    EXPECT_EQ(s.snapshot->version, 6u);
}

TEST(HubState, LosingTheSimulatorSettlesEveryWaitingShotAndForgetsGrace) {
    HubState s(true, 6s);
    s.apply(recorded(rec(1)), T0);
    s.apply(recorded(rec(2)), T0);
    s.set_gspro_results(false, T0);
    s.set_gspro_results(true, T0);
    s.apply(recorded(rec(3)), T0);
    s.use_gspro_results = false;
    s.apply(recorded(rec(4)), T0);
    ASSERT_EQ(s.awaiting.size(), 3u);
    ASSERT_EQ(s.grace.size(), 1u);
    const uint64_t v = s.snapshot->version;
    s.apply(link(1), T0);
    EXPECT_EQ(s.snapshot->version, v);
    EXPECT_EQ(s.awaiting.size(), 3u);
    s.apply(link(0), T0);
    EXPECT_EQ(s.snapshot->version, v + 1);
    EXPECT_TRUE(s.awaiting.empty());
    EXPECT_TRUE(s.grace.empty());
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(shot(s, i).settled);
    EXPECT_FALSE(s.gspro_connected);
    s.apply(link(0), T0);
    EXPECT_EQ(s.snapshot->version, v + 1);
    s.apply(recorded(rec(5)), T0);
    EXPECT_TRUE(shot(s, 4).settled);
}

TEST(HubState, CorrectionsReplaceTheRecordKeepingResultAndFlags) {
    HubState s(true, 6s);
    s.apply(recorded(rec(1)), T0);
    s.apply(recorded(rec(2)), T0);
    s.apply(sim(1, result(150)), T0);
    const uint64_t v = s.snapshot->version;

    // Without a result of its own the correction keeps the stored one.
    auto excluded = rec(1);
    excluded.excluded = true;
    s.apply(events::ShotChanged{excluded}, T0);
    EXPECT_EQ(s.snapshot->version, v + 1);
    EXPECT_TRUE(shot(s, 0).record->excluded);
    EXPECT_EQ(shot(s, 0).record->gspro, result(150));
    // The same correction again is no change.
    s.apply(events::ShotChanged{excluded}, T0);
    EXPECT_EQ(s.snapshot->version, v + 1);
    // A waiting shot stays waiting.
    auto reclub = rec(2);
    reclub.club_code = "I8";
    s.apply(events::ShotChanged{reclub}, T0);
    EXPECT_EQ(s.snapshot->version, v + 2);
    EXPECT_FALSE(shot(s, 1).settled);
    EXPECT_EQ(s.awaiting.size(), 1u);
    EXPECT_EQ(shot(s, 1).record->club_code, "I8");
    // Unknown shots are ignored.
    s.apply(events::ShotChanged{rec(7)}, T0);
    EXPECT_EQ(s.snapshot->version, v + 2);
}

TEST(HubState, LoadAddsTheHistoryOnceAndEventsForKnownShotsAreDropped) {
    HubState s(true, 6s);
    // An event that waited in the channel during the load, for a shot the history also holds.
    s.load({rec(1, true), rec(2, false), rec(1, true)});
    EXPECT_TRUE(s.snapshot->loaded);
    EXPECT_EQ(s.snapshot->version, 1u);
    ASSERT_EQ(s.snapshot->shots.size(), 2u);
    EXPECT_TRUE(shot(s, 0).settled);
    s.apply(recorded(rec(1)), T0);
    EXPECT_EQ(s.snapshot->shots.size(), 2u);
    EXPECT_TRUE(s.awaiting.empty());
    EXPECT_EQ(s.snapshot->version, 1u);

    // Demo mode loads nothing: the version stays, loaded is set.
    HubState demo(false, 6s);
    demo.apply(recorded(rec(3, false)), T0);
    demo.load({});
    EXPECT_EQ(demo.snapshot->version, 1u);
    EXPECT_TRUE(demo.snapshot->loaded);
}

TEST(Hub, HeldSnapshotNeverChangesAndSnapshotTicksWithTheClock) {
    clock::ManualClock clk;
    Hub hub(HubState(true, 6s), clk);
    hub.with_state([&](HubState& s) {
        s.load({rec(1, false, "2026-10-19T18:00:00+02:00")});
        s.apply(recorded(rec(2)), clk.now());
    });
    const auto held = hub.snapshot();
    ASSERT_EQ(held->shots.size(), 2u);
    EXPECT_FALSE(held->shots[1].settled);
    EXPECT_EQ(hub.next_settle(), clk.now() + 6s);

    hub.with_state([&](HubState& s) {
        s.apply(recorded(rec(3, false, "2026-10-19T18:05:00+02:00")), clk.now());
        auto changed = rec(1, false, "2026-10-19T18:00:00+02:00");
        changed.excluded = true;
        s.apply(events::ShotChanged{changed}, clk.now());
    });
    clk.advance(6s);
    const auto now = hub.snapshot();
    EXPECT_EQ(held->version, 2u);
    EXPECT_EQ(held->shots.size(), 2u);
    EXPECT_FALSE(held->shots[1].settled);
    EXPECT_FALSE(held->shots[0].record->excluded);
    EXPECT_EQ(now->version, 5u);
    EXPECT_EQ(now->shots.size(), 3u);
    EXPECT_TRUE(now->shots[1].settled);
    EXPECT_TRUE(now->shots[0].record->excluded);
    EXPECT_FALSE(hub.next_settle());

    // Switching through the handle reads the same clock.
    hub.with_state([&](HubState& s) { s.apply(recorded(rec(4)), clk.now()); });
    hub.set_gspro_results(false);
    EXPECT_FALSE(hub.use_gspro_results());
    clk.advance(5s);
    hub.set_gspro_results(true);
    EXPECT_FALSE(hub.snapshot()->shots[3].settled);
    clk.advance(1s);
    EXPECT_TRUE(hub.snapshot()->shots[3].settled);
}

TEST(Hub, LargeListsShareChunksAndCopyOnlyWhatChanges) {
    HubState s(false, 6s);
    std::vector<history::ShotRecord> records;
    for (uint32_t i = 0; i < 3 * premium::hub::Shots::CHUNK + 7; ++i) records.push_back(rec(i, false));
    s.load(records);
    std::shared_ptr<const Snapshot> held = s.snapshot;
    auto changed = rec(5, false);
    changed.excluded = true;
    s.apply(events::ShotChanged{changed}, T0);
    s.apply(recorded(rec(100000, false)), T0);
    ASSERT_EQ(held->shots.size(), records.size());
    ASSERT_EQ(s.snapshot->shots.size(), records.size() + 1);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(*held->shots[i].record, records[i]) << i;
        if (i != 5) {
            EXPECT_EQ(*s.snapshot->shots[i].record, records[i]) << i;
        }
    }
    EXPECT_TRUE(s.snapshot->shots[5].record->excluded);
    EXPECT_EQ(s.snapshot->shots.back().record->shot_number, 100000u);
    size_t n = 0;
    for (const auto& sh : s.snapshot->shots) n += sh.settled;
    EXPECT_EQ(n, records.size() + 1);
}

TEST(Hub, WhatAReaderReadBeforeLettingGoComesBeforeTheHubsNextChange) {
    // A reader takes a snapshot, reads it and lets go; the hub's next operation then changes in
    // place what the reader read: the snapshot itself when the reader held the current one, or a
    // chunk of shots when it held an older snapshot sharing that chunk. The hub learns that the
    // reader let go only from the reference counts, so they alone must order the reader's reads
    // before the change (the thread-check build reports it otherwise).
    clock::ManualClock clk;  // deadlines never pass: only the operations below change the shots
    Hub hub(HubState(true, 6s), clk);
    std::vector<history::ShotRecord> history;
    for (uint32_t i = 0; i < premium::hub::Shots::CHUNK + 7; ++i) history.push_back(rec(i, false));
    hub.with_state([&](HubState& s) { s.load(history); });

    const auto seen = [](const Snapshot& snap) {
        double sum = 0;
        for (const auto& sh : snap.shots)
            sum += sh.settled + sh.record->excluded + (sh.record->gspro ? sh.record->gspro->carry : 0.5);
        return std::tuple{snap.version, snap.shots.size(), sum};
    };
    // The reader's steps are told by `step`; it says which snapshot it took in `taken`, before it
    // reads, so that this tells the hub nothing of the reads.
    std::atomic<int> step{0}, taken{0}, changed_under_the_reader{0};
    thread::Group reader;
    reader.spawn("reader", [&](std::stop_token stop) {
        const auto wait_for = [&](int want) {
            test_support::eventually([&] { return step.load() == want || stop.stop_requested(); });
            return !stop.stop_requested();
        };
        const auto read = [&](const Snapshot& snap) {
            const auto first = seen(snap);
            if (seen(snap) != first) ++changed_under_the_reader;
        };
        for (int round = 0;; ++round) {
            // Takes the current snapshot, reads it and lets go.
            if (!wait_for(3 * round + 1)) return;
            auto snap = hub.snapshot();
            taken = 3 * round + 1;
            read(*snap);
            snap.reset();
            // Takes the current snapshot, reads it, and lets go only when told.
            if (!wait_for(3 * round + 2)) return;
            snap = hub.snapshot();
            taken = 3 * round + 2;
            read(*snap);
            if (!wait_for(3 * round + 3)) return;
            snap.reset();
        }
    });
    const auto holders = [&] { return hub.with_state([](HubState& s) { return s.snapshot.use_count(); }); };
    constexpr int ROUNDS = 20;
    uint32_t next = 1000000;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        // The reader holds the current snapshot, reads it and lets go; the hub then adds a shot.
        step = 3 * round + 1;
        ASSERT_TRUE(test_support::eventually([&] { return taken.load() == 3 * round + 1; }));
        ASSERT_TRUE(test_support::eventually([&] { return holders() == 1; }));
        hub.with_state([&](HubState& s) { s.apply(recorded(rec(next++)), clk.now()); });

        // The reader holds a snapshot that the hub replaces by a copy sharing its chunks; once the
        // reader lets go of it, the hub changes the first shot of the first chunk.
        const std::weak_ptr<Snapshot> older = hub.with_state([](HubState& s) { return s.snapshot; });
        step = 3 * round + 2;
        ASSERT_TRUE(test_support::eventually([&] { return taken.load() == 3 * round + 2; }));
        hub.with_state([&](HubState& s) { s.apply(recorded(rec(next++)), clk.now()); });
        step = 3 * round + 3;
        ASSERT_TRUE(test_support::eventually([&] { return older.expired(); }));
        auto first = history[0];
        first.excluded = round % 2 == 0;
        hub.with_state([&](HubState& s) { s.apply(events::ShotChanged{first}, clk.now()); });
    }
    EXPECT_EQ(reader.stop(), std::vector<std::string>{});
    EXPECT_EQ(changed_under_the_reader.load(), 0);
    const auto last = hub.snapshot();
    EXPECT_EQ(last->version, 1u + 3 * ROUNDS);
    EXPECT_EQ(last->shots.size(), history.size() + 2 * ROUNDS);
    EXPECT_FALSE(last->shots[0].record->excluded);
}

}  // namespace

// The stored history is held once: the hub and the shots page's "All time" hold the same records
// while the file is unchanged. What the hub changes (a result, a correction, a new shot) stays in
// the hub, and what the page loads after the file changed never reaches the hub's records.
TEST(HubState, SharesTheStoredHistoryWithTheShotsPage) {
    test_support::TempHome home;
    history::PERSIST = true;
    ASSERT_TRUE(history::append(rec(1)));
    ASSERT_TRUE(history::append(rec(2)));
    HubState s(true, 6s);
    s.load_shared(history::load_shared().records);
    const auto page = ui::explorer::shots_in_scope({}).records;
    ASSERT_EQ(page->size(), 2u);
    ASSERT_EQ(s.snapshot->shots.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(shot(s, i).record.get(), &(*page)[i]) << i;
    const auto held = s.snapshot;

    auto excluded = rec(2);
    excluded.excluded = true;
    s.apply(sim(1, result(150)), T0);
    s.apply(events::ShotChanged{excluded}, T0);
    s.apply(recorded(rec(3)), T0);
    EXPECT_EQ(shot(s, 0).record->gspro, result(150));
    EXPECT_TRUE(shot(s, 1).record->excluded);
    EXPECT_EQ(s.snapshot->shots.size(), 3u);
    EXPECT_EQ(*page, (std::vector{rec(1), rec(2)}));
    EXPECT_EQ(*held->shots[0].record, rec(1));
    EXPECT_EQ(*held->shots[1].record, rec(2));

    // The page's next load reads the changed file; the hub keeps its own records.
    ASSERT_TRUE(history::rewrite_shot(rec(1).time, 1, [](history::ShotRecord& r) { r.club_code = "PW"; }));
    const auto reloaded = ui::explorer::shots_in_scope({}).records;
    ASSERT_EQ(reloaded->size(), 2u);
    EXPECT_EQ((*reloaded)[0].club_code, "PW");
    EXPECT_EQ(shot(s, 0).record->club_code, "I7");
    EXPECT_EQ((*page)[0].club_code, "I7");
}

