/*
 * Follows shots through the recorder and checks each place one can reach: the session in memory,
 * the history file, the event channel, the log and the alert callback. The misread check is tested
 * on its own with a table; the other tests use a fixture whose record() sends a shot in and
 * returns the record announced for it. That record's time and number then identify the shot for
 * corrections and simulator results, which must agree in session, file and events. The session,
 * the history switch and the HOME variable belong to the whole process, so the fixture resets them
 * around each test.
 */
#include "core/recorder/recorder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/events/events.h"
#include "core/files/files.h"
#include "core/history/history.h"
#include "core/settings/settings.h"
#include "core/state/state.h"
#include "support/events.h"
#include "support/temp_home.h"

using namespace kestrin;
using history::Misread;
using history::ShotChange;
using history::ShotRecord;
namespace fs = std::filesystem;

namespace {

// Ordered comparisons with NaN are false, so a range check written as "below the minimum or above
// the maximum" would let it through. The launch row in the misread table demands that it is
// rejected.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// These values lie within the misread limits, so a test that changes one field knows that this
// field decides. The spin parts roughly agree with the whole: 4990 and 170 combine to about 4993
// rpm, at an axis of about 2 degrees.
GsBall ball(double speed = 100.0) {
    return GsBall{.Speed = speed, .SpinAxis = 2.0, .TotalSpin = 5000, .BackSpin = 4990, .SideSpin = 170,
                  .HLA = 1.0, .VLA = 15.0};
}

// Both speeds get the same value, so the smash factor is the ball speed divided by this number
// whichever of the two is used: ball() with club(70) gives 100 / 70, about 1.43.
GsClub club(double speed) {
    return GsClub{.Speed = speed, .SpeedAtImpact = speed, .AngleOfAttack = -2, .FaceToTarget = 0.5, .Path = 1};
}

// Shot numbers unique in this binary, so session shots of earlier tests never match.
uint32_t next_number() {
    // Lives as long as the process, so the count goes on from test to test. The first number
    // handed out is 70001, well away from the 0 that test shots use here.
    static uint32_t n = 70'000;
    return ++n;
}

// Owns its text, because the callback receives only a string_view, which need not outlive the
// call.
struct Alerted {
    notify::Alert kind;
    std::string text;
};

// A temporary HOME with the history file in it, history writes on, an event subscription and a
// fake notification sink.
class Recorder : public ::testing::Test {
protected:
    // The subscription comes last, so a test's receiver starts out without events from before the
    // test.
    void SetUp() override {
        history::PERSIST = true;
        // Shots other tests of this process left in the session (not-delivered ones are numbered
        // 0) could match the one a test looks for.
        state::lock()->session.clear();
        services_.alert = [this](notify::Alert kind, std::string_view text) {
            alerts_.push_back({kind, std::string(text)});
        };
        events_ = events::subscribe();
    }
    void TearDown() override {
        // Tests of demo mode switch this global off. Turning it on here as well keeps the change
        // from reaching tests outside this fixture.
        history::PERSIST = true;
    }

    // Dereferences the folder without checking it, so call this only while HOME is set. Tests that
    // unset HOME do so after their last look at the file.
    fs::path file() const { return *settings::Settings::data_dir() / "shots.jsonl"; }
    // A file that can't be read yields a marker text instead of an error, so a before-and-after
    // comparison fails visibly if the file disappears in between.
    std::string read_file() const { return files::read_all(file()).value_or("<missing>"); }

    // Records a shot and returns the record announced for it.
    ShotRecord record(const GsBall& b, std::optional<GsClub> c, bool delivered, uint32_t number, bool test = false) {
        recorder::record_shot(b, c, Tempo{0.8, 0.27}, delivered, number, test, services_);
        // ASSERT_ macros return void and can't be used in a function that returns a record. The
        // count is therefore only expected, and at() throws if no event came, which ends the test
        // instead of reading past the end.
        auto recorded = take<events::ShotRecorded>();
        EXPECT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded.at(0).test, test);
        return *recorded.at(0).record;
    }

    // Takes events out of the receiver, so a second call for the same type returns only what was
    // sent in between. Tests also call it and ignore the result to discard earlier events.
    template <class E>
    std::vector<E> take() { return test_support::drain_of<E>(events_); }

    static bool logged(std::string_view message) {
        // Only the end of a line is compared. What stands before the tag doesn't matter, but the
        // message must match through its last character.
        const std::string tail = "[GSPro] " + std::string(message);
        for (const auto& l : state::log_lines())
            if (l.ends_with(tail)) return true;
        return false;
    }

    // Looks a shot up by time and number together, the same pair that corrections use. The result
    // is empty when the session has no such shot.
    static std::optional<ShotRecord> in_session(const ShotRecord& r) {
        return state::find_session_shot(r.time, r.shot_number);
    }

    // Declared first and so destroyed last: the temporary home outlives the other members.
    test_support::TempHome home_{"kestrin-recorder"};
    recorder::Services services_;
    std::vector<Alerted> alerts_;
    channel::Receiver<events::Event> events_;
};

}  // namespace

// ---- Misread check ------------------------------------------------------------------------------

TEST(RecorderMisread, FirstFailingCheckAboveFortyMphDecides) {
    struct Case {
        const char* name;
        GsBall ball;
        std::optional<GsClub> club;
        // Empty means that the shot passes.
        std::optional<Misread> want;
    };
    // Starts from the plausible ball and applies one edit, so a row names only the fields that
    // matter to it.
    auto with = [](auto edit) {
        GsBall b = ball();
        edit(b);
        return b;
    };
    // The limits themselves pass and the first value beyond them fails: 13000 rpm is accepted and
    // 13000.5 is not. Checking starts at 40 mph inclusive, which is why 200 rpm counts at 40 but
    // not at 39.9. Where two checks fail, the earlier one is reported: 250 rpm with a launch of 70
    // gives Spin. Smash is ball speed over club speed, so 158 / 100 = 1.58 passes and 159 / 100
    // fails; with no club, or a club speed of 0, there is no ratio to judge.
    const std::vector<Case> cases = {
        {"plausible shot", ball(), club(70), std::nullopt},
        {"39.9 mph is never checked", with([](GsBall& b) { b.Speed = 39.9, b.TotalSpin = 200; }), {}, std::nullopt},
        {"40 mph with 200 rpm", with([](GsBall& b) { b.Speed = 40, b.TotalSpin = 200; }), {}, Misread::Spin},
        {"spin above 13000", with([](GsBall& b) { b.TotalSpin = 13000.5; }), {}, Misread::Spin},
        {"spin 13000 passes", with([](GsBall& b) { b.TotalSpin = 13000; }), {}, std::nullopt},
        {"spin wins over launch", with([](GsBall& b) { b.TotalSpin = 250, b.VLA = 70; }), {}, Misread::Spin},
        {"launch above 60", with([](GsBall& b) { b.VLA = 60.1; }), {}, Misread::Launch},
        {"launch -10 passes", with([](GsBall& b) { b.VLA = -10; }), {}, std::nullopt},
        {"launch 60 passes", with([](GsBall& b) { b.VLA = 60; }), {}, std::nullopt},
        {"launch not a number", with([](GsBall& b) { b.VLA = NaN; }), {}, Misread::Launch},
        {"direction -30.1", with([](GsBall& b) { b.HLA = -30.1; }), {}, Misread::Direction},
        {"direction 30 passes", with([](GsBall& b) { b.HLA = 30; }), {}, std::nullopt},
        {"spin axis 50.5", with([](GsBall& b) { b.SpinAxis = 50.5; }), {}, Misread::SpinAxis},
        {"smash exactly 0.8", ball(80), club(100), std::nullopt},
        {"smash exactly 1.58", ball(158), club(100), std::nullopt},
        {"smash 1.59", ball(159), club(100), Misread::Smash},
        {"smash 0.79", ball(79), club(100), Misread::Smash},
        {"club speed 0 never fails smash", ball(150), club(0), std::nullopt},
        {"no club data never fails smash", ball(190), {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(recorder::check_misread(c.ball, c.club), c.want) << c.name;
}

// ---- Recording ----------------------------------------------------------------------------------

TEST_F(Recorder, MisreadIsLoggedStoredExcludedAndStillDelivered) {
    // The lowest speed that is checked, with a spin that fails there.
    GsBall b = ball(40);
    b.TotalSpin = 200;
    const uint32_t n = next_number();
    const ShotRecord r = record(b, std::nullopt, true, n);

    EXPECT_TRUE(logged("\u26A0\uFE0F  Possible misread (spin) \u2013 the shot is left out of the stats."));
    EXPECT_EQ(r.misread, Misread::Spin);
    EXPECT_TRUE(r.excluded);
    EXPECT_TRUE(r.delivered);
    EXPECT_EQ(r.shot_number, n);
    EXPECT_EQ(in_session(r), r);
    // The record is read back from its JSON line, so equality also shows that saving and loading
    // lose none of its fields.
    EXPECT_EQ(history::load_all(), std::vector<ShotRecord>{r});
    EXPECT_TRUE(alerts_.empty());
}

TEST_F(Recorder, TestShotIsAnnouncedButNeitherStoredNorNotified) {
    // Number 0 and not delivered: an ordinary shot with this delivery flag would raise an alert,
    // so the empty alert list below comes from the test flag.
    const ShotRecord r = record(ball(), club(70), false, 0, /*test=*/true);

    EXPECT_FALSE(in_session(r));
    // Each test starts with a fresh home, so the file exists only once something has been written
    // to it.
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(alerts_.empty());
    // The overlay must still show the shot, although neither session nor history keeps it.
    const auto last = state::overlay_snapshot().last_shot;
    ASSERT_TRUE(last);
    EXPECT_EQ(last->ball, ball());
}

TEST_F(Recorder, UndeliveredShotNotifiesAndIsStillRecorded) {
    const uint32_t n = next_number();
    const ShotRecord r = record(ball(), club(70), false, n);

    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0].kind, notify::Alert::NotDelivered);
    EXPECT_EQ(alerts_[0].text, "Shot was not delivered to GSPro");
    EXPECT_FALSE(r.delivered);
    // The failed delivery is part of the stored record, not a reason to drop it.
    EXPECT_EQ(history::load_all(), std::vector<ShotRecord>{r});
    EXPECT_TRUE(in_session(r));
}

TEST_F(Recorder, FailedAppendIsLoggedAndTheShotStaysInStateAndEvent) {
    // The history path depends on HOME, so the append fails while everything before and after it
    // can still work. Nothing below may call file() or read_file().
    unsetenv("HOME");
    const ShotRecord r = record(ball(), club(70), true, next_number());
    EXPECT_TRUE(logged("\u26A0\uFE0F  Could not save shot history: HOME not set"));
    EXPECT_TRUE(in_session(r));
}

TEST_F(Recorder, DemoModeWritesNoHistory) {
    // Must come before the shot is recorded; TearDown switches writing on again.
    history::PERSIST = false;
    const ShotRecord r = record(ball(), club(70), true, next_number());
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(in_session(r));
}

// ---- Corrections --------------------------------------------------------------------------------

TEST_F(Recorder, ExcludeChangesFileAndSessionOnceAndAnnouncesIt) {
    const ShotRecord r = record(ball(), club(70), true, next_number());

    // A plausible shot starts out included, so this first call is a real change.
    auto changed = recorder::change_shot(r.time, r.shot_number, ShotChange{ShotChange::Exclude{true}});
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_TRUE(changed->excluded);
    // One record in the file means that its line was rewritten, not that a corrected copy was
    // appended.
    EXPECT_EQ(history::load_all(), std::vector<ShotRecord>{*changed});
    EXPECT_EQ(in_session(r), *changed);
    auto announced = take<events::ShotChanged>();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(*announced[0].record, *changed);

    // Excluding it again changes nothing: the stored record, no write, no event.
    const auto before = fs::last_write_time(file());
    const std::string bytes = read_file();
    auto again = recorder::change_shot(r.time, r.shot_number, ShotChange{ShotChange::Exclude{true}});
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *changed);
    EXPECT_EQ(read_file(), bytes);
    // Rewriting the same content would leave the bytes equal too, so only the write time shows
    // that no write took place.
    EXPECT_EQ(fs::last_write_time(file()), before);
    EXPECT_TRUE(take<events::ShotChanged>().empty());
}

TEST_F(Recorder, ClubCorrectionKeepsTheSimulatorsCode) {
    // The player's club is copied into the record when the shot is recorded, so it has to be set
    // first.
    state::set_player(std::string("I7"), std::string("RH"));
    const ShotRecord r = record(ball(), club(70), true, next_number());
    // Player state is shared by the whole process. With it cleared, the "I7" expected below can
    // only come from the record itself.
    state::set_player(std::nullopt, std::nullopt);

    auto changed = recorder::change_shot(r.time, r.shot_number, ShotChange{ShotChange::Club{"I8"}});
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(changed->club_code, "I8");
    // The correction replaces club_code alone; the code received from the simulator stays beside
    // it.
    EXPECT_EQ(changed->club_gspro, "I7");
    EXPECT_EQ(history::load_all().at(0), *changed);
    EXPECT_EQ(in_session(r)->club_code, "I8");
}

TEST_F(Recorder, CorrectionErrorsChangeNothing) {
    const ShotRecord r = record(ball(), club(70), true, next_number());
    const std::string bytes = read_file();
    take<events::ShotChanged>();

    struct Case {
        const char* name;
        std::string time;
        uint32_t number;
        ShotChange change;
        std::string error;
    };
    // A club is blank if nothing remains after Unicode spaces are removed. U+00A0 and U+3000 take
    // several bytes in UTF-8, so a test for ASCII spaces would accept them as a name.
    const std::vector<Case> cases = {
        {"blank club", r.time, r.shot_number, ShotChange{ShotChange::Club{"   "}}, "no club given"},
        {"empty club", r.time, r.shot_number, ShotChange{ShotChange::Club{""}}, "no club given"},
        {"club of no-break and ideographic spaces", r.time, r.shot_number,
         ShotChange{ShotChange::Club{"\u00A0\u3000"}}, "no club given"},
        {"unknown shot", "2020-01-01T00:00:00+00:00", 7, ShotChange{ShotChange::Exclude{true}},
         "no shot recorded at 2020-01-01T00:00:00+00:00 with number 7"},
    };
    for (const auto& c : cases) {
        auto result = recorder::change_shot(c.time, c.number, c.change);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
    EXPECT_EQ(read_file(), bytes);
    EXPECT_EQ(in_session(r), r);
    EXPECT_TRUE(take<events::ShotChanged>().empty());

    // Comes last because read_file() above needs HOME. The session must stay as it was here too: a
    // correction that can't reach the file may not change memory alone.
    unsetenv("HOME");
    auto no_home = recorder::change_shot(r.time, r.shot_number, ShotChange{ShotChange::Exclude{true}});
    ASSERT_FALSE(no_home);
    EXPECT_EQ(no_home.error(), "HOME not set");
    EXPECT_EQ(in_session(r), r);
}

TEST_F(Recorder, BatchedCorrectionChangesEveryShotItCanAndReportsTheOthers) {
    // The smash factors are about 1.43, 1.38 and 1.33, so none of the three is taken for a misread
    // and all start out included.
    const ShotRecord a = record(ball(), club(70), true, next_number());
    const ShotRecord b = record(ball(110), club(80), true, next_number());
    const ShotRecord c = record(ball(120), club(90), true, next_number());
    take<events::ShotChanged>();
    // Deliberately not in recording order, with an unknown shot in the middle. This separates the
    // order of the answers from the order of the file and shows that one failure doesn't stop the
    // rest.
    const std::vector<events::ShotId> ids = {{c.time, c.shot_number}, {"2020-01-01T00:00:00+00:00", 7}, {a.time, a.shot_number}};

    auto results = recorder::change_shots(ids, ShotChange{ShotChange::Exclude{true}});
    ASSERT_EQ(results.size(), 3u);
    ASSERT_TRUE(results[0]) << results[0].error();
    EXPECT_TRUE(results[0]->excluded);
    EXPECT_EQ(results[1].error(), "no shot recorded at 2020-01-01T00:00:00+00:00 with number 7");
    ASSERT_TRUE(results[2]);
    // Results follow the order of the ids, while the file keeps the order of recording: a is
    // results[2], b is untouched and c is results[0].
    EXPECT_EQ(history::load_all(), (std::vector<ShotRecord>{*results[2], b, *results[0]}));
    EXPECT_TRUE(in_session(a)->excluded);
    EXPECT_FALSE(in_session(b)->excluded);
    EXPECT_TRUE(in_session(c)->excluded);
    // Announced once each, after the file holds them all, in the order given.
    const auto announced = take<events::ShotChanged>();
    // Three ids but two events, as the unknown shot has nothing to announce.
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(*announced[0].record, *results[0]);
    EXPECT_EQ(*announced[1].record, *results[2]);

    // A blank club fails every shot and changes nothing.
    const std::string bytes = read_file();
    auto blank = recorder::change_shots(ids, ShotChange{ShotChange::Club{" "}});
    for (const auto& r : blank) EXPECT_EQ(r.error(), "no club given");
    EXPECT_EQ(read_file(), bytes);
    // A history file that cannot be read fails every shot.
    fs::remove(file());
    // Excluding false would undo the earlier change, so a session that still says excluded proves
    // that the failed call left it alone.
    auto gone = recorder::change_shots(ids, ShotChange{ShotChange::Exclude{false}});
    for (const auto& r : gone) EXPECT_EQ(r.error(), "No such file or directory");
    EXPECT_TRUE(in_session(a)->excluded);
    EXPECT_TRUE(take<events::ShotChanged>().empty());
}

TEST_F(Recorder, CorrectionRewritesCarriageReturnLinesAndKeepsForeignOnes) {
    const ShotRecord r = record(ball(), club(70), true, next_number());
    const std::string line = read_file();
    std::string crlf = line;
    // Puts the carriage return before the final newline, turning "}\n" into "}\r\n".
    crlf.insert(crlf.size() - 1, "\r");
    {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the correction reads the file.
        std::ofstream(file(), std::ios::binary) << "not a record\r\n" << crlf;
    }
    auto changed = recorder::change_shot(r.time, r.shot_number, ShotChange{ShotChange::Exclude{true}});
    ASSERT_TRUE(changed) << changed.error();
    // The line that is no record keeps its text and its place, but the rewrite ends both lines
    // with a plain newline.
    EXPECT_EQ(read_file(), "not a record\n" + history::to_json(*changed) + "\n");
}

TEST_F(Recorder, DemoCorrectionChangesOnlyTheSession) {
    history::PERSIST = false;
    const ShotRecord r = record(ball(), club(70), true, next_number());
    ASSERT_FALSE(fs::exists(file()));

    auto changed = recorder::change_shot(r.time, r.shot_number, ShotChange{ShotChange::Exclude{true}});
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_TRUE(changed->excluded);
    // With no file to read, the session is the only source of the record and the only place that
    // changes.
    EXPECT_EQ(in_session(r), *changed);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(take<events::ShotChanged>().size(), 1u);

    auto same = recorder::change_shot(r.time, r.shot_number, ShotChange{ShotChange::Exclude{true}});
    ASSERT_TRUE(same);
    EXPECT_TRUE(take<events::ShotChanged>().empty());

    // The time matches and only the number differs, so both parts of the id have to be compared.
    auto missing = recorder::change_shot(r.time, r.shot_number + 1, ShotChange{ShotChange::Exclude{true}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), fmt::format("no shot recorded at {} with number {}", r.time, r.shot_number + 1));
}

// ---- Simulator results --------------------------------------------------------------------------

TEST_F(Recorder, ResultIsStoredWithTheShotInStateAndFile) {
    const ShotRecord r = record(ball(), club(70), true, next_number());
    const GsproResult result{.carry = 150.5, .total = 160.25, .side = -3, .apex = 28, .descent = 44, .to_pin = 12};
    const events::ShotId id{r.time, r.shot_number};

    recorder::gspro_result(id, result);

    EXPECT_EQ(in_session(r)->gspro, result);
    // The result arrives after the shot's line was written, so the stored line has to be updated.
    EXPECT_EQ(history::load_all().at(0).gspro, result);
    auto announced = take<events::SimResult>();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], (events::SimResult{result, id}));
}

TEST_F(Recorder, ResultOfATestShotOnlyBecomesTheLastResult) {
    // A stored shot comes first, so a result wrongly attached to the latest recorded shot would
    // show up in it.
    const ShotRecord stored = record(ball(), club(70), true, next_number());
    record(ball(120), club(85), true, 0, /*test=*/true);
    const std::string bytes = read_file();
    const GsproResult result{.carry = 99, .total = 101, .side = 1, .apex = 20, .descent = 40, .to_pin = {}};

    // Without an id the result belongs to no stored shot; it only replaces the last result and is
    // announced.
    recorder::gspro_result(std::nullopt, result);

    EXPECT_EQ(state::lock()->last_result, result);
    EXPECT_EQ(read_file(), bytes);
    EXPECT_FALSE(in_session(stored)->gspro);
    auto announced = take<events::SimResult>();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_FALSE(announced[0].shot);
}

TEST_F(Recorder, FailedResultSaveIsLoggedAndStillAnnounced) {
    const ShotRecord r = record(ball(), club(70), true, next_number());
    // The shot stays in the session but its file is gone, so only the saving can fail.
    fs::remove(file());
    const GsproResult result{.carry = 10, .total = 12, .side = 0, .apex = 3, .descent = 30, .to_pin = {}};

    recorder::gspro_result(events::ShotId{r.time, r.shot_number}, result);

    bool found = false;
    // Searches within the line because the reason for the failure follows the colon.
    for (const auto& l : state::log_lines()) found |= l.find("[GSPro] Could not save GSPro's result: ") != std::string::npos;
    EXPECT_TRUE(found);
    EXPECT_EQ(in_session(r)->gspro, result);
    EXPECT_EQ(take<events::SimResult>().size(), 1u);
}
