// The flight view's camera: the three set-ups, orbit and zoom, the camera change, the fit and the
// near-plane clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <tuple>

#include <fmt/format.h>

#include "core/ui/explorer/flight3d.h"

namespace kestrin::ui::explorer::flight3d {
namespace {

using namespace std::chrono_literals;

PathRef straight_path(float carry, float apex, float side = 0, float rest_extra = 10) {
    auto p = std::make_shared<FlightPath>();
    const int n = 41;  // odd: the middle point is the apex
    std::vector<std::array<float, 3>> points;
    for (int i = 0; i < n; ++i) {
        const float f = static_cast<float>(i) / (n - 1);
        points.push_back({side * f, 4 * apex * f * (1 - f), carry * f});
    }
    p->points = PathPoints(points);
    p->rest = {side, 0, carry + rest_extra};
    return p;
}

void expect_v3(V3 got, V3 want, float tol = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

TEST(FlightCamera, SetUpsFollowTheScene) {
    struct Case {
        const char* name;
        std::vector<PathRef> paths;
        Camera camera;
        float w, h;
        V3 eye, target;
        float stretch_x, stretch_y;
    };
    const float r = 0.8f * 108 * 0.70710677f;
    const float a65 = 65 * 3.14159265f / 180, a35 = 35 * 3.14159265f / 180;
    const std::vector<Case> cases = {
        {"no shots from the tee", {}, Camera::Tee, 400, 300, {0, 2, -12}, {0, 3.5f, 64.8f}, 3, 1},
        // A 300 m total: far 324; the apex of this flight is 30 m.
        {"a 300 m total from the side", {straight_path(290, 30)}, Camera::Side, 400, 300, {421.2f, 18, 162}, {0, 12, 162},
         1, 2.5f},
        {"no shots from above, wide", {}, Camera::Above, 600, 300, {std::sin(a65) * r, r, 64.8f - std::cos(a65) * r},
         {0, 0, 64.8f}, 1.4f, 1.4f},
        {"no shots from above, tall", {}, Camera::Above, 300, 600, {std::sin(a35) * r, r, 64.8f - std::cos(a35) * r},
         {0, 0, 64.8f}, 1.4f, 1.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CameraPose pose = camera_pose(c.camera, scene_extents(c.paths), c.w, c.h);
        expect_v3(pose.eye, c.eye, 2e-3f);
        expect_v3(pose.target, c.target, 2e-3f);
        EXPECT_FLOAT_EQ(pose.stretch_x, c.stretch_x);
        EXPECT_FLOAT_EQ(pose.stretch_y, c.stretch_y);
    }
    EXPECT_FLOAT_EQ(above_angle(600, 300), 65);
    EXPECT_FLOAT_EQ(above_angle(300, 600), 35);
    EXPECT_FLOAT_EQ(above_angle(300, 0), 65);  // a collapsed height counts as 1
}

TEST(FlightCamera, ExtentsHaveFloorsAndFollowThePaths) {
    const Extents none = scene_extents({});
    EXPECT_FLOAT_EQ(none.far, 100 * 1.08f);
    EXPECT_FLOAT_EQ(none.apex, 10);
    EXPECT_FLOAT_EQ(none.lateral, 15);
    EXPECT_FLOAT_EQ(none.half_width, 19.5f);
    EXPECT_FLOAT_EQ(none.apex_z, 54);

    // A wide slice: the rest 40 m right; the highest point is the middle one.
    const std::vector<PathRef> paths = {straight_path(200, 30, 35, 5), straight_path(100, 10, -5, 5)};
    const Extents e = scene_extents(paths);
    EXPECT_FLOAT_EQ(e.far, 1.08f * 205);
    EXPECT_NEAR(e.apex, 30, 0.1f);
    EXPECT_FLOAT_EQ(e.lateral, 35);
    EXPECT_FLOAT_EQ(e.half_width, 1.3f * 35);
    EXPECT_NEAR(e.end_z, (200 + 205 + 100 + 105) / 4.0f, 1e-3f);
    EXPECT_FLOAT_EQ(ground_half_width(e, Camera::Above), 0.45f * e.far);
    EXPECT_FLOAT_EQ(ground_half_width(e, Camera::Tee), e.half_width);
}

TEST(FlightCamera, DragWheelAndDoubleClick) {
    struct Case {
        const char* name;
        std::vector<ViewInput> frames;
        float yaw, pitch, zoom;
    };
    const auto drag = [](float dx, float dy) { return ViewInput{.dragging = true, .drag = {dx, dy}}; };
    const auto wheel = [](float v) { return ViewInput{.hovered = true, .wheel = v}; };
    const std::vector<Case> cases = {
        {"100 points right", {drag(100, 0)}, -0.8f, 0, 1},
        {"300 points down stops at 1.2", {drag(0, 300)}, 0, 1.2f, 1},
        {"300 points up stops at -1.2", {drag(0, -300)}, 0, -1.2f, 1},
        {"movement without a drag does nothing", {ViewInput{.drag = {100, 100}}}, 0, 0, 1},
        {"three wheel steps", {wheel(50), wheel(50), wheel(50)}, 0, 0, std::exp(0.6f)},
        {"zoom stops at 8", {wheel(5000)}, 0, 0, 8},
        {"zoom stops at 0.5", {wheel(-5000)}, 0, 0, 0.5f},
        {"the wheel away from the view", {ViewInput{.wheel = 50}}, 0, 0, 1},
        {"a double click resets", {drag(50, 20), wheel(100), ViewInput{.hovered = true, .double_clicked = true}}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewState s;
        for (const ViewInput& in : c.frames) interact(s, in, Camera::Tee, clock::Instant{});
        EXPECT_NEAR(s.yaw, c.yaw, 1e-5f);
        EXPECT_NEAR(s.pitch, c.pitch, 1e-5f);
        EXPECT_NEAR(s.zoom, c.zoom, 1e-5f);
    }
}

TEST(FlightCamera, ElevationStaysBetweenItsClamps) {
    const CameraPose pose = camera_pose(Camera::Side, scene_extents({}), 400, 300);
    const float dist = length(pose.eye - pose.target);
    for (float pitch : {-1.2f, 0.0f, 1.2f}) {
        const V3 eye = orbit_eye(pose, 0.4f, pitch);
        const float elevation = std::asin((eye.y - pose.target.y) / dist);
        EXPECT_GE(elevation, 0.03f - 1e-4f) << pitch;
        EXPECT_LE(elevation, 1.5f + 1e-4f) << pitch;
        EXPECT_NEAR(length(eye - pose.target), dist, 1e-2f);
    }
    // The tee camera's eye sits below its target: the clamp lifts it even without orbit.
    const CameraPose tee = camera_pose(Camera::Tee, scene_extents({}), 400, 300);
    EXPECT_GT(orbit_eye(tee, 0, 0).y, tee.eye.y + 1);
}

TEST(FlightCamera, ChangingCamerasAnimatesFromThePoseOnScreen) {
    const Extents e = scene_extents(std::vector<PathRef>{straight_path(150, 25)});
    const CameraPose tee = camera_pose(Camera::Tee, e, 400, 300), side = camera_pose(Camera::Side, e, 400, 300);
    const clock::Instant t0{};
    ViewState s;
    bool animating = true;

    // The first frame animates nothing and keeps the orbit.
    s.yaw = 0.3f;
    interact(s, {}, Camera::Tee, t0);
    EXPECT_EQ(current_pose(s, tee, t0, animating), tee);
    EXPECT_FALSE(animating);
    EXPECT_FLOAT_EQ(s.yaw, 0.3f);

    // Tee → side: orbit and zoom cleared at once, the change starts from the tee pose.
    s.zoom = 3;
    interact(s, {}, Camera::Side, t0);
    EXPECT_EQ(s.yaw, 0);
    EXPECT_EQ(s.zoom, 1);
    EXPECT_EQ(current_pose(s, side, t0, animating), tee);
    EXPECT_TRUE(animating);

    // Back to the tee after 0.2 s: from the pose on screen then, about 0.42 of the way.
    const clock::Instant t1 = t0 + 200ms;
    const CameraPose mid = current_pose(s, side, t1, animating);
    const float k = (0.2f / 0.45f) * (0.2f / 0.45f) * (3 - 2 * (0.2f / 0.45f));
    EXPECT_NEAR(k, 0.42f, 0.01f);
    expect_v3(mid.eye, tee.eye + (side.eye - tee.eye) * k, 1e-2f);
    interact(s, {}, Camera::Tee, t1);
    EXPECT_EQ(s.from, mid);
    EXPECT_EQ(current_pose(s, tee, t1, animating), mid);

    // Over after 0.45 s: the target pose, and no more repaints.
    EXPECT_EQ(current_pose(s, tee, t1 + 450ms, animating), tee);
    EXPECT_FALSE(animating);
    EXPECT_FALSE(s.since);
    // A clock that reads earlier than the start counts as the start.
    interact(s, {}, Camera::Above, t1 + 1s);
    EXPECT_EQ(current_pose(s, camera_pose(Camera::Above, e, 400, 300), t1, animating), tee);
}

TEST(FlightCamera, OrbitingMakesTheScalesEqual) {
    const std::vector<PathRef> paths = {straight_path(230, 30)};
    const Extents e = scene_extents(paths);
    const CameraPose pose = camera_pose(Camera::Tee, e, 600, 300);
    const FitBox box = fit_box(Camera::Tee, basis(orbit_eye(pose, 0, 0), pose.target), paths, e);
    struct Case {
        float yaw, pitch;
        bool equal;
    };
    for (const Case& c : {Case{0, 0, false}, Case{0.1f, 0.1f, false}, Case{0.2f, 0.1f, true}, Case{-0.5f, 0, true}}) {
        const Projector p = make_projector(pose, c.yaw, c.pitch, 1, box, {0, 0}, {600, 300});
        EXPECT_EQ(std::fabs(p.scale.x - p.scale.y) < 1e-3f, c.equal) << c.yaw << " " << c.pitch;
    }
    // Zoom scales about the view's centre.
    const Projector one = make_projector(pose, 0, 0, 1, box, {0, 0}, {600, 300});
    const Projector two = make_projector(pose, 0, 0, 2, box, {0, 0}, {600, 300});
    EXPECT_FLOAT_EQ(two.scale.x, 2 * one.scale.x);
    EXPECT_FLOAT_EQ(two.origin.x - 300, 2 * (one.origin.x - 300));
    EXPECT_FLOAT_EQ(two.origin.y - 150, 2 * (one.origin.y - 150));
}

// The fit is measured with the pose as drawn: with the tee camera's lifted eye the range still lies
// inside the view (measured with the unlifted eye, the tee end of an empty range fell below it).
TEST(FlightCamera, TheFitKeepsTheRangeInsideTheView) {
    for (Camera camera : {Camera::Tee, Camera::Side, Camera::Above})
        for (bool with_paths : {false, true}) {
            SCOPED_TRACE(fmt::format("{} {}", static_cast<int>(camera), with_paths));
            std::vector<PathRef> paths;
            if (with_paths) paths = {straight_path(160, 28, 12), straight_path(80, 12, -6)};
            const Extents e = scene_extents(paths);
            const CameraPose pose = camera_pose(camera, e, 400, 300);
            const Basis b = basis(orbit_eye(pose, 0, 0), pose.target);
            const Projector p = make_projector(pose, 0, 0, 1, fit_box(camera, b, paths, e), {0, 0}, {400, 300});
            std::vector<V3> fit = {{0, 0, 6}, {-e.half_width, 0, e.far}, {e.half_width, 0, e.far}, {0, e.apex, 0.5f * e.far}};
            if (camera == Camera::Above) fit.clear();
            if (camera == Camera::Above && !with_paths) fit = {{0, 0, 0}, {0, 0, e.far / 1.08f}};
            for (const PathRef& path : paths) fit.push_back(v3(path->points.back())), fit.push_back(v3(path->rest));
            for (V3 q : fit) {
                const auto s = p.project(q);
                ASSERT_TRUE(s);
                EXPECT_GE(s->x, 11.9f);
                EXPECT_LE(s->x, 388.1f);
                EXPECT_GE(s->y, 11.9f);
                EXPECT_LE(s->y, 288.1f);
            }
        }
}

// The fit measured through the index skips whole cells and blocks; it must be the box of every
// point, also for poses in the middle of a camera change, orbited eyes and an eye among the
// points (some of them behind or too near, the cells around it judged point by point).
TEST(FlightCamera, TheIndexedFitIsTheBoxOfEveryPoint) {
    // A few hundred curved flights of all lengths and sides, as a long history has them.
    std::vector<PathRef> paths;
    for (int i = 0; i < 300; ++i) {
        const float k = static_cast<float>((i * 37) % 101) / 100.0f;
        const float carry = 40 + 200 * k, apex = 8 + 30 * static_cast<float>((i * 53) % 97) / 96.0f;
        const float side = -35 + 70 * static_cast<float>((i * 29) % 89) / 88.0f;
        auto p = std::make_shared<FlightPath>(*straight_path(carry, apex, 0, 5 + 20 * k));
        std::vector<std::array<float, 3>> points(p->points.begin(), p->points.end());
        for (auto& q : points) q[0] = side * (q[2] / carry) * (q[2] / carry);  // a hook or a slice
        p->points = PathPoints(points);
        p->rest[0] = 1.1f * side;
        paths.push_back(std::move(p));
    }
    paths.push_back(std::make_shared<FlightPath>());  // a flight not flown yet counts for nothing
    const Extents e = scene_extents(paths);
    const FitIndex near_index = fit_index(paths, false), above_index = fit_index(paths, true);
    ASSERT_GT(near_index.blocks.size(), 1u);
    ASSERT_GT(near_index.cells.size(), near_index.blocks.size());
    size_t points = 0;
    for (const PathRef& p : paths) points += p->points.empty() ? 0 : p->points.size() + 1;
    EXPECT_EQ(near_index.points.size(), points);
    EXPECT_EQ(above_index.points.size(), 8 * (paths.size() - 1));

    // Every point's camera ratios, as the fit defines them.
    const auto all_points = [&](const Basis& b, Camera camera) {
        std::vector<V3> pts;
        for (const PathRef& p : paths) {
            if (p->points.empty()) continue;
            if (camera == Camera::Above) {
                for (const auto& q : {p->points.back(), p->rest})
                    for (V3 d : {V3{-6, 0, -6}, V3{6, 0, 6}, V3{-6, 0, 6}, V3{6, 0, -6}}) pts.push_back(V3{q[0], 0, q[2]} + d);
            } else {
                for (const auto& q : p->points) pts.push_back(v3(q));
                pts.push_back(v3(p->rest));
            }
        }
        if (camera != Camera::Above)
            for (V3 q : {V3{-e.half_width, 0, e.far}, V3{e.half_width, 0, e.far}, V3{0, e.apex, 0.5f * e.far}, V3{0, 0, 6}})
                pts.push_back(q);
        FitBox box{{1e30f, 1e30f}, {-1e30f, -1e30f}};
        for (V3 q : pts) {
            const V3 d = q - b.eye;
            const float depth = dot(d, b.forward);
            if (!(depth > NEAR)) continue;
            const float x = dot(d, b.right) / depth, y = dot(d, b.up) / depth;
            box.min = ImVec2(std::min(box.min.x, x), std::min(box.min.y, y));
            box.max = ImVec2(std::max(box.max.x, x), std::max(box.max.y, y));
        }
        return box;
    };
    const CameraPose tee = camera_pose(Camera::Tee, e, 470, 330), side = camera_pose(Camera::Side, e, 470, 330);
    const CameraPose above = camera_pose(Camera::Above, e, 470, 330);
    struct Case {
        std::string name;
        Camera camera;
        V3 eye, target;
    };
    const auto halfway = [](const CameraPose& a, const CameraPose& b, V3 CameraPose::* v) {
        return (a.*v) * 0.5f + (b.*v) * 0.5f;
    };
    const std::vector<Case> cases = {
        {"tee", Camera::Tee, orbit_eye(tee, 0, 0), tee.target},
        {"side", Camera::Side, orbit_eye(side, 0, 0), side.target},
        {"above", Camera::Above, orbit_eye(above, 0, 0), above.target},
        {"tee to side", Camera::Side, halfway(tee, side, &CameraPose::eye), halfway(tee, side, &CameraPose::target)},
        {"side to above", Camera::Above, halfway(side, above, &CameraPose::eye), halfway(side, above, &CameraPose::target)},
        {"orbited", Camera::Tee, orbit_eye(tee, 0.9f, 0.6f), tee.target},
        {"among the points", Camera::Tee, {5, 12, 90}, {0, 10, 200}},
        {"looking back at the tee", Camera::Side, {0, 20, 260}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Basis b = basis(c.eye, c.target);
        const FitBox want = all_points(b, c.camera);
        const FitBox got = fit_box(c.camera, b, c.camera == Camera::Above ? above_index : near_index, e);
        EXPECT_FLOAT_EQ(got.min.x, want.min.x);
        EXPECT_FLOAT_EQ(got.min.y, want.min.y);
        EXPECT_FLOAT_EQ(got.max.x, want.max.x);
        EXPECT_FLOAT_EQ(got.max.y, want.max.y);
    }
}

// Each fit point is in the index once, in the cell it lies in, however far apart the paths that
// share a cell are in the list (their distance is written in as many bytes as it needs).
TEST(FlightCamera, TheIndexHoldsEveryFitPointOnce) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string name;
        std::vector<PathRef> paths;
    };
    std::vector<Case> cases;
    cases.push_back({"one path", {straight_path(150, 30, 5)}});
    {
        // Long drives at the two ends of a list of wedges: a cell far out holds only those two.
        std::vector<PathRef> paths(
            1000, std::make_shared<FlightPath>(FlightPath{PathPoints{{0, 0, 0}, {-1, 10, 30}, {-2, 0, 60}}, {-3, 0, 65}}));
        paths.front() = straight_path(260, 35, 20);
        paths.back() = straight_path(262, 36, 21);
        paths[700] = std::make_shared<FlightPath>();  // not flown yet
        cases.push_back({"far apart in the list", std::move(paths)});
    }
    {
        auto odd = std::make_shared<FlightPath>(FlightPath{PathPoints{{0, 0, 0}, {nan, 4, 20}, {1, 2, 40}}, {2, 0, 45}});
        cases.push_back({"a point not a number left out", {straight_path(120, 25), odd, straight_path(80, 15, -4)}});
    }
    const auto key = [](V3 p) { return std::tuple(p.x, p.y, p.z); };
    for (const Case& c : cases)
        for (bool above : {false, true}) {
            SCOPED_TRACE(fmt::format("{}, {}", c.name, above ? "above" : "tee and side"));
            std::vector<std::tuple<float, float, float>> want, got;
            for (const PathRef& p : c.paths) {
                if (p->points.empty()) continue;
                std::vector<V3> pts;
                if (above) {
                    for (const auto& q : {p->points.back(), p->rest})
                        for (V3 d : {V3{-6, 0, -6}, V3{6, 0, 6}, V3{-6, 0, 6}, V3{6, 0, -6}}) pts.push_back(V3{q[0], 0, q[2]} + d);
                } else {
                    for (const auto& q : p->points) pts.push_back(v3(q));
                    pts.push_back(v3(p->rest));
                }
                for (V3 q : pts)
                    if (std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z)) want.push_back(key(q));
            }
            const FitIndex index = fit_index(c.paths, above);
            size_t outside = 0;
            for (const FitIndex::Cell& cell : index.cells)
                index.each_point(cell, [&](V3 q) {
                    outside += !(q.x >= cell.lo.x && q.x <= cell.hi.x && q.y >= cell.lo.y && q.y <= cell.hi.y &&
                                 q.z >= cell.lo.z && q.z <= cell.hi.z);
                    got.push_back(key(q));
                });
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(outside, 0u) << "points outside their cell's box";
            EXPECT_EQ(index.points.size(), want.size());
            EXPECT_TRUE(got == want) << got.size() << " points indexed of " << want.size();
        }
}

TEST(FlightCamera, PolygonsAreClippedAtTheNearPlane) {
    // A camera at the origin looking down the z axis: depth is z.
    const Projector p{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {100, 100}, {10, 10}};
    struct Case {
        const char* name;
        std::vector<V3> quad;
        size_t points;
    };
    const std::vector<Case> cases = {
        {"all ahead", {{-1, -1, 2}, {1, -1, 2}, {1, -1, 6}, {-1, -1, 6}}, 4},
        {"one corner behind", {{-1, -1, -2}, {1, -1, 2}, {1, -1, 6}, {-1, -1, 6}}, 5},
        {"two corners behind", {{-1, -1, -2}, {1, -1, -2}, {1, -1, 6}, {-1, -1, 6}}, 4},
        {"all behind", {{-1, -1, -2}, {1, -1, -2}, {1, -1, 0.2f}, {-1, -1, 0.4f}}, 0},
        {"a corner exactly on the plane stays", {{-1, -1, 0.5f}, {1, -1, 2}, {1, -1, 6}, {-1, -1, 6}}, 4},
    };
    std::vector<ImVec2> out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.project_polygon(c.quad, out);
        EXPECT_EQ(out.size(), c.points);
        // No vertex nearer than 0.5: every point lies within the near plane's picture of the quad.
        for (ImVec2 s : out) {
            EXPECT_LE(std::fabs(s.x - 100), 10 * 1 / 0.5f + 1e-3f);
            EXPECT_LE(std::fabs(s.y - 100), 10 * 1 / 0.5f + 1e-3f);
        }
    }
    // The crossing of an edge lies on the plane: (-1, -1, -2)–(1, -1, 2) crosses at x = 0.25.
    p.project_polygon(cases[1].quad, out);
    EXPECT_FLOAT_EQ(out.front().x, 100 + 0.25f / 0.5f * 10);
    EXPECT_FLOAT_EQ(out.front().y, 100 + 1 / 0.5f * 10);
    // A single point on the plane does not project; lines leave it out.
    EXPECT_FALSE(p.project({0, 0, 0.5f}));
    EXPECT_TRUE(p.project({0, 0, 0.51f}));
}

}  // namespace
}  // namespace kestrin::ui::explorer::flight3d
