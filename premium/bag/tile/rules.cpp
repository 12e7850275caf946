// What the gapping table and chart decide, without a window: notes, cells, the split of a wide
// tile, the chart's scale and lines, the ellipse points, and when EXPORT can open.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/i18n/i18n.h"
#include "core/ui/kit/kit.h"
#include "premium/bag/tile/tile.h"
#include "premium/text/texts.h"

namespace premium::bag::tile {

using gapping::gaps::Mark;

// The table takes 58% of the width but at least 360, and the outer min keeps it inside the tile:
// 1000 gives 580, 500 gives 360, 300 gives 300.
float table_width(float width) { return std::min(std::max(0.58f * width, 360.0f), width); }

bool wide_size(kestrin::settings::TileSize size) {
    using kestrin::settings::TileSize;
    return size == TileSize::W3H2 || size == TileSize::W4H2 || size == TileSize::Page;
}

// Shares out the row by priority: EDIT first, then chooser and EXPORT together, then the chooser
// alone. With room 200, spacing 8, EDIT 50, period 120 (least 60) and EXPORT 70, 142 is left after
// EDIT; 60 + 8 + 70 fits, so the chooser gets 64. With room 180 only 122 is left, EXPORT goes and
// the chooser has its full 120.
HeaderPlan header_plan(float room, float spacing, float edit, float period, float period_min, float export_width) {
    HeaderPlan plan;
    // Written as a negation so that a NaN room also ends in the empty plan.
    if (!(edit <= room)) return plan;
    plan.edit = true;
    room -= edit + spacing;
    const bool wants_period = period > 0;
    // A short text can be narrower than the general minimum, and then its own width is the least
    // it needs.
    const float narrowest = std::min(period, period_min);
    if ((wants_period ? narrowest + spacing : 0) + export_width <= room) {
        plan.export_control = true;
        if (wants_period) plan.period = std::min(period, room - spacing - export_width);
    } else if (wants_period && narrowest <= room) {
        plan.period = std::min(period, room);
    }
    return plan;
}

bool has_shots(const Gapped& result) {
    return std::any_of(result.rows.begin(), result.rows.end(), [](const gapping::Row& r) { return r.shots > 0; });
}

// In an inverted mark the club named lower is the longer one, so notes must take their names from
// these two functions rather than from the fields.
const std::string& longer_club(const Mark& mark) { return mark.inverted ? mark.lower : mark.upper; }
const std::string& shorter_club(const Mark& mark) { return mark.inverted ? mark.upper : mark.lower; }

std::string gap_note(const Mark& mark, const units::Distance& unit) {
    const std::string gap = unit.whole(mark.gap) + " " + std::string(unit.label);
    return std::string(text::GAP_NOTE_PREFIX) +
           kestrin::i18n::fill(kestrin::i18n::tr(text::CARD_GAP),
                               {{"{gap}", gap}, {"{upper}", longer_club(mark)}, {"{lower}", shorter_club(mark)}});
}

std::string overlap_note(const Mark& mark) {
    return kestrin::i18n::fill(kestrin::i18n::tr(text::CARD_OVERLAPS), "{club}", longer_club(mark));
}

std::string side_cell(double metres, const units::Distance& unit) { return unit.side(metres); }

// Finds the first gap and the first overlap that belong to a club's row. A gap is matched on the
// lower field even when inverted, an overlap on the shorter club. The results point into `marks`,
// which must outlive them and stay unchanged.
RowMarks row_marks(const std::vector<Mark>& marks, std::string_view code) {
    RowMarks out;
    for (const Mark& m : marks) {
        if (!out.gap && !m.overlap && m.lower == code) out.gap = &m;
        if (!out.overlap && m.overlap && shorter_club(m) == code) out.overlap = &m;
    }
    return out;
}

// The colour follows the row's position, so reordering the rows recolours them; a code that is not
// found gets the colour of position 0.
ImU32 row_colour(const std::vector<gapping::Row>& rows, std::string_view code) {
    const auto row = std::ranges::find_if(rows, [&](const gapping::Row& r) { return r.code == code; });
    return kestrin::ui::explorer::club_colour_at(row == rows.end() ? 0 : static_cast<size_t>(row - rows.begin()));
}

// ---- The chart

namespace {

// The carries and the side a row's ellipse reaches, in display units (side: 1.15 × its widest).
struct Reach {
    double low = 0, high = 0, half = 0;
};
std::optional<Reach> reach(const gapping::Row& row, const units::Distance& unit) {
    if (!row.stats) return std::nullopt;
    const gapping::Stats& s = *row.stats;
    const double k = unit.factor;
    // A circle with the longer axis as radius holds the ellipse at any angle. With factor 1, mean
    // carry 150, axes 12 and 5 and mean side -4, the reach is 138 to 162 and half is 1.15 × 16 =
    // 18.4.
    const double r = std::max(s.major, s.minor);
    const Reach out{k * (s.mean_carry - r), k * (s.mean_carry + r), 1.15 * k * (std::abs(s.mean_side) + r)};
    // The angle is not used in the reach but is checked here, because a non-finite one would turn
    // every ellipse point into NaN.
    if (!std::isfinite(out.low) || !std::isfinite(out.high) || !std::isfinite(out.half) || !std::isfinite(s.angle))
        return std::nullopt;
    return out;
}

}  // namespace

bool on_chart(const gapping::Row& row, const units::Distance& unit) { return reach(row, unit).has_value(); }

std::optional<ChartScale> chart_scale(const std::vector<gapping::Row>& rows, const units::Distance& unit, float width,
                                      float height) {
    // No room means no chart: a zero height would give an infinite scale.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
    std::optional<double> low, high;
    // The chart shows at least 10 display units to each side, however tight the shots are.
    double half = 10;
    for (const gapping::Row& row : rows) {
        const auto r = reach(row, unit);
        if (!r) continue;
        low = std::min(low.value_or(INFINITY), r->low);
        high = std::max(high.value_or(-INFINITY), r->high);
        half = std::max(half, r->half);
    }
    if (!low) return std::nullopt;
    ChartScale out;
    // Five units of margin, then outwards to multiples of 25, never below 0: a reach of 138 to 162
    // gives 125 to 175.
    out.lo = std::max(std::floor((*low - 5) / 25), 0.0) * 25;
    out.hi = std::ceil((*high + 5) / 25) * 25;
    out.half_width = half;
    // Display units per pixel, the same on both axes so that shapes stay true; the larger value
    // makes both directions fit. With half 18.4 and 50 units of carry on 400 by 200 pixels, it is
    // max(0.092, 0.25) = 0.25.
    out.s = std::max(2 * half / width, (out.hi - out.lo) / height);
    if (!(out.s > 0) || !std::isfinite(out.s)) return std::nullopt;
    return out;
}

std::vector<double> chart_lines(const ChartScale& scale, float height) {
    std::vector<double> out;
    // The top is taken from the height, not from `hi`: where the width decided the scale, the plot
    // reaches beyond `hi` and needs lines there too.
    const double top = scale.lo + height * scale.s;
    if (!std::isfinite(scale.lo) || !std::isfinite(top)) return out;
    // Counted in steps, not summed: a sum of 25s stops growing past 2^53 and never reaches the top.
    const double step = kestrin::ui::kit::mark_step(25, top - scale.lo, MOST_CHART_LINES);
    // Lines lie strictly between the bottom and top edges: from 125 to 175 with a step of 25, only
    // 150 is drawn.
    for (double k = std::floor(scale.lo / step) + 1; k * step < top && out.size() < MOST_CHART_LINES; ++k)
        out.push_back(k * step);
    return out;
}

ImVec2 chart_point(const ChartScale& scale, ImVec2 centre_bottom, double side, double carry) {
    // Screen y grows downwards, so carry is subtracted, with `lo` on the bottom edge: at lo 125
    // and 0.25 units per pixel, a carry of 150 lies 100 pixels up.
    return ImVec2(static_cast<float>(centre_bottom.x + side / scale.s),
                  static_cast<float>(centre_bottom.y - (carry - scale.lo) / scale.s));
}

std::vector<ImVec2> ellipse_points(const gapping::Stats& stats, const units::Distance& unit, const ChartScale& scale,
                                   ImVec2 centre_bottom) {
    std::vector<ImVec2> out;
    out.reserve(49);
    const double a = stats.major, b = stats.minor, c = std::cos(stats.angle), s = std::sin(stats.angle);
    // Both ends are included, so the 49th point falls on the first again and closes the outline.
    for (int i = 0; i <= 48; ++i) {
        const double t = i / 48.0 * 2 * std::numbers::pi;
        // The angle turns the major axis from the side direction towards the carry: at 0 it lies
        // across the chart, at a quarter turn along the carry.
        const double side = stats.mean_side + a * std::cos(t) * c - b * std::sin(t) * s;
        const double carry = stats.mean_carry + a * std::cos(t) * s + b * std::sin(t) * c;
        out.push_back(chart_point(scale, centre_bottom, unit.factor * side, unit.factor * carry));
    }
    return out;
}

// ---- Export

bool export_enabled(const Gapped* result, bool running) {
    if (!result || running) return false;
    // Stricter than has_shots: the row must also be in the bag, so shots with clubs outside it do
    // not enable EXPORT.
    return std::any_of(result->rows.begin(), result->rows.end(),
                       [](const gapping::Row& r) { return r.in_bag && r.shots >= 1; });
}

}  // namespace premium::bag::tile
