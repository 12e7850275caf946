#pragma once
// The records the record's writer and reader tests share: one with only what every shot has, one
// with every part set.
#include "core/history/record.h"

namespace kestrin::test_support {

// Time, number, delivered and the ball; no club, tempo, result or marks.
inline history::ShotRecord bare_record() {
    history::ShotRecord r;
    r.time = "2026-10-21T14:03:07+02:00";
    r.shot_number = 42;
    r.delivered = true;
    r.ball = GsBall{.Speed = 120.0, .SpinAxis = -2.5, .TotalSpin = 6500, .BackSpin = 6480.5, .SideSpin = -350.25,
                    .HLA = 1.2, .VLA = 18.3};
    return r;
}

// The bare record with both club codes, the club data, the tempo, the simulator's result, the
// exclusion and a misread mark.
inline history::ShotRecord full_record() {
    history::ShotRecord r = bare_record();
    r.club_code = "I8";
    r.club_gspro = "I7";
    r.club = GsClub{.Speed = 85.5, .SpeedAtImpact = 85.0, .AngleOfAttack = -3.1, .FaceToTarget = 0.5, .Path = -1.0};
    r.tempo = Tempo{.backswing = 0.85, .downswing = 0.3};
    r.excluded = true;
    r.gspro = GsproResult{.carry = 150.5, .total = 160.0, .side = -3.25, .apex = 28.0, .descent = 45.5, .to_pin = 12.0};
    r.misread = history::Misread::SpinAxis;
    return r;
}

}  // namespace kestrin::test_support
