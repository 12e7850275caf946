#pragma once
// The shared chart of the dispersion and correlation tiles (and of the 3D flight tile's groups):
// one colour per club, a dashed spread ellipse and a mean marker per club, dots that can be
// hovered (a tooltip) and clicked (the shot is picked).
//
// Chart geometry is in screen pixels (ImGui's coordinates); the sizes the chart draws with are
// points, multiplied by the interface scale `z`. The pure functions (mapping, ellipse, nearest
// dot, dashes) are tested without a window; draw_club_groups and pick_point only paint their
// answers and read the pointer. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/history/record.h"
#include "core/ui/explorer/explorer.h"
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

// The text of a point's tooltip, asked only for the hovered point (index into the points).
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
// Dashes along a polyline (dash and gap lengths in pixels), the pattern running on across its
// corners and starting with a dash: the (start, end) of every dash piece.
std::vector<std::pair<ImVec2, ImVec2>> dash_polyline(std::span<const ImVec2> points, float dash, float gap);

// Whether the shot is in the view's selection, without copying its key (a chart asks for every
// dot each frame).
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

// Bytes [from, to) of a stored time text; none when the text is shorter or the cut would split a
// character.
std::optional<std::string_view> time_cut(std::string_view stored, size_t from, size_t to);
// The time of day of a stored time text (the 8 characters after the date: 14:32:05), or the
// whole text when it is shorter or the cut would split a character.
std::string time_of_day(std::string_view stored);
// The first line of a dot's tooltip: "14:32:05 · I7" ("–" for no club).
std::string tooltip_head(const history::ShotRecord& shot);

// ---------------------------------------------------------------------------------------------
// Drawing

// Paints every group's spread ellipse (two or more points, dashed 5/4 points, 1.3-point stroke in
// its colour) and its mean marker (a white cross of 2-point lines, ±7 points, and a dot of
// radius 3 in its colour). Groups without points are skipped.
void draw_club_groups(ImDrawList* dl, std::span<const ClubGroup> groups);

// Paints the dots in `rect` (selected ones on top), senses hover and clicks over the whole
// rectangle under `id`, shows the hovered dot's ring, the pointing hand and its tooltip, and
// answers the shot of the dot clicked this frame.
std::optional<ShotKey> pick_point(std::string_view id, const ChartRect& rect, std::span<const ChartPoint> points,
                                  const TooltipOf& tooltip);

}  // namespace kestrin::ui::explorer
