#pragma once
// A ball from the figures a flight depends on, for the tests and benchmarks that fly or record
// shots; the spin's back and side parts stay 0.
#include "core/history/record.h"

namespace kestrin::test_support {

// Ball speed (mph), vertical and horizontal launch angle and spin axis (degrees), total spin (rpm).
inline GsBall ball(double speed, double vla, double hla = 0, double axis = 0, double spin = 0) {
    return GsBall{.Speed = speed, .SpinAxis = axis, .TotalSpin = spin, .HLA = hla, .VLA = vla};
}

}  // namespace kestrin::test_support
