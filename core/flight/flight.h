#pragma once
// The ball-flight model: where a shot goes, from how the ball left the club.
// A point-mass model with drag and Magnus lift in still air, integrated in fixed 0.02 s steps
// for at most 12 s, plus a rough estimate of the roll after landing. Pure; any thread.
//
// Frame: origin at the ball's start; downrange along the target line, lateral towards the side
// a positive HLA launches to (a positive spin axis also bends the ball that way), height up.
// Metres, metres per second, seconds.
#include "core/history/record.h"

#include <array>
#include <utility>
#include <vector>

namespace kestrin::flight {

struct Flight {
    // (lateral, height, downrange): (0, 0, 0) first, then one point per step, height clamped at 0.
    std::vector<std::array<double, 3>> points;
    // (downrange, lateral) after the last step; not interpolated to the ground.
    std::pair<double, double> landing{0, 0};
    // Greatest height reached; 0 when the ball never rises.
    double apex = 0;
    // 0.02 s per step, accumulated; just below 12.02 when the time limit ended the flight.
    double time = 0;
    // Angle of the final velocity below the horizontal, degrees; negative if still rising.
    double descent = 0;
    // (downrange, lateral) after the roll estimate.
    std::pair<double, double> rest{0, 0};
};

// Flies one shot. Uses Speed (mph), VLA, HLA, SpinAxis (degrees) and TotalSpin (rpm; negative or
// not-a-number spin counts as none); BackSpin and SideSpin are ignored. Never fails: every input
// gives at least one step.
Flight fly(const GsBall& ball);

}  // namespace kestrin::flight
