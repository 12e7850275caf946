#include "premium/session/runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/history/history.h"
#include "core/state/state.h"
#include "core/thread/thread.h"
#include "support/eventually.h"
#include "support/events.h"
#include "support/log_mark.h"
#include "support/temp_home.h"

using namespace kestrin;
using namespace std::chrono_literals;
using namespace premium::session;
using namespace premium::session::runner;
using premium::hub::HubState;
using Kind = Command::Kind;

namespace {

const std::string TIME = "2026-10-19T18:10:00+02:00";

bool logged(const std::vector<std::string>& lines, std::string_view text) {
    for (const auto& l : lines)
        if (l.ends_with(text)) return true;
    return false;
}

// A runner over a hub state the test drives; take-backs exclude the shot in that hub state, as
// the recorder's change event would.
class RunnerTest : public ::testing::Test {
protected:
    test_support::TempHome home;
    HubState hub{true, 6s};
    clock::Instant now = clock::Instant{} + 100s;
    uint32_t next = 1;
    bool exclude_fails = false;
    std::vector<uint32_t> excluded;
    Runner runner = fresh();

    Runner fresh() {
        return Runner::restore(premium::files::read_jsonl<Record>(JOURNAL),
                               [this](std::string_view time, uint32_t n) -> std::expected<void, std::string> {
                                   if (exclude_fails) return std::unexpected(std::string("disk full"));
                                   excluded.push_back(n);
                                   history::ShotRecord r = *hub.snapshot->shots[hub.find({time, n}).value()].record;
                                   r.excluded = true;
                                   hub.apply(events::ShotChanged{r}, now);
                                   return {};
                               });
    }
    void SetUp() override { hub.load({}); }

    // A delivered shot: waits for the simulator's result while the link is up.
    uint32_t hit(std::optional<std::string> club, bool delivered = true) {
        history::ShotRecord r;
        r.time = TIME;
        r.shot_number = next;
        r.club_code = std::move(club);
        r.delivered = delivered;
        r.ball = GsBall{.Speed = 100, .TotalSpin = 7000, .VLA = 20};
        hub.apply(events::ShotRecorded{r, false}, now);
        return next++;
    }
    void result(uint32_t n, double carry) {
        hub.apply(events::SimResult{GsproResult{carry, carry + 5, 0, 25, 45, std::nullopt}, events::ShotId{TIME, n}}, now);
    }
    void pass(uint8_t link = 2) { runner.advance(*hub.snapshot, link, now); runner.refresh_report(*hub.snapshot); }
    void command(Command c, uint8_t link = 2) { runner.execute(c, *hub.snapshot, link, now); pass(link); }
    View view() const { return runner.view(*hub.snapshot); }
    std::string journal_text() const {
        return test_support::read_file(home.data() / "premium" / "gapping-sessions.jsonl").value_or("");
    }
};

TEST_F(RunnerTest, ShotsAreTakenInHubOrderOnceEachSettles) {
    command(Command::start({"DR", "I7"}, 3));
    const uint32_t a = hit("DR"), b = hit("DR");
    result(b, 200);
    pass();
    EXPECT_TRUE(runner.session()->members.empty());  // b waits behind a
    EXPECT_EQ(view().session->take_back, TakeBackState::Ready);
    result(a, 210);
    pass();
    EXPECT_EQ(runner.session()->members.size(), 2u);
    const View v = view();
    EXPECT_EQ(v.last, (Outcome{Outcome::Kind::Counted, "DR"}));
    EXPECT_EQ(v.last_carry, 200.0);
    EXPECT_EQ(v.session->carries.at("DR"), (std::vector<double>{210, 200}));
    ASSERT_EQ(v.session->last_shots.size(), 2u);
    EXPECT_EQ(v.session->last_shots[0].shot_number, b);
    EXPECT_EQ(v.session->rows, (std::vector<ClubRow>{{"DR", 2, false}, {"I7", 0, false}}));
    EXPECT_EQ(v.session->asked, "DR");
    EXPECT_EQ(v.session->take_back, TakeBackState::Ready);
}

TEST_F(RunnerTest, CommandsBeforeTheHistoryIsLoadedAreDroppedButPauseAndFinishRun) {
    HubState loading(true, 6s);
    runner.execute(Command::start({"DR"}, 5), *loading.snapshot, 2, now);
    EXPECT_FALSE(runner.session());
    runner.execute(Command::start({"DR"}, 5), *hub.snapshot, 2, now);
    runner.execute(Command::of(Kind::Pause), *loading.snapshot, 2, now);
    EXPECT_TRUE(runner.session()->paused);
    runner.execute(Command::of(Kind::Resume), *loading.snapshot, 2, now);
    EXPECT_TRUE(runner.session()->paused);
    // An empty bag starts nothing.
    runner.execute(Command::of(Kind::Finish), *loading.snapshot, 2, now);
    runner.execute(Command::start({}, 5), *hub.snapshot, 2, now);
    EXPECT_FALSE(runner.session());
}

// A session back after a restart is drawn from the hub's shots: before the hub has loaded the
// history (a shot recorded since may already be in) its view holds what the session knows and
// none of the counts, shots or clubs, which would read as a bag just begun; the loaded hub gives
// the history's.
TEST_F(RunnerTest, BeforeTheHistoryIsLoadedASessionViewHasNoCountsShotsOrClubs) {
    command(Command::start({"DR", "I7"}, 3));
    hit("DR", false);
    hit("DR", false);
    pass();
    const std::vector<ClubRow> counted{{"DR", 2, false}, {"I7", 0, false}};
    ASSERT_EQ(view().session->rows, counted);
    std::vector<history::ShotRecord> history;
    for (const auto& shot : hub.snapshot->shots) history.push_back(*shot.record);

    Runner again = fresh();
    const HubState empty(true, 6s);
    HubState loading(true, 6s);
    history::ShotRecord live = history.back();
    live.shot_number = 99;
    loading.apply(events::ShotRecorded{live, false}, now);
    for (const auto* snap : {empty.snapshot.get(), loading.snapshot.get()}) {
        const View v = again.view(*snap);
        EXPECT_FALSE(v.loaded);
        ASSERT_TRUE(v.session);
        EXPECT_EQ(v.session->n, 3u);
        EXPECT_TRUE(v.session->paused);
        EXPECT_TRUE(v.session->rows.empty());
        EXPECT_TRUE(v.session->last_shots.empty());
        EXPECT_TRUE(v.session->carries.empty());
        EXPECT_EQ(v.session->asked, std::nullopt);
        EXPECT_EQ(v.session->take_back, TakeBackState::None);
    }

    loading.load(history);
    const View v = again.view(*loading.snapshot);
    EXPECT_TRUE(v.loaded);
    ASSERT_TRUE(v.session);
    EXPECT_EQ(v.session->rows, counted);
    EXPECT_EQ(v.session->last_shots.size(), 2u);
    EXPECT_EQ(v.session->asked, "DR");
}

TEST_F(RunnerTest, LostLinkPausesAndShotsDuringThePauseNeverCount) {
    test_support::LogMark mark("lost link");
    command(Command::start({"DR"}, 3));
    pass(1);
    EXPECT_TRUE(runner.session()->paused);
    EXPECT_TRUE(logged(mark.lines(), "Gapping session: paused, the R10 or GSPro is lost"));
    EXPECT_EQ(view().link, 1);
    EXPECT_FALSE(view().linked);
    hit("DR", false);
    command(Command::of(Kind::Resume), 0);
    EXPECT_TRUE(runner.session()->paused);
    command(Command::of(Kind::Resume), 2);
    EXPECT_FALSE(runner.session()->paused);
    const uint32_t counted = hit("DR", false);
    pass();
    EXPECT_EQ(runner.session()->members, (std::vector<MemberKey>{{TIME, counted}}));
    const std::string id = runner.session()->id;
    EXPECT_NE(journal_text().find("{\"kind\":\"pause\",\"session\":\"" + id + "\"}\n{\"kind\":\"resume\""),
              std::string::npos);
}

TEST_F(RunnerTest, TakeBackWaitsForTheShotToSettleThenExcludesIt) {
    test_support::LogMark mark("take back");
    command(Command::start({"DR"}, 3));
    result(hit("DR"), 200);
    pass();
    const uint32_t n = hit("DR");
    command(Command::of(Kind::TakeBack));
    EXPECT_EQ(view().session->take_back, TakeBackState::Waiting);
    command(Command::of(Kind::TakeBack));  // a second one while one waits is dropped
    EXPECT_TRUE(logged(mark.lines(), "Gapping session: take-back waits for the shot to settle"));
    result(n, 190);
    // The shot settles and counts: it is excluded in the history, and the key waits until the hub
    // shows it excluded.
    runner.advance(*hub.snapshot, 2, now);
    EXPECT_EQ(excluded, std::vector<uint32_t>{n});
    EXPECT_TRUE(logged(mark.lines(),
                       fmt::format("Gapping session: shot #{} taken back; before: DR 2/3; after: DR 1/3", n)));
    EXPECT_FALSE(view().last);
    pass();
    EXPECT_TRUE(logged(mark.lines(), fmt::format("Gapping session: shot #{} shown excluded; DR 1/3", n)));
    EXPECT_TRUE(runner.session()->taken_back_keys.empty());
    EXPECT_TRUE(view().session->last_shots[0].struck);
}

// PAUSE pressed while the last ball waits for the simulator: the session runs on for the balls hit
// before it, and the commands sent meanwhile follow in their order; the journal holds the member
// before the pause, as if PAUSE had come after the ball settled.
TEST_F(RunnerTest, CommandsBehindAHeldPauseKeepTheirOrder) {
    command(Command::start({"DR"}, 3));
    const uint32_t a = hit("DR");
    command(Command::of(Kind::Pause));
    EXPECT_FALSE(runner.session()->paused);
    EXPECT_TRUE(view().session->pausing);
    const uint32_t after = hit("DR");  // hit after PAUSE
    result(after, 230);
    command(Command::of(Kind::TakeBack));
    command(Command::of(Kind::Finish));
    EXPECT_TRUE(view().session->finishing);
    EXPECT_TRUE(excluded.empty());
    result(a, 210);
    pass();
    // Taken, then paused, then taken back (the newest member), then ended.
    EXPECT_FALSE(runner.session());
    EXPECT_EQ(excluded, std::vector<uint32_t>{a});
    const std::vector<Record>& records = runner.records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<Start>(records[0].v));
    EXPECT_EQ(std::get<Member>(records[1].v).shot_number, a);
    EXPECT_TRUE(std::holds_alternative<Pause>(records[2].v));
    EXPECT_TRUE(std::holds_alternative<End>(records[3].v));
    EXPECT_EQ(runner.finished()->front().members, (std::vector<MemberKey>{{TIME, a}}));
}

// FINISH held for the last ball while the launch monitor goes (the player packs up): the session
// does not pause meanwhile, takes the ball when it settles and ends with it.
TEST_F(RunnerTest, AHeldFinishOutlastsALostLaunchMonitor) {
    command(Command::start({"DR"}, 3));
    const uint32_t a = hit("DR");
    command(Command::of(Kind::Finish), 0);
    pass(0);
    ASSERT_TRUE(runner.session());
    EXPECT_FALSE(runner.session()->paused);
    result(a, 210);
    pass(0);
    EXPECT_FALSE(runner.session());
    ASSERT_EQ(runner.finished()->size(), 1u);
    EXPECT_EQ(runner.finished()->front().members, (std::vector<MemberKey>{{TIME, a}}));
}

TEST_F(RunnerTest, TakeBackOfAShotWithoutClubDoesNothing) {
    command(Command::start({"DR"}, 3));
    hit("DR", false);
    hit(std::nullopt, false);
    pass();
    EXPECT_EQ(view().session->take_back, TakeBackState::NoClub);
    command(Command::of(Kind::TakeBack));
    EXPECT_TRUE(excluded.empty());
    // A failing history change leaves the session and says so.
    hit("DR", false);
    pass();
    exclude_fails = true;
    command(Command::of(Kind::TakeBack));
    EXPECT_TRUE(view().session->take_back_failed);
    EXPECT_EQ(view().session->rows[0].count, 2u);
    hit("DR", false);
    pass();
    EXPECT_FALSE(view().session->take_back_failed);
}

TEST_F(RunnerTest, FinishShowsTheResultBesideThePreviousSession) {
    command(Command::of(Kind::Finish));
    command(Command::start({"DR"}, 3));
    command(Command::of(Kind::Finish));
    EXPECT_TRUE(view().empty_finish);
    EXPECT_FALSE(view().report);
    EXPECT_TRUE(runner.finished()->empty());

    for (double carry : {200, 210}) {
        command(Command::start({"DR"}, 3));
        for (int i = 0; i < 3; ++i) result(hit("DR"), carry);
        pass();
        command(Command::of(Kind::Finish));
    }
    const View v = view();
    ASSERT_TRUE(v.report);
    EXPECT_FALSE(v.empty_finish);
    EXPECT_EQ(v.report->session.number, 2u);
    ASSERT_TRUE(v.report->earlier);
    EXPECT_EQ(v.report->earlier->number, 1u);
    ASSERT_EQ(v.report->rows.size(), 1u);
    EXPECT_EQ(v.report->rows[0].session.stats->carry.median, 210);
    EXPECT_EQ(v.report->rows[0].earlier->stats->carry.median, 200);
    EXPECT_EQ(v.report->rows[0].all.shots, 6u);
    // The same inputs keep the same report.
    pass();
    EXPECT_EQ(view().report, v.report);
    command(Command::of(Kind::Show, 1));
    EXPECT_FALSE(view().report->earlier);
    command(Command::of(Kind::CompareWith, 2));
    EXPECT_EQ(view().report->earlier->number, 2u);
    command(Command::of(Kind::Back));
    EXPECT_FALSE(view().report);
    command(Command::of(Kind::Show, 0));  // ended without members: not listed
    EXPECT_FALSE(view().report);
}

TEST_F(RunnerTest, UnwrittenRecordsAreKeptAndAppendedInOrderWhenTheDiskRecovers) {
    test_support::LogMark mark("journal");
    const auto journal_path = home.data() / "premium" / "gapping-sessions.jsonl";
    std::filesystem::create_directories(journal_path);  // a folder where the journal must be
    command(Command::start({"DR"}, 3));
    hit("DR", false);
    pass();
    command(Command::of(Kind::Finish));
    EXPECT_TRUE(view().in_memory);
    EXPECT_EQ(runner.unwritten(), 3u);
    size_t lines = 0;
    for (const auto& l : mark.lines()) lines += l.find("gapping-sessions.jsonl can't be written") != std::string::npos;
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(runner.finished()->size(), 1u);  // the session ended in memory all the same

    std::filesystem::remove(journal_path);
    command(Command::start({"I7"}, 3));
    EXPECT_EQ(runner.unwritten(), 0u);
    EXPECT_FALSE(view().in_memory);
    auto back = premium::files::read_jsonl<Record>(JOURNAL);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 4u);
    EXPECT_TRUE(std::holds_alternative<Start>((*back)[0].v));
    EXPECT_TRUE(std::holds_alternative<Member>((*back)[1].v));
    EXPECT_TRUE(std::holds_alternative<End>((*back)[2].v));
    EXPECT_EQ(std::get<Start>((*back)[3].v).codes, std::vector<std::string>{"I7"});
    // After a restart the first session is finished, not back as paused.
    Runner again = fresh();
    EXPECT_EQ(again.finished()->size(), 1u);
    EXPECT_EQ(again.session()->codes, std::vector<std::string>{"I7"});
}

TEST_F(RunnerTest, RestoreComesBackPausedOrInMemory) {
    test_support::LogMark mark("restore");
    command(Command::start({"DR"}, 3));
    hit("DR", false);
    hit("DR", false);
    pass();
    Runner again = fresh();
    ASSERT_TRUE(again.session());
    EXPECT_TRUE(again.session()->paused);
    EXPECT_TRUE(logged(mark.lines(), "Gapping session: back after the restart, paused, 2 shots"));

    std::filesystem::remove(home.data() / "premium" / "gapping-sessions.jsonl");
    std::filesystem::create_directories(home.data() / "premium" / "gapping-sessions.jsonl");
    Runner unreadable = fresh();
    EXPECT_FALSE(unreadable.session());
    EXPECT_TRUE(unreadable.view(*hub.snapshot).in_memory);
    EXPECT_TRUE(logged(mark.lines(), "Premium: gapping-sessions.jsonl can't be read (is a directory); a session runs in memory"));
}

// In demo mode no shot is in the history file: a take-back changes the session's shot and
// announces it, so the hub and the session see it excluded.
TEST(ExcludeShot, DemoShotIsChangedInTheSessionAndAnnounced) {
    test_support::TempHome home;
    history::PERSIST.store(false);
    auto rx = events::subscribe();
    const auto r = state::add_shot(true, GsBall{.Speed = 100}, std::nullopt, std::nullopt, 424242, std::nullopt, false);
    EXPECT_TRUE(exclude_shot(r.time, r.shot_number));
    const auto changed = test_support::drain_of<events::ShotChanged>(rx);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_TRUE(changed[0].record->excluded);
    EXPECT_TRUE(state::find_session_shot(r.time, r.shot_number)->excluded);
    EXPECT_FALSE(std::filesystem::exists(home.data() / "shots.jsonl"));
    EXPECT_FALSE(exclude_shot(r.time, 424243));
    history::PERSIST.store(true);
}

TEST(RunnerText, ProgressLine) {
    premium::hub::Shots shots;
    auto s = Session::start("id", 10, {"DR", "W3", "I7"}, 0).first;
    for (uint32_t i = 0; i < 3; ++i) {
        history::ShotRecord r;
        r.time = TIME;
        r.shot_number = i;
        r.club_code = "DR";
        shots.push_back({r, true});
        s.on_settled(shots[i], shots);
    }
    s.skipped.push_back("W3");
    EXPECT_EQ(progress_text(s, shots), "DR 3/10, W3 0/10 skipped, I7 0/10");
}

// The program ends while the session thread is busy with a pass and commands wait in its channel:
// they still run and are journalled before the thread returns.
TEST(RunnerThread, CommandsSentJustBeforeTheEndAreRunAndJournalled) {
    test_support::TempHome home;
    premium::hub::Hub hub{HubState(true, 6s)};
    hub.with_state([](HubState& s) { s.load({}); });
    std::atomic<bool> hold{false}, held{false};
    Options options;
    options.pass_every = 20ms;
    // Once `hold` is set, a pass stays in its link check until the end is requested.
    options.link = [&] {
        if (hold.load()) {
            held = true;
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock lock(m);
            cv.wait(lock, thread::this_stop(), [] { return false; });
        }
        return uint8_t{2};
    };
    thread::Group workers;
    std::optional<Training> training;
    {
        thread::Scope scope(workers);
        training = Training::start(hub, Sessions{}, options);
    }
    training->send(Command::start({"DR"}, 3));
    ASSERT_TRUE(test_support::eventually([&] { return training->view().session.has_value(); }));
    hold = true;
    ASSERT_TRUE(test_support::eventually([&] { return held.load(); }));
    training->send(Command::of(Kind::Pause));
    training->send(Command::of(Kind::Finish));
    EXPECT_TRUE(workers.stop().empty());

    auto back = premium::files::read_jsonl<Record>(JOURNAL);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 3u);
    EXPECT_TRUE(std::holds_alternative<Start>((*back)[0].v));
    EXPECT_TRUE(std::holds_alternative<Pause>((*back)[1].v));
    EXPECT_TRUE(std::holds_alternative<End>((*back)[2].v));
    // After a restart the session is finished, not back as paused.
    Runner again = Runner::restore(std::move(back));
    EXPECT_FALSE(again.session());
}

}  // namespace
