// Generated shots: the play page's test shot, the eight sample shots, the demo range, and the
// demo session that stands in for a launch monitor.
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <condition_variable>
#include <mutex>

#include <fmt/format.h>

#include "core/engine/engine.h"
#include "core/flight/flight.h"
#include "core/log/log.h"
#include "core/num/num.h"
#include "core/state/state.h"
#include "core/text/texts.h"

namespace kestrin::engine {

namespace {

using numtext::round1;

// Converts degrees to radians, for the trigonometric functions below.
double deg(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Back and side spin of a total spin on a spin axis (degrees).
std::pair<double, double> split_spin(double total, double axis) {
    // The sign of the axis carries over to the side spin: 7000 rpm on an axis of 2° gives 6996
    // back and 244 side.
    return {std::round(total * std::cos(deg(axis))), std::round(total * std::sin(deg(axis)))};
}

}  // namespace

// ---- Generator --------------------------------------------------------------------------------

uint32_t Xorshift32::step() {
    // A state of 0 would stay 0 for ever, so the seed must be non-zero; from any other state the
    // steps never reach 0.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Dividing by the largest 32-bit value maps that value to exactly 1; the smallest step, 1, lands
// just above −1.
double Xorshift32::next() { return 2.0 * static_cast<double>(step()) / 4294967295.0 - 1.0; }

uint32_t shot_seed(std::chrono::system_clock::time_point now) {
    const auto since = now.time_since_epoch();
    if (since < std::chrono::system_clock::duration::zero()) return 1;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count());
    const auto low = static_cast<uint32_t>(static_cast<uint64_t>(secs.count()));
    // The nanoseconds stay below 2^30, so swapping the halves lets the fast-changing low bits of
    // the seconds reach the top of the seed. Seconds of 5 become 0x00050000, and with 0 ns the
    // seed is 0x00050001.
    const uint32_t rotated = (low >> 16) | (low << 16);
    return (nanos ^ rotated) | 1u;
}

// ---- Test shot --------------------------------------------------------------------------------

TestShot test_shot_at(std::chrono::system_clock::time_point now) {
    Xorshift32 g{shot_seed(now)};
    double r[8];
    // All draws are taken first, in a fixed order, so each index below always belongs to the same
    // figure.
    for (double& v : r) v = g.next();

    TestShot t;
    GsBall& b = t.ball;
    b.Speed = round1(120 + 4 * r[0]);
    b.VLA = round1(16.3 + 1.2 * r[1]);
    b.HLA = round1(1.0 + 1.5 * r[2]);
    b.TotalSpin = std::round(7000 + 400 * r[3]);
    b.SpinAxis = round1(2.0 + 2.5 * r[4]);
    // Split from the rounded spin and axis, so the parts agree with the figures stored beside
    // them.
    std::tie(b.BackSpin, b.SideSpin) = split_spin(b.TotalSpin, b.SpinAxis);

    GsClub& c = t.club;
    // Club speed follows from the ball speed rather than from a draw of its own: 120 mph gives
    // 85.1.
    c.Speed = c.SpeedAtImpact = round1(b.Speed / 1.41);
    c.AngleOfAttack = round1(-4 + r[5]);
    c.FaceToTarget = round1(0.5 + r[6]);
    c.Path = round1(-1 + 1.5 * r[7]);
    return t;
}

TestShot test_shot() { return test_shot_at(std::chrono::system_clock::now()); }

// ---- Sample shots -----------------------------------------------------------------------------

std::vector<history::ShotRecord> sample_shots(std::span<const SampleRow> rows) {
    std::vector<history::ShotRecord> out;
    // Rows beyond the tempo table are dropped, which keeps the index into it valid.
    const size_t n = std::min(rows.size(), SAMPLE_TEMPOS.size());
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const SampleRow& row = rows[i];
        const TestShot t = test_shot();

        GsBall b = t.ball;
        b.Speed = round1(row.speed_factor * t.ball.Speed);
        b.VLA = round1(t.ball.VLA + row.launch_offset);
        // One factor for total, back and side spin keeps their proportions, so the axis is carried
        // over unchanged.
        b.TotalSpin = std::round(t.ball.TotalSpin * row.spin_factor);
        b.BackSpin = std::round(t.ball.BackSpin * row.spin_factor);
        b.SideSpin = std::round(t.ball.SideSpin * row.spin_factor);

        GsClub c = t.club;
        // The divisor grows with the row's speed factor. At 1.24 it is 1.482, so a 148.8 mph ball
        // gives a club speed of 100.4; at 1.0 it stays 1.41.
        c.Speed = c.SpeedAtImpact = round1(b.Speed / ((row.speed_factor - 1) * 0.3 + 1.41));

        history::ShotRecord rec;
        // The seconds wrap without a carry into the minutes: the fifth shot (i = 4) gets 18:18:08.
        rec.time = fmt::format("2026-10-19T18:{:02}:{:02}+02:00", 10 + 2 * i, (17 * i) % 60);
        rec.shot_number = static_cast<uint32_t>(i + 1);
        rec.club_code = std::string(row.club);
        rec.delivered = true;
        rec.ball = b;
        rec.club = c;
        rec.tempo = SAMPLE_TEMPOS[i];
        out.push_back(std::move(rec));
    }
    return out;
}

// ---- Demo range -------------------------------------------------------------------------------

std::vector<history::ShotRecord> demo_range() {
    Xorshift32 g{DEMO_RANGE_SEED};
    std::vector<history::ShotRecord> out;
    uint32_t t = 0;
    for (const DemoClub& m : DEMO_CLUBS) {
        // The counter t runs on across clubs and supplies both shot number and time.
        for (int k = 0; k < m.shots; ++k, ++t) {
            // Each shot uses exactly ten draws from one shared generator, so changing that number
            // or a club's shot count alters every later shot.
            double r[10];
            for (double& v : r) v = g.next();

            GsBall b;
            GsClub c;
            b.Speed = round1(m.ball_speed * (1 + 0.025 * r[0]));
            // The path comes before the face, which is built from the rounded path plus the drawn
            // difference.
            c.Path = round1(m.path + 1.6 * r[1]);
            const double face_to_path = m.face_to_path + 1.4 * r[2];
            c.FaceToTarget = round1(c.Path + face_to_path);
            b.TotalSpin = std::round(m.spin * (1 + 0.08 * r[3]));
            // The axis tilts with the face-to-path difference: the driver's mean of 2.5° gives
            // 5.5°.
            b.SpinAxis = round1(2.2 * face_to_path + 1.5 * r[4]);
            std::tie(b.BackSpin, b.SideSpin) = split_spin(b.TotalSpin, b.SpinAxis);
            // The start direction leans mostly on the face: a path of −2.0 and a face of 0.5
            // cancel out to 0 before the draw.
            b.HLA = round1(0.2 * c.Path + 0.8 * c.FaceToTarget + 0.6 * r[5]);
            b.VLA = round1(m.launch + 1.5 * r[6]);
            c.Speed = c.SpeedAtImpact = round1(m.club_speed * (1 + 0.02 * r[7]));
            c.AngleOfAttack = round1(m.attack + 1.2 * r[8]);
            const Tempo tempo{std::round((0.81 + 0.05 * r[9]) * 100) / 100, 0.27};

            // Flown from the rounded ball, so the result belongs to the figures that are recorded.
            const flight::Flight f = flight::fly(b);
            GsproResult result;
            result.carry = 0.96 * f.landing.first;
            result.total = 0.95 * f.rest.first;
            result.side = 1.05 * f.rest.second;
            result.apex = 1.18 * f.apex;
            result.descent = f.descent + 4;

            // Seconds since midnight, starting at 17:00:00. The last shot (t = 64) falls at
            // 18:20:00, so the hour needs no wrap.
            const uint32_t s = 61200 + 75 * t;
            history::ShotRecord rec;
            rec.time = fmt::format("2026-10-21T{:02}:{:02}:{:02}+02:00", s / 3600, s % 3600 / 60, s % 60);
            rec.shot_number = t + 1;
            rec.club_code = std::string(m.club);
            // Counted from zero, so this is the third H4 shot.
            rec.delivered = t != 23;
            rec.ball = b;
            rec.club = c;
            rec.tempo = tempo;
            rec.gspro = result;
            out.push_back(std::move(rec));
        }
    }
    return out;
}

// ---- Demo session -----------------------------------------------------------------------------

void play_demo(const LinkSender& link, const clock::Clock& clock, std::stop_token stop) {
    log::r10(text::demo::STARTED);
    state::set_r10_status(2, text::demo::STATUS_READY);
    state::start_demo();
    link.send(LinkMessage{LinkMessage::Ready{true}});
    // The token can be moved because nothing after the sleep needs it; a stopped sleep returns
    // false and skips the shot.
    if (!clock.sleep_for(std::chrono::seconds(2), std::move(stop))) return;
    const TestShot t = test_shot();
    // Sent with the test mark off and no device shot id.
    link.send(LinkMessage{LinkMessage::Shot{t.ball, t.club, Tempo{0.81, 0.27}, false}});
}

void run_demo_session(LinkSender link, const Options& options) {
    // The token is passed as a copy, so it still works for the wait below.
    play_demo(link, *options.clock, options.stop);
    // Nothing else happens on this thread in demo mode; the sender stays alive with it.
    std::mutex mu;
    std::condition_variable_any parked;
    std::unique_lock lock(mu);
    // The predicate is constantly false, so only a stop request ends the wait; if the stop already
    // came during the opening, it returns at once.
    parked.wait(lock, options.stop, [] { return false; });
}

}  // namespace kestrin::engine
