/*
 * Exercises the process-wide state through its free functions and then reads the outcome back,
 * either as a snapshot such as session_shots or directly under state::lock(). Shots enter by
 * add_shot, or are pushed straight into the session where a test needs a known time. Since earlier
 * tests leave their data behind, most checks compare against counts and revisions read beforehand,
 * or index from the end of the session. Time and shot number together identify a shot when it is
 * looked up, changed or given a simulator result.
 */
#include "core/state/state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/clock/clock.h"
#include "core/events/events.h"
#include "core/timetext/timetext.h"
#include "support/ball.h"
#include "support/env_guard.h"
#include "support/events.h"

using namespace kestrin;

// The state is one process-wide value that nothing resets, so each test uses shot numbers of its
// own and looks only at what it added.
namespace {

using test_support::drain;

using test_support::ball;

// Fills in just the two identity fields and leaves the rest at their defaults, so a later check
// can tell exactly what a change or a simulator result wrote.
history::ShotRecord record(std::string time, uint32_t number) {
    history::ShotRecord r;
    r.time = std::move(time);
    r.shot_number = number;
    return r;
}

}  // namespace

TEST(StateStatus, PublishesOnlyWhenCodeOrTextChanges) {
    state::set_r10_status(1, "Connected");
    state::set_gspro_status(0, "Waiting");
    // Subscribed after the two starting statuses are set, so their events cannot turn up in what
    // drain returns. The calls below then change the text alone, the code alone, and finally both
    // at once, which gives three events.
    auto rx = events::subscribe();

    state::set_r10_status(1, "Connected");  // same: silent
    state::set_r10_status(1, "Connected, arming");
    state::set_r10_status(2, "Connected, arming");
    state::set_gspro_status(0, "Waiting");  // same: silent
    state::set_gspro_status(1, std::string("Connected"));

    const std::vector<events::Event> want = {
        events::R10Status{"Connected, arming", 1},
        events::R10Status{"Connected, arming", 2},
        events::GsproStatus{"Connected", 1},
    };
    EXPECT_EQ(drain(rx), want);
    // The guard lives until the end of the test, so it is taken after the last call into the
    // state.
    auto s = state::lock();
    EXPECT_EQ(s->r10_code, 2);
    EXPECT_EQ(s->r10_status, "Connected, arming");
    EXPECT_EQ(s->gspro_code, 1);
}

TEST(StateShots, AddShotBuildsTheRecordAndKeepsTestShotsOutOfTheSession) {
    clock::ManualClock clk;
    state::set_player(std::string("I7"), std::string("RH"));
    // The session and the delivered count already hold what other tests added, so both are read
    // first and checked below as differences.
    const auto [before, rev_before] = state::session_shots();
    const uint32_t delivered_before = state::lock()->delivered_count;

    GsClub club{90, 0, -3, 1, 2};
    auto rec = state::add_shot(true, ball(120, 14), club, std::nullopt, 1001, std::nullopt, false, clk);
    EXPECT_EQ(rec.shot_number, 1001u);
    EXPECT_EQ(rec.club_code, "I7");
    EXPECT_FALSE(rec.club_gspro);
    EXPECT_TRUE(rec.delivered);
    EXPECT_EQ(rec.club, club);
    EXPECT_FALSE(rec.excluded);
    EXPECT_FALSE(rec.gspro);
    EXPECT_TRUE(timetext::parse_rfc3339(rec.time)) << rec.time;
    // For example 2026-10-21T17:00:00+02:00 is 10 characters of date, the T, 8 of time and 6 of
    // offset, 25 in all. Fractional seconds or a Z in place of the offset would change the length.
    EXPECT_EQ(rec.time.size(), 25u) << rec.time;  // whole seconds and a numeric offset

    // The manual clock moves by this call alone, so clk.now() at the end of the test is still the
    // arrival time of the second shot and not that of the first.
    clk.advance(std::chrono::seconds(5));
    // The argument after the misread marks a test shot. Such a shot comes back excluded and stays
    // out of the session, yet it still raises the delivered count and replaces the last shot.
    auto test = state::add_shot(true, ball(99, 20), std::nullopt, std::nullopt, 1002, history::Misread::Spin, true, clk);
    EXPECT_TRUE(test.excluded);
    EXPECT_EQ(test.misread, history::Misread::Spin);

    const auto [after, rev_after] = state::session_shots();
    // Appending a shot does not move the revision, so an unchanged revision does not mean an
    // unchanged session length.
    EXPECT_EQ(rev_after, rev_before);
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back(), rec);

    auto s = state::lock();
    EXPECT_EQ(s->delivered_count, delivered_before + 2);
    ASSERT_TRUE(s->last_shot);
    EXPECT_EQ(s->last_shot->shot_number, 1002u);
    EXPECT_EQ(s->last_shot->arrived, clk.now());
    EXPECT_EQ(s->last_shot->misread, history::Misread::Spin);
    EXPECT_TRUE(s->last_shot->delivered);
}

TEST(StateShots, UndeliveredShotIsNotCountedAndNoPlayerClubMeansNoCode) {
    state::set_player(std::nullopt, std::nullopt);
    const uint32_t delivered_before = state::lock()->delivered_count;
    auto rec = state::add_shot(false, ball(100, 12), std::nullopt, std::nullopt, 1101, std::nullopt, false);
    EXPECT_FALSE(rec.club_code);
    EXPECT_FALSE(rec.delivered);
    EXPECT_EQ(state::lock()->delivered_count, delivered_before);
    // Both parts of the identity must match: the next two lookups each get one part wrong, first
    // the number and then the time, and find nothing.
    EXPECT_EQ(state::find_session_shot(rec.time, 1101), rec);
    EXPECT_FALSE(state::find_session_shot(rec.time, 1102));
    EXPECT_FALSE(state::find_session_shot("2000-01-01T00:00:00+00:00", 1101));
}

TEST(StateShots, AddShotClearsTheLastResultUntilOneIsStored) {
    GsproResult result{140, 150, 2, 20, 38, 30.0};
    state::set_shot_gspro(std::nullopt, result);
    EXPECT_EQ(state::lock()->last_result, result);
    // The overlay takes its distance to the pin from the last result, here the final field, 30.0.
    // Once add_shot has cleared that result the overlay has no distance either, so the figure of
    // the previous shot is not shown with the new one.
    EXPECT_EQ(state::overlay_snapshot().to_pin, 30.0);

    state::add_shot(true, ball(110, 13), std::nullopt, std::nullopt, 1201, std::nullopt, false);
    EXPECT_FALSE(state::lock()->last_result);
    EXPECT_FALSE(state::overlay_snapshot().to_pin);

    auto pos = state::last_shot_speed_vla();
    ASSERT_TRUE(pos);
    EXPECT_EQ(*pos, std::pair(110.0, 13.0));
}

TEST(StateShots, SimulatorResultGoesToTheNewestShotWithThatIdentityOnly) {
    const std::string t = "2026-10-21T17:00:00+02:00";
    {
        auto s = state::lock();
        // Two records with the same identity, so that the test can tell which of them receives the
        // result.
        s->session.push_back(record(t, 1301));
        s->session.push_back(record(t, 1301));
    }
    const uint64_t rev = state::session_shots().second;
    GsproResult result{200, 220, -5, 30, 42, std::nullopt};
    state::set_shot_gspro(events::ShotId{t, 1301}, result);

    const auto [shots, rev_after] = state::session_shots();
    // Storing a simulator result leaves the revision alone, unlike change_session_shot, even
    // though the record itself has changed.
    EXPECT_EQ(rev_after, rev);
    ASSERT_GE(shots.size(), 2u);
    EXPECT_EQ(shots[shots.size() - 1].gspro, result);
    EXPECT_FALSE(shots[shots.size() - 2].gspro);
    EXPECT_EQ(state::lock()->last_result, result);

    // Without an identity only the last result changes.
    GsproResult other{100, 110, 1, 10, 30, std::nullopt};
    state::set_shot_gspro(std::nullopt, other);
    EXPECT_EQ(state::session_shots().first, shots);
    EXPECT_EQ(state::lock()->last_result, other);
}

TEST(StateShots, ChangeAppliesToEveryMatchAndAlwaysBumpsTheRevision) {
    const std::string t = "2026-10-21T18:00:00+02:00";
    {
        auto s = state::lock();
        s->session.push_back(record(t, 1401));
        s->session.push_back(record(t, 1402));
        s->session.push_back(record(t, 1401));
    }
    const uint64_t rev = state::session_shots().second;
    // Unlike a simulator result, which goes to one record, an exclusion reaches both records
    // numbered 1401 and skips the 1402 between them. The two matches are handled by one call and
    // raise the revision by one, not two.
    state::change_session_shot(t, 1401, history::ShotChange{history::ShotChange::Exclude{true}});
    const auto [shots, rev1] = state::session_shots();
    EXPECT_EQ(rev1, rev + 1);
    // Positions are counted from the end because the session may begin with shots of other tests:
    // n - 3 and n - 1 are number 1401, n - 2 is 1402. Changes add no shots, so n stays valid to
    // the end of the test.
    const size_t n = shots.size();
    EXPECT_TRUE(shots[n - 3].excluded);
    EXPECT_FALSE(shots[n - 2].excluded);
    EXPECT_TRUE(shots[n - 1].excluded);

    // No shot is numbered 9999, so the records stay equal while the revision still goes up.
    state::change_session_shot(t, 9999, history::ShotChange{history::ShotChange::Club{"PW"}});
    const auto [same, rev2] = state::session_shots();
    EXPECT_EQ(rev2, rev + 2);
    EXPECT_EQ(same, shots);

    state::change_session_shot(t, 1402, history::ShotChange{history::ShotChange::Club{"PW"}});
    const auto corrected = state::session_shots().first;
    EXPECT_EQ(corrected[n - 2].club_code, "PW");
    // A corrected club leaves an empty string here, whereas a record fresh from add_shot has no
    // value at all. Code that tests for presence will treat the two differently.
    EXPECT_EQ(corrected[n - 2].club_gspro, "");
    EXPECT_FALSE(corrected[n - 1].club_code);
}

TEST(StateShots, MatcherIsOfferedTheFiveNewestShotsNewestFirst) {
    const std::string t = "2026-10-21T19:00:00+02:00";
    {
        auto s = state::lock();
        // Seven shots are two more than the matcher is offered, and they push the shots of other
        // tests out of its reach. The expected list therefore runs from 1507 down to 1503.
        for (uint32_t n = 1501; n <= 1507; ++n) s->session.push_back(record(t, n));
    }
    std::vector<uint32_t> offered;
    std::string text_seen;
    // This matcher accepts any shot, the sixth-newest (1502) included, so offering it would show.
    auto result = state::match_recent_shot("{\"Carry\":1}", [&](const std::vector<history::ShotRecord>& shots,
                                                                 std::string_view text) -> std::optional<state::ShotMatch> {
        text_seen = text;
        for (const auto& r : shots) offered.push_back(r.shot_number);
        for (const auto& r : shots)
            if (r.shot_number == 1502) return state::ShotMatch{{r.time, r.shot_number}, GsproResult{}};
        return std::nullopt;
    });
    EXPECT_EQ(offered, (std::vector<uint32_t>{1507, 1506, 1505, 1504, 1503}));
    EXPECT_EQ(text_seen, "{\"Carry\":1}");
    EXPECT_FALSE(result);

    auto hit = state::match_recent_shot("x", [](const std::vector<history::ShotRecord>& shots, std::string_view) {
        // Index 1 is the second newest shot, 1506, because the list arrives newest first. The
        // identity that the matcher chooses is handed back as the first member of the match.
        return std::optional<state::ShotMatch>(state::ShotMatch{{shots[1].time, shots[1].shot_number}, GsproResult{1}});
    });
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->first, (events::ShotId{t, 1506}));
}

TEST(StateUpdate, ReleaseAndStatusAreStoredSeparately) {
    state::set_update_checking();
    EXPECT_EQ(state::lock()->update_status, update::CheckStatus::checking());
    state::set_update(update::Release{"2.1.0", "https://example.org/2.1.0"});
    state::set_update_status(update::CheckStatus::available());
    {
        // The block ends the guard before set_update_checking is called below.
        auto s = state::lock();
        EXPECT_EQ(s->release, (update::Release{"2.1.0", "https://example.org/2.1.0"}));
        EXPECT_EQ(s->update_status, update::CheckStatus::available());
    }
    state::set_update_checking();
    EXPECT_TRUE(state::lock()->release);  // kept until the result arrives
    // Clearing removes the release and leaves the status to its own setter, so a failed check is
    // recorded by two calls: this one and the one that carries the error text.
    state::clear_update();
    state::set_update_status(update::CheckStatus::failed("timeout"));
    auto s = state::lock();
    EXPECT_FALSE(s->release);
    EXPECT_EQ(s->update_status->error, "timeout");
}

TEST(StateLog, RingKeepsTheNewest400Lines) {
    for (int i = 1; i <= 401; ++i) state::push_log("ring line " + std::to_string(i));
    const auto lines = state::log_lines();
    ASSERT_EQ(lines.size(), state::LOG_CAPACITY);
    EXPECT_EQ(lines.front(), "ring line 2");
    EXPECT_EQ(lines.back(), "ring line 401");
    state::push_log("one more");
    const auto more = state::log_lines();
    ASSERT_EQ(more.size(), 400u);
    EXPECT_EQ(more.front(), "ring line 3");
    EXPECT_EQ(more.back(), "one more");
}

TEST(StateLog, LinesAreMaskedWhoeverStoresThem) {
    // Set before the line is pushed, since the expected ~ stands for this home directory.
    test_support::EnvGuard home("HOME", "/home/tester");
    state::push_log("Saved /home/tester/shots.jsonl for a@b.com");
    EXPECT_EQ(state::log_lines().back(), "Saved ~/shots.jsonl for <email>");
}

TEST(StateReaders, InitialStatusTextsAndSnapshots) {
    // The initial texts are visible only until the first status is set; check the default record.
    state::State fresh;
    EXPECT_EQ(fresh.r10_status, "Searching for R10 \u2026");
    EXPECT_EQ(fresh.gspro_status, "Waiting for GSPro \u2026");
    EXPECT_EQ(fresh.log.size(), 0u);

    state::set_player(std::string("W3"), std::nullopt);
    // The temporary guard ends with this statement, so the lock is free again for the readers that
    // follow.
    state::lock()->battery = 80;
    const auto [shots, club] = state::session_and_club();
    EXPECT_EQ(club, "W3");
    EXPECT_EQ(shots, state::session_shots().first);
    const auto snap = state::overlay_snapshot();
    EXPECT_EQ(snap.player_club, "W3");
    EXPECT_EQ(snap.battery, 80);
}
