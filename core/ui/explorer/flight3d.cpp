// The flight tile: its body takes the paths from the path cache and paints the range, the tracks,
// the labels and the in-view controls with what flight3d.h computes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/num/num.h"
#include "core/text/texts.h"
#include "core/ui/explorer/chart.h"
#include "core/ui/explorer/flight3d.h"
#include "core/ui/host/host.h"
#include "core/ui/kit/kit.h"
#include "imgui_internal.h"

namespace kestrin::ui::explorer::flight3d {

namespace {

using kit::pt;

// Translucent whites and the controls' fills (straight RGBA).
constexpr ImU32 white(int alpha) { return IM_COL32(255, 255, 255, alpha); }
constexpr ImU32 PILL_FILL = kit::rgb(11, 18, 32, 217);
constexpr ImU32 CONTROL_FILL = kit::rgb(11, 18, 32, 204);
constexpr ImU32 CONTROL_HOVER = kit::ICON_BLUE;
constexpr ImU32 MARKER_FILL = kit::rgb(28, 58, 107);

// The per-tile state: the view state and what this tile keeps from frame to frame so an unchanged
// frame recomputes nothing over all shots.
struct TileState {
    ViewState view;
    // The fit box of the last scene, camera and pose.
    struct {
        const Scene* scene = nullptr;
        uint64_t version = 0;
        Camera camera = Camera::Tee;
        V3 eye, target;
        FitBox box;
        bool valid = false;
    } fit;
    // The selection's flags for the last scene and selection; `generation` names this pair among
    // every tile's (see next_generation).
    struct {
        uint64_t generation = 0;
        uint64_t version = 0;
        std::set<ShotKey> keys;
        std::vector<uint8_t> flags;
        std::vector<size_t> indices;  // ascending
    } selection;
    // Where the fresh shot sits in the last scene's list.
    struct {
        uint64_t version = 0;
        std::optional<ShotKey> key;
        std::optional<size_t> index;
    } fresh;
    // Scratch space kept between frames: screen points, their depths and which projected, the
    // tracks, the shots drawn and the hover targets.
    std::vector<ImVec2> screen, ground;
    std::vector<float> depth;
    std::vector<uint8_t> projected, ground_projected;
    std::vector<ImVec2> poly, line;
    std::vector<Track> tracks;
    std::vector<size_t> drawn, must;
    std::vector<ChartPoint> hover;
    std::vector<size_t> hover_shot;
    std::vector<Piece> pieces;
    std::vector<V3> ring;
};

// A track as it lies on screen for one projection: its shadow, its eight pieces, its landing ring
// and its bounce, each projected and thinned, with each piece's place along the flight and depth
// ratio. A change of a track's look (brightness, width, emphasis, drawing order) leaves its shape
// as it is, so the frame after a click strokes the kept shapes rather than projecting and thinning
// thousands of tracks again.
struct Run {
    uint32_t begin = 0, end = 0;  // into Shapes::points
    size_t size() const { return end - begin; }
};
struct PieceShape {
    Run line;
    float u = 0, ratio = 1;
};
struct TrackShape {
    Run shadow, ring, bounce;
    uint32_t pieces_begin = 0, pieces_end = 0;  // into Shapes::pieces
    size_t shown = 0;                           // the points shown (all but on a replay in flight)
    bool in_flight = false;
    std::optional<ImVec2> ball;                 // a replay's ball
};
struct Shapes {
    // What the shapes were projected for.
    const Scene* scene = nullptr;
    uint64_t version = 0;
    bool averages = false;
    Projector proj;
    ImVec2 min{0, 0}, max{0, 0};
    float scale = 0;
    std::vector<ImVec2> points;
    std::vector<PieceShape> pieces;
    std::vector<TrackShape> tracks;
    // The shape of each track not being replayed, by its points (a path's or a mean's own, alive
    // as long as the scene).
    std::unordered_map<const void*, uint32_t> of;

    void clear() {
        points.clear();
        pieces.clear();
        tracks.clear();
        of.clear();
    }
    std::span<const ImVec2> at(Run r) const { return std::span(points).subspan(r.begin, r.size()); }
};

// The tracks as drawn for one state of the tile: a frame in which neither the scene, the
// projection, the selection nor the replayed shot differ from it shows their picture (or copies
// their vertices) rather than projecting and stroking thousands of tracks again. A running
// replay's own track is drawn live on top.
struct DrawnTracks {
    bool valid = false;
    uint64_t shown = 0;  // the tile's count of drawn frames when it was last shown
    const Scene* scene = nullptr;
    uint64_t version = 0;
    // The selection drawn, and the generation it was last seen in: a frame whose generation is
    // that one need not compare the keys.
    std::set<ShotKey> selected;
    uint64_t generation = 0;
    bool averages = false;
    std::optional<size_t> replayed;
    Projector proj;
    ImVec2 min{0, 0}, max{0, 0};
    float scale = 0, fringe = 0;
    ImDrawListFlags flags = 0;
    ImTextureID texture = nullptr;
    ImVec2 white{0, 0};
    ImVec2 framebuffer{1, 1};
    bool pictured = false;  // the vertices went into the picture and were let go of
    const ImDrawListSharedData* data = nullptr;  // of the ImGui context the vertices were made in
    size_t live = 0;  // the tracks from here on are drawn in every frame
    // The vertices in parts of about PART_VERTICES each, in drawing order.
    std::vector<std::unique_ptr<ImDrawList>> parts;
    // In a frame loop the vertices are drawn once into a picture, shown from there until they
    // change, and let go of; elsewhere they are kept and copied into each frame.
    host::Picture picture;
};

// What a flight tile keeps between frames that grows with its list: the scene it drew last (drawn
// on while the worker makes the scene of a new long list) and the vertices of its tracks. Kept
// while the tile is drawn: once its page is left, no long list's scene, flights or vertices stay
// held for a page no one looks at.
struct KeptByTile {
    std::shared_ptr<const Scene> scene;
    // In a frame loop, the pictures of the last two states shown: a click that selects a shot and
    // the one that lets go of it again draw no picture anew. Elsewhere only the first, whose
    // vertices are kept.
    std::array<DrawnTracks, 2> drawn;
    uint64_t shown = 0;  // frames that drew the tracks
    // The drawing whose picture the last frame showed: shown on while a newer one is being made.
    std::optional<size_t> on_screen;
    // The tracks' shapes for the projection, and a replayed track's for this frame.
    Shapes shapes, live_shape;
};

// A new selection generation, never given before in this run (main thread only).
uint64_t next_generation() {
    static uint64_t last = 0;
    return ++last;
}

void update_selection(TileState& st, const TileView& view, const Scene& scene) {
    auto& s = st.selection;
    static const std::set<ShotKey> none;
    const std::set<ShotKey>& selected = view.selected ? *view.selected : none;
    if (s.version == scene.version() && s.keys == selected) return;
    s.generation = next_generation();
    s.version = scene.version();
    s.keys = selected;
    const auto& shots = scene.list->shots;
    s.flags.assign(shots.size(), 0);
    s.indices.clear();
    if (selected.empty()) return;
    // The records are read only for shots with a selected number.
    std::vector<uint32_t> numbers;
    for (const ShotKey& k : selected) numbers.push_back(k.number);
    std::sort(numbers.begin(), numbers.end());
    for (size_t i = 0; i < shots.size() && i < scene.numbers.size(); ++i)
        if (std::binary_search(numbers.begin(), numbers.end(), scene.numbers[i]) && is_selected(view, *shots[i]))
            s.flags[i] = 1, s.indices.push_back(i);
}

void update_fresh(TileState& st, const TileView& view, const Scene& scene) {
    auto& f = st.fresh;
    if (f.version == scene.version() && f.key == view.fresh) return;
    f.version = scene.version();
    f.key = view.fresh;
    f.index.reset();
    if (!view.fresh) return;
    const auto& shots = scene.list->shots;
    for (size_t i = std::min(shots.size(), scene.numbers.size()); i-- > 0;)
        if (scene.numbers[i] == view.fresh->number && view.fresh->is(*shots[i])) {
            f.index = i;
            break;
        }
}

// Text at a size in points, laid out in the body face.
ImVec2 text_size(float points, std::string_view text) {
    return kit::text_size(kit::font(kit::Face::body, points), pt(points), text);
}
void draw_text(ImDrawList* dl, float points, ImVec2 pos, ImU32 colour, std::string_view text) {
    dl->AddText(kit::font(kit::Face::body, points), pt(points), pos, colour, text.data(), text.data() + text.size());
}

void draw_pill(ImDrawList* dl, std::string_view text, ImVec2 centre) {
    const ImVec2 ts = text_size(10.5f, text);
    const ImVec2 size(ts.x + pt(10), ts.y + pt(4));
    const ImVec2 min(centre.x - size.x / 2, centre.y - size.y / 2);
    dl->AddRectFilled(min, ImVec2(min.x + size.x, min.y + size.y), PILL_FILL, pt(4));
    draw_text(dl, 10.5f, ImVec2(min.x + pt(5), min.y + pt(2)), kit::WHITE, text);
}

// Everything one frame paints with.
struct Frame {
    ImDrawList* dl;
    ImVec2 min, max;  // the view rectangle (pixels)
    const Projector& proj;
    const Extents& e;
    Camera camera;
    float ghw, ground_far;
    bool meters;
};

void ground_quad(const Frame& f, std::vector<ImVec2>& poly, float x0, float x1, float z0, float z1, ImU32 colour) {
    const V3 quad[4] = {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
    f.proj.project_polygon(quad, poly);
    if (poly.size() > 2)
        f.dl->AddConvexPolyFilled(poly.data(), static_cast<int>(poly.size()),
                                  fade_toward(colour, HAZE, ground_haze(z0, f.ground_far, 0.65f)));
}

void draw_backdrop(const Frame& f, std::vector<ImVec2>& poly) {
    ImDrawList* dl = f.dl;
    // Horizon: where the level ground a million metres ahead lands on screen.
    const V3 level = normalised({f.proj.forward.x, 0, f.proj.forward.z});
    const auto far_point = f.proj.project(f.proj.eye + V3{level.x * 1e6f, 0, level.z * 1e6f} - V3{0, f.proj.eye.y, 0});
    const float horizon = std::clamp(far_point ? far_point->y : std::numeric_limits<float>::lowest(), f.min.y, f.max.y);
    if (horizon > f.min.y) dl->AddRectFilledMultiColor(f.min, ImVec2(f.max.x, horizon), SKY_TOP, SKY_TOP, HAZE, HAZE);
    if (horizon < f.max.y) dl->AddRectFilled(ImVec2(f.min.x, horizon), f.max, ROUGH);

    // Mowed stripes.
    const Stripes mowed = stripes(f.ground_far);
    for (size_t k = 0; k < mowed.count; ++k) {
        const float z0 = mowed.width * static_cast<float>(k), z1 = z0 + mowed.width;
        ground_quad(f, poly, -4 * f.ghw, 4 * f.ghw, z0, z1, ROUGH);
        ground_quad(f, poly, -f.ghw, f.ghw, z0, z1, k % 2 ? FAIRWAY_ODD : FAIRWAY_EVEN);
    }

    // Height lines, from the tee and the side.
    if (f.camera != Camera::Above) {
        for (const HeightLine& line : height_lines(f.e.apex, f.meters)) {
            const float h = line.height;
            const V3 a = f.camera == Camera::Tee ? V3{-1.5f * f.e.half_width, h, f.e.apex_z} : V3{0, h, 0};
            const V3 b = f.camera == Camera::Tee ? V3{1.5f * f.e.half_width, h, f.e.apex_z} : V3{0, h, f.e.far};
            const auto pa = f.proj.project(a), pb = f.proj.project(b);
            if (!pa || !pb) continue;
            dl->AddLine(*pa, *pb, white(18), pt(1));
            const ImVec2 ts = text_size(9.5f, line.label);
            draw_text(dl, 9.5f, ImVec2(std::max(pa->x, f.min.x) + pt(4), pa->y - pt(2) - ts.y), white(110), line.label);
        }
    }

    // Target line.
    if (auto a = f.proj.project({0, 0, 0}), b = f.proj.project({0, 0, f.ground_far}); a && b)
        dl->AddLine(*a, *b, white(40), pt(1));

    // Distance markers: greens, pins and flags, then their labels where there is room.
    std::optional<ImVec2> last_label;
    for (const Marker& m : markers(f.e.far, f.ghw, f.meters)) {
        const float r = std::min(0.025f * m.distance + 4, 9.0f);
        const std::vector<V3> green = ground_circle({m.x, 0, m.distance}, r, 0.8f * r, 24);
        f.proj.project_polygon(green, poly);
        if (poly.size() >= 4)
            dl->AddConvexPolyFilled(poly.data(), static_cast<int>(poly.size()),
                                    fade_toward(GREEN, HAZE, ground_haze(m.distance, f.ground_far, 0.6f)));
        const auto base = f.proj.project({m.x, 0, m.distance}), top = f.proj.project({m.x, 2.6f, m.distance});
        if (base && top) {
            dl->AddLine(*base, *top, white(200), pt(1));
            const float h = std::clamp(std::fabs(base->y - top->y), pt(3), pt(14));
            dl->AddTriangleFilled(*top, ImVec2(top->x + 0.7f * h, top->y + 0.18f * h), ImVec2(top->x, top->y + 0.36f * h),
                                  FLAG);
        }
        std::optional<ImVec2> anchor;
        switch (f.camera) {
            case Camera::Tee:
                if (auto p = f.proj.project({0.55f * f.ghw, 0, m.distance})) anchor = ImVec2(p->x, p->y - pt(6));
                break;
            case Camera::Side:
                if (auto p = f.proj.project({0, 0, m.distance})) anchor = ImVec2(p->x, p->y + pt(12));
                break;
            case Camera::Above:
                anchor = f.proj.project({std::max(0.1f * f.e.far, 18.0f), 0, m.distance});
                break;
        }
        if (!anchor || anchor->x < f.min.x || anchor->x > f.max.x || anchor->y < f.min.y || anchor->y > f.max.y) continue;
        if (label_crowded(last_label, *anchor, f.camera, kit::scale())) continue;
        last_label = anchor;
        const std::string text = num(0, m.value);
        const ImVec2 ts = text_size(10, text);
        const auto [bmin, bmax] = marker_box(*anchor, ts, f.max.x, kit::scale());
        dl->AddRectFilled(bmin, bmax, MARKER_FILL, pt(2));
        dl->AddRect(bmin, bmax, kit::rgb(255, 255, 255, 120), pt(2), 0, pt(1));
        draw_text(dl, 10, ImVec2(bmin.x + pt(4), bmin.y + pt(1.5f)), kit::WHITE, text);
    }
}

bool same(ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; }
bool same(const Projector& a, const Projector& b) {
    return a.eye == b.eye && a.right == b.right && a.up == b.up && a.forward == b.forward && same(a.origin, b.origin) &&
           same(a.scale, b.scale);
}

Run add_run(Shapes& s, std::vector<ImVec2>& line) {
    thin_line(line);
    const auto begin = static_cast<uint32_t>(s.points.size());
    s.points.insert(s.points.end(), line.begin(), line.end());
    return {begin, static_cast<uint32_t>(s.points.size())};
}

// The shape of a track as far as it is shown, appended to `s`.
TrackShape shape_track(Shapes& s, const Projector& proj, float depth_ref, TileState& st, const Track& t) {
    TrackShape shape;
    const size_t n = t.points.size();
    st.line.clear();
    for (const auto& p : t.points)
        if (auto q = proj.project({p[0], 0, p[2]})) st.line.push_back(*q);
    shape.shadow = add_run(s, st.line);
    if (n == 0) return shape;
    // Each point projected once, with its depth.
    st.screen.resize(n);
    st.depth.resize(n);
    st.projected.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const auto q = proj.project(v3(t.points[i]), st.depth[i]);
        st.projected[i] = q.has_value();
        if (q) st.screen[i] = *q;
    }
    const size_t m = shown_points(n, t.replaying, t.replay_age, shape.in_flight);
    shape.shown = m;
    pieces(m, st.pieces);
    shape.pieces_begin = static_cast<uint32_t>(s.pieces.size());
    for (const Piece& piece : st.pieces) {
        st.line.clear();
        for (size_t i = piece.a; i <= piece.b; ++i)
            if (st.projected[i]) st.line.push_back(st.screen[i]);
        const float ratio = std::clamp(depth_ref / std::max(st.depth[piece.mid], 1.0f), 0.6f, 1.25f);
        s.pieces.push_back({add_run(s, st.line), piece.u, ratio});
    }
    shape.pieces_end = static_cast<uint32_t>(s.pieces.size());
    if (shape.in_flight) {
        if (st.projected[m - 1]) shape.ball = st.screen[m - 1];
        return shape;
    }
    // Landing ring around the last shown point.
    const auto& lp = t.points[m - 1];
    static const std::vector<ImVec2> unit = unit_circle(20);
    ground_circle({lp[0], 0, lp[2]}, 1.6f, 1.6f, unit, st.ring);
    proj.project_polygon(st.ring, st.poly);
    if (st.poly.size() >= 4) {
        // A ring a few pixels wide needs fewer than its points: thinned round the whole loop.
        st.poly.push_back(st.poly.front());
        shape.ring = add_run(s, st.poly);
        --shape.ring.end;
        s.points.pop_back();
    }
    // Bounce and roll.
    const auto bounce = bounce_points(v3(t.points[n - 1]), v3(t.rest));
    const size_t q = bounce_shown(n, t.replaying, t.replay_age);
    st.line.clear();
    for (size_t j = 0; j <= q; ++j)
        if (auto p = proj.project(bounce[j])) st.line.push_back(*p);
    shape.bounce = add_run(s, st.line);
    if (t.replaying) shape.ball = proj.project(bounce[q]);
    return shape;
}

// Keeps the shapes of the projection and scene of this frame: any other lets go of them.
void keep_shapes_for(Shapes& s, const Frame& f, const Scene& scene, bool averages) {
    // A long history's drawn tracks change with each selection: the shapes of those no longer drawn
    // are let go of before they add up.
    if (s.scene == &scene && s.version == scene.version() && s.averages == averages && same(s.proj, f.proj) &&
        same(s.min, f.min) && same(s.max, f.max) && s.scale == kit::scale() && s.tracks.size() <= 2 * TRACK_CAP)
        return;
    s.clear();
    s.scene = &scene;
    s.version = scene.version();
    s.averages = averages;
    s.proj = f.proj;
    s.min = f.min;
    s.max = f.max;
    s.scale = kit::scale();
}

// The shape of a track: kept for a track not being replayed; a replayed one's is made in each frame
// into `live`, cleared first.
struct Shaped {
    const Shapes& store;
    const TrackShape& shape;
};
Shaped shape_of(Shapes& s, Shapes& live, const Frame& f, TileState& st, const Track& t) {
    const float depth_ref = std::max(f.proj.depth({0, 0, 0.5f * f.e.far}), 1.0f);
    const void* key = t.points.id();
    if (t.replaying || !key) {
        live.clear();
        live.tracks.push_back(shape_track(live, f.proj, depth_ref, st, t));
        return {live, live.tracks.back()};
    }
    if (auto it = s.of.find(key); it != s.of.end()) return {s, s.tracks[it->second]};
    s.tracks.push_back(shape_track(s, f.proj, depth_ref, st, t));
    s.of.emplace(key, static_cast<uint32_t>(s.tracks.size() - 1));
    return {s, s.tracks.back()};
}

void polyline(ImDrawList* dl, std::span<const ImVec2> line, ImU32 colour, float width, ImDrawFlags flags = ImDrawFlags_None) {
    if (width <= 0 || ((colour >> IM_COL32_A_SHIFT) & 0xFF) == 0 || line.size() < 2) return;
    dl->AddPolyline(line.data(), static_cast<int>(line.size()), colour, flags, width);
}

void draw_ball(ImDrawList* dl, ImVec2 at) {
    dl->AddCircleFilled(at, pt(7), white(64));
    dl->AddCircleFilled(at, pt(3.2f), kit::WHITE);
}

// The tracks' shadows on the ground, drawn under every line.
void draw_shadows(ImDrawList* dl, const Frame& f, TileState& st, Shapes& s, Shapes& live, std::span<const Track> tracks) {
    for (const Track& t : tracks) {
        if (!t.visible) continue;
        const int a = std::min(static_cast<int>(50.0f * t.alpha), 255);
        if (a <= 0) continue;
        const auto [store, shape] = shape_of(s, live, f, st, t);
        polyline(dl, store.at(shape.shadow), IM_COL32(0, 0, 0, a), pt(1));
    }
}

// The tracks' lines, landing rings, bounces and balls, in order.
void draw_lines(ImDrawList* dl, const Frame& f, TileState& st, Shapes& s, Shapes& live, std::span<const Track> tracks) {
    for (const Track& t : tracks) {
        if (t.points.empty()) continue;
        const auto [store, shape] = shape_of(s, live, f, st, t);
        const float wf = width_factor(t);
        const ImU32 base = t.emphasised ? kit::WHITE : t.color;
        if (t.emphasised) {
            // The glow under an emphasised line follows its points as one line; a few tracks at most.
            st.line.clear();
            for (size_t i = 0; i < shape.shown; ++i)
                if (auto p = f.proj.project(v3(t.points[i]))) st.line.push_back(*p);
            thin_line(st.line);
            polyline(dl, st.line, white(36), pt(4.5f));
        }
        for (uint32_t i = shape.pieces_begin; i < shape.pieces_end; ++i) {
            const PieceShape& piece = store.pieces[i];
            const float k = piece_brightness(t.alpha, piece.u, piece.ratio);
            polyline(dl, store.at(piece.line), kit::fade(base, k), pt(wf * piece.ratio));
        }
        if (shape.in_flight) {
            if (shape.ball) draw_ball(dl, *shape.ball);
            continue;
        }
        if (const auto ring = store.at(shape.ring); !ring.empty()) {
            dl->AddConvexPolyFilled(ring.data(), static_cast<int>(ring.size()), kit::fade(base, t.alpha * 0.35f));
            polyline(dl, ring, kit::fade(base, t.alpha * 0.9f), pt(1), ImDrawFlags_Closed);
        }
        polyline(dl, store.at(shape.bounce), kit::fade(base, t.alpha * 0.75f), pt(wf * 0.7f));
        if (shape.ball) draw_ball(dl, *shape.ball);
    }
}

// Appends what `from` holds to `dl`: its vertices as they are, its indices moved to where they land.
// `from` splits its vertices into runs of fewer than 65,536 (16-bit indices), each with its own
// vertex offset; each run is reserved in `dl` on its own, so `dl` splits where it must too.
void append_drawn(ImDrawList* dl, const ImDrawList& from) {
    const int cmds = from.CmdBuffer.Size;
    for (int c = 0; c < cmds;) {
        const ImDrawCmd& first = from.CmdBuffer[c];
        unsigned elems = 0;
        int next = c;
        while (next < cmds && from.CmdBuffer[next].VtxOffset == first.VtxOffset) elems += from.CmdBuffer[next++].ElemCount;
        const unsigned end = next < cmds ? from.CmdBuffer[next].VtxOffset : static_cast<unsigned>(from.VtxBuffer.Size);
        const int vertices = static_cast<int>(end - first.VtxOffset);
        c = next;
        if (elems == 0 || vertices <= 0) continue;
        dl->PrimReserve(static_cast<int>(elems), vertices);
        std::memcpy(dl->_VtxWritePtr, from.VtxBuffer.Data + first.VtxOffset, static_cast<size_t>(vertices) * sizeof(ImDrawVert));
        const ImDrawIdx* idx = from.IdxBuffer.Data + first.IdxOffset;
        const auto base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
        for (unsigned i = 0; i < elems; ++i) dl->_IdxWritePtr[i] = static_cast<ImDrawIdx>(idx[i] + base);
        dl->_VtxWritePtr += vertices;
        dl->_IdxWritePtr += elems;
        dl->_VtxCurrentIdx += static_cast<unsigned>(vertices);
    }
}

// A picture's tracks go to the renderer in parts of about this many vertices (a long history's
// tile has some 150,000): Mesa's llvmpipe holds a part's triangles until it has drawn them, and
// a second GL context (the host's picture thread) holds its own. Smaller parts cost only the
// picture thread's time.
constexpr int PART_VERTICES = 32768;

// Whether a tile may stroke its tracks anew in this frame: the first to ask in a window's frame
// may (main thread).
bool stroking_turn() {
    static const ImGuiContext* window = nullptr;
    static int frame = -1;
    const ImGuiContext* now = ImGui::GetCurrentContext();
    if (now == window && ImGui::GetFrameCount() == frame) return false;
    window = now;
    frame = ImGui::GetFrameCount();
    return true;
}

// The tracks in their drawing order: the shadows and every track before the replayed one come
// from the picture (or the kept vertices) drawn for the same state while nothing they depend on
// changed; the replayed track and any after it are drawn in every frame.
void draw_tracks(const Frame& f, TileState& st, KeptByTile& k, std::span<const Track> tracks, const Scene& scene,
                 bool averages, std::optional<size_t> replayed) {
    size_t live = tracks.size();
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].replaying) {
            live = i;
            break;
        }
    ImDrawListSharedData* shared = ImGui::GetDrawListSharedData();
    const ImTextureID texture = f.dl->_CmdHeader.TextureId;
    const ImVec2 framebuffer = ImGui::GetIO().DisplayFramebufferScale;
    const bool pictures = host::Picture::available();
    const auto holds = [&](const DrawnTracks& d) {
        return d.valid && d.data == shared && d.scene == &scene && d.version == scene.version() &&
               (d.generation == st.selection.generation || d.selected == st.selection.keys) && d.averages == averages && d.replayed == replayed && d.live == live &&
               same(d.proj, f.proj) && same(d.min, f.min) && same(d.max, f.max) && d.scale == kit::scale() &&
               d.fringe == f.dl->_FringeScale && d.flags == f.dl->Flags && d.texture == texture &&
               same(d.white, shared->TexUvWhitePixel) && same(d.framebuffer, framebuffer) && d.pictured == pictures;
    };
    // The drawing of this state if one is kept, else the one shown longest ago is drawn anew.
    const size_t slots = pictures ? k.drawn.size() : 1;
    DrawnTracks* found = nullptr;
    for (size_t i = 0; i < slots && !found; ++i)
        if (holds(k.drawn[i])) found = &k.drawn[i];
    const bool kept = found != nullptr;
    if (!found) {
        found = &k.drawn[0];
        for (size_t i = 1; i < slots; ++i)
            if (k.drawn[i].shown < found->shown) found = &k.drawn[i];
    }
    if (!kept && pictures && k.on_screen && (host::Picture::painting() || !stroking_turn())) {
        // Another tile strokes its tracks in this frame, or a picture is being drawn: this one
        // shows its last picture until its turn, so that a click changing every tile of a page
        // costs short frames, not a long one, and only one tile's vertices wait to be drawn at a
        // time. A picture done wakes the loop.
        k.drawn[*k.on_screen].picture.lay(f.dl);
        host::drawing_unfinished();
        if (!host::Picture::painting()) host::want_frame();
        keep_shapes_for(k.shapes, f, scene, averages);
        draw_lines(f.dl, f, st, k.shapes, k.live_shape, tracks.subspan(live));
        return;
    }
    DrawnTracks& d = *found;
    d.shown = ++k.shown;
    d.generation = st.selection.generation;
    if (!kept) {
        if (d.data != shared) d.parts.clear();
        // A picture still being made of another state is older than this one: only the newest matters.
        for (DrawnTracks& other : k.drawn)
            if (&other != &d && !other.picture.ready()) {
                other.picture.cancel();
                other.valid = false;
            }
        size_t used = 0;
        const auto next_part = [&] {
            if (used == d.parts.size()) d.parts.push_back(std::make_unique<ImDrawList>(shared));
            ImDrawList* g = d.parts[used++].get();
            g->_ResetForNewFrame();
            g->Flags = f.dl->Flags | ImDrawListFlags_AllowVtxOffset;
            g->_FringeScale = f.dl->_FringeScale;
            g->PushClipRect(f.min, f.max);
            g->PushTextureID(texture);
            return g;
        };
        keep_shapes_for(k.shapes, f, scene, averages);
        // Track by track, the next part begun once one holds its share.
        ImDrawList* g = next_part();
        for (size_t i = 0; i < tracks.size(); ++i) {
            if (g->VtxBuffer.Size >= PART_VERTICES) g = next_part();
            draw_shadows(g, f, st, k.shapes, k.live_shape, tracks.subspan(i, 1));
        }
        for (size_t i = 0; i < live; ++i) {
            if (g->VtxBuffer.Size >= PART_VERTICES) g = next_part();
            draw_lines(g, f, st, k.shapes, k.live_shape, tracks.subspan(i, 1));
        }
        d.parts.resize(used);
        d.valid = true;
        d.data = shared;
        d.scene = &scene;
        d.version = scene.version();
        d.selected = st.selection.keys;
        d.averages = averages;
        d.replayed = replayed;
        d.proj = f.proj;
        d.min = f.min;
        d.max = f.max;
        d.scale = kit::scale();
        d.fringe = f.dl->_FringeScale;
        d.flags = f.dl->Flags;
        d.texture = texture;
        d.white = shared->TexUvWhitePixel;
        d.framebuffer = framebuffer;
        d.live = live;
    }
    d.pictured = d.picture.show(f.dl, d.parts, f.min, f.max, !kept);
    if (!d.pictured) {
        for (const auto& part : d.parts) append_drawn(f.dl, *part);
    } else if (d.picture.ready()) {
        k.on_screen = static_cast<size_t>(&d - k.drawn.data());
    } else if (k.on_screen) {
        k.drawn[*k.on_screen].picture.lay(f.dl);
    }
    keep_shapes_for(k.shapes, f, scene, averages);
    draw_lines(f.dl, f, st, k.shapes, k.live_shape, tracks.subspan(live));
}

void draw_labels(const Frame& f, std::span<const FlightSummary> summaries, std::span<const PathRef> paths,
                 std::span<const size_t> selected) {
    for (size_t i : selected) {
        if (i >= paths.size() || i >= summaries.size() || paths[i]->points.empty()) continue;
        const auto& pts = paths[i]->points;
        size_t top = 0;
        for (size_t j = 0; j < pts.size(); ++j)
            if (pts[j][1] >= pts[top][1]) top = j;
        const V3 apex = v3(pts[top]);
        const auto a = f.proj.project(apex), foot = f.proj.project({apex.x, 0, apex.z});
        if (a && foot) {
            const ImVec2 drop[2] = {*a, *foot};
            for (const auto& [p, q] : kit::dashes(drop, pt(3), pt(3))) f.dl->AddLine(p, q, white(179), pt(1));
            draw_pill(f.dl, apex_label(summaries[i].apex, f.meters), ImVec2(a->x, a->y - pt(10)));
        }
        if (auto l = f.proj.project(v3(pts.back())))
            draw_pill(f.dl, carry_label(summaries[i].carry, f.meters), ImVec2(l->x, l->y + pt(14)));
    }
}

}  // namespace

std::optional<ShotKey> flight_view(settings::Tile& tile, TileView& view, const Scene& scene) {
    const Config config = Config::load(tile);
    const float z = kit::scale();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    if (!(avail.x >= 1 && avail.y >= 1) || !view.states || !scene.list) return std::nullopt;
    const ImVec2 max(min.x + avail.x, min.y + avail.y);
    const bool shots_mode = !config.averages;
    const bool controls = !view.overlay;
    auto st = view.states->of_tile<TileState>(view);
    // The shots are the scene's: while a long list's scene is being made, the last one is drawn.
    const std::span<const PathRef> paths = scene.paths;
    const std::span<const history::ShotRecord* const> shots = scene.list->shots;
    const std::span<const FlightSummary> summaries = scene.list->summaries;
    const size_t count = std::min({shots.size(), paths.size(), scene.looks.size()});
    const Extents& e = scene.extents;
    const std::span<const ShotLook> looks = scene.looks;
    update_selection(*st, view, scene);
    update_fresh(*st, view, scene);

    ImGui::PushID("flight");
    ImGui::PushID(static_cast<int>(view.tile_key.index));

    // ----- the controls take the pointer before the view: their items come first
    const std::string id_suffix = fmt::format("{}-{}", view.tile_key.page, view.tile_key.index);
    std::optional<size_t> replay_target;
    if (shots_mode && count > 0) replay_target = st->selection.indices.empty() ? count - 1 : st->selection.indices.back();
    const ImVec2 replay_centre(min.x + pt(18), max.y - pt(18));
    bool replay_hovered = false, replay_clicked = false;
    if (shots_mode && controls && replay_target) {
        ImGui::SetCursorScreenPos(ImVec2(replay_centre.x - pt(12), replay_centre.y - pt(12)));
        replay_clicked = ImGui::InvisibleButton(("flight-replay-" + id_suffix).c_str(), ImVec2(pt(24), pt(24)));
        replay_hovered = ImGui::IsItemHovered();
    }
    struct Segment {
        std::string text;
        bool value;
        ImVec2 min, max;
        bool hovered = false;
    };
    std::vector<Segment> segments;
    if (controls) {
        segments.push_back({std::string(i18n::tr("Shots")), false});
        segments.push_back({std::string(i18n::tr("Mean")), true});
        float right = max.x - pt(8);
        float widths = 0;
        for (auto& s : segments) widths += text_size(11, s.text).x + pt(14);
        float left = right - widths;
        for (auto& s : segments) {
            const float w = text_size(11, s.text).x + pt(14);
            s.min = ImVec2(left, min.y + pt(6));
            s.max = ImVec2(left + w, min.y + pt(26));
            left += w;
            ImGui::SetCursorScreenPos(s.min);
            const std::string id = fmt::format("flight-mode-{}-{}", id_suffix, s.value ? 1 : 0);
            if (ImGui::InvisibleButton(id.c_str(), ImVec2(s.max.x - s.min.x, s.max.y - s.min.y)) && s.value != config.averages) {
                Config changed = config;
                changed.averages = s.value;
                Config::set(tile, changed);
            }
            s.hovered = ImGui::IsItemHovered();
        }
    }

    // ----- the view: orbit, zoom, reset and picks
    ImGui::SetCursorScreenPos(min);
    const bool clicked = ImGui::InvisibleButton("view", avail);
    ImGui::SetItemUsingMouseWheel();
    const ImGuiIO& io = ImGui::GetIO();
    ViewInput input;
    input.hovered = ImGui::IsItemHovered();
    input.dragging = ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left);
    input.drag = ImVec2(io.MouseDelta.x / z, io.MouseDelta.y / z);
    input.wheel = input.hovered ? io.MouseWheel * WHEEL_STEP : 0.0f;
    input.double_clicked = input.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    const bool picked_click = clicked && !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left);

    const clock::Instant now = clock::system().now();
    ViewState& vs = st->view;
    interact(vs, input, config.camera, now);
    bool animating = false;
    const CameraPose target = camera_pose(config.camera, e, avail.x / z, avail.y / z);
    const CameraPose pose = current_pose(vs, target, now, animating);

    // The fit box, measured with the pose as drawn without the user's orbit.
    const Basis fit_basis = basis(orbit_eye(pose, 0, 0), pose.target);
    auto& fit = st->fit;
    if (!fit.valid || fit.scene != &scene || fit.version != scene.version() || fit.camera != config.camera ||
        !(fit.eye == fit_basis.eye) || !(fit.target == pose.target)) {
        const FitIndex& index = config.camera == Camera::Above ? scene.fit_above : scene.fit_near;
        fit.box = fit_box(config.camera, fit_basis, index, e);
        fit = {&scene, scene.version(), config.camera, fit_basis.eye, pose.target, fit.box, true};
    }
    const Projector proj = make_projector(pose, vs.yaw, vs.pitch, vs.zoom, fit.box, min, max, z);

    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(min, max, true);
    const Frame f{dl, min, max, proj, e, config.camera, ground_half_width(e, config.camera), 1.4f * e.far, view.meters};
    draw_backdrop(f, st->poly);

    // ----- tracks
    std::optional<Replay> replay;
    std::vector<Track>& tracks = st->tracks;
    std::vector<size_t>& drawn = st->drawn;
    tracks.clear();
    drawn.clear();
    if (shots_mode) {
        replay = find_replay(false, st->fresh.index, view.fresh_age, paths);
        st->must.assign(st->selection.indices.begin(), st->selection.indices.end());
        if (replay) st->must.push_back(replay->shot);
        drawn_shots(count, st->must, drawn);
        shot_tracks(paths, looks, st->selection.flags, drawn, replay, !st->selection.indices.empty(), false, tracks);
    } else {
        mean_tracks(scene.means, tracks);
    }
    sort_tracks(tracks);
    {
        auto kept = view.states->of_drawn_tile<KeptByTile>(view);
        draw_tracks(f, *st, *kept, tracks, scene, !shots_mode,
                    replay ? std::optional<size_t>(replay->shot) : std::nullopt);
    }
    if (replay || animating) host::want_frame();

    // ----- labels, hover and pick (Shots mode)
    std::optional<ShotKey> pick;
    if (shots_mode) {
        draw_labels(f, summaries, paths, st->selection.indices);
        if (input.hovered) {
            // The landing points of the drawn shots, nearest first within 9 points.
            st->hover.clear();
            st->hover_shot.clear();
            for (size_t i : drawn)
                if (!paths[i]->points.empty())
                    if (auto p = proj.project(v3(paths[i]->points.back()))) {
                        st->hover.push_back({shots[i], *p});
                        st->hover_shot.push_back(i);
                    }
            if (auto hit = nearest_point(st->hover, io.MousePos, pt(9))) {
                const size_t i = st->hover_shot[*hit];
                dl->AddCircle(st->hover[*hit].pos, pt(6.5f), kit::WHITE, 0, pt(1.5f));
                ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                if (i < summaries.size()) {
                    const std::string text = hover_text(*shots[i], summaries[i], view.meters);
                    kit::tooltip(text);
                }
                if (picked_click) pick = ShotKey::of(*shots[i]);
            }
        }
        // Replay button.
        if (controls && replay_target) {
            dl->AddCircleFilled(replay_centre, pt(11), CONTROL_FILL);
            dl->AddCircle(replay_centre, pt(11), replay_hovered ? CONTROL_HOVER : kit::SECONDARY_LINE, 0, pt(1));
            const ImVec2 c = replay_centre;
            dl->AddTriangleFilled(ImVec2(c.x - pt(2.5f), c.y - pt(5)), ImVec2(c.x + pt(6), c.y),
                                  ImVec2(c.x - pt(2.5f), c.y + pt(5)), kit::WHITE);
            if (replay_hovered) {
                ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                kit::tooltip(i18n::tr("Play the flight again"));
            }
            if (replay_clicked) view.replay = ShotKey::of(*shots[*replay_target]);
        }
    }

    // ----- Shots / Mean switch
    if (controls && !segments.empty()) {
        const ImVec2 smin = segments.front().min, smax = segments.back().max;
        dl->AddRectFilled(smin, smax, CONTROL_FILL, pt(10));
        dl->AddRect(smin, smax, kit::SECONDARY_LINE, pt(10), 0, pt(1));
        for (const Segment& s : segments) {
            const bool on = s.value == config.averages;
            if (on)
                dl->AddRectFilled(ImVec2(s.min.x + pt(1.5f), s.min.y + pt(1.5f)), ImVec2(s.max.x - pt(1.5f), s.max.y - pt(1.5f)),
                                  kit::ACCENT, pt(9));
            const ImVec2 ts = text_size(11, s.text);
            const ImU32 colour = on ? kit::WHITE : s.hovered ? kit::TEXT : kit::DIM_TEXT;
            draw_text(dl, 11, ImVec2((s.min.x + s.max.x - ts.x) / 2, (s.min.y + s.max.y - ts.y) / 2), colour, s.text);
            if (s.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        }
    }

    dl->PopClipRect();
    ImGui::PopID();
    ImGui::PopID();
    return pick;
}

void Flight3d::body(settings::Tile& tile, TileView& view) const {
    if (!view.states) return;
    std::shared_ptr<const Scene> scene;
    {
        auto maker = view.states->of_type<SceneMaker>();
        scene = maker->scene(view);
    }
    {
        auto kept = view.states->of_drawn_tile<KeptByTile>(view);
        KeptByTile& mine = *kept;
        if (scene) {
            mine.scene = scene;
        } else {
            scene = mine.scene;
            // The worker makes this list's scene and wakes the loop when it is there.
            if (view.list) host::drawing_unfinished();
        }
    }
    static const Scene none = [] {
        Scene s;
        s.list = std::make_shared<const ShotList>();
        s.extents = scene_extents({});
        return s;
    }();
    if (auto pick = flight_view(tile, view, scene ? *scene : none)) view.picked = std::move(pick);
}

}  // namespace kestrin::ui::explorer::flight3d
