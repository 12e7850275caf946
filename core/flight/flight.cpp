#include "core/flight/flight.h"

#include <algorithm>
#include <cmath>

namespace kestrin::flight {
namespace {

// Every literal is the model's own value; changing one changes every stored comparison of
// model distances, so they are written out rather than derived.
constexpr double MPH_TO_MS = 0.44704;
constexpr double DEG_TO_RAD = 0.017453292519943295;
constexpr double RAD_TO_DEG = 57.29577951308232;
constexpr double TWO_PI = 6.283185307179586;
constexpr double DT = 0.02;
constexpr double TIME_LIMIT = 12.0;
constexpr double GRAVITY = 9.81;
constexpr double BALL_RADIUS = 0.02135;
constexpr double BALL_MASS = 0.04593;
// Half the air density (1.2 kg/m³) times the ball's cross-section.
constexpr double AIR_FACTOR = 0.00085920517040456;
// Keeps the spin ratio and the drag factor finite when the ball is (almost) at rest.
constexpr double MIN_SPEED = 0.1;
constexpr double SPIN_DECAY = 0.9992;
constexpr double ROLL_TIME = 2.5;
constexpr double ROLL_DESCENT_LIMIT = 65.0;
constexpr double ROLL_SPIN_LIMIT = 9000.0;
constexpr double ROLL_SPIN_FLOOR = 0.25;

}  // namespace

Flight fly(const GsBall& ball) {
    const double v0 = ball.Speed * MPH_TO_MS;
    const double vla = ball.VLA * DEG_TO_RAD;
    const double hla = ball.HLA * DEG_TO_RAD;
    const double axis = ball.SpinAxis * DEG_TO_RAD;
    // std::max would keep a NaN first argument; a spin that is not a number is no spin.
    double omega = (ball.TotalSpin > 0 ? ball.TotalSpin : 0.0) * TWO_PI / 60.0;

    const double vh0 = v0 * std::cos(vla);
    double vd = vh0 * std::cos(hla);
    double vl = vh0 * std::sin(hla);
    double vu = v0 * std::sin(vla);
    double d = 0, l = 0, h = 0;

    // The lift acts perpendicular to the velocity about the spin axis (0, -sin a, cos a).
    const double sin_a = std::sin(axis);
    const double cos_a = std::cos(axis);

    Flight f;
    f.points.push_back({0, 0, 0});
    double t = 0;
    do {
        const double speed = std::sqrt(vd * vd + vu * vu + vl * vl);
        const double s = std::max(speed, MIN_SPEED);
        const double spin_ratio = omega * BALL_RADIUS / s;
        const double cd = 0.19 + 0.3 * spin_ratio;
        const double cl = std::min(1.6 * spin_ratio / (5.0 * spin_ratio + 1.0) + 0.05, 0.3);
        const double k = s * AIR_FACTOR / BALL_MASS;

        const double ad = -k * cd * vd + k * cl * (-cos_a * vu - sin_a * vl);
        const double au = -k * cd * vu + k * cl * (cos_a * vd) - GRAVITY;
        const double al = -k * cd * vl + k * cl * (sin_a * vd);

        vd += ad * DT;
        vu += au * DT;
        vl += al * DT;
        d += vd * DT;
        h += vu * DT;
        l += vl * DT;

        f.points.push_back({l, std::max(h, 0.0), d});
        f.apex = std::max(f.apex, h);
        omega *= SPIN_DECAY;
        t += DT;
    } while (h >= 0 && t < TIME_LIMIT);

    f.time = t;
    f.landing = {d, l};

    const double vh = std::sqrt(vd * vd + vl * vl);
    f.descent = std::atan2(-vu, vh) * RAD_TO_DEG;
    double dir_d = 1, dir_l = 0;
    if (vh * vh > 0) {
        dir_d = vd / vh;
        dir_l = vl / vh;
    }
    const double rpm = omega * 60.0 / TWO_PI;
    const double roll = ROLL_TIME * vh * std::max(1.0 - f.descent / ROLL_DESCENT_LIMIT, 0.0) *
                        std::max(1.0 - rpm / ROLL_SPIN_LIMIT, ROLL_SPIN_FLOOR);
    f.rest = {d + dir_d * roll, l + dir_l * roll};
    return f;
}

}  // namespace kestrin::flight
