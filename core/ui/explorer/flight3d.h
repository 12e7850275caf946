#pragma once
// The 3D flight tile: the shown shots' ball flights over a small driving range, seen from the tee,
// from the side or from above, with orbit, zoom, replays of the newest shot, value labels,
// hover texts and picks.
//
// What the tile computes is here as plain records and pure functions, tested without a window:
// the paths (shared with the explorer's flight store, never flown again), the tracks with their
// brightness and drawing order, the scene's extents, the cameras, the orbit and the camera change,
// the projection with its near-plane clipping, and every rule the backdrop, tracks and labels
// follow. flight3d.cpp only paints what these give. Main thread only, except where a function says
// it is pure.
//
// Scene coordinates are metres: x lateral (right of the target line positive), y height, z
// downrange, the tee at the origin.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/clock/clock.h"
#include "core/ui/explorer/explorer.h"
#include "imgui.h"

namespace kestrin::ui::explorer::flight3d {

// =============================================================================================
// Vectors

struct V3 {
    float x = 0, y = 0, z = 0;
    friend V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend V3 operator*(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
    bool operator==(const V3&) const = default;
};
inline V3 v3(const std::array<float, 3>& p) { return {p[0], p[1], p[2]}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// a ÷ max(|a|, 1e-6): never divides by zero.
V3 normalised(V3 a);

// =============================================================================================
// Paths, the path cache and tracks

// A shot's path, shared by reference count with the flight store that flew it.
using PathRef = std::shared_ptr<const FlightPath>;

// The paths reshaped to the simulator's numbers, keyed by shot, so that the scenes of successive
// lists share one rather than each holding a copy of its own. Held weakly: a reshaped path goes
// with the last scene that uses it, and the entries of gone paths are swept out once the cache has
// doubled since its last sweep (and by the SceneMaker when a scene goes). A model path needs no entry: it is the flight store's own, which
// the list holds. Kept by the SceneMaker, the per-type state of a TileStates, so all flight tiles
// of the shots page share one and the tile overlays another.
struct PathCache {
    struct Entry {
        std::weak_ptr<const FlightEntry> flight;  // the run it was reshaped from
        std::weak_ptr<const FlightPath> reshaped;
        FlightSummary reshaped_to;                // the numbers it was reshaped to
    };
    std::unordered_map<ShotKey, Entry, ShotKeyHash> entries;
    size_t swept = 0;  // the entries after the last sweep
};

// Drops the entries whose reshaped path has gone.
void sweep(PathCache& cache);

// One path per shot (up to the shortest of the three lists): the model path of the shot's flight
// (sharing the store's run, not a copy); with `gspro_results` and a simulator result on the shot,
// the model path reshaped to the shot's summary (shared through the cache while a scene uses it). A
// shot whose flight is not flown yet (null) gets an empty path, so it is taken up once its flight
// is there.
std::vector<PathRef> flight_paths(PathCache& cache, std::span<const history::ShotRecord* const> shots,
                                  std::span<const FlightStore::Entry> flights, std::span<const FlightSummary> summaries,
                                  bool gspro_results);

// The path stretched so that its carry, apex and landing side are the target's: heights by the
// apex ratio, distances by the carry ratio, the side sheared in proportion to the distance flown;
// the rest point is the target's. Divisors are at least 1 m (carry) and 0.5 m (apex); no point
// is taken beyond ±PathPoints::MAX_COORD (or twice that sideways), however far the target. The
// points are read from `path`'s, which must outlive them.
FlightPath reshape(const FlightPath& path, const FlightSummary& model, const FlightSummary& target);

// A flight's duration: 0.08 s per point.
inline constexpr float POINT_STEP = 0.08f;
// The bounce and roll after the landing, seconds.
inline constexpr float ROLL_TIME = 1.6f;

// The shot being replayed, by its index among the shown shots, and the replay's age in seconds.
struct Replay {
    size_t shot = 0;
    float age = 0;
    bool operator==(const Replay&) const = default;
};
// A replay runs in Shots mode while the fresh shot is shown (at `fresh_index`) and its age is
// below its flight's duration plus the roll.
std::optional<Replay> find_replay(bool averages, std::optional<size_t> fresh_index, float fresh_age,
                                  std::span<const PathRef> paths);

// One line to draw. Its points are the path's own (or a mean's), never a copy.
struct Track {
    PointsView points;
    bool replaying = false;
    float replay_age = 0;
    std::array<float, 3> rest{0, 0, 0};
    ImU32 color = 0;
    float alpha = 1;
    bool emphasised = false;  // selected or replayed
    bool visible = true;      // not excluded: casts a shadow
    bool mean = false;
    size_t shot = SIZE_MAX;   // the shot's index among the shown shots; none for a mean
};

// What the shot tracks need of each shown shot.
struct ShotLook {
    ImU32 color = 0;
    bool excluded = false;
};

// Brightness of a shot track: excluded 0.25; else 0.35 when another shot is replayed; else 0.5
// when others are selected; else 1.
float track_alpha(bool excluded, bool other_replayed, bool others_selected);

// The shot tracks of the shots at `indices` (ascending, each below the paths' and looks' sizes), in
// that order; none in Mean mode. `selected` holds a flag per shown shot; `any_selected` is whether
// any shown shot is selected.
std::vector<Track> shot_tracks(std::span<const PathRef> paths, std::span<const ShotLook> looks,
                               std::span<const uint8_t> selected, std::span<const size_t> indices,
                               std::optional<Replay> replay, bool any_selected, bool averages);
// The same, appended to `out` (a frame keeps its vector).
void shot_tracks(std::span<const PathRef> paths, std::span<const ShotLook> looks, std::span<const uint8_t> selected,
                 std::span<const size_t> indices, std::optional<Replay> replay, bool any_selected, bool averages,
                 std::vector<Track>& out);

// A club's mean flight: 48 points pairing the club's flights at equal fractions of their duration.
struct MeanPath {
    std::optional<std::string> club;
    PathPoints points;
    std::array<float, 3> rest{0, 0, 0};
    ImU32 color = 0;
};
inline constexpr size_t MEAN_POINTS = 48;
// One mean per club of the counted shots with a path of at least two points, in the order of each
// club's first shot.
std::vector<MeanPath> mean_paths(std::span<const history::ShotRecord* const> shots, std::span<const PathRef> paths,
                                 std::span<const ShotLook> looks);
std::vector<Track> mean_tracks(std::span<const MeanPath> means);
void mean_tracks(std::span<const MeanPath> means, std::vector<Track>& out);

// The drawing order: a stable sort by (emphasised, alpha), dim tracks first, emphasised last.
void sort_tracks(std::vector<Track>& tracks);

// ----- level of detail

// A very large scope is not drawn line for line: beyond TRACK_CAP shown shots, the newest
// NEWEST_EXACT shots, every selected shot and the replayed one are drawn as they are, and the
// older rest is thinned to every k-th shot (counted from the oldest, so the choice holds still
// from frame to frame) with k chosen to keep the total near TRACK_CAP.
inline constexpr size_t TRACK_CAP = 2000;
inline constexpr size_t NEWEST_EXACT = 1000;
// The shown shots drawn, ascending. `must` (any order) are always drawn.
std::vector<size_t> drawn_shots(size_t count, std::span<const size_t> must);
// The same into `out` (replaced).
void drawn_shots(size_t count, std::span<const size_t> must, std::vector<size_t>& out);

// =============================================================================================
// Scene extents and cameras

struct Extents {
    float far = 108;         // 1.08 × the longest landing or rest distance, at least 100 m
    float apex = 10;         // the highest point, at least 10 m
    float lateral = 15;      // the widest rest point, at least 15 m
    float half_width = 19.5f;
    float end_z = 0;         // mean z of the landing and rest points (the above camera's centre)
    bool has_ends = false;   // some path has points
    float apex_z = 54;       // mean z of the paths' highest points (0.5 × far without paths)
};
// One pass over the paths' points. Paths without points count for nothing.
Extents scene_extents(std::span<const PathRef> paths);
// The ground's half width: half_width; from above at least 0.45 × far.
float ground_half_width(const Extents& extents, Camera camera);

struct CameraPose {
    float stretch_x = 1, stretch_y = 1;  // limits of the x and y scale as multiples of the uniform one
    V3 eye, target;
    bool operator==(const CameraPose&) const = default;
};
// The above camera's angle around the vertical axis in degrees: 35 for a tall view, 65 for a wide
// one, from the view's width and height.
float above_angle(float width, float height);
// Where each camera looks from and to.
CameraPose camera_pose(Camera camera, const Extents& extents, float view_width, float view_height);

// The per-tile view state: the user's orbit and zoom, and the animated camera change.
struct ViewState {
    CameraPose from;                         // where a camera change started
    std::optional<clock::Instant> since;     // start of the running camera change
    float yaw = 0;
    float pitch = 0;
    float zoom = 1;
    bool shown = false;                      // a pose has been shown
    CameraPose last;                         // the pose of the previous frame
    std::optional<Camera> camera;            // the tile's camera in the previous frame
};

// One frame's mouse input over the view, in points.
struct ViewInput {
    bool dragging = false;
    ImVec2 drag{0, 0};        // pointer movement of this frame while dragging
    bool hovered = false;
    float wheel = 0;          // vertical scroll, points (one wheel step is WHEEL_STEP points)
    bool double_clicked = false;
};
inline constexpr float WHEEL_STEP = 50.0f;
inline constexpr float CAMERA_CHANGE = 0.45f;  // seconds

// Orbit by drag, zoom by wheel, reset by double click, and a camera change: it starts from the pose
// last on screen and clears orbit and zoom at once; the first frame animates nothing.
void interact(ViewState& state, const ViewInput& input, Camera camera, clock::Instant now);
// The pose of this frame: the target pose, or the running change's blend toward it (smoothstep
// over 0.45 s). Records it as `last`. `animating` says whether a change runs (a repaint is due).
CameraPose current_pose(ViewState& state, const CameraPose& target, clock::Instant now, bool& animating);

// A camera's axes: forward toward the target, right level with the ground, up.
struct Basis {
    V3 eye, right, up, forward;
};
Basis basis(V3 eye, V3 target);
// The eye moved around the target by the orbit: elevation clamped to 0.03–1.5 rad.
V3 orbit_eye(const CameraPose& pose, float yaw, float pitch);

// The box of the fit points in camera ratios (d · right ÷ depth, d · up ÷ depth).
struct FitBox {
    ImVec2 min{0, 0}, max{0, 0};
};

// The fit points of a list, grouped by the cells of a grid laid over them (each cell's points
// together) with each cell's bounding box, and the cells by blocks of 4 × 4 × 4 with theirs. A
// camera ratio is largest and smallest over a box at its corners, so a box whose corners all lie
// inside the fit measured so far adds nothing, and a pose's fit looks at the points of only the
// few cells on its edges.
struct FitIndex {
    struct Cell {
        V3 lo, hi;
        uint32_t begin = 0, end = 0;  // its points' bytes
    };
    std::vector<Cell> cells;    // non-empty, block by block
    std::vector<Cell> blocks;   // begin and end index the cells
    // The fit points, cell by cell, each named rather than copied (a long list's paths hold
    // millions of points): which path, and which of its points (REST_POINT for its rest point,
    // or for the above camera which corner of which square). A cell's points come in the order of
    // their paths, so each is written as the steps from the last one's path (7 bits a byte, the
    // high bit set while more follow) and a byte for the point: mostly two bytes a point.
    struct Points {
        std::vector<uint8_t> bytes;
        size_t count = 0;
        size_t size() const { return count; }
    } points;
    std::span<const PathRef> paths;  // the paths named; they outlive the index
    bool above = false;
    static constexpr uint32_t REST_POINT = 255;
    V3 point(size_t path, uint32_t k) const;
    // The point written at byte `at` of a cell, the cell's last point read being of path `path`
    // (0 before the first); moves both on to it.
    V3 next_point(uint32_t& at, size_t& path) const {
        for (int shift = 0;; shift += 7) {
            const uint8_t b = points.bytes[at++];
            path += static_cast<size_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        return point(path, points.bytes[at++]);
    }
    // Calls `f` with each point of the cell.
    template <class F>
    void each_point(const Cell& cell, F&& f) const {
        size_t path = 0;
        for (uint32_t at = cell.begin; at < cell.end;) f(next_point(at, path));
    }
};
// The fit points of the tee and side cameras (every path point and rest point), or with `above`
// those of the above camera (the corners of squares of 6 m around every landing and rest point).
// Pure; any thread. The index names points of `paths`, which must outlive it.
FitIndex fit_index(std::span<const PathRef> paths, bool above);

// Points nearer than 0.5 m in depth count for nothing. Tee and side cameras: every path point,
// every rest point and four points of the range; above: squares of 6 m around every landing and
// rest point (the tee and the range's far end without any). `index` is fit_index of the paths
// for the camera; the box is the one measured over all its points.
FitBox fit_box(Camera camera, const Basis& basis, const FitIndex& index, const Extents& extents);
FitBox fit_box(Camera camera, const Basis& basis, std::span<const PathRef> paths, const Extents& extents);

// =============================================================================================
// The scene of a list

// What the flight tiles draw from that changes only with the shown list, made once per list and
// shared by every flight tile of the store: the paths, the extents, the shots' colours, the fit
// points and the club means. Immutable once made.
struct Scene {
    std::shared_ptr<const ShotList> list;  // keeps the shots, summaries and flights alive
    bool gspro_results = true;
    std::vector<PathRef> paths;            // one per shot of the list
    Extents extents;
    std::vector<ShotLook> looks;           // one per shot of the list
    std::vector<uint32_t> numbers;         // the shots' numbers: a frame finds a shot without reading each record
    FitIndex fit_near, fit_above;          // tee and side; above
    std::vector<MeanPath> means;
    uint64_t version() const { return list ? list->version : 0; }
};
// The scene of the list's shots, their reshaped paths shared through the cache. Pure but for the
// cache; any thread.
std::shared_ptr<const Scene> make_scene(PathCache& cache, std::shared_ptr<const ShotList> list, bool gspro_results);

// Lists up to this many shots get their scene within the frame; longer ones on the worker.
inline constexpr size_t SCENE_IN_FRAME = 500;
inline constexpr const char* SCENE_THREAD = "flight-scene";
inline constexpr std::string_view SCENE_THREAD_FAILED = "The 3D flight's thread could not be started: {}";

// Makes the scenes of the flight tiles that share a TileStates (its per-type state, holding the
// path cache). A short list's scene is made at once; a long list's on a worker thread of its own,
// started on first need, which wakes the frame loop when done; no frame waits for it. A scene is
// found again by list while a tile still draws it (tile overlays each show a list of their own),
// and goes with the last tile that draws it: a list no tile shows keeps no scene, and so no paths.
// Each tile's newest scene is kept for it until its page is left (keep_drawn), so a scene the
// worker made waits for the tile's next frame.
// Main thread, but for the worker.
class SceneMaker {
public:
    explicit SceneMaker(size_t in_frame = SCENE_IN_FRAME);
    ~SceneMaker();  // the worker stops after the scene it is making
    SceneMaker(const SceneMaker&) = delete;
    SceneMaker& operator=(const SceneMaker&) = delete;

    // The scene of the view's list (with its gspro_results), or null while the worker makes it
    // (the tile then draws the last scene it drew).
    std::shared_ptr<const Scene> scene(const TileView& view);
    // Forgets the scenes made or being made for tiles not among `drawn` (their page was left).
    void keep_drawn(std::span<const TileKey> drawn);
    // Whether no scene waits for the worker or is being made.
    bool idle() const;

    struct Shared;

private:
    size_t in_frame_;
    std::shared_ptr<Shared> shared_;
};

inline constexpr float NEAR = 0.5f;

// Scene to screen for one frame.
struct Projector {
    V3 eye, right, up, forward;
    ImVec2 origin{0, 0}, scale{1, 1};

    float depth(V3 p) const { return dot(p - eye, forward); }
    // The screen point, or none when the point is less than NEAR ahead of the eye.
    std::optional<ImVec2> project(V3 p) const {
        float depth;
        return project(p, depth);
    }
    // The same, and the point's depth.
    std::optional<ImVec2> project(V3 p, float& depth) const {
        const V3 d = p - eye;
        depth = dot(d, forward);
        if (depth <= NEAR) return std::nullopt;
        return ImVec2(origin.x + dot(d, right) / depth * scale.x, origin.y - dot(d, up) / depth * scale.y);
    }
    // A closed polygon clipped at depth NEAR, then projected; `out` is replaced (maybe empty).
    void project_polygon(std::span<const V3> polygon, std::vector<ImVec2>& out) const;
};

// The projector of a frame: the eye orbited around the target; the scale fits the box into the view
// rectangle (pixels) less 12 points a side, with the camera's stretch fading out as the user
// orbits; then the zoom about the view's centre. `z` is the interface scale.
Projector make_projector(const CameraPose& pose, float yaw, float pitch, float zoom, const FitBox& box, ImVec2 min,
                         ImVec2 max, float z = 1);

// =============================================================================================
// Scene rules

// Sky, ground and range colours (straight RGBA).
inline constexpr ImU32 SKY_TOP = IM_COL32(20, 38, 66, 255);
inline constexpr ImU32 HAZE = IM_COL32(74, 110, 142, 255);
inline constexpr ImU32 ROUGH = IM_COL32(34, 71, 44, 255);
inline constexpr ImU32 FAIRWAY_EVEN = IM_COL32(44, 92, 55, 255);
inline constexpr ImU32 FAIRWAY_ODD = IM_COL32(51, 104, 62, 255);
inline constexpr ImU32 GREEN = IM_COL32(76, 154, 90, 255);
inline constexpr ImU32 FLAG = IM_COL32(242, 92, 74, 255);

// The colour moved toward `target` by t (clamped to 0–1); the colour counts as opaque.
ImU32 fade_toward(ImU32 colour, ImU32 target, float t);

// Distances shown in metres or yards.
struct RangeUnits {
    float height_spacing;  // metres between height lines
    float marker_spacing;  // metres between distance markers
    std::string_view unit;
};
RangeUnits range_units(bool meters);
// A distance in metres in the shown unit.
double shown_distance(double metres, bool meters);

// The mowed stripes: 10 m each while their near edge is short of the ground's far end; wider
// (kit::mark_step) where a far end beyond 10 × MOST_STRIPES metres would take more.
inline constexpr double MOST_STRIPES = 500;
struct Stripes {
    float width = 10;  // metres
    size_t count = 0;
};
Stripes stripes(float ground_far);
// The haze a ground area at distance z gets.
float ground_haze(float z, float ground_far, float strength);

struct HeightLine {
    float height;        // metres
    std::string label;   // "10 m", "20 yd", …
};
// Lines every 10 m (or 10 yd) up to 1.15 × apex; further apart (20, 50, 100, …) where there would
// be more than MOST_HEIGHT_LINES (an apex of over 200 m, of an absurd shot).
inline constexpr double MOST_HEIGHT_LINES = 24;
std::vector<HeightLine> height_lines(float apex, bool meters);

struct Marker {
    float distance;  // metres downrange
    double value;    // 50, 100, … in the shown unit
    float x;         // the pin's side: right for odd markers, left for even
};
// Markers every 50 m (or 50 yd) up to `far`; further apart (100, 250, 500, …) where there would be
// more than MOST_MARKERS (a range of over 1,200 m, of an absurd shot).
inline constexpr double MOST_MARKERS = 24;
std::vector<Marker> markers(float far, float ground_half_width, bool meters);

// Marker labels give way: a label is skipped when it lies within 14 points vertically of the last
// placed one and, except from the tee, within 40 horizontally.
bool label_crowded(std::optional<ImVec2> last_placed, ImVec2 anchor, Camera camera, float z = 1);
// A marker label's box around the anchor for a text of this size, kept 4 points inside the
// view's right edge.
std::pair<ImVec2, ImVec2> marker_box(ImVec2 anchor, ImVec2 text_size, float view_right, float z = 1);

// One of a track's eight pieces: points a … b, its position u along the flight (0–1) and the point
// its depth is taken at.
struct Piece {
    size_t a, b, mid;
    float u;
    bool operator==(const Piece&) const = default;
};
std::vector<Piece> pieces(size_t shown);
void pieces(size_t shown, std::vector<Piece>& out);  // the same into `out` (replaced)
// A piece's brightness for the track's alpha, its place along the flight and its depth ratio.
float piece_brightness(float alpha, float u, float ratio);
// The width factor of a track's lines.
float width_factor(const Track& track);

// How many of a track's n points show: all, or while the ball is in flight on a replay the points
// flown so far (`in_flight` set).
size_t shown_points(size_t n, bool replaying, float age, bool& in_flight);
// The bounce and roll from the landing point to the rest point: two hops of 35 % and 20 % of the
// way, then a straight roll; 19 points.
std::array<V3, 19> bounce_points(V3 landing, V3 rest);
// The last bounce point shown: all 18, or on a replay as far as the roll has come.
size_t bounce_shown(size_t n, bool replaying, float age);

// The landing ring, the green and the squares use circles on the ground.
std::vector<V3> ground_circle(V3 centre, float radius_x, float radius_z, size_t count);
// (cos, sin) at `count` equal steps around the circle, and the circle made of them into `out`
// (replaced): a frame draws thousands of rings without a sine each.
std::vector<ImVec2> unit_circle(size_t count);
void ground_circle(V3 centre, float radius_x, float radius_z, std::span<const ImVec2> unit, std::vector<V3>& out);

// A line on screen drawn from fewer points where that changes nothing one can see: every point left
// out lies within `tolerance` (pixels) of the straight line between the kept points around it.
// The first and last points stay. In place.
inline constexpr float THIN_TOLERANCE = 0.3f;
void thin_line(std::vector<ImVec2>& points, float tolerance = THIN_TOLERANCE);

// The labels of a selected shot: "Apex* 32 m", "Carry* 167 yd".
std::string apex_label(double apex_metres, bool meters);
std::string carry_label(double carry_metres, bool meters);
// The hover text: the charts' tooltip head, then the labels ("14:03:22 · I7\nCarry* 152 m ·
// Apex* 30 m").
std::string hover_text(const history::ShotRecord& shot, const FlightSummary& summary, bool meters);

// =============================================================================================
// The view

// Draws the flight view of the scene in the current ImGui child area (the tile's body) and answers
// the shot the user clicked. The shots drawn are the scene's list, which may still be an earlier
// list than the view's while the view's scene is being made.
std::optional<ShotKey> flight_view(settings::Tile& tile, TileView& view, const Scene& scene);

}  // namespace kestrin::ui::explorer::flight3d
