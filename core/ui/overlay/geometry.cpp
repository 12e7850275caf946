// The geometry of the status overlay's drawings, free of any drawing call.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/ui/overlay/overlay.h"

namespace kestrin::ui::overlay {

namespace {

// Pure calculations behind the status overlay's pictures: colours at an opacity, arrow heads,
// sampled arcs and curves, and the arrow and flight of the top picture. Nothing here keeps state,
// so the calls can come in any order. The top picture's functions share the ball at (59, 88) and
// the tripled angle; impact_arrow maps its points through the given frame, while flight_points
// leaves them in design units. The y axis points down throughout, so up is a negative y.
float radians(double degrees) { return static_cast<float>(degrees * std::numbers::pi / 180.0); }

}  // namespace

// The colour's own alpha is ignored: the fourth channel starts from 255, so the result's alpha is
// the opacity alone.
std::array<uint8_t, 4> premultiplied(ImU32 colour, float opacity) {
    const auto channel = [&](unsigned value) {
        const float v = static_cast<float>(value) * opacity + 0.5f;
        return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
    };
    return {channel((colour >> IM_COL32_R_SHIFT) & 0xFF), channel((colour >> IM_COL32_G_SHIFT) & 0xFF),
            channel((colour >> IM_COL32_B_SHIFT) & 0xFF), channel(255)};
}

ImU32 at_opacity(ImU32 colour, float opacity) {
    // ImGui blends a straight colour by its alpha, so the window holds the premultiplied value.
    const auto p = premultiplied(colour, opacity);
    // Only the alpha is taken from the premultiplied value; the colour channels stay straight, or
    // the blend would darken them twice.
    return (colour & ~IM_COL32_A_MASK) | (static_cast<ImU32>(p[3]) << IM_COL32_A_SHIFT);
}

std::array<Vec2, 3> arrow_head(Vec2 from, Vec2 to, float size) {
    const Vec2 d = to - from;
    const float len = std::hypot(d.x, d.y);
    // Coinciding points give no direction, so the head points right instead of dividing by zero.
    const Vec2 dir = len > 0 ? Vec2{d.x / len, d.y / len} : Vec2{1, 0};
    const Vec2 normal{-dir.y, dir.x};
    const Vec2 base = to - dir * size;
    const float half = 0.55f * size;
    return {to, base + normal * half, base - normal * half};
}

std::vector<Vec2> arc_points(Vec2 centre, float radius, float start, float span, int segments) {
    std::vector<Vec2> out;
    // At least one segment, so the division by n below is defined and both ends are returned.
    const int n = std::max(segments, 1);
    out.reserve(static_cast<std::size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) {
        const float t = start + static_cast<float>(k) / static_cast<float>(n) * span;
        out.push_back({centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)});
    }
    return out;
}

std::vector<Vec2> curve_points(Vec2 p0, Vec2 p1, Vec2 p2, int segments) {
    std::vector<Vec2> out;
    const int n = std::max(segments, 1);
    out.reserve(static_cast<std::size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(n);
        const float a = (1 - t) * (1 - t), b = 2 * (1 - t) * t, c = t * t;
        out.push_back({a * p0.x + b * p1.x + c * p2.x, a * p0.y + b * p1.y + c * p2.y});
    }
    return out;
}

ImpactArrow impact_arrow(double angle, float length, float shaft_width, float head_width, float head_length,
                         const Frame& frame) {
    // Design units from the ball at (59, 88); 0 is straight up, positive turns to the right.
    const float a = radians(3.0 * angle);
    // An angle of 10 is drawn at 30 degrees, giving about (0.5, -0.87): up and to the right.
    const Vec2 dir{std::sin(a), -std::cos(a)};
    const Vec2 side{std::cos(a), std::sin(a)};
    const Vec2 ball{59, 88};
    const auto at = [&](float along, float across) {
        const Vec2 p = ball + dir * along + side * across;
        return frame.at(p.x, p.y);
    };
    const float neck = length - head_length;
    const float s = shaft_width / 2, h = head_width / 2;
    ImpactArrow out;
    out.shaft = {at(0, -s), at(neck, -s), at(neck, s), at(0, s)};
    out.head = {at(neck, -h), at(length, 0), at(neck, h)};
    // Runs up the left side to the tip and back down the right, leaving out the inner edge where
    // shaft and head meet.
    out.outline = {at(0, -s), at(neck, -s), at(neck, -h), at(length, 0), at(neck, h), at(neck, s), at(0, s)};
    return out;
}

float flight_bend(double spin_axis) {
    if (std::abs(spin_axis) < 3.0) return 0;
    // 10 degrees bends by 22 units; the limit of 40 is reached near 18.2 degrees.
    return static_cast<float>(std::clamp(2.2 * spin_axis, -40.0, 40.0));
}

std::array<Vec2, 3> flight_points(double hla, double spin_axis) {
    // Angles are drawn three times larger than measured, so small ones still show.
    const float d = radians(3.0 * hla);
    const float s = std::sin(d), c = std::cos(d);
    // Only the end point takes the bend: hla 0 with spin axis 10 gives (59, 42), (59, 20), (81,
    // 4).
    return {Vec2{59 + 46 * s, 88 - 46 * c}, Vec2{59 + 68 * s, 88 - 68 * c},
            Vec2{59 + 84 * s + flight_bend(spin_axis), 88 - 84 * c}};
}

int direction_class(double hla) {
    if (hla <= -3.0) return 0;
    if (hla < 3.0) return 1;
    return 2;
}

// Each limit belongs to the outer class: -10 is 0, -3 is 1, 3 is 3 and 10 is 4. Class 2 therefore
// covers exactly the axes for which flight_bend returns 0.
int curve_class(double spin_axis) {
    if (spin_axis <= -10.0) return 0;
    if (spin_axis <= -3.0) return 1;
    if (spin_axis < 3.0) return 2;
    if (spin_axis < 10.0) return 3;
    return 4;
}

}  // namespace kestrin::ui::overlay
