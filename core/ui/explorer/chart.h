#pragma once
// The shared chart of the dispersion and correlation tiles (and of the 3D flight tile's groups):
// one colour per club, a dashed spread ellipse and a mean marker per club, dots that can be
// hovered (a tooltip) and clicked (the shot is picked).
//
// Chart geometry is in screen pixels (ImGui's coordinates); the sizes the chart draws with are
// points, multiplied by the interface scale `z`. The pure functions (mapping, ellipse, nearest
// dot, dashes, layout and painting plan) are tested without a window and run on any thread: a
// long list's chart is laid out on a worker (ChartMaker). draw_club_groups and pick_point only
// paint their answers and read the pointer, on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/history/record.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/kit/kit.h"
#include "imgui.h"

namespace kestrin::ui::explorer {

// ---------------------------------------------------------------------------------------------
// Records

// One club's points on screen, in the order of the shots; "no club" is a group of its own.
struct ClubGroup {
    std::optional<std::string> club;
    ImU32 colour = 0;
    std::vector<ImVec2> points;
};

// One dot that can be hovered and clicked. The shot is referenced, not copied: a chart of 50,000
// dots builds no texts per frame; its tooltip is made only for the dot under the pointer.
struct ChartPoint {
    const history::ShotRecord* shot = nullptr;
    ImVec2 pos;
    ImU32 colour = 0;
    bool selected = false;
    bool excluded = false;
};

// The text of a point's tooltip, asked only for the hovered point (by the shot's index in the view).
using TooltipOf = std::function<std::string(size_t)>;

// ---------------------------------------------------------------------------------------------
// Pure rules

// A chart rectangle: the available area with each coordinate rounded to 1/32 pixel.
struct ChartRect {
    ImVec2 min, max;
    float left() const { return min.x; }
    float top() const { return min.y; }
    float right() const { return max.x; }
    float bottom() const { return max.y; }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
};
ChartRect chart_rect(ImVec2 min, ImVec2 max);

// Groups the points by club: walks the view's shots in order, skips excluded shots and shots
// without a point, and appends each point to the group of its club code, made with the view's
// club colour at the club's first appearance.
std::vector<ClubGroup> club_groups(const TileView& view, std::span<const std::optional<ImVec2>> points);

// The mean of the points (the origin for none).
ImVec2 mean_of(std::span<const ImVec2> points);

// A group's spread ellipse: centre m, semi-axes a and b along the axes rotated by θ (c = cos θ,
// s = sin θ). The spread along each axis is floored at 3 points and the axes grow by 6 points,
// so even identical points get a visible ring. Needs two or more points and a finite normalised
// radius; none otherwise.
struct Ellipse {
    ImVec2 centre;
    float a = 0, b = 0;
    float c = 1, s = 0;
};
std::optional<Ellipse> spread_ellipse(std::span<const ImVec2> points, float z);
// The closed outline: 65 points, the last equal to the first.
std::vector<ImVec2> ellipse_outline(const Ellipse& e);

// The view's selection ordered by shot number, for asking about many shots without building a
// key for each: a search among a few numbers, then the time. Lives no longer than the selection.
class SelectionIndex {
public:
    explicit SelectionIndex(const TileView& view);
    bool contains(const history::ShotRecord& shot) const;

private:
    std::vector<std::pair<uint32_t, std::string_view>> keys_;
};
// Whether the shot is in the view's selection.
bool is_selected(const TileView& view, const history::ShotRecord& shot);

// The dot nearest to `pointer` within `radius` (pixels); on equal distances the earlier dot.
std::optional<size_t> nearest_point(std::span<const ChartPoint> points, ImVec2 pointer, float radius);

// One dot as it is painted: its centre, how far its paint can reach (smoothed edge included) and
// the radius within which it paints every pixel fully opaque (0 for a see-through dot).
struct DotPaint {
    ImVec2 centre;
    float reach = 0;
    float core = 0;
};
// Which dots, painted in the given order, need not be painted: every pixel such a dot can touch
// within the clip rectangle lies inside the opaque core of a dot painted after it (or it lies
// outside the rectangle). Painting the others in the same order gives the same picture; of
// 50,000 dots on a chart only the few thousand that show are painted. One flag per dot.
std::vector<uint8_t> hidden_dots(std::span<const DotPaint> dots, ImVec2 clip_min, ImVec2 clip_max);
// What a dot paints besides its place: its fill colour (faded when excluded) and whether it is
// painted as a selected dot (its size and outline).
struct DotLook {
    ImVec2 centre;  // where it is painted
    ImU32 fill = 0;
    bool selected = false;
};
// Which dots, painted in the given order, a dot painted after them paints again exactly: the same
// centre and the same look. Such a dot is painted once, the last time; a long history hit from a
// few spots is a few dots. One flag per dot; a centre that is not a number repeats nothing.
std::vector<uint8_t> repeated_dots(std::span<const DotLook> dots);

// Bytes [from, to) of a stored time text; none when the text is shorter or the cut would split a
// character.
std::optional<std::string_view> time_cut(std::string_view stored, size_t from, size_t to);
// The time of day of a stored time text (the 8 characters after the date: 14:32:05), or the
// whole text when it is shorter or the cut would split a character.
std::string time_of_day(std::string_view stored);
// The first line of a dot's tooltip: "14:32:05 · I7" ("–" for no club).
std::string tooltip_head(const history::ShotRecord& shot);

// ---------------------------------------------------------------------------------------------
// A chart kept between frames

// A chart's dots and club groups laid out for painting, kept in its tile's state. A tile lays it
// out again only when what it shows changes (another list, other options, rectangle, scale or
// selection): a frame of an unchanged chart paints what it kept. How the dots are painted (their
// order, the ones later dots cover) is worked out again when the clip rectangle, the scale or
// the dots' marks change, and the dot under the pointer only when the pointer moves.
struct ChartLayer {
    struct GroupMarks {
        ImU32 colour = 0;
        ImVec2 mean;
        std::vector<std::pair<ImVec2, ImVec2>> dashes;  // the spread ellipse, none for one point
    };
    std::vector<ChartPoint> dots;    // the shots with a position, in the view's order
    std::vector<uint32_t> shot_of;   // each dot's shot index in the view
    std::vector<GroupMarks> groups;  // in the order of club_groups

    // What lay_out leaves for pick_point to work out.
    struct Plan {
        bool made = false;
        ImVec2 clip_min, clip_max;
        float z = 0;
        bool marks = false;
        std::vector<uint32_t> painted;  // dot indices in painting order, covered ones left out
        std::vector<kit::MarkPlace> places;  // where each of them is painted, when with marks
    } plan;
    struct Hover {
        bool known = false;
        ImVec2 pointer;
        std::optional<size_t> dot;
    } hover;
};

// What a chart's dots depend on beyond the tile's own options: the list shown, the units, the
// chart rectangle, the interface scale and the selection.
class ChartInputs {
public:
    // Whether the chart was laid out for these, and nothing changed since.
    bool same(const TileView& view, const ChartRect& rect) const;
    // Remembers these as the ones the chart is laid out for.
    void take(const TileView& view, const ChartRect& rect);
    // Has the chart laid out again in the next frame.
    void forget() { made_ = false; }

private:
    bool made_ = false;
    uint64_t version_ = 0;
    ChartRect rect_;
    float z_ = 0;
    bool metric_ = false, meters_ = false;
    std::set<ShotKey> selected_;
};

// Lays the chart out from the screen position of each shot of the view (none: the shot has no
// dot): the dots with their club colours and selection, and each club group's spread ellipse,
// dashed, and mean, at the interface scale `z` (the current one where not given). Reads only the
// view's list and selection: any thread, given a view of its own.
void lay_out(ChartLayer& layer, const TileView& view, std::span<const std::optional<ImVec2>> screen);
void lay_out(ChartLayer& layer, const TileView& view, std::span<const std::optional<ImVec2>> screen, float z);
// Works out how the laid-out dots are painted within the clip rectangle at scale `z`, as baked
// marks or as polygons: their order (selected ones on top), the ones later dots cover left out,
// and each mark's place. Pure; any thread.
void plan_painting(ChartLayer& layer, ImVec2 clip_min, ImVec2 clip_max, float z, bool marks);

// ---------------------------------------------------------------------------------------------
// Charts laid out on a worker

// What a chart's dots are placed from: a tile kind's values of each shot of a list, made once per
// list and options. Immutable once made; the worker reads it while the frame goes on.
struct ChartSource {
    std::shared_ptr<const ShotList> list;
    virtual ~ChartSource() = default;
    // Each shot's dot in the rectangle, none for a shot without one. Any thread.
    virtual std::vector<std::optional<ImVec2>> screen(const ChartRect& rect) const = 0;
};

// A layout asked for, holding all it is made from: nothing the frame changes afterwards.
struct ChartJob {
    std::shared_ptr<const ChartSource> source;
    std::shared_ptr<const std::set<ShotKey>> selected;  // a copy of the selection
    ChartRect rect;
    ImVec2 clip_min, clip_max;  // where the dots are painted
    float z = 1;
    bool marks = false;         // the dots are painted as baked marks
};
// A chart laid out for a job, painting plan included. Immutable.
struct Chart {
    std::shared_ptr<const ChartJob> job;
    ChartLayer layer;
};
// Lays the job's chart out and plans its painting. Pure; any thread.
std::shared_ptr<const Chart> make_chart(std::shared_ptr<const ChartJob> job);

// Lists up to this many shots are laid out in the frame; longer ones on the worker.
inline constexpr size_t CHART_IN_FRAME = 500;
inline constexpr const char* CHART_THREAD = "chart-layout";
inline constexpr std::string_view CHART_THREAD_FAILED = "The charts' layout thread could not be started: {}";

// Lays out the charts of the tiles that share a TileStates (its per-type state): a short list's at
// once, a long list's on a worker thread of its own, started on first need. Main thread.
class ChartMaker {
public:
    ChartMaker();
    ~ChartMaker();
    ChartMaker(const ChartMaker&) = delete;
    ChartMaker& operator=(const ChartMaker&) = delete;
    // The job's chart, or null while the worker lays it out. Each tile's newest chart is kept for it.
    std::shared_ptr<const Chart> chart(const std::shared_ptr<const ChartJob>& job, TileKey tile, size_t in_frame = CHART_IN_FRAME);
    // Whether no chart waits for the worker or is being laid out.
    bool idle() const;
    // Forgets the charts of tiles not among `drawn`, made or asked for: a page no one looks at
    // holds no layout.
    void keep_drawn(std::span<const TileKey> drawn);

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

// What a chart tile keeps for its dots between frames: the inputs and the job of its current
// layout, the chart it painted last and the dot under the pointer on that chart.
struct ChartState {
    ChartInputs inputs;
    std::shared_ptr<const ChartJob> job;
    std::shared_ptr<const Chart> painted;
    ChartLayer::Hover hover;
};
// The chart a tile paints this frame in `rect` for its source: the layout of its current inputs
// when there (made at once for a short list), else the one it painted last while the worker lays
// the new one out (null before the first; the frame is marked unfinished, see
// host::drawing_unfinished). Asks for a new layout when the source, the inputs (ChartInputs), the
// clip rectangle or the marks changed.
std::shared_ptr<const Chart> chart_to_paint(ChartState& state, const TileView& view,
                                            const std::shared_ptr<const ChartSource>& source, const ChartRect& rect);

// ---------------------------------------------------------------------------------------------
// Drawing

// Paints every group's spread ellipse (two or more points, dashed 5/4 points, 1.3-point stroke in
// its colour) and its mean marker (a white cross of 2-point lines, ±7 points, and a dot of
// radius 3 in its colour). Groups without points are skipped.
void draw_club_groups(ImDrawList* dl, std::span<const ClubGroup> groups);
// The same for the groups of a laid-out chart.
void draw_club_groups(ImDrawList* dl, const ChartLayer& layer);

// Paints the dots in `rect` (selected ones on top), senses hover and clicks over the whole
// rectangle under `id`, shows the hovered dot's ring, the pointing hand and its tooltip (asked
// with the dot's shot index in the view), and answers the shot of the dot clicked this frame.
// Each dot is two baked marks (its fill and its outline) once the atlas has them, polygons until
// then. Plans the painting first when the plan is not for this clip rectangle, scale and marks.
std::optional<ShotKey> pick_point(std::string_view id, const ChartRect& rect, ChartLayer& layer, const TooltipOf& tooltip);
// The same for a chart laid out and planned before (maybe for another rectangle, while the one for
// this is being made): paints its plan as it is, the dot under the pointer kept in `hover`, the
// tooltip asked with the dot's shot index in the chart's own list.
std::optional<ShotKey> pick_point(std::string_view id, const ChartRect& rect, const ChartLayer& layer,
                                  ChartLayer::Hover& hover, const TooltipOf& tooltip);

}  // namespace kestrin::ui::explorer
