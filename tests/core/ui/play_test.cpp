/*
 * Checks the texts, colours, button states and snapshot of the play page, and the timing of its
 * test shot. Many tests are tables that feed plain values to one function and compare the result.
 * Tile rows come from ball_tiles and club_tiles, which take a LastShot, and are read back through
 * values and labels. The test shot runs in a worker thread on a manual clock, which must be moved
 * only once the worker sleeps. Language and state belong to the whole process, so the fixture
 * resets the language and the snapshot test puts the state back.
 */
#include "core/ui/play/play.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "core/i18n/i18n.h"
#include "support/absurd.h"

using namespace kestrin;
using namespace kestrin::ui;
using namespace std::chrono_literals;

namespace {

// Every test starts in English and leaves the language as it found it.
class PlayView : public ::testing::Test {
protected:
    void SetUp() override { i18n::set(i18n::Language("en")); }
    void TearDown() override { i18n::set(i18n::Language("en")); }
};

// Some figures sit on or near rounding borders, such as -3.25 and 6543.5, so the tiles show how
// they round. Club values are absent unless given, and two calls with the same club compare equal.
state::LastShot shot(std::optional<GsClub> club = std::nullopt) {
    state::LastShot s;
    s.ball = GsBall{.Speed = 100.0, .SpinAxis = -3.25, .TotalSpin = 6543.5, .BackSpin = 6400, .SideSpin = -412.4,
                    .HLA = 1.04, .VLA = 17.96};
    s.club = club;
    return s;
}

std::vector<std::optional<std::string>> values(const TileRow& row) {
    std::vector<std::optional<std::string>> out;
    for (const auto& t : row) out.push_back(t.value);
    return out;
}

std::vector<std::string> labels(const TileRow& row) {
    std::vector<std::string> out;
    for (const auto& t : row) out.push_back(t.label);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Value texts

TEST_F(PlayView, SideTextRoundsToTenthsHalvesAwayFromZero) {
    struct Case {
        double v;
        std::string_view want;
    };
    // The sign picks the side and the size is what gets rounded: -0.05 becomes 0.1 D, while -0.04
    // rounds to 0.0 and loses its side letter. 12.25 is exact in binary, so plain printf-style
    // formatting would give 12.2, half to even.
    const Case cases[] = {
        {2.34, "2.3 U"}, {-1.06, "1.1 D"},  {0.04, "0.0"},   {-0.04, "0.0"},  {-2.46, "2.5 D"},
        {-0.05, "0.1 D"}, {0.05, "0.1 U"}, {0.0, "0.0"},    {-0.0, "0.0"},   {12.25, "12.3 U"},
    };
    for (const auto& c : cases) EXPECT_EQ(side_text("U", "D", c.v), c.want) << c.v;
    EXPECT_EQ(side_text("I-O", "O-I", -3.0), "3.0 O-I");
}

TEST_F(PlayView, FillReplacesTheSlotWhereverTheTranslationPutsIt) {
    EXPECT_EQ(i18n::fill("{n} s ago", "{n}", "7"), "7 s ago");
    EXPECT_EQ(i18n::fill("vor {n} s", "{n}", "7"), "vor 7 s");
    EXPECT_EQ(i18n::fill("{app} is already running.", "{app}", "Kestrin Connect"), "Kestrin Connect is already running.");
    EXPECT_EQ(i18n::fill("no slot", "{n}", "7"), "no slot");
}

TEST_F(PlayView, BeforeTheFirstShotBothRowsShowNoValues) {
    for (const TileRow& row : {ball_tiles(std::nullopt, true), club_tiles(std::nullopt, true)})
        for (const auto& tile : row) EXPECT_FALSE(tile.value) << tile.label;
}

TEST_F(PlayView, BallRowInMilesAndKilometresPerHour) {
    const TileRow mph = ball_tiles(shot(), false);
    EXPECT_EQ(labels(mph), (std::vector<std::string>{"Ball Speed (mph)", "VLA", "HLA", "Total Spin", "Spin Axis",
                                                      "Side Spin"}));
    // 6543.5 goes up to 6544, 17.96 to 18.0 and -412.4 to -412: speed and angles have one decimal,
    // spin none.
    EXPECT_EQ(values(mph), (std::vector<std::optional<std::string>>{"100.0", "18.0", "1.0", "6544", "-3.3", "-412"}));  // -3.25: away from zero

    const TileRow kmh = ball_tiles(shot(), true);
    EXPECT_EQ(kmh[0].label, "Ball Speed (km/h)");
    // Stored speeds are in mph: 100 x 1.609344 = 160.93, shown as 160.9.
    EXPECT_EQ(kmh[0].value, "160.9");
}

TEST_F(PlayView, ShotWithoutClubValuesLeavesTheClubRowEmpty) {
    const TileRow club = club_tiles(shot(), false);
    for (const auto& tile : club) EXPECT_FALSE(tile.value) << tile.label;
    EXPECT_TRUE(ball_tiles(shot(), false)[0].value);
}

TEST_F(PlayView, ClubRowTextsAndSides) {
    // Face to Path is face minus path: 1.5 - 0.04 = 1.46, shown as 1.5 O. Smash is ball speed over
    // club speed, 100 / 80 = 1.25. The path of 0.04 rounds to zero and so has no side.
    const GsClub c{.Speed = 80.0, .AngleOfAttack = -2.46, .FaceToTarget = 1.5, .Path = 0.04};
    const TileRow row = club_tiles(shot(c), false);
    EXPECT_EQ(labels(row), (std::vector<std::string>{"Club Speed (mph)", "Club AoA", "Club Path", "Face to Target",
                                                      "Face to Path", "Smash Factor"}));
    EXPECT_EQ(values(row),
              (std::vector<std::optional<std::string>>{"80.0", "2.5 D", "0.0", "1.5 O", "1.5 O", "1.25"}));
    EXPECT_EQ(club_tiles(shot(c), true)[0].value, "128.7");

    // The opposite signs: a face of -1 with a path of 2 gives -3, shown as 3.0 C.
    const GsClub closed{.Speed = 80.0, .AngleOfAttack = 3.0, .FaceToTarget = -1.0, .Path = 2.0};
    EXPECT_EQ(values(club_tiles(shot(closed), false)),
              (std::vector<std::optional<std::string>>{"80.0", "3.0 U", "2.0 I-O", "1.0 C", "3.0 C", "1.25"}));
}

TEST_F(PlayView, SmashFactorNeedsAClubSpeedAboveZero) {
    EXPECT_EQ(smash_text(45.0, 30.0), "1.50");
    EXPECT_FALSE(smash_text(45.0, 0.0));
    EXPECT_FALSE(smash_text(45.0, -1.0));
    // Tile 5 is the smash factor. A club speed of zero leaves it without a value instead of
    // dividing by zero.
    const GsClub still{.Speed = 0.0};
    EXPECT_FALSE(club_tiles(shot(still), false)[5].value);
}

TEST_F(PlayView, SpeedUnits) {
    EXPECT_EQ(speed_unit(true), (SpeedUnit{"km/h", 1.609344}));
    EXPECT_EQ(speed_unit(false), (SpeedUnit{"mph", 1.0}));
}

TEST_F(PlayView, SimulatorClubAndHandedness) {
    EXPECT_EQ(club_tile_text(std::nullopt), "–");
    EXPECT_EQ(club_tile_text("DR"), "Driver");
    EXPECT_EQ(club_tile_text("I7"), "7-Iron");
    EXPECT_EQ(hand_text("LH"), "LEFT");
    EXPECT_EQ(hand_text("RH"), "RIGHT");
    // The match on LH is exact: lower case lh shows as RIGHT. A missing value is a dash, not a
    // side.
    EXPECT_EQ(hand_text("lh"), "RIGHT");
    EXPECT_EQ(hand_text(std::nullopt), "–");
}

// ---------------------------------------------------------------------------------------------
// LAST SHOT box

TEST_F(PlayView, ShotAgeInSecondsThenWholeMinutes) {
    const clock::Instant t0 = clock::Instant{} + 1000h;
    struct Case {
        clock::Duration after;
        std::string_view want;
    };
    // Times are cut down, not rounded: 59999 ms is 59 s, and 179 s is 2 min. There is no step to
    // hours, so 3600 s reads 60 min, and a shot time ahead of now counts as 0 s.
    const Case cases[] = {
        {0s, "0 s ago"},          {999ms, "0 s ago"},     {59s, "59 s ago"},      {59999ms, "59 s ago"},
        {60s, "1 min ago"},       {179s, "2 min ago"},    {3600s, "60 min ago"},  {-5s, "0 s ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(age_text(shot_age_seconds(t0, t0 + c.after)), c.want) << c.after.count();
}

TEST_F(PlayView, DeliveryLineByDeliveryAndMisread) {
    using history::Misread;
    struct Case {
        bool delivered;
        std::optional<Misread> misread;
        DeliveryLine want;
    };
    // A missing delivery outranks a misread: the shot with both says NOT delivered. A misread
    // turns the line amber even though the shot went out.
    const Case cases[] = {
        {true, std::nullopt, {"delivered to GSPro", Tone::green}},
        {false, std::nullopt, {"NOT delivered to GSPro", Tone::amber}},
        {false, Misread::Spin, {"NOT delivered to GSPro", Tone::amber}},
        {true, Misread::Spin, {"Misread? (spin)", Tone::amber}},
        {true, Misread::Launch, {"Misread? (launch angle)", Tone::amber}},
        {true, Misread::Direction, {"Misread? (start direction)", Tone::amber}},
        {true, Misread::SpinAxis, {"Misread? (spin axis)", Tone::amber}},
        {true, Misread::Smash, {"Misread? (smash factor)", Tone::amber}},
    };
    for (const auto& c : cases) EXPECT_EQ(delivery_line(c.delivered, c.misread), c.want) << c.want.text;
}

TEST_F(PlayView, SentCount) {
    EXPECT_EQ(sent_text(0), "0 sent");
    EXPECT_EQ(sent_text(4294967295u), "4294967295 sent");
}

TEST_F(PlayView, GermanTextsFillTheirSlotsAfterTranslating) {
    // German puts the number after the word vor, so the lookup has to use the text with its slot
    // still in it.
    i18n::set(i18n::Language("de"));
    EXPECT_EQ(age_text(59), "vor 59 s");
    EXPECT_EQ(age_text(179), "vor 2 min");
    EXPECT_EQ(sent_text(3), "3 gesendet");
    EXPECT_EQ(delivery_line(true, history::Misread::SpinAxis).text, "Fehlmessung? (Spinachse)");
    EXPECT_EQ(ball_tiles(std::nullopt, true)[0].label, "Ballgeschwindigkeit (km/h)");
    EXPECT_EQ(ball_tiles(std::nullopt, true)[1].label, "VLA");
    EXPECT_EQ(hand_text("LH"), "LINKS");
    EXPECT_EQ(readiness(2, true).text, "BEREIT");
}

// ---------------------------------------------------------------------------------------------
// TEMPO box

// The last shot's boxes with each case of the absurd table: a figure that is not finite shows as
// absent ("–"), never as "inf" or "NaN", nor does a smash made of one.
TEST_F(PlayView, AbsurdFiguresShowAsAbsent) {
    for (const test_support::Absurd& c : test_support::ABSURD) {
        SCOPED_TRACE(c.what);
        state::LastShot s = shot(GsClub{.Speed = 95, .SpeedAtImpact = 95, .AngleOfAttack = -3, .FaceToTarget = 1, .Path = 2});
        s.tempo = Tempo{0.8, 0.27};
        test_support::make_parts(c, s.ball, s.club, s.tempo);
        std::vector<std::string> texts;
        // Both units matter: the km/h factor can push a very large finite speed over to infinity.
        for (bool metric : {false, true})
            for (const TileRow& row : {ball_tiles(s, metric), club_tiles(s, metric)})
                for (const auto& t : row) texts.push_back(t.value.value_or(""));
        texts.push_back(tempo_text(s.tempo).value_or(""));
        texts.push_back(tempo_detail(s.tempo).value_or(""));
        texts.push_back(test_shot_log_line(s.ball));
        for (const std::string& t : texts) EXPECT_EQ(test_support::not_a_number_words(t), std::vector<std::string>{}) << t;
    }
    // FaceToTarget is left at 0, so Face to Path is 0 - 2 = -2, shown as 2.0 C. A figure that is
    // not finite shows a dash as its value, whereas the smash made from two of them has no value
    // at all.
    state::LastShot odd = shot(GsClub{.Speed = INFINITY, .AngleOfAttack = NAN, .Path = 2});
    odd.ball.Speed = INFINITY;
    EXPECT_EQ(values(ball_tiles(odd, false))[0], "\u2013");
    EXPECT_EQ(values(club_tiles(odd, false)),
              (std::vector<std::optional<std::string>>{"\u2013", "\u2013", "2.0 I-O", "0.0", "2.0 C", std::nullopt}));
}

TEST_F(PlayView, TempoRatioAndDetails) {
    EXPECT_FALSE(tempo_text(std::nullopt));
    EXPECT_FALSE(tempo_detail(std::nullopt));
    const Tempo t{.backswing = 0.84, .downswing = 0.27};
    EXPECT_EQ(tempo_text(t), "3.1 : 1");
    EXPECT_EQ(tempo_detail(t), "0.84 s ↑ · 0.27 s ↓");
    // A zero downswing has no ratio to show.
    EXPECT_FALSE(tempo_text(Tempo{.backswing = 0.8, .downswing = 0.0}));
    // The detail goes away together with the ratio, though both times could be printed.
    EXPECT_FALSE(tempo_detail(Tempo{.backswing = 0.8, .downswing = 0.0}));
}

// ---------------------------------------------------------------------------------------------
// STATUS box

TEST_F(PlayView, ReadinessByCodeAndLink) {
    struct Case {
        uint8_t code;
        bool link_up;
        Readiness want;
        float points;
    };
    // Code 0 decides alone, whatever the link does. With code 1 or 2 a link that is down comes
    // next, and the two codes differ once it is up. The size follows from the text: NOT READY gets
    // 24 points, the others 38.
    const Case cases[] = {
        {0, false, {Tone::red, "NO R10"}, 38}, {0, true, {Tone::red, "NO R10"}, 38},
        {1, false, {Tone::amber, "NO GSPRO"}, 38}, {2, false, {Tone::amber, "NO GSPRO"}, 38},
        {1, true, {Tone::amber, "NOT READY"}, 24}, {2, true, {Tone::green, "READY"}, 38},
    };
    for (const auto& c : cases) {
        const Readiness r = readiness(c.code, c.link_up);
        EXPECT_EQ(r, c.want) << int(c.code) << c.link_up;
        EXPECT_EQ(readiness_points(r.text), c.points) << r.text;
    }
}

TEST_F(PlayView, ConnectionLamps) {
    EXPECT_EQ(r10_lamp(0), Tone::red);
    EXPECT_EQ(r10_lamp(1), Tone::amber);
    EXPECT_EQ(r10_lamp(2), Tone::green);
    EXPECT_EQ(gspro_lamp(true), Tone::green);
    // A missing simulator is amber here, whereas R10 code 0 is red.
    EXPECT_EQ(gspro_lamp(false), Tone::amber);
}

TEST_F(PlayView, StatusHoverTranslatesEachDetail) {
    EXPECT_EQ(status_hover("Searching for R10 …", "Waiting for GSPro …"),
              "R10: Searching for R10 …\nGSPro: Waiting for GSPro …");
    // A status text holding a slot of its own is shown as it is.
    EXPECT_EQ(status_hover("odd {} text", "up"), "R10: odd {} text\nGSPro: up");
}

// ---------------------------------------------------------------------------------------------
// Battery gauge

TEST_F(PlayView, BatteryThresholdsAndCharge) {
    struct Case {
        uint8_t level;
        Tone tone;
        float fill;
        std::string_view text;
    };
    // The fill is a fifth of the level, 16 giving 3.2, held between 1 and 20: level 4 would give
    // 0.8 and shows 1, level 200 would give 40 and shows 20. The text is not capped. Red reaches
    // up to 15, amber up to 35, and green starts at 36.
    const Case cases[] = {
        {0, Tone::red, 1.0f, "0 %"},       {4, Tone::red, 1.0f, "4 %"},       {15, Tone::red, 3.0f, "15 %"},
        {16, Tone::amber, 3.2f, "16 %"},   {35, Tone::amber, 7.0f, "35 %"},   {36, Tone::green, 7.2f, "36 %"},
        {100, Tone::green, 20.0f, "100 %"}, {200, Tone::green, 20.0f, "200 %"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(battery_tone(c.level), c.tone) << int(c.level);
        EXPECT_FLOAT_EQ(battery_fill(c.level), c.fill) << int(c.level);
        EXPECT_EQ(battery_text(c.level), c.text);
    }
}

// ---------------------------------------------------------------------------------------------
// Arrangement button

TEST_F(PlayView, ArrangementButtonOnlyWithTwoOrMoreArrangements) {
    settings::Settings s;
    // With a single arrangement there is nothing to switch, so no button text comes back.
    s.arrangements = {settings::Arrangement{}};
    EXPECT_FALSE(arrangement_button(s));

    settings::Arrangement evening;
    evening.name = "Evening";
    s.arrangements.push_back(evening);
    s.arrangement = 0;
    EXPECT_EQ(arrangement_button(s), "Overlay: Standard");
    s.arrangement = 1;
    EXPECT_EQ(arrangement_button(s), "Overlay: Evening");
    // An index past the end falls back to Standard instead of reading outside the list.
    s.arrangement = 7;
    EXPECT_EQ(arrangement_button(s), "Overlay: Standard");
    EXPECT_EQ(arrangement_name(s, 1), "Evening");
}

// ---------------------------------------------------------------------------------------------
// Actions

TEST_F(PlayView, ActionButtonsEnabledStatesAndTooltips) {
    EXPECT_EQ(test_shot_action(true), (ActionState{true, ""}));
    EXPECT_EQ(test_shot_action(false), (ActionState{false, "Connect to GSPro first"}));

    struct Case {
        bool launcher_known;
        bool link_up;
        ActionState want;
    };
    // A link that is up decides before the launcher does: connected but without a launcher, the
    // tooltip speaks of the connection.
    const Case cases[] = {
        {true, false, {true, ""}},
        {true, true, {false, "GSPro is already connected"}},
        {false, true, {false, "GSPro is already connected"}},
        {false, false, {false, "No GSPro launcher selected (Settings)"}},
    };
    for (const auto& c : cases) EXPECT_EQ(start_gspro_action(c.launcher_known, c.link_up), c.want);
}

TEST_F(PlayView, LauncherComesFromTheSavedCopyElseTheWorkingCopy) {
    settings::Settings saved, working;
    EXPECT_FALSE(launcher_to_start(saved, working));
    // Found at start-up and never saved: only the working copy holds it.
    working.launcher_path = "/Applications/CrossOver/GSPro Launcher.app";
    EXPECT_EQ(launcher_to_start(saved, working), working.launcher_path);
    saved.launcher_path = "/home/p/Applications/CrossOver/GSPro.app";
    EXPECT_EQ(launcher_to_start(saved, working), saved.launcher_path);
}

// ---------------------------------------------------------------------------------------------
// Test shot

namespace {

// The worker adds to shots under mu while the test may be counting. The tests read shots directly
// after joining the threads that write to it.
struct Received {
    std::mutex mu;
    std::vector<MadeUpShot> shots;
    size_t count() {
        std::lock_guard g(mu);
        return shots.size();
    }
};

// Waits in real time until n threads sleep on the clock. If the clock moved earlier, a thread
// could begin its three seconds at the later time, and the advance meant to wake it would fall
// short.
void wait_for_sleepers(const clock::ManualClock& clk, int n) {
    while (clk.sleepers() < n) std::this_thread::yield();
}

MadeUpShot made_up(double speed) {
    return {GsBall{.Speed = speed, .TotalSpin = 7012.4, .HLA = -1.25, .VLA = 16.04},
            GsClub{.Speed = 85.0, .AngleOfAttack = -3.0}};
}

}  // namespace

TEST_F(PlayView, TestShotGoesOutThreeSecondsAfterTheClickAndIsLogged) {
    clock::ManualClock clk;
    Received got;
    std::thread worker([&] {
        run_test_shot(clk, [] { return made_up(120.04); },
                      [&](const MadeUpShot& s) {
                          std::lock_guard g(got.mu);
                          got.shots.push_back(s);
                      });
    });
    wait_for_sleepers(clk, 1);
    // One millisecond short: the worker must still be asleep and nothing sent.
    clk.advance(2999ms);
    wait_for_sleepers(clk, 1);
    EXPECT_EQ(got.count(), 0u);
    clk.advance(1ms);
    worker.join();
    ASSERT_EQ(got.count(), 1u);
    EXPECT_EQ(got.shots[0].ball.Speed, 120.04);
    EXPECT_EQ(got.shots[0].club.Speed, 85.0);
    EXPECT_EQ(state::log_lines().back().substr(9), "Test shot: 120.0 mph, VLA 16.0°, HLA -1.3°, spin 7012");
}

TEST_F(PlayView, TwoClicksWithinThreeSecondsSendTwoShotsEachOnItsOwnTime) {
    clock::ManualClock clk;
    Received got;
    auto click = [&](double speed) {
        // speed is captured by value because click returns, and its parameter ends, while the
        // thread still needs it.
        return std::thread([&, speed] {
            run_test_shot(clk, [speed] { return made_up(speed); },
                          [&](const MadeUpShot& s) {
                              std::lock_guard g(got.mu);
                              got.shots.push_back(s);
                          });
        });
    };
    std::thread first = click(101);
    wait_for_sleepers(clk, 1);
    clk.advance(1s);
    std::thread second = click(102);
    wait_for_sleepers(clk, 2);
    clk.advance(2s);  // 3 s after the first click
    first.join();
    // The second thread has slept 2 of its 3 s, so its shot is not out yet.
    EXPECT_EQ(got.count(), 1u);
    clk.advance(1s);  // 3 s after the second
    second.join();
    ASSERT_EQ(got.count(), 2u);
    // The first thread was joined before the second was released, so the order in the list is
    // fixed.
    EXPECT_EQ(got.shots[0].ball.Speed, 101);
    EXPECT_EQ(got.shots[1].ball.Speed, 102);
}

// ---------------------------------------------------------------------------------------------
// Snapshot

TEST_F(PlayView, SnapshotCopiesThePageFieldsFromTheState) {
    std::optional<state::State> before;
    {
        auto st = state::lock();
        // The copy is taken under the same lock as the changes, so it holds the state from just
        // before them. The block ends the lock before play_snapshot is called.
        before = *st;
        st->last_shot = shot();
        st->player_club = "I7";
        st->handed = "LH";
        st->r10_code = 2;
        st->r10_status = "R10 ready";
        st->gspro_code = 1;
        st->gspro_status = "Connected";
        st->delivered_count = 12;
        st->battery = 57;
    }
    const PlaySnapshot s = play_snapshot();
    EXPECT_EQ(s.last_shot, shot());
    EXPECT_EQ(s.player_club, "I7");
    EXPECT_EQ(s.handed, "LH");
    EXPECT_EQ(s.r10_code, 2);
    EXPECT_EQ(s.r10_status, "R10 ready");
    // The gspro_code of 1 set above comes back as a link that is up.
    EXPECT_TRUE(s.link_up());
    EXPECT_EQ(s.gspro_status, "Connected");
    EXPECT_EQ(s.delivered_count, 12u);
    EXPECT_EQ(s.battery, 57);
    {
        // Without this step the shot, codes and battery set here would still be in the state for
        // later tests.
        auto st = state::lock();
        *st = *before;
    }
}
