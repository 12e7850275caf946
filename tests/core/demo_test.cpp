// Generated shots and demo mode: the generator, the test shot, the sample shots, the demo range,
// the demo state and the demo session's messages.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "core/clock/clock.h"
#include "core/engine/engine.h"
#include "core/state/state.h"
#include "core/timetext/timetext.h"
#include "support/env_guard.h"

using namespace kestrin;
using kestrin::test_support::EnvGuard;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

namespace {

// The sum converts to the clock's own duration implicitly, which compiles only where system_clock
// counts in nanoseconds or finer; the seed cases depend on that precision.
system_clock::time_point at(int64_t secs, int64_t nanos) { return system_clock::time_point(seconds(secs) + nanoseconds(nanos)); }

// The recorder's misread limits: a generated shot must pass every one of them.
void expect_plausible(const GsBall& b, const GsClub& c) {
    // EXPECT rather than ASSERT, so one bad shot reports every limit it breaks.
    EXPECT_GE(b.TotalSpin, 300);
    EXPECT_LE(b.TotalSpin, 13000);
    EXPECT_GE(b.VLA, -10);
    EXPECT_LE(b.VLA, 60);
    EXPECT_LE(std::abs(b.HLA), 30);
    EXPECT_LE(std::abs(b.SpinAxis), 50);
    // Ball speed over club speed. The test shot's 1.41 and the driver row's 1.482 both lie inside
    // these limits.
    const double smash = b.Speed / c.Speed;
    EXPECT_GE(smash, 0.8);
    EXPECT_LE(smash, 1.58);
}

// True when v has at most one decimal: 16.3 scales to 163 and passes, 16.34 scales to 163.4 and is
// 0.4 off. The tolerance is needed because most tenths have no exact binary form.
bool is_round1(double v) { return std::abs(v * 10 - std::round(v * 10)) < 1e-6; }

}  // namespace

// ---- Generator and seed -------------------------------------------------------------------------

TEST(DemoGenerator, XorshiftStepsAndDrawsInRange) {
    engine::Xorshift32 g{1};
    // Worked with the shifts 13, 17 and 5: 1 ^ (1 << 13) = 8193, the right shift by 17 changes
    // nothing, and 8193 ^ (8193 << 5) = 270369.
    EXPECT_EQ(g.step(), 270369u);  // the first xorshift32 value from 1
    EXPECT_EQ(g.step(), 67634689u);
    // A fixed seed makes the 10000 draws the same on every run, so a failure can be repeated.
    engine::Xorshift32 h{engine::DEMO_RANGE_SEED};
    for (int i = 0; i < 10000; ++i) {
        const double r = h.next();
        ASSERT_GE(r, -1.0);
        ASSERT_LE(r, 1.0);
    }
}

// Zero is the one state xorshift cannot leave, since shifting and XORing zero gives zero again; a
// zero seed would make every draw the same.
TEST(DemoGenerator, SeedFromTimeNeverZero) {
    struct Case {
        system_clock::time_point t;
        uint32_t seed;
    };
    // The last but one case traced: the seconds cut to 32 bits are 1, swapping the halves gives
    // 0x00010000, the nanoseconds bring it to 0x00010010 and the forced low bit to 0x00010011.
    const Case cases[] = {
        {at(0, 0), 1},                          // all bits zero: the low bit is forced
        {at(0, 2), 3},                          //
        {at(0x12345678, 0), 0x56781234 | 1},    // seconds' low half moves up, high half down
        {at(0x1'0000'0001, 0x10), 0x00010011},  // only the low 32 bits of the seconds count
        {at(-5, 0), 1},                         // before the epoch
    };
    for (const Case& c : cases) EXPECT_EQ(engine::shot_seed(c.t), c.seed);
}

// ---- Test shot ----------------------------------------------------------------------------------

TEST(TestShot, StaysInItsRangesAndPassesTheMisreadLimits) {
    // Seconds and nanoseconds both move, so both parts of the seed vary. The nanoseconds stay
    // below one second: at most 1999 * 104729 = 209353271.
    for (int64_t n = 0; n < 2000; ++n) {
        const engine::TestShot t = engine::test_shot_at(at(1760000000 + n * 7, n * 104729));
        const GsBall& b = t.ball;
        // The ranges are a centre and a spread, ends included: speed 120 ± 4, launch 16.3 ± 1.2,
        // spin 7000 ± 400, axis 2 ± 2.5.
        ASSERT_GE(b.Speed, 116);
        ASSERT_LE(b.Speed, 124);
        ASSERT_GE(b.VLA, 15.1);
        ASSERT_LE(b.VLA, 17.5);
        ASSERT_GE(b.TotalSpin, 6600);
        ASSERT_LE(b.TotalSpin, 7400);
        ASSERT_GE(b.SpinAxis, -0.5);
        ASSERT_LE(b.SpinAxis, 4.5);
        ASSERT_TRUE(is_round1(b.Speed) && is_round1(b.VLA) && is_round1(b.HLA) && is_round1(b.SpinAxis));
        ASSERT_EQ(b.TotalSpin, std::round(b.TotalSpin));
        // Back and side spin follow the rounded total and axis.
        ASSERT_NEAR(b.BackSpin, b.TotalSpin * std::cos(b.SpinAxis * M_PI / 180), 0.5);
        // Half a revolution is the room that rounding to a whole number needs. A total of 7000 on
        // a 2° axis gives about 6995.7 back and 244.3 side spin.
        ASSERT_NEAR(b.SideSpin, b.TotalSpin * std::sin(b.SpinAxis * M_PI / 180), 0.5);
        // Smash factor 1.41 within the club speed's rounding.
        ASSERT_EQ(t.club.Speed, t.club.SpeedAtImpact);
        // Club speed rounded to a tenth is off by up to 0.05, which 1.41 scales up. For a ball
        // speed of 120, 120 / 1.41 rounds to 85.1, and 85.1 * 1.41 = 119.991.
        ASSERT_NEAR(t.club.Speed * 1.41, b.Speed, 0.05 * 1.41 + 1e-9);
        expect_plausible(b, t.club);
    }
}

// The times lie two nanoseconds apart because shot_seed forces the lowest bit to 1, so a
// difference in that bit alone could vanish.
TEST(TestShot, DiffersBetweenNanoseconds) {
    const auto a = engine::test_shot_at(at(1760000000, 1000));
    const auto b = engine::test_shot_at(at(1760000000, 1002));
    EXPECT_NE(a.ball, b.ball);
    // The time is the only input: asking again for the same one must give the same shot.
    EXPECT_EQ(engine::test_shot_at(at(1760000000, 1000)).ball, a.ball);
}

// ---- Sample shots -------------------------------------------------------------------------------

TEST(SampleShots, FixedTimesNumbersClubsAndTempos) {
    const auto shots = engine::sample_shots(engine::SAMPLE_ROWS);
    ASSERT_EQ(shots.size(), 8u);
    // Minutes go up by 2 and seconds by 17, and the seconds wrap at 60 without a carry. So the
    // steps are 137 s, except the one from 18:16:51 to 18:18:08, which is 77 s.
    const char* times[] = {"2026-10-19T18:10:00+02:00", "2026-10-19T18:12:17+02:00", "2026-10-19T18:14:34+02:00",
                           "2026-10-19T18:16:51+02:00", "2026-10-19T18:18:08+02:00", "2026-10-19T18:20:25+02:00",
                           "2026-10-19T18:22:42+02:00", "2026-10-19T18:24:59+02:00"};
    const char* clubs[] = {"DR", "DR", "DR", "I7", "I7", "I7", "PW", "PW"};
    for (size_t i = 0; i < shots.size(); ++i) {
        const auto& s = shots[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(s.time, times[i]);
        EXPECT_TRUE(timetext::parse_rfc3339(s.time).has_value());
        EXPECT_EQ(s.shot_number, i + 1);
        EXPECT_EQ(s.club_code, clubs[i]);
        EXPECT_EQ(s.tempo, engine::SAMPLE_TEMPOS[i]);
        EXPECT_TRUE(s.delivered);
        EXPECT_FALSE(s.excluded);
        EXPECT_FALSE(s.club_gspro || s.gspro || s.misread);
        // ASSERT, because the next line dereferences the club.
        ASSERT_TRUE(s.club);
        expect_plausible(s.ball, *s.club);
    }
    // Rows shape the shots: drivers are fast and flat, wedges slow and high.
    EXPECT_GT(shots[0].ball.Speed, 140);
    EXPECT_LT(shots[0].ball.VLA, 12.1);
    EXPECT_LT(shots[7].ball.Speed, 105);
    EXPECT_GT(shots[7].ball.TotalSpin, 8000);
}

TEST(SampleShots, RowScalingAndAtMostEight) {
    // A row with factors 1 and offset 0 keeps the generated shot as it is; club speed from smash 1.41.
    std::vector<engine::SampleRow> rows(10, engine::SampleRow{"I7", 1.0, 0.0, 1.0});
    const auto shots = engine::sample_shots(rows);
    ASSERT_EQ(shots.size(), 8u);
    for (const auto& s : shots) {
        EXPECT_NEAR(s.club->Speed * 1.41, s.ball.Speed, 0.05 * 1.41 + 1e-9);
        EXPECT_GE(s.ball.Speed, 116);
        EXPECT_LE(s.ball.Speed, 124);
    }
    // A driver row: ball speed 1.24 × a test shot, club speed from smash 0.24 × 0.3 + 1.41.
    const engine::SampleRow dr[] = {engine::SAMPLE_ROWS[0]};
    const auto d = engine::sample_shots(dr);
    ASSERT_EQ(d.size(), 1u);
    // The test shot's speed limits scaled and rounded to tenths: 1.24 * 116 = 143.84 gives 143.8,
    // and 1.24 * 124 = 153.76 gives 153.8.
    EXPECT_GE(d[0].ball.Speed, round(1.24 * 116 * 10) / 10);
    EXPECT_LE(d[0].ball.Speed, round(1.24 * 124 * 10) / 10);
    // The smash factor grows with the row's speed factor: 1.41 + (1.24 - 1) * 0.3 = 1.482. A
    // factor of 1 leaves 1.41, as in the rows above.
    EXPECT_NEAR(d[0].club->Speed * 1.482, d[0].ball.Speed, 0.05 * 1.482 + 1e-9);
    EXPECT_TRUE(engine::sample_shots({}).empty());
}

// ---- Demo range ---------------------------------------------------------------------------------

TEST(DemoRange, SixtyFiveShotsSameOnEveryRun) {
    const auto shots = engine::demo_range();
    ASSERT_EQ(shots.size(), 65u);
    EXPECT_EQ(shots, engine::demo_range());

    std::map<std::string, int> per_club;
    for (size_t t = 0; t < shots.size(); ++t) {
        const auto& s = shots[t];
        SCOPED_TRACE(t);
        EXPECT_EQ(s.shot_number, t + 1);
        // Shot 24 is the one shot that was not delivered.
        EXPECT_EQ(s.delivered, s.shot_number != 24);
        EXPECT_FALSE(s.excluded || s.misread || s.club_gspro);
        ASSERT_TRUE(s.gspro && s.club && s.tempo && s.club_code);
        EXPECT_FALSE(s.gspro->to_pin);
        EXPECT_GT(s.gspro->carry, 0);
        // The total may fall short of the carry, but by no more than a tenth.
        EXPECT_GE(s.gspro->total, s.gspro->carry * 0.9);
        EXPECT_EQ(s.tempo->downswing, 0.27);
        // The backswing varies by 0.05 around 0.81, three times the fixed downswing of 0.27.
        EXPECT_GE(s.tempo->backswing, 0.76);
        EXPECT_LE(s.tempo->backswing, 0.86);
        expect_plausible(s.ball, *s.club);
        ++per_club[*s.club_code];
    }
    EXPECT_EQ(shots.front().time, "2026-10-21T17:00:00+02:00");
    EXPECT_EQ(shots[1].time, "2026-10-21T17:01:15+02:00");
    // Shots come 75 s apart: 48 * 75 s is exactly one hour, and the last one, 64 * 75 s, is 80
    // minutes after the first.
    EXPECT_EQ(shots[48].time, "2026-10-21T18:00:00+02:00");
    EXPECT_EQ(shots.back().time, "2026-10-21T18:20:00+02:00");
    for (const auto& c : engine::DEMO_CLUBS) EXPECT_EQ(per_club[std::string(c.club)], c.shots) << c.club;
}

TEST(DemoRange, ClubsKeepTheirMeansAndOrder) {
    const auto shots = engine::demo_range();
    // Runs on across the clubs without a reset, because the shots lie in one block per club in the
    // order of DEMO_CLUBS.
    size_t i = 0;
    // Larger than any real carry, so the first club passes the comparison.
    double previous_carry = 1e9;
    for (const auto& c : engine::DEMO_CLUBS) {
        double carry = 0;
        for (int k = 0; k < c.shots; ++k, ++i) {
            const auto& s = shots[i];
            EXPECT_EQ(s.club_code, c.club);
            // Each tolerance is the allowed spread plus half a rounding step: 0.05 for values in
            // tenths, 0.5 for whole spin. A mean speed of 100 may be off by 2.5 + 0.05.
            EXPECT_LE(std::abs(s.ball.Speed - c.ball_speed), c.ball_speed * 0.025 + 0.05);
            EXPECT_LE(std::abs(s.ball.VLA - c.launch), 1.55);
            EXPECT_LE(std::abs(s.ball.TotalSpin - c.spin), c.spin * 0.08 + 0.5);
            EXPECT_LE(std::abs(s.club->Speed - c.club_speed), c.club_speed * 0.02 + 0.05);
            carry += s.gspro->carry;
        }
        // Only the club's mean has to fall; single shots of neighbouring clubs may overlap.
        carry /= c.shots;
        EXPECT_LT(carry, previous_carry) << c.club;  // every club in the bag carries shorter than the one before
        previous_carry = carry;
    }
}

// ---- Demo state and session ---------------------------------------------------------------------

TEST(DemoState, SessionFromTheEnvironment) {
    EnvGuard env("PELLIMOR_DEMO");
    struct Case {
        std::optional<const char*> value;
        size_t session;
    };
    // Only the exact text "range" selects the 65 shots; another case, a trailing space, an empty
    // value or none gives the eight samples.
    const Case cases[] = {{std::nullopt, 8}, {"", 8}, {"1", 8}, {"Range", 8}, {"range ", 8}, {"range", 65}};
    for (const Case& c : cases) {
        if (c.value) setenv("PELLIMOR_DEMO", *c.value, 1);
        else unsetenv("PELLIMOR_DEMO");
        {
            // This guard ends with the block, so start_demo runs without the test holding the
            // lock.
            auto g = state::lock();
            // Leftovers that must go: appending to them would give 11 shots instead of 8. The odd
            // revision shows that start_demo leaves the counter alone.
            g->session.assign(3, history::ShotRecord{});
            g->session_revision = 77;
        }
        state::start_demo();
        auto g = state::lock();
        EXPECT_EQ(g->session.size(), c.session) << c.value.value_or("(unset)");
        EXPECT_EQ(g->session_revision, 77u);
        EXPECT_EQ(g->battery, 82);
        EXPECT_EQ(g->device, "E4:51:2A:7C:19:0B");
        EXPECT_EQ(g->session.front().shot_number, 1u);
    }
    // The state is shared by the whole process, so the demo shots would otherwise reach later
    // tests.
    state::lock()->session.clear();
}

TEST(DemoSession, ReadyAtOnceThenOneShotTwoSecondsLater) {
    EnvGuard env("PELLIMOR_DEMO");
    unsetenv("PELLIMOR_DEMO");
    clock::ManualClock clk;
    auto [tx, rx] = link_channel();
    // The thread gets its own copy of the sender but only refers to the clock, so it must be
    // joined before clk goes. Once it sleeps on the clock, Ready must already be in the channel.
    std::thread demo([&, tx = tx] { engine::play_demo(tx, clk); });
    while (clk.sleepers() == 0) std::this_thread::yield();

    auto first = rx.try_recv();
    ASSERT_TRUE(first);
    ASSERT_TRUE(std::holds_alternative<LinkMessage::Ready>(first->msg));
    EXPECT_TRUE(std::get<LinkMessage::Ready>(first->msg).armed);
    EXPECT_FALSE(rx.try_recv());  // the shot waits for the clock
    {
        auto g = state::lock();
        EXPECT_EQ(g->r10_code, 2);
        EXPECT_EQ(g->r10_status, "Ready – hit away (demo)");
        EXPECT_EQ(g->session.size(), 8u);
    }

    clk.advance(seconds(2));
    // After the join the shot is queued, so the receive below needs no wait.
    demo.join();
    auto second = rx.try_recv();
    ASSERT_TRUE(second);
    ASSERT_TRUE(std::holds_alternative<LinkMessage::Shot>(second->msg));
    const auto& shot = std::get<LinkMessage::Shot>(second->msg);
    EXPECT_FALSE(shot.test);
    EXPECT_EQ(shot.tempo, (Tempo{0.81, 0.27}));
    ASSERT_TRUE(shot.club);
    expect_plausible(shot.ball, *shot.club);
    EXPECT_FALSE(rx.try_recv());
    state::lock()->session.clear();
}

TEST(DemoSession, ParksAfterItsShotUntilStopped) {
    EnvGuard env("PELLIMOR_DEMO");
    unsetenv("PELLIMOR_DEMO");
    clock::ManualClock clk;
    std::stop_source stop;
    engine::Options options;
    options.clock = &clk;
    options.stop = stop.get_token();
    auto [tx, rx] = link_channel();
    std::thread demo([&, tx = tx] { engine::run_demo_session(tx, options); });
    while (clk.sleepers() == 0) std::this_thread::yield();
    // Lets the shot's two seconds pass; the loop after it waits in real time until both messages
    // are queued.
    clk.advance(seconds(2));
    while (rx.size() < 2) std::this_thread::yield();
    // Comes only after both messages are queued, so the stop cannot overtake the shot. The join
    // then relies on run_demo_session returning.
    stop.request_stop();
    demo.join();
    // Dereferenced unchecked, since the loop above has seen two messages in the channel.
    EXPECT_TRUE(std::holds_alternative<LinkMessage::Ready>(rx.try_recv()->msg));
    EXPECT_TRUE(std::holds_alternative<LinkMessage::Shot>(rx.try_recv()->msg));
    EXPECT_FALSE(rx.try_recv());
    state::lock()->session.clear();
}
