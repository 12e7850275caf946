// The flight view's camera: the scene's size, the three cameras, orbit, zoom and the animated
// camera change, and the projection that fits the scene into the tile.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/ui/explorer/flight3d.h"

namespace kestrin::ui::explorer::flight3d {

// Paths without points are skipped. The starting values 100, 10 and 15 are floors, so an empty
// scene still has a size: far 108, apex 10, half_width 19.5 and, with no ends to average, end_z
// 64.8.
Extents scene_extents(std::span<const PathRef> paths) {
    float longest = 100, highest = 10, widest = 15;
    double end_sum = 0, apex_z_sum = 0;
    size_t ends = 0, with_points = 0;
    for (const PathRef& path : paths) {
        const auto& pts = path->points;
        if (pts.empty()) continue;
        const auto& last = pts.back();
        longest = std::max({longest, last[2], path->rest[2]});
        widest = std::max(widest, std::fabs(path->rest[0]));
        // The highest point; the last of equals.
        size_t top = 0;
        float top_y = pts[0][1];
        for (size_t i = 0; i < pts.size(); ++i)
            if (const float y = pts[i][1]; y >= top_y) top = i, top_y = y;
        highest = std::max(highest, top_y);
        apex_z_sum += pts[top][2];
        // The landing and the rest point both count as ends, so each path adds two to the divisor.
        end_sum += static_cast<double>(last[2]) + path->rest[2];
        ends += 2;
        ++with_points;
    }
    Extents e;
    e.far = 1.08f * longest;
    e.apex = highest;
    e.lateral = widest;
    // The width is at least 0.12 of the depth and capped at 60 before the margin, so the result
    // never exceeds 78. With far 270 and lateral 20, 32.4 wins and gives 42.12.
    e.half_width = 1.3f * std::min(std::max(e.lateral, 0.12f * e.far), 60.0f);
    e.has_ends = ends > 0;
    e.end_z = ends ? static_cast<float>(end_sum / static_cast<double>(ends)) : 0.6f * e.far;
    e.apex_z = with_points ? static_cast<float>(apex_z_sum / static_cast<double>(with_points)) : 0.5f * e.far;
    return e;
}

float ground_half_width(const Extents& extents, Camera camera) {
    return camera == Camera::Above ? std::max(extents.half_width, 0.45f * extents.far) : extents.half_width;
}

// Maps the tile's aspect ratio to degrees: 35 up to 0.6, 50 at 1.3, 65 from 2.0 on. A height below
// 1 counts as 1, which keeps the division defined.
float above_angle(float width, float height) {
    return 35.0f + 30.0f * std::clamp((width / std::max(height, 1.0f) - 0.6f) / 1.4f, 0.0f, 1.0f);
}

CameraPose camera_pose(Camera camera, const Extents& e, float view_width, float view_height) {
    switch (camera) {
        case Camera::Tee:
            return {3.0f, 1.0f, {0, 2.0f, -12.0f}, {0, 0.35f * e.apex, 0.6f * e.far}};
        case Camera::Side:
            return {1.0f, 2.5f, {1.3f * e.far, 0.6f * e.apex, 0.5f * e.far}, {0, 0.4f * e.apex, 0.5f * e.far}};
        case Camera::Above: {
            // The factor is the sine and cosine of 45 degrees. Height and level distance are both
            // r, so the eye stands 0.8 far from its target and 45 degrees above the ground,
            // whatever the angle a.
            const float r = 0.8f * e.far * 0.70710677f;
            const float c = e.has_ends ? e.end_z : 0.6f * e.far;
            const float a = above_angle(view_width, view_height) * std::numbers::pi_v<float> / 180.0f;
            return {1.4f, 1.4f, {std::sin(a) * r, r, c - std::cos(a) * r}, {0, 0, c}};
        }
    }
    return {};
}

// Applies one frame's input. The camera check comes last, so a change of camera also discards a
// drag or zoom made in the same frame.
void interact(ViewState& s, const ViewInput& in, Camera camera, clock::Instant now) {
    if (in.dragging) {
        s.yaw += in.drag.x * -0.008f;
        s.pitch = std::clamp(s.pitch + in.drag.y * 0.006f, -1.2f, 1.2f);
    }
    // The exponential makes equal wheel moves multiply the zoom equally, so moves up and down
    // cancel unless a limit is hit. A wheel of 100 zooms by about 1.49.
    if (in.hovered && in.wheel != 0) s.zoom = std::clamp(s.zoom * std::exp(0.004f * in.wheel), 0.5f, 8.0f);
    if (in.double_clicked) {
        s.yaw = s.pitch = 0;
        s.zoom = 1;
    }
    // On the first call s.camera is empty, so nothing is reset or animated. A change starts from
    // s.last, which holds a pose only once current_pose has set s.shown.
    if (s.camera && *s.camera != camera) {
        if (s.shown) {
            s.from = s.last;
            s.since = now;
        }
        s.yaw = s.pitch = 0;
        s.zoom = 1;
    }
    s.camera = camera;
}

// Blends from s.from to the target while s.since is set, and otherwise returns the target itself.
// CAMERA_CHANGE is in seconds, and a time before the start counts as no progress.
CameraPose current_pose(ViewState& s, const CameraPose& target, clock::Instant now, bool& animating) {
    animating = false;
    CameraPose pose = target;
    if (s.since) {
        const float t = now < *s.since ? 0.0f : std::chrono::duration<float>(now - *s.since).count() / CAMERA_CHANGE;
        if (t >= 1) {
            s.since.reset();
        } else {
            animating = true;
            // Smoothstep: the motion starts and ends with no speed. A quarter of the time gives k
            // = 0.156, half gives 0.5.
            const float k = t * t * (3 - 2 * t);
            const auto mix = [k](float a, float b) { return a + (b - a) * k; };
            const auto mix3 = [&](V3 a, V3 b) { return V3{mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z)}; };
            pose = {mix(s.from.stretch_x, target.stretch_x), mix(s.from.stretch_y, target.stretch_y),
                    mix3(s.from.eye, target.eye), mix3(s.from.target, target.target)};
        }
    }
    s.shown = true;
    // The blended pose is stored, not the target, so a camera change in mid-animation goes on from
    // where the view is now without a jump.
    s.last = pose;
    return pose;
}

// The right vector is forward's level part turned a quarter, so the horizon stays level. Looking
// along +z gives right +x and up +y. A vertical view would leave right without a direction;
// orbit_eye's upper limit on elevation prevents that.
Basis basis(V3 eye, V3 target) {
    const V3 f = normalised(target - eye);
    const V3 r = normalised({f.z, 0, -f.x});
    return {eye, r, cross(f, r), f};
}

// Turns the eye about the target at constant distance. Azimuth 0 lies on the -z side, and the sine
// and cosine signs in the result must match those in atan2.
V3 orbit_eye(const CameraPose& pose, float yaw, float pitch) {
    const V3 d = pose.eye - pose.target;
    const float dist = std::max(length(d), 0.001f);
    // The inner clamp keeps rounding from pushing the ratio outside asin's domain. The outer
    // limits, about 1.7 to 86 degrees, hold with zero pitch too, so an eye at or below its
    // target's height is lifted.
    const float elevation = std::clamp(std::asin(std::clamp(d.y / dist, -1.0f, 1.0f)) + pitch, 0.03f, 1.5f);
    const float azimuth = std::atan2(d.x, -d.z) + yaw;
    const float level = dist * std::cos(elevation);
    return pose.target + V3{std::sin(azimuth) * level, dist * std::sin(elevation), -std::cos(azimuth) * level};
}

namespace {

// Collects the bounds of the points' sideways and upward offsets divided by depth, the same ratios
// that Projector scales to pixels. The bounds start inverted, so the first point sets all four.
struct BoxBuilder {
    const Basis& b;
    float min_x = std::numeric_limits<float>::max(), min_y = std::numeric_limits<float>::max();
    float max_x = std::numeric_limits<float>::lowest(), max_y = std::numeric_limits<float>::lowest();
    bool any = false;

    void add(V3 p) {
        const V3 d = p - b.eye;
        const float depth = dot(d, b.forward);
        // Written as a negation so that a NaN depth is rejected too. A skipped point leaves `any`
        // as it was.
        if (!(depth > NEAR)) return;
        const float x = dot(d, b.right) / depth, y = dot(d, b.up) / depth;
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
        any = true;
    }
    // Whether no point of the box can widen the fit: every corner ahead of the near plane and
    // inside it (a ratio is largest and smallest over a box at a corner).
    bool holds(V3 lo, V3 hi) const {
        if (!any) return false;
        for (int k = 0; k < 8; ++k) {
            // The three bits of k choose the corner: k = 5 takes hi.x, lo.y and hi.z.
            const V3 c{k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z};
            const V3 d = c - b.eye;
            const float depth = dot(d, b.forward);
            // With a corner at or behind the near plane the corner rule no longer holds, so the
            // caller must look at the contents instead.
            if (!(depth > NEAR)) return false;
            const float x = dot(d, b.right) / depth, y = dot(d, b.up) / depth;
            if (!(x >= min_x && x <= max_x && y >= min_y && y <= max_y)) return false;
        }
        return true;
    }
    // Goes from blocks to cells to points, and descends only where the box held so far might still
    // grow. Skipping changes the cost, not the result.
    void add(const FitIndex& index) {
        // One point of every block first, so the fit is near its end before any block is judged.
        for (const FitIndex::Cell& b : index.blocks) {
            uint32_t at = index.cells[b.begin].begin;
            // Steps within a cell count from path 0, so decoding must start there.
            size_t path = 0;
            add(index.next_point(at, path));
        }
        for (const FitIndex::Cell& b : index.blocks) {
            if (holds(b.lo, b.hi)) continue;
            for (uint32_t k = b.begin; k < b.end; ++k) {
                const FitIndex::Cell& c = index.cells[k];
                if (holds(c.lo, c.hi)) continue;
                index.each_point(c, [this](V3 p) { add(p); });
            }
        }
    }
    FitBox box() const { return any ? FitBox{{min_x, min_y}, {max_x, max_y}} : FitBox{}; }
};

// The corners of the above camera's squares: k / 4 says the landing (0) or the rest point (1),
// k % 4 the corner.
V3 square_corner(const FlightPath& path, uint32_t k) {
    // The height is dropped: the squares lie on the ground and reach 6 to each side. A landing at
    // x 10, z 200 has its corner k = 1 at (16, 0, 194).
    const auto& p = k < 4 ? path.points.back() : path.rest;
    static constexpr float dx[4] = {-6, 6, -6, 6}, dz[4] = {-6, 6, 6, -6};
    return {p[0] + dx[k % 4], 0, p[2] + dz[k % 4]};
}

// Calls `f` with every fit point of the paths for the tee and side cameras, or for the above one,
// its path's index and which of the path's points it is (FitIndex::points), path by path; points
// with a coordinate that is not finite (none from the flight model) are left out.
template <class F>
void each_fit_point(std::span<const PathRef> paths, bool above, F&& out) {
    // fit_index turns coordinates into cell numbers, and converting a non-finite value to int is
    // undefined. Filtering here also gives its three passes the same points.
    const auto f = [&out](V3 p, size_t path, uint32_t k) {
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) out(p, path, k);
    };
    // Ascending path order matters: fit_index stores the differences between path numbers as
    // unsigned steps.
    for (size_t i = 0; i < paths.size(); ++i) {
        const FlightPath& path = *paths[i];
        if (path.points.empty()) continue;
        if (above) {
            for (uint32_t k = 0; k < 8; ++k) f(square_corner(path, k), i, k);
        } else {
            // A path has at most 151 points (600 steps of the model): a byte names any of them.
            const size_t n = std::min<size_t>(path.points.size(), FitIndex::REST_POINT);
            for (size_t k = 0; k < n; ++k) f(v3(path.points[k]), i, static_cast<uint32_t>(k));
            f(v3(path.rest), i, FitIndex::REST_POINT);
        }
    }
}

// The bytes that write `steps` 7 bits at a time.
uint32_t step_bytes(size_t steps) {
    // Must agree with the writing loop in fit_index, since the cells' byte ranges are sized from
    // it. Steps 0 to 127 take one byte, 128 takes two, 16384 three.
    uint32_t n = 1;
    while (steps >= 0x80) steps >>= 7, ++n;
    return n;
}

}  // namespace

// The inverse of the numbering in each_fit_point; the two must change together. k must be a number
// that function hands out.
V3 FitIndex::point(size_t path_index, uint32_t k) const {
    const FlightPath& path = *paths[path_index];
    if (above) return square_corner(path, k);
    return v3(k == REST_POINT ? path.rest : path.points[k]);
}

// Sorts the fit points into a grid in three passes: bounds and count, then bytes and box per cell,
// then the bytes themselves. The passes must see the same points in the same order, or the writes
// would miss their ranges. Without points the index has no cells or blocks.
FitIndex fit_index(std::span<const PathRef> paths, bool above) {
    FitIndex index;
    index.paths = paths;
    index.above = above;
    size_t n = 0;
    V3 lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    V3 hi{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
          std::numeric_limits<float>::lowest()};
    each_fit_point(paths, above, [&](V3 p, size_t, uint32_t) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        ++n;
    });
    if (n == 0) return index;
    index.points.count = n;
    // About 64 points a cell, in cells of about equal sides.
    const float ex = std::max(hi.x - lo.x, 1.0f), ey = std::max(hi.y - lo.y, 1.0f), ez = std::max(hi.z - lo.z, 1.0f);
    const float wanted = std::clamp(static_cast<float>(n) / 64.0f, 1.0f, 32768.0f);
    // The edge of a cube holding one cell's share of the volume. For 6400 points in 40 x 30 x 250,
    // 100 cells are wanted, the side is 14.4, and rounding up gives a grid of 3 x 3 x 18.
    const float side = std::cbrt(ex * ey * ez / wanted);
    const auto cells_along = [&](float e) { return std::clamp(static_cast<int>(std::ceil(e / side)), 1, 128); };
    const int nx = cells_along(ex), ny = cells_along(ey), nz = cells_along(ez);
    const auto cell_of = [&](V3 p) {
        const auto at = [](float v, float from, float extent, int count) {
            const float k = (v - from) / extent * static_cast<float>(count);
            // A point on the upper bound computes to count itself, so it is put in the last cell.
            return std::clamp(static_cast<int>(k), 0, count - 1);
        };
        return static_cast<size_t>((at(p.z, lo.z, ez, nz) * ny + at(p.y, lo.y, ey, ny)) * nx + at(p.x, lo.x, ex, nx));
    };
    // Each cell's bytes and box, then where its bytes begin.
    const size_t grid = static_cast<size_t>(nx) * ny * nz;
    constexpr size_t NONE = SIZE_MAX;
    // Sizes are counted one slot late, so that the running sum turns them into offsets: sizes 3,
    // 0, 5 become 0, 3, 3, 8. Cell c then owns the bytes from start[c] up to start[c + 1].
    std::vector<uint32_t> start(grid + 1, 0);
    std::vector<size_t> last(grid, NONE);
    std::vector<FitIndex::Cell> boxes(grid);
    const auto grow = [](FitIndex::Cell& box, V3 lo, V3 hi) {
        box.lo = {std::min(box.lo.x, lo.x), std::min(box.lo.y, lo.y), std::min(box.lo.z, lo.z)};
        box.hi = {std::max(box.hi.x, hi.x), std::max(box.hi.y, hi.y), std::max(box.hi.z, hi.z)};
    };
    each_fit_point(paths, above, [&](V3 p, size_t path, uint32_t) {
        const size_t c = cell_of(p);
        // The box must begin at a real point, or the default corners would be counted in it.
        if (last[c] == NONE) boxes[c].lo = boxes[c].hi = p;
        grow(boxes[c], p, p);
        // A cell's first entry stores the path number itself, later ones the step from the entry
        // before, 0 for the same path. The extra byte is the point number.
        start[c + 1] += step_bytes(last[c] == NONE ? path : path - last[c]) + 1;
        last[c] = path;
    });
    for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    index.points.bytes.resize(start.back());
    {
        // Write positions are a copy, because start is still needed for the cells' ranges below.
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        // Zero instead of NONE makes the first step equal the path number, as it was sized above.
        std::fill(last.begin(), last.end(), 0);
        each_fit_point(paths, above, [&](V3 p, size_t path, uint32_t k) {
            const size_t c = cell_of(p);
            uint8_t* out = index.points.bytes.data();
            for (size_t steps = path - last[c];; steps >>= 7) {
                // Low seven bits first, with the high bit set while more follow: step 300 is
                // written as 172, 2.
                out[next[c]++] = static_cast<uint8_t>((steps & 0x7F) | (steps >= 0x80 ? 0x80 : 0));
                if (steps < 0x80) break;
            }
            out[next[c]++] = static_cast<uint8_t>(k);
            last[c] = path;
        });
    }
    // The non-empty cells with their boxes, ordered by block, and the blocks with theirs.
    std::vector<std::pair<size_t, FitIndex::Cell>> cells;
    for (size_t c = 0; c < grid; ++c) {
        if (start[c] == start[c + 1]) continue;
        FitIndex::Cell cell{boxes[c].lo, boxes[c].hi, start[c], start[c + 1]};
        // Undoes the numbering of cell_of, in which x runs fastest, then y, then z.
        const size_t x = c % static_cast<size_t>(nx), y = c / static_cast<size_t>(nx) % static_cast<size_t>(ny),
                     z = c / static_cast<size_t>(nx * ny);
        // A block is up to 4 x 4 x 4 cells. The + 1 leaves room for a partly filled last block:
        // with nx = 18, x = 17 falls in block 4 of 0 to 4.
        const size_t block = ((z / 4) * (static_cast<size_t>(ny) / 4 + 1) + y / 4) * (static_cast<size_t>(nx) / 4 + 1) + x / 4;
        cells.emplace_back(block, cell);
    }
    // A block refers to its cells as one range, so they must be adjacent. Stable sorting keeps
    // grid order within a block.
    std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    index.cells.reserve(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        const FitIndex::Cell& cell = cells[i].second;
        if (i == 0 || cells[i].first != cells[i - 1].first) {
            const auto at = static_cast<uint32_t>(index.cells.size());
            index.blocks.push_back({cell.lo, cell.hi, at, at});
        }
        // The block's box covers its cells' boxes, which lets BoxBuilder skip a whole block after
        // one test.
        grow(index.blocks.back(), cell.lo, cell.hi);
        index.cells.push_back(cell);
        index.blocks.back().end = static_cast<uint32_t>(index.cells.size());
    }
    return index;
}

// The index must have been built for the same kind of camera, since its points differ for the
// above one.
FitBox fit_box(Camera camera, const Basis& b, const FitIndex& index, const Extents& e) {
    BoxBuilder box{b};
    if (camera != Camera::Above) {
        // The range's points first: with them the fit is already near its end.
        box.add({-e.half_width, 0, e.far});
        box.add({e.half_width, 0, e.far});
        box.add({0, e.apex, 0.5f * e.far});
        box.add({0, 0, 6});
    }
    box.add(index);
    // With no usable point the above camera fits the centre line from the origin to the longest
    // distance; dividing by 1.08 takes scene_extents' margin off again.
    if (camera == Camera::Above && !box.any) {
        box.add({0, 0, 0});
        box.add({0, 0, e.far / 1.08f});
    }
    return box.box();
}

// Builds the index anew on each call; the overload above lets a caller reuse one for the same
// paths.
FitBox fit_box(Camera camera, const Basis& b, std::span<const PathRef> paths, const Extents& e) {
    return fit_box(camera, b, fit_index(paths, camera == Camera::Above), e);
}

// Box sizes are offsets per unit of depth, so inner size divided by box size is a scale in pixels.
// Zoom is applied last and does not affect the fit.
Projector make_projector(const CameraPose& pose, float yaw, float pitch, float zoom, const FitBox& box, ImVec2 min,
                         ImVec2 max, float z) {
    const Basis b = basis(orbit_eye(pose, yaw, pitch), pose.target);
    Projector p{b.eye, b.right, b.up, b.forward};
    const float margin = 12 * z;
    const ImVec2 inner_min(min.x + margin, min.y + margin), inner_max(max.x - margin, max.y - margin);
    const ImVec2 inner(inner_max.x - inner_min.x, inner_max.y - inner_min.y);
    float sx = inner.x / std::max(box.max.x - box.min.x, 0.001f);
    float sy = inner.y / std::max(box.max.y - box.min.y, 0.001f);
    const float u = std::min(sx, sy);
    // One axis may exceed the common scale only up to its stretch. With sx 900, sy 200 and
    // stretches 3 and 1, u is 200 and the scales become 600 and 200.
    sx = std::min(sx, pose.stretch_x * u);
    sy = std::min(sy, pose.stretch_y * u);
    // Orbiting fades the stretch out, and from 0.3 radians of yaw and pitch together both axes
    // share u. At half of that, the 600 above becomes 400.
    const float blend = std::min((std::fabs(yaw) + std::fabs(pitch)) / 0.3f, 1.0f);
    sx += (u - sx) * blend;
    sy += (u - sy) * blend;
    const ImVec2 rc((inner_min.x + inner_max.x) / 2, (inner_min.y + inner_max.y) / 2);
    const ImVec2 bc((box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2);
    // Places the box's centre at the tile's centre. The signs differ because screen y grows
    // downwards.
    const ImVec2 origin(rc.x - bc.x * sx, rc.y + bc.y * sy);
    // Scaling the origin's distance from the centre along with the scale keeps the tile's centre
    // fixed while zooming.
    p.origin = ImVec2(rc.x + (origin.x - rc.x) * zoom, rc.y + (origin.y - rc.y) * zoom);
    p.scale = ImVec2(sx * zoom, sy * zoom);
    return p;
}

// Clips the polygon at the near plane before dividing by depth. `out` is replaced, and stays empty
// if no corner reaches the plane. A triangle with one corner behind it becomes four points.
void Projector::project_polygon(std::span<const V3> polygon, std::vector<ImVec2>& out) const {
    out.clear();
    const size_t n = polygon.size();
    // Camera space: (d · right, d · up, depth).
    const auto camera = [&](V3 p) {
        const V3 d = p - eye;
        return V3{dot(d, right), dot(d, up), dot(d, forward)};
    };
    const auto emit = [&](V3 c) { out.emplace_back(origin.x + c.x / c.z * scale.x, origin.y - c.y / c.z * scale.y); };
    for (size_t i = 0; i < n; ++i) {
        // The modulo joins the last corner to the first, closing the outline.
        const V3 a = camera(polygon[i]), b = camera(polygon[(i + 1) % n]);
        const bool a_in = a.z >= NEAR, b_in = b.z >= NEAR;
        if (a_in) emit(a);
        if (a_in != b_in) {
            // The edge crosses the near plane: add the crossing, its depth exactly NEAR.
            const float t = (NEAR - a.z) / (b.z - a.z);
            // The ends lie on different sides, so the divisor of t is not zero. The crossing
            // follows a's own point, which keeps the outline in order.
            emit({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, NEAR});
        }
    }
}

}  // namespace kestrin::ui::explorer::flight3d
