/*
 * Builds a Shape from each direction and curve pair in a table and compares the name it gives with
 * the expected text: a Straight half is left out when the other half is named, and two named
 * halves are joined by a hyphen.
 */
#include "core/shape/shape.h"

#include <gtest/gtest.h>

using namespace kestrin::shape;

TEST(ShapeName, DirectionCurveAndBoth) {
    struct Case { Direction d; Curve c; const char* want; };
    const Case cases[] = {
        {Direction::Straight, Curve::Straight, "Straight"},
        {Direction::Pull, Curve::Straight, "Pull"},
        {Direction::Push, Curve::Straight, "Push"},
        {Direction::Straight, Curve::Hook, "Hook"},
        {Direction::Straight, Curve::Draw, "Draw"},
        {Direction::Straight, Curve::Fade, "Fade"},
        {Direction::Straight, Curve::Slice, "Slice"},
        {Direction::Pull, Curve::Draw, "Pull-Draw"},
        {Direction::Pull, Curve::Hook, "Pull-Hook"},
        {Direction::Push, Curve::Fade, "Push-Fade"},
        {Direction::Push, Curve::Slice, "Push-Slice"},
    };
    for (const auto& c : cases) EXPECT_EQ((Shape{c.d, c.c}.name()), c.want) << c.want;
}
