// The geometry of the status overlay's drawings: colours at an opacity, arrow heads, arcs, curves,
// the impact arrows and the bend of the ball flight.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/ui/overlay/overlay.h"

namespace kestrin::ui::overlay {
namespace {

void expect_near(Vec2 got, Vec2 want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-3) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3) << what;
}

TEST(OverlayGeometry, PremultipliedColours) {
    struct Case {
        ImU32 colour;
        float opacity;
        std::array<uint8_t, 4> want;
    };
    const Case cases[] = {
        {PANEL, 0.5f, {6, 9, 16, 128}},
        {CARD, 0.85f, {19, 28, 49, 217}},
        {PANEL, 1.0f, {11, 18, 32, 255}},
        {PANEL, 0.0f, {0, 0, 0, 0}},
        {PANEL, 1.5f, {17, 27, 48, 255}},  // never above 255
    };
    for (const auto& c : cases) EXPECT_EQ(premultiplied(c.colour, c.opacity), c.want) << c.opacity;
    // ImGui draws the straight colour with that alpha.
    EXPECT_EQ(at_opacity(CARD, 0.85f), kit::rgb(22, 33, 58, 217));
}

TEST(OverlayGeometry, ArrowHeadsArcsAndCurves) {
    const auto head = arrow_head({0, 0}, {10, 0}, 4);
    expect_near(head[0], {10, 0}, "tip");
    expect_near(head[1], {6, 2.2f}, "base");
    expect_near(head[2], {6, -2.2f}, "base");
    // A zero-length line still gives a head at the point.
    expect_near(arrow_head({3, 3}, {3, 3}, 2)[0], {3, 3}, "tip of a point");

    const auto arc = arc_points({1, 1}, 2, 0, std::numbers::pi_v<float>, 20);
    ASSERT_EQ(arc.size(), 21u);
    expect_near(arc.front(), {3, 1}, "arc start");
    expect_near(arc[10], {1, 3}, "arc middle");
    expect_near(arc.back(), {-1, 1}, "arc end");

    const auto curve = curve_points({0, 0}, {10, 10}, {20, 0}, 16);
    ASSERT_EQ(curve.size(), 17u);
    expect_near(curve.front(), {0, 0}, "curve start");
    expect_near(curve[8], {10, 5}, "curve middle");
    expect_near(curve.back(), {20, 0}, "curve end");
}

TEST(OverlayGeometry, ImpactArrowsPointThreeTimesTheAngle) {
    const Frame frame{{100, 200}, 2};
    const ImpactArrow straight = impact_arrow(0, 46, 6, 16, 14, frame);
    // From the ball at (59, 88) straight up, 46 units long; the head starts 14 units before its tip.
    expect_near(straight.head[1], frame.at(59, 42), "tip");
    expect_near(straight.shaft[0], frame.at(56, 88), "shaft at the ball");
    expect_near(straight.shaft[1], frame.at(56, 56), "shaft at the neck");
    expect_near(straight.head[0], frame.at(51, 56), "head corner");
    ASSERT_EQ(straight.outline.size(), 7u);
    expect_near(straight.outline[3], straight.head[1], "outline through the tip");
    expect_near(straight.outline.front(), straight.shaft.front(), "outline closes at the ball");

    // 10 degrees out to the right is drawn at 30 degrees.
    const ImpactArrow right = impact_arrow(10, 78, 22, 40, 26, Frame{{0, 0}, 1});
    const float a = 30 * std::numbers::pi_v<float> / 180;
    expect_near(right.head[1], {59 + 78 * std::sin(a), 88 - 78 * std::cos(a)}, "tip at 30 degrees");
    EXPECT_GT(right.head[1].x, 59);
}

TEST(OverlayGeometry, BallFlightBendsWithTheSpinAxis) {
    struct Case {
        double axis;
        float bend;
    };
    const Case cases[] = {{0, 0}, {2.9, 0}, {-2.9, 0}, {3.0, 6.6f}, {-3.0, -6.6f}, {20, 40}, {-20, -40}, {18.1, 39.82f}};
    for (const auto& c : cases) EXPECT_NEAR(flight_bend(c.axis), c.bend, 1e-4) << c.axis;

    const auto straight = flight_points(0, 2.9);
    expect_near(straight[0], {59, 42}, "start");
    expect_near(straight[2], {59, 4}, "end: no bend");
    EXPECT_NEAR(flight_points(0, 3.0)[2].x, 59 + 6.6f, 1e-4);
    // The start direction turns all three points.
    EXPECT_LT(flight_points(-2, 0)[1].x, 59);
}

TEST(OverlayGeometry, ShapeClasses) {
    const std::vector<std::pair<double, int>> directions = {{-3, 0}, {-2.99, 1}, {2.99, 1}, {3, 2}};
    for (const auto& [hla, want] : directions) EXPECT_EQ(direction_class(hla), want) << hla;
    const std::vector<std::pair<double, int>> curves = {{-10, 0}, {-9.9, 1}, {-3, 1}, {-2.9, 2}, {2.9, 2}, {3, 3}, {9.9, 3}, {10, 4}};
    for (const auto& [axis, want] : curves) EXPECT_EQ(curve_class(axis), want) << axis;
}

}  // namespace
}  // namespace kestrin::ui::overlay
