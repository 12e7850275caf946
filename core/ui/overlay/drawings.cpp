// The status overlay's drawing: the panel, the cells column by column, the small icons, the
// detail panel and the two impact pictures. Everything is computed in points and painted in the
// current window's pixels (points times the kit's scale).
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <numbers>

#include "core/i18n/i18n.h"
#include "core/num/num.h"
#include "core/shape/shape.h"
#include "core/text/texts.h"
#include "core/text/unicode.h"
#include "core/ui/overlay/overlay.h"
#include "core/ui/play/play.h"

namespace kestrin::ui::overlay {

namespace {

using kit::Face;

constexpr ImU32 DASHED = kit::rgb(61, 85, 133);
constexpr ImU32 GROUND = kit::rgb(75, 122, 87);
constexpr ImU32 TARGET = kit::rgb(75, 106, 143);
constexpr ImU32 BALL = kit::rgb(242, 245, 250);

// Points to pixels of the current window.
struct Pen {
    ImDrawList* dl;
    // The scale is read once, when the pen is built, so a pen belongs to the window that is
    // current at that moment and must not be kept for another one.
    float s = kit::scale();

    ImVec2 px(Vec2 p) const { return {p.x * s, p.y * s}; }
    float px(float v) const { return v * s; }
    // A rect of the current window's pixels in points.
    Rect points(const Rect& pixels) const { return {pixels.min * (1 / s), pixels.max * (1 / s)}; }

    void line(Vec2 a, Vec2 b, ImU32 c, float width) const { dl->AddLine(px(a), px(b), c, px(width)); }
    void disc(Vec2 centre, float r, ImU32 c) const { dl->AddCircleFilled(px(centre), px(r), c, 24); }
    void circle(Vec2 centre, float r, ImU32 c, float width) const { dl->AddCircle(px(centre), px(r), c, 24, px(width)); }
    // ImGui fills the outline as one convex polygon, so the points must run in order round a
    // convex shape; a concave one would be filled wrongly.
    void fill(std::span<const Vec2> points, ImU32 c) const {
        std::vector<ImVec2> p;
        p.reserve(points.size());
        for (Vec2 v : points) p.push_back(px(v));
        dl->AddConvexPolyFilled(p.data(), static_cast<int>(p.size()), c);
    }
    void polyline(std::span<const Vec2> points, ImU32 c, float width, bool closed = false) const {
        std::vector<ImVec2> p;
        p.reserve(points.size());
        for (Vec2 v : points) p.push_back(px(v));
        dl->AddPolyline(p.data(), static_cast<int>(p.size()), c, closed ? ImDrawFlags_Closed : 0, px(width));
    }
    // Dashes along a path of points, the pattern running on across its corners.
    void dashed(std::span<const Vec2> points, ImU32 c, float width, float dash, float gap) const {
        // The phase outlives the inner loop, which is what carries the pattern over a corner. With
        // dash 4 and gap 3, a first leg of 10 paints 0 to 4 and 7 to 10 and leaves the phase at 3,
        // so the next leg starts with the last 1 of that dash.
        float phase = 0;  // distance into the current dash + gap period
        // The period must be above zero: with dash and gap both 0 each step would be 0 and the
        // loop below would not end.
        const float period = dash + gap;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const Vec2 a = points[i - 1], b = points[i];
            const float len = std::hypot(b.x - a.x, b.y - a.y);
            // Two equal points in a row have no direction; skipping them avoids a division by zero
            // and leaves the phase as it was.
            if (len <= 0) continue;
            const Vec2 dir{(b.x - a.x) / len, (b.y - a.y) / len};
            float t = 0;
            while (t < len) {
                // The distance to the next switch, either the end of the dash or the end of the
                // gap. The step below is cut at the corner if that comes first, so one dash can be
                // painted as two lines.
                const float left = phase < dash ? dash - phase : period - phase;
                const float step = std::min(left, len - t);
                if (phase < dash) line(a + dir * t, a + dir * (t + step), c, width);
                t += step;
                phase = std::fmod(phase + step, period);
            }
        }
    }

    struct Laid {
        ImFont* font;
        float size;  // pixels
        ImVec2 extent;
    };
    // The font is chosen by its size in points, while the size and extent handed back are in
    // pixels, ready for AddText.
    Laid lay(Face face, float points, std::string_view text) const {
        ImFont* f = kit::font(face, points);
        const float size = px(points);
        return {f, size, kit::text_size(f, size, text)};
    }
    // Text with its left edge at x and its vertical centre at y; answers its width in points.
    float text_left(Face face, float points, Vec2 left_centre, ImU32 c, std::string_view text) const {
        const Laid t = lay(face, points, text);
        const ImVec2 p = px(left_centre);
        // AddText places text by its top left corner, hence the half height taken off y. The end
        // pointer is needed because a string_view need not end in a zero byte.
        dl->AddText(t.font, t.size, ImVec2(p.x, p.y - t.extent.y / 2), c, text.data(), text.data() + text.size());
        return t.extent.x / s;
    }
    void text_right(Face face, float points, Vec2 right_centre, ImU32 c, std::string_view text) const {
        const Laid t = lay(face, points, text);
        const ImVec2 p = px(right_centre);
        dl->AddText(t.font, t.size, ImVec2(p.x - t.extent.x, p.y - t.extent.y / 2), c, text.data(),
                    text.data() + text.size());
    }
    float width(Face face, float points, std::string_view text) const { return lay(face, points, text).extent.x / s; }
};

// An impact picture's design frame in its rect `r` (points): `size` design units fitted into the
// rect (with `full`, clear of the caption row at its foot), the design point `middle` at the
// centre of what they fill.
Frame picture_frame(const Rect& r, bool full, Vec2 size, Vec2 middle) {
    const Rect area = full ? Rect{{r.min.x, r.min.y + 2}, {r.max.x, r.max.y - 18}} : r;
    // The smaller ratio wins, so the picture keeps its proportions and fits both ways. An area of
    // 150 by 76 for a design of 110 by 56 gives 1.364 and 1.357, so one design unit is 1.357
    // points and the spare width is shared by both sides.
    const float u = std::min(area.width() / size.x, area.height() / size.y);
    const Vec2 centre{(area.min.x + area.max.x) / 2, (area.min.y + area.max.y) / 2};
    // This is where the design's zero point falls: going `middle` times the unit back from the
    // centre puts `middle` itself on the centre.
    return Frame{{centre.x - middle.x * u, centre.y - middle.y * u}, u};
}

// What a cell is drawn with besides itself.
struct CellContext {
    // The context only refers to the pen, the cells and the measure, so it must not outlive the
    // paint call that owns them.
    const Pen& pen;
    const StatusCells& cells;
    Rect content;  // points
    const Measure& measure;
};

// Only the name "Straight" is looked up in the translations; any other name is returned as the
// shape gives it.
std::string shape_name(double hla, double spin_axis) {
    // The casts rely on the two class functions numbering their results like the enumerators of
    // Direction and Curve, so a change of order on either side must be made on both.
    const shape::Shape s{static_cast<shape::Direction>(direction_class(hla)),
                         static_cast<shape::Curve>(curve_class(spin_axis))};
    const std::string name = s.name();
    return name == "Straight" ? std::string(i18n::tr("Straight")) : name;
}

// The text and colour come from the whole set of cells, not from one cell. The dot reaches from x
// - 1 to x + 9, which leaves 7 points before the word at x + 16.
void draw_status(const CellContext& c, float x, float y) {
    const float size = c.cells.one_line ? 20.0f : 24.0f;
    c.pen.disc({x + 4, y}, 5, c.cells.status_colour);
    // The condensed face is centred on the dot by its line box; its capitals sit in the middle.
    c.pen.text_left(Face::cond, size, {x + 16, y}, c.cells.status_colour, c.cells.status);
}

// The text is indented only when there is a glyph, so a value without one starts flush at x.
void draw_value(const CellContext& c, const Cell& cell, float x, float y, bool big) {
    const float indent = big ? 26.0f : 22.0f;
    // draw_glyph expects its centre in pixels, unlike the pen's text methods, so the point is
    // scaled here.
    if (cell.glyph) draw_glyph(c.pen.dl, Vec2{(x + 8) * c.pen.s, y * c.pen.s}, *cell.glyph);
    const float left = cell.glyph ? x + indent : x;
    c.pen.text_left(big ? Face::cond : Face::body, big ? 30.0f : 14.0f, {left, y}, cell.colour, cell.text);
}

void draw_battery(const CellContext& c, const Cell& cell, float x, float y) {
    // Both the gauge and the missing-value text are placed by the right edge of the cell, found
    // with the same measure that the layout was made with.
    const float right = x + cell_width(cell, c.cells.status, c.cells.one_line, c.measure);
    if (!cell.battery) {
        c.pen.text_right(Face::body, 14, {right, y}, MUTED, NO_VALUE);
        return;
    }
    battery_gauge(c.pen.dl, *cell.battery, c.pen.px(right), c.pen.px(y));
}

void draw_picture(const CellContext& c, const Cell& cell, float x) {
    // Without an impact the cell stays blank, though its column keeps its width and slot.
    if (!c.cells.impact) return;
    const bool two_rows = !c.cells.one_line;
    // With two rows the picture starts at the column's divider, 12 points left of x, and is 150
    // wide: x = 100 gives 88 to 238. On one line it is 50 wide from x - 8. In both cases it takes
    // the full height of the content and ignores the row.
    const float left = two_rows ? x - 12 : x - 8;
    const Rect rect{{left, c.content.min.y}, {left + (two_rows ? 150.0f : 50.0f), c.content.max.y}};
    const Rect px{rect.min * c.pen.s, rect.max * c.pen.s};
    // The last argument turns the captions on, so they appear only in the two-row layout. A
    // picture cell with any other item gets the view from above.
    if (cell.item == OverlayItem::ImpactSide) draw_impact_side(c.pen.dl, px, c.cells.impact, two_rows);
    else draw_impact_top(c.pen.dl, px, c.cells.impact, two_rows);
}

void draw_cell(const CellContext& c, const Cell& cell, float x, float y) {
    switch (cell.kind) {
        case Cell::Kind::Status: draw_status(c, x, y); break;
        case Cell::Kind::Value: draw_value(c, cell, x, y, false); break;
        // A double cell is big only where there are two rows to fill; on one line it looks like a
        // plain value.
        case Cell::Kind::Double: draw_value(c, cell, x, y, !c.cells.one_line); break;
        case Cell::Kind::Battery: draw_battery(c, cell, x, y); break;
        case Cell::Kind::Picture: draw_picture(c, cell, x); break;
    }
}

void dashed_box(const Pen& pen, Vec2 min, Vec2 max) {
    // The first corner is repeated at the end because dashed() does not close a path itself;
    // without it the left side would be missing.
    const std::array<Vec2, 5> ring = {min, Vec2{max.x, min.y}, max, Vec2{min.x, max.y}, min};
    pen.dashed(ring, DASHED, 1, 4, 3);
}

// The detail under the status word: a panel over the columns after the first with a warning.
void draw_detail(const CellContext& c, const CellLayout& layout) {
    // The panel starts at the second column, so with fewer than two there is nowhere to put it.
    if (!c.cells.detail || layout.entries.size() < 2) return;
    const Pen& pen = c.pen;
    const bool one_line = c.cells.one_line;
    const Rect& r = c.content;
    // Going 12 points back from the second column lands on its divider, and the 1 added keeps that
    // line visible: a column at 140 gives a panel from 129. The 1 point inset on the other sides
    // keeps the window's border in view likewise.
    const Vec2 min{r.min.x + layout.entries[1].x - (one_line ? 8.0f : 12.0f) + 1, r.min.y + 1};
    const Vec2 max{r.max.x - 1, r.max.y - 1};
    pen.dl->AddRectFilled(pen.px(min), pen.px(max), kit::rgb(11, 18, 32, 240), pen.px(7),
                          ImDrawFlags_RoundCornersRight);
    pen.line(min, {min.x, max.y}, c.cells.detail_colour, 2);

    const std::string text = fmt::format("{}  {}", text::UP_TRIANGLE, *c.cells.detail);
    // The 28 is the 14 points of inset on both sides, so a panel 228 wide leaves 200 for text. The
    // lower limit keeps the wrapping width positive when the panel is very narrow.
    const float width = std::max(max.x - min.x - 28, 1.0f);
    const auto measure = [&](std::string_view t) { return pen.width(Face::body, 14, t); };
    const std::vector<std::string> lines = detail_lines(text, width, one_line ? 1 : 3, measure);
    const float line_height = pen.lay(Face::body, 14, text).extent.y / pen.s;
    float widest = 0;
    for (const auto& l : lines) widest = std::max(widest, measure(l));
    const float height = line_height * static_cast<float>(lines.size());
    const float left = min.x + 14;
    // The block of lines is centred as a whole, so one line sits in the middle and three spread
    // evenly about it.
    const float top = (min.y + max.y) / 2 - height / 2;
    // A plate in the panel colour lies behind the text, sized to the widest line plus 8 points at
    // each side and 3 above and below.
    pen.dl->AddRectFilled(pen.px(Vec2{left - 8, top - 3}), pen.px(Vec2{left + widest + 8, top + height + 3}), PANEL,
                          pen.px(4));
    // text_left wants the vertical centre of a line, hence the added half: with a line height of
    // 18 the centres are at top + 9, top + 27 and top + 45.
    for (std::size_t i = 0; i < lines.size(); ++i)
        pen.text_left(Face::body, 14, {left, top + line_height * (static_cast<float>(i) + 0.5f)}, c.cells.detail_colour,
                      lines[i]);
}

}  // namespace

// Wraps the text first and then cuts the surplus lines, marking the cut on the last line kept.
// `most` must be at least 1, since that last line is read after the cut; the status panel asks for
// 1 or 3.
std::vector<std::string> detail_lines(std::string_view text, float width, std::size_t most,
                                      const std::function<float(std::string_view)>& measure) {
    std::vector<std::string> lines = kit::wrap_lines(text, width, measure);
    if (lines.size() > most) {
        lines.resize(most);
        const auto fits = [&](std::string_view t) { return measure(t) <= width; };
        // The last line is shortened until it fits with its ellipsis. If nothing can be made to
        // fit, the ellipsis stands there alone, even if it is wider than the width.
        lines.back() = text::with_ellipsis(lines.back(), fits).value_or(std::string(text::ELLIPSIS));
    }
    return lines;
}

// Later parts cover earlier ones, so the order is panel, border, bar, cells and then the detail.
// The slots returned are in points, not pixels, and include empty places whether or not their
// dashed boxes are shown.
std::vector<Slot> paint_status_overlay(ImDrawList* dl, const Rect& content_px, const StatusCells& cells) {
    const Pen pen{dl};
    const Rect c{content_px.min * (1 / pen.s), content_px.max * (1 / pen.s)};
    std::vector<Slot> slots;

    // Panel and the accent bar in the status colour.
    dl->AddRectFilled(pen.px(c.min), pen.px(c.max), at_opacity(PANEL, cells.opacity), pen.px(8));
    // Only the panel's fill takes the chosen opacity; the border, the bar and the cells keep their
    // own colours.
    dl->AddRect(pen.px(c.min), pen.px(c.max), LINE, pen.px(8), 0, pen.px(1));
    // The bar is 5 points wide and lies 1 point inside the panel, so its corner radius is 7
    // against the panel's 8 and the two curves run parallel.
    dl->AddRectFilled(pen.px(Vec2{c.min.x + 1, c.min.y + 1}), pen.px(Vec2{c.min.x + 6, c.max.y - 1}),
                      cells.status_colour, pen.px(7), ImDrawFlags_RoundCornersLeft);

    const Measure measure = font_measure();
    // The driver sizes the window with the same paint_cells, which is why the columns found here
    // fill the content given.
    const CellLayout layout = paint_cells(cells, measure);
    const CellContext context{pen, cells, c, measure};
    const float mid = (c.min.y + c.max.y) / 2;

    if (!cells.one_line) {
        // The two rows stay 32 points apart and centred. A height of 72 gives m = 0, rows at 20
        // and 52 and r = 16; a height of 92 gives m = 10 and rows at 30 and 62. Below 72 the
        // margin stays 0 and the rows move together: at 60 they are at 20 and 40.
        const float m = std::max((c.height() - 72) / 2, 0.0f);
        const float y1 = c.min.y + m + 20, y2 = c.max.y - m - 20;
        const float r = (y2 - y1) / 2;
        for (std::size_t i = 0; i < layout.entries.size(); ++i) {
            const LayoutEntry& e = layout.entries[i];
            const float x = c.min.x + e.x, w = e.width;
            const CellColumn& column = cells.columns[e.column];
            if (i > 0) pen.line({x - 12, c.min.y + 12}, {x - 12, c.max.y - 12}, LINE, 1);
            // Tells whether a cell takes both rows of its column; an empty place does not.
            const auto whole = [](const std::optional<Cell>& cell) {
                return cell && (cell->kind == Cell::Kind::Picture || cell->kind == Cell::Kind::Double);
            };
            if (whole(column[0]) || whole(column[1])) {
                // Such a cell is centred over both rows whichever row it is stored in, and the
                // upper one wins if both are of this kind. Its slot is reported as row 0, and the
                // other place of the column is neither drawn nor reported.
                draw_cell(context, whole(column[0]) ? *column[0] : *column[1], x, mid);
                slots.push_back({e.column, 0, Rect{{x - 12, c.min.y}, {x + w + 12, c.max.y}}});
                continue;
            }
            const float cx = x + w / 2;
            for (int row = 0; row < 2; ++row) {
                const float cy = row == 0 ? y1 : y2;
                // A slot is 11 points wider than the column at each side. As r is half the
                // distance between the rows, the upper slot ends exactly where the lower one
                // begins.
                slots.push_back({e.column, row, Rect{{cx - (w + 22) / 2, cy - r}, {cx + (w + 22) / 2, cy + r}}});
                if (const auto& cell = column[static_cast<std::size_t>(row)]) {
                    draw_cell(context, *cell, x, cy);
                } else if (cells.show_empty) {
                    // The dashed box ends up 2 points outside the column at each side: a width of
                    // 60 gives a half of 32, so the box is 64 wide.
                    const float half = (w + 8) / 2 - 2;
                    dashed_box(pen, {cx - half, cy - r + 6}, {cx + half, cy + r - 6});
                }
            }
        }
    } else {
        for (const LayoutEntry& e : layout.entries) {
            const float x = c.min.x + e.x, w = e.width;
            // On one line both places of a column can have entries of their own, so the row comes
            // from the entry and the slot takes the full height.
            slots.push_back({e.column, e.row, Rect{{x, c.min.y}, {x + w, c.max.y}}});
            if (const auto& cell = cells.columns[e.column][static_cast<std::size_t>(e.row)]) {
                draw_cell(context, *cell, x, mid);
            } else if (cells.show_empty) {
                dashed_box(pen, {x + 2, c.min.y + 4}, {x + w - 2, c.max.y - 4});
            }
        }
    }
    // Painted after the cells because it has to cover them; the slots beneath it are still
    // returned.
    draw_detail(context, layout);
    return slots;
}

void draw_glyph(ImDrawList* dl, Vec2 centre_px, Glyph glyph) {
    const Pen pen{dl};
    // The centre arrives in pixels and goes back to points, so that the offsets below can be
    // written in points and scaled once by the pen.
    const Vec2 o = centre_px * (1 / pen.s);
    const auto at = [&](float x, float y) { return Vec2{o.x + x, o.y + y}; };
    switch (glyph) {
        case Glyph::BallSpeed: {
            pen.circle(at(3, 0), 5.2f, BALL, 1.3f);
            // The outer lines start 3.5 * 0.4 = 1.4 points further right than the middle one, at
            // -6.1 instead of -7.5, while all three end at -3.5.
            for (float dy : {-3.5f, 0.0f, 3.5f}) pen.line(at(-7.5f + std::abs(dy) * 0.4f, dy), at(-3.5f, dy), LABEL, 1.2f);
            break;
        }
        case Glyph::ClubSpeed: {
            pen.line(at(4, -7), at(-1.5f, 3.5f), LABEL, 1.3f);
            const std::array<Vec2, 4> head = {at(-1.5f, 2.5f), at(-6.5f, 4.5f), at(-6, 7), at(0, 6)};
            pen.fill(head, LABEL);
            break;
        }
        case Glyph::Smash: {
            pen.line(at(-6, -6), at(-6, 6), LABEL, 1.4f);
            pen.line(at(-7.5f, -6), at(-4.5f, -6), LABEL, 1.2f);
            pen.circle(at(2.5f, 0), 4.6f, LABEL, 1.2f);
            pen.line(at(-4, -3.5f), at(-2, -5), AMBER, 1.2f);
            pen.line(at(-4, 3.5f), at(-2, 5), AMBER, 1.2f);
            pen.line(at(-4.2f, 0), at(-2.3f, 0), AMBER, 1.2f);
            break;
        }
        case Glyph::Spin: {
            pen.circle(at(0, 0), 3.2f, LABEL, 1.2f);
            constexpr float pi = std::numbers::pi_v<float>;
            const std::vector<Vec2> arc = arc_points(at(0, 0), 6.5f, -0.9f * pi, 1.45f * pi, 20);
            pen.polyline(arc, LABEL, 1.2f);
            // The last two points of the arc give the direction of its end. The arrow is aimed 1.5
            // of these short segments beyond it, so the head continues the curve instead of
            // sitting on it.
            const Vec2 end = arc.back();
            const Vec2 before = arc[arc.size() - 2];
            const auto head = arrow_head(before, end + (end - before) * 1.5f, 4);
            pen.fill(head, LABEL);
            break;
        }
        case Glyph::Pin: {
            const std::array<Vec2, 3> flag = {at(-2, -7.5f), at(5.5f, -5), at(-2, -2.5f)};
            pen.line(at(-2, -7.5f), at(-2, 7.5f), LABEL, 1.2f);
            pen.fill(flag, RED);
            // The hole: a flat ellipse at the pole's foot.
            std::vector<Vec2> hole = arc_points(at(-2, 7.5f), 4.5f, 0, 2 * std::numbers::pi_v<float>, 16);
            // Vertical distances from the pole's foot are cut to a third, which turns the circle
            // of radius 4.5 into an ellipse 1.5 points high above and below its centre.
            for (Vec2& p : hole) p.y = o.y + 7.5f + (p.y - o.y - 7.5f) / 3;
            pen.polyline(hole, LABEL, 1.1f, true);
            break;
        }
        case Glyph::Tempo: {
            pen.circle(at(0, 1.5f), 5.8f, LABEL, 1.2f);
            pen.line(at(-1.5f, -6.5f), at(1.5f, -6.5f), LABEL, 1.4f);
            // The stem ends at -4.3, the top of the circle: its centre at 1.5 less its radius of
            // 5.8.
            pen.line(at(0, -6.5f), at(0, -4.3f), LABEL, 1.2f);
            pen.line(at(0, 1.5f), at(2.6f, -1.5f), AMBER, 1.3f);
            break;
        }
    }
}

// Two passes: the first adds up the widths to find where the centred row starts, the second
// paints. Both must use the same face and size, or the row would be off centre. Nothing is cut, so
// a row wider than the rect runs out equally on both sides.
void draw_captions(ImDrawList* dl, const Rect& rect_px, const std::vector<std::pair<std::string, ImU32>>& captions) {
    if (captions.empty()) return;
    const Pen pen{dl};
    const Rect r = pen.points(rect_px);
    constexpr std::string_view SEPARATOR = "  ·  ";
    float total = 0;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        if (i > 0) total += pen.width(Face::body, 11, SEPARATOR);
        total += pen.width(Face::body, 11, captions[i].first);
    }
    float x = (r.min.x + r.max.x) / 2 - total / 2;
    // The row's middle is 11 points above the foot, inside the 18 points that picture_frame keeps
    // free for it.
    const float y = r.max.y - 11;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        if (i > 0) x += pen.text_left(Face::body, 11, {x, y}, MUTED, SEPARATOR);
        x += pen.text_left(Face::body, 11, {x, y}, captions[i].second, captions[i].first);
    }
}

void draw_impact_side(ImDrawList* dl, const Rect& rect_px, const std::optional<ImpactFigures>& figures, bool full) {
    if (!figures) return;
    const Pen pen{dl};
    // With the middle at 59, 48 the fitted part of the design spans 4 to 114 across and 20 to 76
    // down, which holds the ground line at 66 and both arrows at moderate angles.
    const Frame f = picture_frame(pen.points(rect_px), full, {110, 56}, {59, 48});
    const float u = f.u;

    // The ground lies at 66, the ball's centre at 62 plus its radius of 4, so the ball rests on
    // the middle of the line.
    pen.line(f.at(6, 66), f.at(112, 66), GROUND, 2 * u);
    constexpr double rad = std::numbers::pi / 180;
    if (figures->attack) {
        const double a = *figures->attack * rad;
        // The arrow starts 46 units from its tip. Since y grows downwards, a positive angle puts
        // the start lower and the arrow climbs: 5 degrees gives a start near 10.2, 66.0 for a tip
        // at 56, 62.
        const Vec2 from = f.at(static_cast<float>(56 - 46 * std::cos(a)), static_cast<float>(62 + 46 * std::sin(a)));
        const Vec2 to = f.at(56, 62);
        const auto head = arrow_head(from, to, 9 * u);
        const Vec2 d = to - from;
        const float len = std::hypot(d.x, d.y);
        // The shaft stops 6 units short so that its blunt end stays hidden in the 9 unit head. In
        // a rect without any size the unit and the length are both 0, and the test also keeps the
        // division from being made.
        if (len > 6 * u) pen.line(from, to - d * (6 * u / len), CLUB_BLUE, 3 * u);
        pen.fill(head, CLUB_BLUE);
    }
    const double v = figures->vla * rad;
    const Vec2 ball = f.at(60, 62);
    // Here the sine is subtracted, because the ball leaves upwards: 12 degrees ends near 108.9,
    // 51.6.
    const Vec2 end = f.at(static_cast<float>(60 + 50 * std::cos(v)), static_cast<float>(62 - 50 * std::sin(v)));
    const Vec2 d = end - ball;
    const float len = std::hypot(d.x, d.y);
    if (len > 6 * u) {
        const std::array<Vec2, 2> shaft = {ball, end - d * (6 * u / len)};
        pen.dashed(shaft, WHITE, 2 * u, 4 * u, 3 * u);
    }
    pen.fill(arrow_head(ball, end, 9 * u), WHITE);
    // The ball is painted last and covers the start of the dashed line. Its left edge is at 56,
    // just where the club's arrow ends.
    pen.disc(ball, 4 * u, WHITE);

    if (!full) return;
    std::vector<std::pair<std::string, ImU32>> captions;
    if (figures->attack) captions.push_back({fmt::format("AoA {}", side_text("U", "D", *figures->attack)), CLUB_BLUE});
    captions.push_back({fmt::format("VLA {}°", num(1, figures->vla)), WHITE});
    draw_captions(dl, rect_px, captions);
}

void draw_impact_top(ImDrawList* dl, const Rect& rect_px, const std::optional<ImpactFigures>& figures, bool full) {
    if (!figures) return;
    const Pen pen{dl};
    const Rect r = pen.points(rect_px);
    // This design spans 0 to 118 across and 2 to 92 down, with the target line at 59 in the
    // middle.
    const Frame f = picture_frame(r, full, {118, 90}, {59, 47});
    const float u = f.u;

    const std::array<Vec2, 2> target = {f.at(59, 4), f.at(59, 90)};
    pen.dashed(target, TARGET, 1, 3 * u, 3 * u);
    if (figures->path) {
        // The path arrow goes first, so the white start arrow painted next lies over it where they
        // meet.
        const ImpactArrow a = impact_arrow(*figures->path, 78, 22, 40, 26, f);
        const ImU32 blue = kit::rgb(127, 166, 255, 153);
        pen.fill(a.shaft, blue);
        pen.fill(a.head, blue);
    }
    const ImpactArrow start = impact_arrow(figures->hla, 46, 6, 16, 14, f);
    pen.fill(start.shaft, WHITE);
    pen.fill(start.head, WHITE);
    // The outline in the panel's colour sets the white arrow off from the path arrow under it.
    pen.polyline(start.outline, PANEL, 1, true);

    const auto p = flight_points(figures->hla, figures->spin_axis);
    // The three flight points are turned into window points before the curve is sampled, so the
    // sampling works in the picture's own scale. The disc then sits on the last sample, exactly
    // where the dashes lead.
    const std::vector<Vec2> curve = curve_points(f.at(p[0].x, p[0].y), f.at(p[1].x, p[1].y), f.at(p[2].x, p[2].y), 16);
    pen.dashed(curve, WHITE, 2 * u, 4 * u, 3 * u);
    pen.disc(curve.back(), 2.5f * u, WHITE);

    if (!full) return;
    const std::string shape = shape_name(figures->hla, figures->spin_axis);
    // The name is placed from the rect's corner, not through the frame, so it stays in the corner
    // whatever the unit is. It is laid out by hand because text_left would centre it on y.
    const Pen::Laid laid = pen.lay(Face::body, 11.5f, shape);
    dl->AddText(laid.font, laid.size, pen.px(Vec2{r.min.x + 6, r.min.y + 4}), WHITE, shape.data(),
                shape.data() + shape.size());
    std::vector<std::pair<std::string, ImU32>> captions;
    if (figures->path)
        captions.push_back({fmt::format("{} {}", i18n::tr("Path"), side_text("I-O", "O-I", *figures->path)), CLUB_BLUE});
    captions.push_back({fmt::format("Start {}", side_text("R", "L", figures->hla)), WHITE});
    draw_captions(dl, rect_px, captions);
}

}  // namespace kestrin::ui::overlay
