// The dispersion tile: where the shown shots landed (or came to rest), seen from above, one
// colour per club with its spread ellipse and mean. Its header switches and option rows are with
// the tile configurations (config.cpp).
#include <cmath>

#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/num/num.h"
#include "core/text/texts.h"
#include "core/ui/explorer/tile_bodies.h"
#include "core/ui/kit/kit.h"

namespace kestrin::ui::explorer::dispersion {
namespace {

using kit::pt;

constexpr double STEP = 25;
constexpr ImU32 FIELD = kit::rgb(35, 80, 47);
constexpr ImU32 BAND = kit::rgb(44, 92, 55);
constexpr ImU32 CENTRE_LINE = kit::rgb(207, 227, 212, 89);  // 35 % opacity
constexpr ImU32 LINE_BRIGHT = kit::rgb(93, 143, 106);
constexpr ImU32 LINE = kit::rgb(63, 107, 74);
constexpr ImU32 LABEL = kit::rgb(207, 227, 212);

// What the tile keeps while it is drawn: the landing points of the list shown, made again when the
// list, the option or the units change, and its chart.
struct Kept {
    std::shared_ptr<const Landings> source;
    ChartState chart;
};

}  // namespace

std::optional<Landing> landing(const FlightSummary& summary, bool total, bool meters) {
    const double f = distance_unit(meters).factor;
    const Landing p = total ? Landing{summary.total_side * f, summary.total * f} : Landing{summary.carry_side * f, summary.carry * f};
    // Not computed yet (NaN), or a figure of an absurd shot: no point.
    if (!std::isfinite(p.side) || !std::isfinite(p.distance)) return std::nullopt;
    return p;
}

Ranges ranges(std::span<const std::optional<Landing>> points) {
    double dmin = INFINITY, dmax = -INFINITY, side = 0;
    bool any = false;
    for (const auto& p : points) {
        if (!p) continue;
        any = true;
        dmin = std::min(dmin, p->distance);
        dmax = std::max(dmax, p->distance);
        side = std::max(side, std::abs(p->side));
    }
    if (!any) return {};
    const double lo = std::max(std::floor((dmin - 15) / STEP), 0.0) * STEP;
    double hi = std::ceil((dmax + 10) / STEP) * STEP;
    // A field of one distance line would have no height to map onto.
    if (!(hi > lo)) hi = lo + STEP;
    return {lo, hi, std::max(20.0, 1.25 * side)};
}

std::vector<DistanceLine> distance_lines(const Ranges& r) {
    std::vector<DistanceLine> out;
    if (!std::isfinite(r.lo) || !std::isfinite(r.hi)) return out;
    // Whole multiples of the step from lo, counted in steps so that no sum of steps drifts.
    const double step = kit::mark_step(STEP, r.hi - r.lo, MOST_DISTANCE_LINES);
    const double first = std::ceil(r.lo / step), last = std::floor(r.hi / step);
    for (double k = first; k <= last && out.size() <= MOST_DISTANCE_LINES; ++k)
        out.push_back({k * step, std::fmod(k, 2) == 0, k != first});
    return out;
}

float map_distance(const ChartRect& rect, const Ranges& r, double d) {
    return static_cast<float>(rect.bottom() - rect.height() * (d - r.lo) / (r.hi - r.lo));
}

ImVec2 map_point(const ChartRect& rect, const Ranges& r, const Landing& p) {
    const double cx = (rect.left() + rect.right()) / 2.0;
    return ImVec2(static_cast<float>(cx + rect.width() / 2.0 * p.side / r.s), map_distance(rect, r, p.distance));
}

std::string tooltip(const history::ShotRecord& shot, const Landing& p, bool total, bool meters) {
    const std::string_view unit = distance_unit(meters).unit;
    return fmt::format("{}\n{}* {} {} {} {}", tooltip_head(shot), i18n::tr(total ? "Total" : "Carry"), num(0, p.distance),
                       unit, text::MIDDLE_DOT, side_words(p.side, unit));
}

std::vector<std::optional<ImVec2>> Landings::screen(const ChartRect& rect) const {
    std::vector<std::optional<ImVec2>> out(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i]) out[i] = map_point(rect, ranges, *points[i]);
    return out;
}

std::shared_ptr<const Landings> landings(const TileView& view, bool total) {
    auto out = std::make_shared<Landings>();
    out->list = view.list;
    out->total = total;
    out->meters = view.meters;
    const auto shots = view.shots();
    const auto summaries = view.summaries();
    out->points.assign(shots.size(), std::nullopt);
    for (size_t i = 0; i < shots.size() && i < summaries.size(); ++i) out->points[i] = landing(summaries[i], total, view.meters);
    out->ranges = ranges(out->points);
    return out;
}

void Dispersion::body(settings::Tile& tile, TileView& view) const {
    const bool total = Config::load(tile).total;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    if (avail.x < 1 || avail.y < 1) return;
    const ChartRect rect = chart_rect(at, ImVec2(at.x + avail.x, at.y + avail.y));
    Kept local;
    std::optional<Borrowed<Kept>> borrowed;
    if (view.states) borrowed.emplace(view.states->of_drawn_tile<Kept>(view));
    Kept& kept = borrowed ? **borrowed : local;
    if (!kept.source || kept.source->list != view.list || kept.source->total != total || kept.source->meters != view.meters)
        kept.source = landings(view, total);
    // The field, its lines and the dots are those of the chart painted: while a long list's new
    // chart is laid out, the last one (with its own list and ranges) stays.
    const auto chart = chart_to_paint(kept.chart, view, kept.source, rect);
    const Landings& shown = chart ? static_cast<const Landings&>(*chart->job->source) : *kept.source;
    const Ranges& r = shown.ranges;

    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(rect.min, rect.max, true);
    const float cx = (rect.left() + rect.right()) / 2;
    dl->AddRectFilled(rect.min, rect.max, FIELD, pt(4));
    dl->AddRectFilled(ImVec2(cx - rect.width() / 4, rect.top()), ImVec2(cx + rect.width() / 4, rect.bottom()), BAND);
    dl->AddLine(ImVec2(cx, rect.top()), ImVec2(cx, rect.bottom()), CENTRE_LINE, pt(1));
    ImFont* f = kit::font(kit::Face::body, 10.5f);
    const float size = pt(10.5f);
    const std::string_view unit = distance_unit(shown.meters).unit;
    for (const DistanceLine& line : distance_lines(r)) {
        const float y = map_distance(rect, r, line.d);
        dl->AddLine(ImVec2(rect.left(), y), ImVec2(rect.right(), y), line.bright ? LINE_BRIGHT : LINE, pt(1));
        if (!line.labelled) continue;
        const std::string label = fmt::format("{} {}", num(0, line.d), unit);
        // Bottom-left corner of the text at (L + 4, y − 2).
        dl->AddText(f, size, ImVec2(rect.left() + pt(4), y - pt(2) - size), LABEL, label.data(), label.data() + label.size());
    }
    if (chart) draw_club_groups(dl, chart->layer);
    dl->PopClipRect();
    if (!chart) return;

    const auto picked = pick_point(fmt::format("dispersion-{}", view.tile_key.index), rect, chart->layer, kept.chart.hover,
                                   [&](size_t i) {
                                       return tooltip(*shown.list->shots[i], *shown.points[i], shown.total, shown.meters);
                                   });
    if (picked) view.picked = picked;
}

}  // namespace kestrin::ui::explorer::dispersion
