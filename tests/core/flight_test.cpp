/*
 * Checks the flight model by repeating its equations independently: the first step, then the whole
 * trajectory, then the roll, and finally the distances that combine a flight with a simulator
 * result. Trajectory points are {sideways, height, downrange}, while landing and rest are
 * {downrange, sideways}, so comparisons between them swap indexes. The step of 0.02 and the
 * coefficients are written out again here, so changing them in the model means changing them here
 * too.
 */
#include "core/flight/distances.h"
#include "core/flight/flight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "support/ball.h"

using namespace kestrin;

namespace {

using test_support::ball;

// A spread of ordinary shots: driver, fade, iron, wedge, lob.
const GsBall kShots[] = {
    ball(150, 11, 0, 0, 2700),     // driver-like
    ball(170, 10, 2, -5, 2500),    // driver, pushed and drawn back
    ball(120, 16, -1.5, 4, 6000),  // mid iron, pulled fade
    ball(100, 18, 0, 0, 7000),     // wedge-like
    ball(70, 30, 1, 2, 9500),      // pitch with heavy spin
    ball(60, 60, 0, 0, 8000),      // lob, lands steeper than 65°
};

// The first step of the model written out by hand: launch, one semi-implicit Euler step.
std::array<double, 3> first_point(const GsBall& b) {
    // Speed goes from miles per hour to metres per second, so 100 becomes 44.704. The angles below
    // go from degrees to radians and spin from revolutions per minute to radians per second.
    const double v = b.Speed * 0.44704;
    const double vla = b.VLA * 0.017453292519943295;
    const double hla = b.HLA * 0.017453292519943295;
    const double a = b.SpinAxis * 0.017453292519943295;
    const double w = std::max(b.TotalSpin, 0.0) * 6.283185307179586 / 60;
    double vd = v * std::cos(vla) * std::cos(hla);
    double vl = v * std::cos(vla) * std::sin(hla);
    double vu = v * std::sin(vla);
    // The floor of 0.1 applies to the speed used for the coefficients and for k, not to the
    // velocity components. A launch at 0.1 mph is about 0.045 m/s, so it takes this branch, which
    // also keeps the division by s defined.
    const double s = std::max(std::sqrt(vd * vd + vu * vu + vl * vl), 0.1);
    // Spin ratio: surface speed over ball speed. At 100 mph and 3000 rpm it is 314.16 * 0.02135 /
    // 44.704, about 0.15, which gives cd 0.235 and cl 0.187.
    const double S = w * 0.02135 / s;
    const double cd = 0.19 + 0.3 * S;
    // The cap matters for slow balls with much spin: 30 mph with 12000 rpm gives S of about 2.0
    // and an uncapped 0.341, so 0.3 is used.
    const double cl = std::min(1.6 * S / (5 * S + 1) + 0.05, 0.3);
    // k carries one factor of speed and the velocity component it multiplies carries the other, so
    // drag and lift grow with the square of the speed.
    const double k = s * 0.00085920517040456 / 0.04593;
    // The lift terms of the three axes form a vector at right angles to the velocity: multiplied
    // by vd, vu and vl and summed, they cancel. A positive spin axis turns part of the lift
    // towards positive sideways.
    const double ad = -k * cd * vd + k * cl * (-std::cos(a) * vu - std::sin(a) * vl);
    const double au = -k * cd * vu + k * cl * (std::cos(a) * vd) - 9.81;
    const double al = -k * cd * vl + k * cl * (std::sin(a) * vd);
    vd += ad * 0.02;
    vu += au * 0.02;
    vl += al * 0.02;
    // The position uses the velocity just updated, not the launch velocity. Height is clamped to
    // the ground, while the other two axes keep their full step.
    return {vl * 0.02, std::max(vu * 0.02, 0.0), vd * 0.02};
}

// The final velocity is the last step's displacement over the step (positions move by the new
// velocity), so the roll can be checked against the flight's own points.
struct Final { double vd, vl; };
// Needs at least two points, since the index of the first one is size() - 2. The vertical speed is
// left out because the last height may have been clamped to 0 and no longer shows it.
Final final_velocity(const flight::Flight& f) {
    const auto& a = f.points[f.points.size() - 2];
    const auto& b = f.points.back();
    return {(b[2] - a[2]) / 0.02, (b[0] - a[0]) / 0.02};
}

}  // namespace

TEST(Flight, BallAtRestDropsWithinOneStep) {
    const flight::Flight f = flight::fly(ball(0, 0));
    ASSERT_EQ(f.points.size(), 2u);
    EXPECT_EQ(f.points[0], (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(f.points[1], (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(f.landing, (std::pair<double, double>{0, 0}));
    EXPECT_EQ(f.apex, 0);
    EXPECT_EQ(f.time, 0.02);
    // With no forward speed the fall is vertical, so the angle is 90 degrees. That is past the 65
    // degrees at which roll ends, hence rest equals landing below.
    EXPECT_DOUBLE_EQ(f.descent, 90);
    EXPECT_EQ(f.rest, f.landing);
}

TEST(Flight, FirstStepFollowsDragLiftAndGravity) {
    struct Case { const char* name; GsBall b; };
    const Case cases[] = {
        {"backspin only", ball(100, 12, 0, 0, 3000)},
        {"tilted axis and launch direction", ball(140, 9, 3, 10, 2400)},
        {"no spin still lifts (Cl 0.05, Cd 0.19)", ball(120, 0, 0, 0, 0)},
        {"spin ratio past the lift cap", ball(30, 20, -2, -15, 12000)},
        {"crawling ball uses the smallest speed", ball(0.1, 45, 0, 0, 3000)},
    };
    for (const auto& c : cases) {
        const flight::Flight f = flight::fly(c.b);
        ASSERT_GE(f.points.size(), 2u) << c.name;
        const auto want = first_point(c.b);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(f.points[1][i], want[i], 1e-12) << c.name << " axis " << i;
    }
}

TEST(Flight, NoSpinStillLiftsTheBall) {
    // Launched flat without spin the ball drops below ground in the first step; its descent shows
    // the lift coefficient 0.05 and the drag coefficient 0.19 at work.
    const double v = 100 * 0.44704;
    // Here k is about 0.836, so lift gives 1.87 m/s² against 9.81 of gravity. After one step vu is
    // about -0.159 and vd about 44.56, a descent of roughly 0.2 degrees.
    const double k = v * 0.00085920517040456 / 0.04593;
    const double vd = v - k * 0.19 * v * 0.02;
    const double vu = (k * 0.05 * v - 9.81) * 0.02;
    const flight::Flight f = flight::fly(ball(100, 0));
    ASSERT_EQ(f.points.size(), 2u);
    EXPECT_NEAR(f.landing.first, vd * 0.02, 1e-12);
    // The angle comes from the velocity before the height is clamped. Taken from the stored
    // points, both at height 0, it would be zero.
    EXPECT_NEAR(f.descent, std::atan2(-vu, vd) * 57.29577951308232, 1e-9);
    EXPECT_EQ(f.points[1][1], 0);
}

TEST(Flight, NegativeOrMissingSpinCountsAsNone) {
    const flight::Flight none = flight::fly(ball(110, 14, 1, 3, 0));
    // Exact equality is meant: such a spin has to become precisely 0, after which the same
    // arithmetic runs. A NaN let through would spread to the positions, and NaN never compares
    // equal.
    for (double spin : {-500.0, -std::numeric_limits<double>::infinity(), std::nan("")}) {
        const flight::Flight f = flight::fly(ball(110, 14, 1, 3, spin));
        EXPECT_EQ(f.points, none.points) << spin;
        EXPECT_EQ(f.rest, none.rest) << spin;
        EXPECT_EQ(f.descent, none.descent) << spin;
    }
}

TEST(Flight, SummaryAgreesWithTheTrajectory) {
    for (const GsBall& b : kShots) {
        const flight::Flight f = flight::fly(b);
        const auto& last = f.points.back();
        EXPECT_EQ(f.landing.first, last[2]) << b.Speed;
        EXPECT_EQ(f.landing.second, last[0]) << b.Speed;
        double apex = 0, t = 0;
        for (std::size_t i = 1; i < f.points.size(); ++i) {
            apex = std::max(apex, f.points[i][1]);
            // Repeated addition mirrors how the model accumulates time. 0.02 has no exact binary
            // form, so steps * 0.02 could differ in the last bits and fail the exact comparison.
            t += 0.02;
        }
        EXPECT_EQ(f.apex, apex) << b.Speed;
        EXPECT_EQ(f.time, t) << b.Speed;
        EXPECT_GT(f.time, 0.02) << b.Speed;
        EXPECT_LT(f.time, 12) << b.Speed;
        EXPECT_GT(f.landing.first, 0) << b.Speed;
    }
}

TEST(Flight, RollFollowsDescentAndLandingSpin) {
    bool steep = false, heavy_spin = false, rolled = false;
    for (const GsBall& b : kShots) {
        const flight::Flight f = flight::fly(b);
        const Final v = final_velocity(f);
        const double vh = std::hypot(v.vd, v.vl);
        const std::size_t steps = f.points.size() - 1;
        // Spin decays by a factor of 0.9992 per step. After 300 steps 2700 rpm is down to about
        // 2124, for a spin factor of 0.764.
        const double rpm = b.TotalSpin * std::pow(0.9992, static_cast<double>(steps));
        const double spin_factor = std::max(1 - rpm / 9000, 0.25);
        const double roll = 2.5 * vh * std::max(1 - f.descent / 65, 0.0) * spin_factor;
        // The roll continues along the ground direction of the final velocity, so its length is
        // split by vd / vh and vl / vh. The tolerance is wider than elsewhere because that
        // velocity is recovered from differences of positions, which costs digits.
        EXPECT_NEAR(f.rest.first - f.landing.first, roll * v.vd / vh, 1e-6) << b.Speed;
        EXPECT_NEAR(f.rest.second - f.landing.second, roll * v.vl / vh, 1e-6) << b.Speed;
        if (f.descent >= 65) {
            steep = true;
            EXPECT_EQ(f.rest, f.landing) << b.Speed;
        }
        // 6750 rpm is where the spin factor reaches its floor: 1 - 6750 / 9000 is 0.25.
        if (rpm >= 6750) heavy_spin = true;
        if (roll > 1) rolled = true;
    }
    // The table covers a steep landing, a landing spin at the floor and ordinary roll-outs.
    EXPECT_TRUE(steep);
    EXPECT_TRUE(heavy_spin);
    EXPECT_TRUE(rolled);
}

TEST(Flight, StopsAtTheTimeLimitStillInTheAir) {
    const flight::Flight f = flight::fly(ball(300, 45, 0, 0, 6000));
    // The launch point plus 601 steps. Nominally that is 12.02 seconds, but the rounded running
    // sum stays just below, as checked further down.
    EXPECT_EQ(f.points.size(), 602u);
    double t = 0;
    for (int i = 0; i < 601; ++i) t += 0.02;
    EXPECT_EQ(f.time, t);
    EXPECT_LT(f.time, 12.02);
    EXPECT_GT(f.points.back()[1], 0);
}

TEST(Flight, CurvesTowardsLaunchDirectionAndSpinAxis) {
    const flight::Flight straight = flight::fly(ball(140, 12, 0, 0, 3000));
    // Exactly zero, not merely close: with both angles 0 their sines are 0, so no sideways
    // velocity or lift ever arises.
    EXPECT_EQ(straight.landing.second, 0);
    EXPECT_EQ(straight.rest.second, 0);

    const flight::Flight pushed = flight::fly(ball(140, 12, 2, 0, 3000));
    const flight::Flight faded = flight::fly(ball(140, 12, 0, 8, 3000));
    EXPECT_GT(pushed.landing.second, 0);
    EXPECT_GT(faded.landing.second, 0);
    // Mirrored launch gives a mirrored flight.
    const flight::Flight mirrored = flight::fly(ball(140, 12, -2, -8, 3000));
    const flight::Flight both = flight::fly(ball(140, 12, 2, 8, 3000));
    ASSERT_EQ(mirrored.points.size(), both.points.size());
    EXPECT_DOUBLE_EQ(mirrored.landing.first, both.landing.first);
    EXPECT_DOUBLE_EQ(mirrored.landing.second, -both.landing.second);
    EXPECT_DOUBLE_EQ(mirrored.rest.second, -both.rest.second);
}

TEST(Flight, FasterBallCarriesFurther) {
    double previous = 0;
    for (double speed : {60.0, 90.0, 120.0, 150.0, 170.0}) {
        const double carry = flight::fly(ball(speed, 12, 0, 0, 3000)).landing.first;
        EXPECT_GT(carry, previous) << speed;
        previous = carry;
    }
}

// ---- Distances ------------------------------------------------------------------------------

namespace {

// The distances here differ from those in result() below (150 against 148, 165 against 160, 28
// against 30), so a value taken from the wrong source is noticed.
flight::Flight flight_with_sides(double carry_side, double total_side) {
    flight::Flight f;
    f.points = {{0, 0, 0}};
    f.landing = {150, carry_side};
    f.rest = {165, total_side};
    f.apex = 28;
    return f;
}

GsproResult result(double side) {
    GsproResult r;
    r.carry = 148;
    r.total = 160;
    r.side = side;
    r.apex = 30;
    r.descent = 40;
    r.to_pin = 12;
    return r;
}

}  // namespace

TEST(Distances, SimulatorSideIsScaledToTheLandingByTheModelCurve) {
    struct Case { double model_carry_side, model_total_side, result_side, want; };
    // The simulator's side belongs to the end of the roll, so the side at landing is model carry
    // side * result side / model total side: 2.0 * 3.0 / 4.0 is 1.5. A model total side within 0.5
    // of zero skips the scaling, as the quotient would blow up; 0.51 is just past that and gives
    // about -5.88.
    const Case cases[] = {
        {2.0, 4.0, 3.0, 1.5},
        {2.0, -4.0, 3.0, -1.5},
        {2.0, 0.5, 3.0, 3.0},    // at the threshold the result's side is taken as it is
        {2.0, -0.5, 3.0, 3.0},
        {0.1, 0.0, -7.0, -7.0},  // straight model flight
        {-1.0, 0.51, 3.0, -1.0 * 3.0 / 0.51},
    };
    for (const auto& c : cases) {
        const auto d = history::Distances::of_flight(flight_with_sides(c.model_carry_side, c.model_total_side),
                                                     result(c.result_side), true);
        EXPECT_DOUBLE_EQ(d.carry_side, c.want) << c.model_total_side;
        EXPECT_EQ(d.carry, 148);
        EXPECT_EQ(d.total, 160);
        EXPECT_EQ(d.total_side, c.result_side);
        EXPECT_EQ(d.apex, 30);
        EXPECT_TRUE(d.from_simulator);
    }
}

TEST(Distances, ModelValuesUnlessSimulatorResultStoredAndPreferred) {
    history::ShotRecord with;
    with.ball = ball(150, 11, 1, 6, 2700);
    with.gspro = result(3.0);
    history::ShotRecord without = with;
    without.gspro.reset();
    // One flight serves as the expectation for every case, because all the records share the same
    // ball. Equal input gives equal results, so the comparisons are exact.
    const flight::Flight f = flight::fly(with.ball);

    // A stored result with a distance that is not a finite number (a history edited by hand) is
    // none: the model's distances, not an infinite carry.
    std::vector<history::ShotRecord> odd(4, with);
    odd[0].gspro->carry = INFINITY;
    odd[1].gspro->total = -INFINITY;
    odd[2].gspro->side = std::nan("");
    odd[3].gspro->apex = INFINITY;
    struct Case { const char* name; const history::ShotRecord* record; bool prefer; };
    const Case cases[] = {
        {"no result, preferred", &without, true},
        {"no result, not preferred", &without, false},
        {"result, not preferred", &with, false},
        {"infinite carry, preferred", &odd[0], true},
        {"infinite total, preferred", &odd[1], true},
        {"side not a number, preferred", &odd[2], true},
        {"infinite apex, preferred", &odd[3], true},
    };
    for (const auto& c : cases) {
        const auto d = history::Distances::of(*c.record, c.prefer);
        EXPECT_EQ(d.carry, f.landing.first) << c.name;
        EXPECT_EQ(d.total, f.rest.first) << c.name;
        EXPECT_EQ(d.carry_side, f.landing.second) << c.name;
        EXPECT_EQ(d.total_side, f.rest.second) << c.name;
        EXPECT_EQ(d.apex, f.apex) << c.name;
        EXPECT_FALSE(d.from_simulator) << c.name;
    }

    const auto sim = history::Distances::of(with, true);
    // Guards the last check: with a model total side of 0.5 or less the result's side would be
    // used unscaled, and the scaling formula would not apply.
    ASSERT_GT(std::abs(f.rest.second), 0.5);
    EXPECT_TRUE(sim.from_simulator);
    EXPECT_EQ(sim.carry, 148);
    EXPECT_EQ(sim.total, 160);
    EXPECT_EQ(sim.total_side, 3.0);
    EXPECT_EQ(sim.apex, 30);
    EXPECT_DOUBLE_EQ(sim.carry_side, f.landing.second * 3.0 / f.rest.second);
}
