// The shot hub as the program starts it, and a gapping session run on its real threads over the
// real event bus, recorder and files.
#include "app/hub/hub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/history/history.h"
#include "core/recorder/recorder.h"
#include "core/state/state.h"
#include "core/thread/thread.h"
#include "premium/session/runner.h"
#include "support/eventually.h"
#include "support/log_mark.h"
#include "support/temp_home.h"

using namespace kestrin;
using namespace std::chrono_literals;
namespace runner = premium::session::runner;

namespace {

using test_support::eventually;

history::ShotRecord stored(uint32_t n) {
    history::ShotRecord r;
    r.time = "2026-10-19T18:00:00+02:00";
    r.shot_number = n;
    r.club_code = "I7";
    return r;
}

TEST(HubStart, LoadsTheHistoryThenSettlesOnTheHubsClock) {
    test_support::TempHome home;
    ASSERT_TRUE(history::append(stored(1)));
    ASSERT_TRUE(history::append(stored(2)));
    state::set_gspro_status(1, "connected");
    clock::ManualClock clk;
    // The hubs' threads wait on the clock: they belong to this group, which is declared after the
    // clock, so it stops and joins them before the clock goes.
    thread::Group relays;
    const auto start = [&](bool demo) {
        const thread::Scope scope(relays);
        return app::start_hub(demo, 6s, clk);
    };
    const premium::hub::Hub hub = start(false);
    ASSERT_TRUE(eventually([&] { return hub.snapshot()->loaded; }));
    EXPECT_EQ(hub.snapshot()->shots.size(), 2u);

    auto shot = stored(3);
    shot.delivered = true;
    events::publish(events::ShotRecorded{shot, false});
    ASSERT_TRUE(eventually([&] { return hub.snapshot()->shots.size() == 3; }));
    EXPECT_FALSE(hub.snapshot()->shots[2].settled);
    // The hub's thread settles it when the clock passes the delay, without anyone reading.
    ASSERT_TRUE(eventually([&] { return clk.sleepers() > 0; }));
    clk.advance(6s);
    EXPECT_TRUE(eventually([&] { return hub.with_state([](premium::hub::HubState& s) { return s.snapshot->shots[2].settled; }); }));

    // Demo mode reads no history: it holds the demo session, as the shots page shows it, from the
    // start, before its thread has run (a view drawn at once computes over the session, not over
    // an empty hub).
    const premium::hub::Hub demo = start(true);
    ASSERT_TRUE(demo.snapshot()->loaded);
    const auto session = state::demo_session();
    ASSERT_EQ(demo.snapshot()->shots.size(), session.size());
    for (size_t i = 0; i < session.size(); ++i) EXPECT_EQ(*demo.snapshot()->shots[i].record, session[i]);
    state::set_gspro_status(0, "waiting");
    EXPECT_TRUE(relays.stop().empty());
}

TEST(HubStart, SetupFollowsTheSettingsSwitch) {
    test_support::TempHome home;
    settings::Settings loaded;
    loaded.gspro_results = false;
    auto hub = app::setup_hub(false, loaded);
    ASSERT_TRUE(hub);
    EXPECT_FALSE(hub->use_gspro_results());
}

// Start over a bag → settled shots count → TakeBack excludes the shot in shots.jsonl → Finish →
// journal lines → a new runner on the same journal comes back paused with its shots.
TEST(GappingSessionThreads, RunOverTheRealBusRecorderAndFiles) {
    test_support::TempHome home;
    state::set_r10_status(2, "ready");
    state::set_gspro_status(1, "connected");
    const premium::hub::Hub hub = app::start_hub(false, 20ms);
    ASSERT_TRUE(eventually([&] { return hub.snapshot()->loaded; }));
    runner::Options options;
    options.pass_every = 20ms;
    premium::session::runner::Sessions sessions;
    // Shared with the session thread, which may outlive this test by one pass.
    auto repaints = std::make_shared<std::atomic<int>>(0);
    std::optional<runner::Training> training = runner::Training::start(hub, sessions, options);
    training->repaint_with([repaints] { ++*repaints; });

    state::set_player("I7", std::nullopt);
    uint32_t number = 7000;
    recorder::Services quiet;
    quiet.alert = [](notify::Alert, std::string_view) {};
    auto swing = [&] {
        recorder::record_shot(GsBall{.Speed = 110, .TotalSpin = 6500, .VLA = 18}, std::nullopt, std::nullopt, true,
                              ++number, false, quiet);
    };
    training->send(runner::Command::start({"I7", "PW"}, 3));
    ASSERT_TRUE(eventually([&] { return training->view().session.has_value(); }));
    for (int i = 0; i < 3; ++i) swing();
    ASSERT_TRUE(eventually([&] {
        const auto v = training->view();
        return v.session && v.session->rows[0].count == 3;
    }));
    EXPECT_EQ(training->view().session->asked, "PW");
    EXPECT_EQ(training->view().session->done_club, "I7");
    EXPECT_GT(repaints->load(), 0);

    training->send(runner::Command::of(runner::Command::Kind::TakeBack));
    ASSERT_TRUE(eventually([&] {
        const auto v = training->view();
        return v.session && v.session->rows[0].count == 2;
    }));
    const auto history = history::load_all();
    ASSERT_EQ(history.size(), 3u);
    EXPECT_FALSE(history[1].excluded);
    EXPECT_TRUE(history[2].excluded);
    EXPECT_EQ(history[2].shot_number, number);

    training->send(runner::Command::of(runner::Command::Kind::Finish));
    ASSERT_TRUE(eventually([&] { return training->sessions()->size() == 1; }));
    EXPECT_EQ(sessions.list()->front().members.size(), 3u);
    ASSERT_TRUE(eventually([&] { return training->view().report != nullptr; }));
    auto journal = premium::files::read_jsonl<premium::session::Record>(premium::session::JOURNAL);
    ASSERT_TRUE(journal);
    ASSERT_EQ(journal->size(), 5u);
    EXPECT_TRUE(std::holds_alternative<premium::session::Start>(journal->front().v));
    EXPECT_TRUE(std::holds_alternative<premium::session::End>(journal->back().v));

    // A second session is cut off by a restart: it comes back paused with its shots.
    training->send(runner::Command::start({"PW"}, 3));
    state::set_player("PW", std::nullopt);
    ASSERT_TRUE(eventually([&] {
        const auto v = training->view();
        return v.session && v.session->rows[0].code == "PW";
    }));
    swing();
    swing();
    ASSERT_TRUE(eventually([&] {
        const auto v = training->view();
        return v.session && v.session->rows[0].count == 2;
    }));
    training.reset();
    auto again = runner::Training::start(hub, runner::Sessions{}, options);
    ASSERT_TRUE(eventually([&] {
        const auto v = again.view();
        return v.session && v.session->paused && v.session->rows[0].count == 2;
    }));
    EXPECT_EQ(again.sessions()->size(), 1u);
    EXPECT_EQ(again.view().session->last_shots.size(), 2u);
    state::set_player(std::nullopt, std::nullopt);
    state::set_gspro_status(0, "waiting");
    state::set_r10_status(0, "searching");
}

// With the simulator connected a delivered shot waits for the simulator's result up to the settle
// delay, on the test's clock here. PAUSE or FINISH pressed while the last ball waits takes that
// ball once it settles, and says meanwhile that it waits; shots hit after the press never count.
class SettleWait : public ::testing::Test {
protected:
    using Kind = runner::Command::Kind;
    test_support::TempHome home;
    clock::ManualClock clk;
    // The hub's and the runner's threads, stopped before the clock they read goes.
    thread::Group workers;
    std::optional<premium::hub::Hub> hub;
    std::optional<runner::Training> training;
    uint32_t number = 9000;

    void SetUp() override {
        state::set_r10_status(2, "ready");
        state::set_gspro_status(1, "connected");
        state::set_player("DR", std::nullopt);
        thread::Scope scope(workers);
        hub = app::start_hub(false, 6s, clk);
        ASSERT_TRUE(eventually([&] { return hub->snapshot()->loaded; }));
        runner::Options options;
        options.pass_every = 20ms;
        training = runner::Training::start(*hub, runner::Sessions{}, options);
    }
    void TearDown() override {
        EXPECT_TRUE(workers.stop().empty());
        state::set_player(std::nullopt, std::nullopt);
        state::set_gspro_status(0, "waiting");
        state::set_r10_status(0, "searching");
    }
    // A driver shot delivered to the simulator; it waits in the hub for the result.
    void swing() {
        recorder::Services quiet;
        quiet.alert = [](notify::Alert, std::string_view) {};
        const size_t before = hub->snapshot()->shots.size();
        recorder::record_shot(GsBall{.Speed = 150, .TotalSpin = 2600, .VLA = 12}, std::nullopt, std::nullopt, true,
                              ++number, false, quiet);
        ASSERT_TRUE(eventually([&] { return hub->snapshot()->shots.size() == before + 1; }));
        ASSERT_FALSE(hub->snapshot()->shots.back().settled);
    }
    void start() {
        training->send(runner::Command::start({"DR", "W3"}, 3));
        ASSERT_TRUE(eventually([&] {
            const auto v = training->view();
            return v.session && !v.session->paused && v.session->rows[0].count == 0;
        }));
    }
    uint32_t driver_count() const {
        const auto v = training->view();
        return v.session ? v.session->rows[0].count : 0;
    }
};

TEST_F(SettleWait, FinishRightAfterTheLastBallCountsIt) {
    test_support::LogMark mark("finish waits");
    ASSERT_NO_FATAL_FAILURE(start());
    swing();
    swing();
    clk.advance(6s);
    ASSERT_TRUE(eventually([&] { return driver_count() == 2; }));
    swing();
    clk.advance(1500ms);
    training->send(runner::Command::of(Kind::Finish));
    ASSERT_TRUE(eventually([&] {
        const auto v = training->view();
        return v.session && v.session->finishing;
    }));
    swing();  // hit after FINISH: never a member
    clk.advance(4500ms);
    ASSERT_TRUE(eventually([&] { return training->sessions()->size() == 1; }));
    EXPECT_EQ(training->sessions()->front().members.size(), 3u);
    ASSERT_TRUE(eventually([&] { return training->view().report != nullptr; }));
    const auto report = training->view().report;
    ASSERT_FALSE(report->rows.empty());
    EXPECT_EQ(report->rows[0].code, "DR");
    EXPECT_TRUE(report->rows[0].session.stats) << "not enough shots";
    const auto lines = mark.lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.ends_with("Gapping session: finished, 3 shots"); }),
              lines.end());
}

TEST_F(SettleWait, PauseRightAfterABallCountsItButNotTheBallsWhilePaused) {
    ASSERT_NO_FATAL_FAILURE(start());
    swing();
    clk.advance(1500ms);
    training->send(runner::Command::of(Kind::Pause));
    ASSERT_TRUE(eventually([&] {
        const auto v = training->view();
        return v.session && v.session->pausing && !v.session->paused;
    }));
    clk.advance(4500ms);
    ASSERT_TRUE(eventually([&] {
        const auto v = training->view();
        return v.session && v.session->paused && !v.session->pausing;
    }));
    EXPECT_EQ(driver_count(), 1u);

    swing();  // while paused
    clk.advance(6s);
    ASSERT_TRUE(eventually([&] { return hub->snapshot()->shots.back().settled; }));
    training->send(runner::Command::of(Kind::Resume));
    ASSERT_TRUE(eventually([&] {
        const auto v = training->view();
        return v.session && !v.session->paused;
    }));
    swing();
    clk.advance(6s);
    ASSERT_TRUE(eventually([&] { return driver_count() == 2; }));
    training->send(runner::Command::of(Kind::Finish));
    ASSERT_TRUE(eventually([&] { return training->sessions()->size() == 1; }));
    const auto& members = training->sessions()->front().members;
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].shot_number, number - 2);
    EXPECT_EQ(members[1].shot_number, number);
}

// A shot the hub no longer waits for and never settles holds FINISH for the settle delay at most:
// by then every shot hit before the press has settled, unless the hub lost it.
TEST_F(SettleWait, AShotThatNeverSettlesHoldsFinishForTheSettleDelayAtMost) {
    test_support::LogMark mark("never settles");
    ASSERT_NO_FATAL_FAILURE(start());
    swing();
    clk.advance(6s);
    ASSERT_TRUE(eventually([&] { return driver_count() == 1; }));
    swing();
    hub->with_state([](premium::hub::HubState& s) { s.awaiting.clear(); });
    clk.advance(1500ms);
    training->send(runner::Command::of(Kind::Finish));
    ASSERT_TRUE(eventually([&] {
        const auto v = training->view();
        return v.session && v.session->finishing;
    }));
    clk.advance(5999ms);
    std::this_thread::sleep_for(100ms);  // several passes of the runner
    EXPECT_TRUE(training->view().session) << "finished before the settle delay";
    clk.advance(1ms);
    ASSERT_TRUE(eventually([&] { return training->sessions()->size() == 1; }));
    EXPECT_EQ(training->sessions()->front().members.size(), 1u);
    EXPECT_FALSE(hub->snapshot()->shots.back().settled);
    const auto lines = mark.lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) {
                               return l.ends_with("Gapping session: no longer waiting; shots left out unsettled: 1");
                           }),
              lines.end());
}

}  // namespace
