// The rules the flight view paints by: colours, the range's stripes, height lines and markers,
// the pieces of a track, the replay's progress, the bounce, and the texts of labels and hovers.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/num/num.h"
#include "core/text/texts.h"
#include "core/ui/explorer/chart.h"
#include "core/ui/explorer/flight3d.h"
#include "core/ui/kit/kit.h"

namespace kestrin::ui::explorer::flight3d {

// Mixes each channel linearly: 200 toward 100 at 0.25 gives 175. The colour's own alpha is
// ignored: the mix starts from opaque and moves to the target's alpha.
ImU32 fade_toward(ImU32 colour, ImU32 target, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    const auto channel = [](ImU32 c, int shift) { return static_cast<float>((c >> shift) & 0xFF); };
    const auto mix = [&](int shift) {
        const float c = channel(colour, shift);
        return static_cast<int>(std::lround(c + t * (channel(target, shift) - c)));
    };
    const int alpha = static_cast<int>(std::lround(255.0f + t * (channel(target, IM_COL32_A_SHIFT) - 255.0f)));
    return IM_COL32(mix(IM_COL32_R_SHIFT), mix(IM_COL32_G_SHIFT), mix(IM_COL32_B_SHIFT), alpha);
}

// Spacings are in metres in both cases, since the scene is; 9.144 m is 10 yards and 45.72 m is 50,
// which gives round labels.
RangeUnits range_units(bool meters) {
    if (meters) return {10.0f, 50.0f, "m"};
    return {9.144f, 45.72f, "yd"};
}

double shown_distance(double metres, bool meters) { return meters ? metres : metres * 1.093613; }

Stripes stripes(float ground_far) {
    const double width = kit::mark_step(10, ground_far, MOST_STRIPES);
    // The negated test also catches NaN, which must not reach the conversion to a count.
    if (!(ground_far > 0) || !std::isfinite(ground_far)) return {static_cast<float>(width), 0};
    // Rounded up so the last stripe covers the far edge: a width of 10 and an end at 245 give 25.
    // The cap is applied before the conversion, while the number is still a double.
    return {static_cast<float>(width), static_cast<size_t>(std::min(std::ceil(ground_far / width), MOST_STRIPES))};
}

// Grows slowly near the tee: halfway out it is about 0.35 of `strength`. Points behind the tee
// count as 0, since a negative base would give NaN. `ground_far` must be above zero.
float ground_haze(float z, float ground_far, float strength) {
    return strength * std::pow(std::max(z, 0.0f) / ground_far, 1.5f);
}

namespace {

// How many marks lie `spacing` apart from the first at `spacing` up to `end` (inclusive), at most
// `most`; none for an end that is not a finite number.
size_t marks_up_to(double end, double spacing, double most) {
    if (!(end >= spacing) || !std::isfinite(end)) return 0;
    return static_cast<size_t>(std::min(std::floor(end / spacing), most));
}

}  // namespace

std::vector<HeightLine> height_lines(float apex, bool meters) {
    const RangeUnits u = range_units(meters);
    // Some headroom above the apex, so a line may lie just over the highest flight.
    const double top = 1.15 * apex;
    const double spacing = kit::mark_step(u.height_spacing, top, MOST_HEIGHT_LINES);
    // The base spacing stands for 10 shown units, so a spacing twice as wide is labelled in steps
    // of 20, in metres and yards alike.
    const double value = 10 * spacing / u.height_spacing;  // in the shown unit
    std::vector<HeightLine> out;
    const size_t count = marks_up_to(top, spacing, MOST_HEIGHT_LINES);
    out.reserve(count);
    for (size_t k = 1; k <= count; ++k) {
        const double n = static_cast<double>(k);
        // Multiplied out from `k` rather than added up, so rounding errors do not grow from line
        // to line.
        out.push_back({static_cast<float>(n * spacing), fmt::format("{} {}", num(0, n * value), u.unit)});
    }
    return out;
}

std::vector<Marker> markers(float far, float ground_half_width, bool meters) {
    const RangeUnits u = range_units(meters);
    const double spacing = kit::mark_step(u.marker_spacing, far, MOST_MARKERS);
    // As for the heights, but the base spacing of markers stands for 50 shown units.
    const double value = 50 * spacing / u.marker_spacing;
    std::vector<Marker> out;
    const size_t count = marks_up_to(far, spacing, MOST_MARKERS);
    out.reserve(count);
    for (size_t k = 1; k <= count; ++k) {
        const double n = static_cast<double>(k);
        // Odd markers go to one side of the centre and even ones to the other, which keeps
        // neighbouring labels apart.
        out.push_back({static_cast<float>(n * spacing), n * value, ground_half_width * (k % 2 ? 0.14f : -0.18f)});
    }
    return out;
}

// From the tee only the height on screen counts; other cameras call a label crowded only if it is
// near the last one both ways. `z` scales the pixel distances.
bool label_crowded(std::optional<ImVec2> last, ImVec2 anchor, Camera camera, float z) {
    if (!last) return false;
    const bool near_y = std::fabs(anchor.y - last->y) < 14.0f * z;
    if (camera == Camera::Tee) return near_y;
    return near_y && std::fabs(anchor.x - last->x) < 40.0f * z;
}

std::pair<ImVec2, ImVec2> marker_box(ImVec2 anchor, ImVec2 text, float view_right, float z) {
    const ImVec2 size(text.x + 8 * z, text.y + 3 * z);
    ImVec2 min(anchor.x - size.x / 2, anchor.y - size.y / 2);
    // Shifts the box left just enough to stay 4 scaled pixels inside the right edge, and never to
    // the right. At scale 1, a box from 770 to 810 in a view ending at 800 moves by 14.
    min.x -= std::max(0.0f, min.x + size.x - (view_right - 4 * z));
    return {min, ImVec2(min.x + size.x, min.y + size.y)};
}

std::vector<Piece> pieces(size_t shown) {
    std::vector<Piece> out;
    pieces(shown, out);
    return out;
}

// Cuts the shown points into at most eight stretches that share their end points, so the track has
// no gaps. With 21 points the cuts fall at 0, 2, 5, 7, 10, 12, 15, 17 and 20.
void pieces(size_t shown, std::vector<Piece>& out) {
    out.clear();
    if (shown < 2) return;
    const size_t span = shown - 1;
    for (size_t i = 0; i < 8; ++i) {
        const size_t a = i * span / 8, b = std::min((i + 1) * span / 8, span);
        // A short track has fewer steps than pieces: with 4 points only three pieces remain and
        // the empty ones are dropped.
        if (b <= a) continue;
        out.push_back({a, b, (a + b) / 2, (static_cast<float>(a + b) / 2.0f) / static_cast<float>(span)});
    }
}

float piece_brightness(float alpha, float u, float ratio) {
    // Brightens along the track from 0.6 of its alpha to all of it. The ratio can change that only
    // between 0.8 and 1.1 times, and the result stops at 1.
    return std::min(alpha * (0.6f + 0.4f * std::pow(u, 0.7f)) * std::clamp(ratio, 0.8f, 1.1f), 1.0f);
}

// The order decides: an emphasised track stays wide even when it is dimmed.
float width_factor(const Track& t) {
    if (t.mean) return 2.2f;
    if (t.emphasised) return 1.8f;
    if (t.alpha < 1) return 0.8f;
    return 1.0f;
}

size_t shown_points(size_t n, bool replaying, float age, bool& in_flight) {
    // The test for `n` keeps `n - 1` below from wrapping on an empty path.
    in_flight = replaying && n > 0 && age < static_cast<float>(n) * POINT_STEP;
    if (!in_flight) return n;
    // The point at age 0 is shown at once, hence the added one: an age of 3.5 steps shows 4
    // points. A negative age counts as 0, as it could not be converted to a count.
    return std::min(static_cast<size_t>(std::floor(std::max(age, 0.0f) / POINT_STEP)), n - 1) + 1;
}

std::array<V3, 19> bounce_points(V3 l, V3 r) {
    const V3 d{r.x - l.x, 0, r.z - l.z};
    // The first hop rises to 12% of the distance rolled, at most 2.5 m, and the second to a third
    // of that: a roll of 10 m gives 1.2 and 0.4.
    const float h1 = std::min(0.12f * length(d), 2.5f), h2 = h1 / 3;
    std::array<V3, 19> out;
    for (int j = 0; j <= 8; ++j) {
        const float f = static_cast<float>(j) / 8;
        // The factor 4 * f * (1 - f) is 0 at both ends and 1 in the middle, so the hop peaks at
        // exactly `h1`.
        out[j] = l + d * (0.35f * f) + V3{0, 4 * h1 * f * (1 - f), 0};
    }
    for (int j = 1; j <= 8; ++j) {
        const float f = static_cast<float>(j) / 8;
        out[8 + j] = l + d * (0.35f + 0.025f * static_cast<float>(j)) + V3{0, 4 * h2 * f * (1 - f), 0};
    }
    out[18] = r;
    return out;
}

size_t bounce_shown(size_t n, bool replaying, float age) {
    if (!replaying) return 18;
    // Time since landing as a share of the roll; it starts at the age where `shown_points` ends
    // the flight.
    const float p = std::clamp((age - static_cast<float>(n) * POINT_STEP) / ROLL_TIME, 0.0f, 1.0f);
    // Fast at first and slowing to the end, like a ball running out: at half the time it is at
    // 0.75 * 18 = 13.5, rounded to 14.
    return std::min(static_cast<size_t>(std::lround((1 - (1 - p) * (1 - p)) * 18)), size_t{18});
}

std::vector<V3> ground_circle(V3 centre, float radius_x, float radius_z, size_t count) {
    std::vector<V3> out;
    ground_circle(centre, radius_x, radius_z, unit_circle(count), out);
    return out;
}

// The first point is not repeated at the end, so whoever draws the circle has to close it. A count
// of 0 gives an empty list.
std::vector<ImVec2> unit_circle(size_t count) {
    std::vector<ImVec2> out(count);
    for (size_t i = 0; i < count; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(count);
        out[i] = ImVec2(std::cos(a), std::sin(a));
    }
    return out;
}

// Takes the sines and cosines ready-made, so one unit circle serves many rings. The ring lies at
// height 0, whatever the centre's height.
void ground_circle(V3 centre, float radius_x, float radius_z, std::span<const ImVec2> unit, std::vector<V3>& out) {
    out.resize(unit.size());
    for (size_t i = 0; i < unit.size(); ++i)
        out[i] = {centre.x + radius_x * unit[i].x, 0, centre.z + radius_z * unit[i].y};
}

namespace {
std::string value_label(std::string_view key, double metres, bool meters) {
    return fmt::format("{}* {} {}", i18n::tr(key), num(0, shown_distance(metres, meters)), range_units(meters).unit);
}
}  // namespace

std::string apex_label(double apex, bool meters) { return value_label("Apex", apex, meters); }
std::string carry_label(double carry, bool meters) { return value_label("Carry", carry, meters); }

std::string hover_text(const history::ShotRecord& shot, const FlightSummary& s, bool meters) {
    return fmt::format("{}\n{} {} {}", tooltip_head(shot), carry_label(s.carry, meters), text::MIDDLE_DOT,
                       apex_label(s.apex, meters));
}

// Thins in place, keeping both ends and the order. The tolerance is in the points' own units: for
// (0,0), (5,3), (10,0) the middle point stays at a tolerance of 1 and goes at 4.
void thin_line(std::vector<ImVec2>& points, float tolerance) {
    const size_t n = points.size();
    if (n <= 2) return;
    const float tol2 = tolerance * tolerance;
    // Each stretch between two kept points keeps its farthest point from their chord while that
    // lies beyond the tolerance, then each half is looked at the same way: a near-straight line
    // costs one pass. A frame thins thousands of lines: the scratch space is kept.
    thread_local std::vector<uint8_t> keep;
    thread_local std::vector<std::pair<uint32_t, uint32_t>> stretches;
    // The scratch space still holds the marks of the last line, so each one is reset.
    keep.assign(n, 0);
    keep.front() = keep.back() = 1;
    stretches.clear();
    stretches.emplace_back(0, static_cast<uint32_t>(n - 1));
    while (!stretches.empty()) {
        const auto [a, b] = stretches.back();
        stretches.pop_back();
        const ImVec2 p = points[a];
        const float dx = points[b].x - p.x, dy = points[b].y - p.y;
        const float len2 = dx * dx + dy * dy;
        // Starting from the tolerance means only a point beyond it can be chosen. Index 0 can then
        // stand for "none", as a point between two others is never the first.
        float farthest = tol2;
        uint32_t at = 0;
        for (uint32_t i = a + 1; i < b; ++i) {
            const float ex = points[i].x - p.x, ey = points[i].y - p.y;
            // Beyond the chord's ends the distance is to the nearer end.
            const float t = len2 > 0 ? std::clamp((ex * dx + ey * dy) / len2, 0.0f, 1.0f) : 0.0f;
            // When both ends coincide `t` is 0 and this is the distance to that point, so a closed
            // loop keeps its shape.
            const float fx = ex - t * dx, fy = ey - t * dy;
            if (const float d2 = fx * fx + fy * fy; d2 > farthest) farthest = d2, at = i;
        }
        if (at == 0) continue;
        keep[at] = 1;
        // A half with no points between its ends has nothing left to test.
        if (at - a > 1) stretches.emplace_back(a, at);
        if (b - at > 1) stretches.emplace_back(at, b);
    }
    // `kept` never passes `i`, so no point is overwritten before it has been read.
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i)
        if (keep[i]) points[kept++] = points[i];
    points.resize(kept);
}

}  // namespace kestrin::ui::explorer::flight3d
