// The correlation tile: one shot value against another, a dot per shot coloured by club, with
// the club ellipses and means of the dispersion chart and Pearson's r in the header. Its option
// rows are with the tile configurations (config.cpp).
#include <cmath>

#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/num/num.h"
#include "core/text/texts.h"
#include "core/ui/explorer/tile_bodies.h"
#include "core/ui/kit/kit.h"
#include "core/ui/play/play.h"

namespace kestrin::ui::explorer::scatter {
namespace {

using kit::pt;

// Pairs two chosen values of each shot and paints them as a chart with their correlation. pairs()
// collects the values through metric_value and derives the axis ranges and r; refresh keeps that
// result until its inputs change, and both header and chart read it. The pair list has one entry
// per shot, empty where a value is absent, so one index means the same shot in the list, the
// screen positions and the tooltip. Chart helpers lay out and paint the dots and may still deliver
// an earlier chart, whose own source then supplies everything drawn around it.
constexpr ImU32 FRAME_FILL = kit::PAGE_BG;
constexpr ImU32 FRAME_LINE = kit::CARD_LINE;
constexpr ImU32 ZERO_LINE = kit::rgb(159, 176, 208, 140);  // 55 % opacity
constexpr ImU32 MUTED = kit::DIM_TEXT;


// The metric values of every shot in shown units, both present or none.
std::vector<std::optional<std::pair<double, double>>> pairs_of(const TileView& view, Metric x, Metric y) {
    const auto shots = view.shots();
    const auto summaries = view.summaries();
    // Sized by the shots and left with gaps: callers look entries up by shot index, so absent
    // pairs must not be squeezed out.
    std::vector<std::optional<std::pair<double, double>>> out(shots.size());
    for (size_t i = 0; i < shots.size(); ++i) {
        // There may be fewer summaries than shots. A shot beyond them counts as not ready, which
        // removes its flight distances but leaves its ball and club values usable.
        const FlightSummary s = i < summaries.size() ? summaries[i] : not_ready_summary();
        const auto xv = metric_value(x, *shots[i], s, view.metric, view.meters);
        if (!xv) continue;
        const auto yv = metric_value(y, *shots[i], s, view.metric, view.meters);
        if (yv) out[i] = std::pair{*xv, *yv};
    }
    return out;
}

// r of the pairs of the shots that are counted.
std::optional<double> counted_coefficient(const TileView& view, std::span<const std::optional<std::pair<double, double>>> all) {
    // all must come from pairs_of on the same view, because its entries are matched with the shots
    // by index.
    const auto shots = view.shots();
    std::vector<std::pair<double, double>> counted;
    counted.reserve(all.size());
    // Excluded shots are left out of r only; their pairs still count towards the axis ranges and
    // the number of values.
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] && !shots[i]->excluded) counted.push_back(*all[i]);
    return pearson(counted);
}

// What the tile keeps while it is drawn: the values of the two metrics with r and the axis ranges,
// made again when the list, the metrics or the units change, and its chart.
struct Kept {
    // Replaced as a whole and never altered in place, so a chart made from the earlier values can
    // go on using them while a new one is laid out.
    std::shared_ptr<const Pairs> source;
    ChartState chart;
};

// The tile's kept values, made again when their inputs changed.
void refresh(Kept& kept, const TileView& view, Metric x, Metric y) {
    const Pairs* p = kept.source.get();
    // These are all the inputs the values depend on. Anything further that pairs() comes to read
    // from the view has to be compared here as well, or old values stay on screen.
    if (p && p->list == view.list && p->x == x && p->y == y && p->metric == view.metric && p->meters == view.meters) return;
    kept.source = pairs(view, x, y);
}

// The tile's kept values from its state (or made for this frame where the view has no states).
template <class F>
void with_kept(const TileView& view, Metric x, Metric y, F&& use) {
    if (!view.states) {
        // Exists for this call only, so use must not keep a reference to it, and its chart state
        // starts afresh each time.
        Kept local;
        refresh(local, view, x, y);
        use(local);
        return;
    }
    auto kept = view.states->of_drawn_tile<Kept>(view);
    refresh(*kept, view, x, y);
    use(*kept);
}

}  // namespace

namespace {

// Speeds and distances are scaled to the shown unit; angles, spin and ratios pass as they are. A
// value whose source is absent (club data, tempo or a finished flight) gives nothing, not zero,
// which would appear as a real dot.
std::optional<double> raw_value(Metric m, const history::ShotRecord& shot, const FlightSummary& summary, bool metric,
                                bool meters) {
    const GsBall& b = shot.ball;
    const auto& c = shot.club;
    const double sf = speed_unit(metric).factor;
    const double df = distance_unit(meters).factor;
    // The four flight values go through here, so that figures of a summary that isn't ready don't
    // reach the chart. The apex uses the same distance unit as the others.
    const auto distance = [&](double metres) -> std::optional<double> {
        if (!ready(summary)) return std::nullopt;
        return metres * df;
    };
    switch (m) {
        case Metric::BallSpeed: return b.Speed * sf;
        case Metric::ClubSpeed: return c ? std::optional(c->Speed * sf) : std::nullopt;
        case Metric::Smash: return c ? history::smash_factor(b.Speed, c->Speed) : std::nullopt;
        case Metric::Vla: return b.VLA;
        case Metric::Hla: return b.HLA;
        case Metric::Spin: return b.TotalSpin;
        case Metric::SpinAxis: return b.SpinAxis;
        case Metric::AngleOfAttack: return c ? std::optional(c->AngleOfAttack) : std::nullopt;
        case Metric::Path: return c ? std::optional(c->Path) : std::nullopt;
        case Metric::FaceToTarget: return c ? std::optional(c->FaceToTarget) : std::nullopt;
        // The difference keeps its sign: a face of 3 with a path of 1 gives 2, a face of -1 with a
        // path of 2 gives -3.
        case Metric::FaceToPath: return c ? std::optional(c->FaceToTarget - c->Path) : std::nullopt;
        case Metric::Carry: return distance(summary.carry);
        case Metric::Total: return distance(summary.total);
        case Metric::Side: return distance(summary.total_side);
        case Metric::Apex: return distance(summary.apex);
        case Metric::Tempo:
            // A backswing of 0.75 over a downswing of 0.25 gives 3. Division by zero is let
            // through here and dropped by metric_value.
            return shot.tempo ? std::optional(shot.tempo->backswing / shot.tempo->downswing) : std::nullopt;
    }
    // The switch has no default, so a compiler can warn about a metric without a case; this line
    // answers for values outside the enum.
    return std::nullopt;
}

}  // namespace

// Other code should ask here and not raw_value, since axis_range and the screen positions rely on
// finite numbers.
std::optional<double> metric_value(Metric m, const history::ShotRecord& shot, const FlightSummary& summary, bool metric,
                                   bool meters) {
    // A hand-edited history can hold a tempo without downswing: a value that is not finite is
    // absent, or it would stretch the axis to infinity and take every dot with it.
    const auto v = raw_value(m, shot, summary, metric, meters);
    return v && std::isfinite(*v) ? v : std::nullopt;
}

// Serves the range labels and the tooltip alike and counts for the shown unit. A new metric gets
// one decimal unless it is listed.
unsigned decimals(Metric m) {
    switch (m) {
        case Metric::Smash: return 2;
        case Metric::Spin:
        case Metric::Carry:
        case Metric::Total:
        case Metric::Side:
        case Metric::Apex: return 0;
        default: return 1;
    }
}

// The listed metrics get an axis with zero in its middle, so both signs have equal room. Others
// get a range fitted to their values, which may leave zero out.
bool symmetric(Metric m) {
    switch (m) {
        case Metric::Hla:
        case Metric::SpinAxis:
        case Metric::AngleOfAttack:
        case Metric::Path:
        case Metric::FaceToTarget:
        case Metric::FaceToPath:
        case Metric::Side: return true;
        default: return false;
    }
}

// Both mappings to the screen divide by the width of this range, so each branch has to return a
// high end above the low one, even for no values or equal ones.
std::pair<double, double> axis_range(std::span<const double> values, bool symmetric) {
    if (values.empty()) return symmetric ? std::pair{-1.0, 1.0} : std::pair{0.0, 1.0};
    double lo = values[0], hi = values[0];
    for (double v : values) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (symmetric) {
        // Values from -4 to 10 give -11 to 11. The 0.5 keeps the axis open when all values are
        // zero: it then runs from -0.55 to 0.55.
        const double h = 1.1 * std::max({std::abs(lo), std::abs(hi), 0.5});
        return {-h, h};
    }
    // With no spread there is nothing to take a share of, so a lone 150 gets the range 149 to 151.
    if (hi - lo < 1e-9) return {lo - 1, hi + 1};
    // Values from 100 to 200 get 8 on either side: 92 to 208.
    const double pad = 0.08 * (hi - lo);
    return {lo - pad, hi + pad};
}

std::optional<double> pearson(std::span<const std::pair<double, double>> pairs) {
    const size_t n = pairs.size();
    // Two different points always lie on a line, so r would be 1 or -1 whatever the shots were
    // like; at least three are needed.
    if (n <= 2) return std::nullopt;
    const double dn = static_cast<double>(n);
    double mx = 0, my = 0;
    for (const auto& [x, y] : pairs) {
        mx += x / dn;
        my += y / dn;
    }
    // A second pass, because the deviations need the finished means.
    double sxy = 0, sxx = 0, syy = 0;
    for (const auto& [x, y] : pairs) {
        sxy += (x - mx) * (y - my);
        sxx += (x - mx) * (x - mx);
        syy += (y - my) * (y - my);
    }
    // Without spread in one of the values r would be zero divided by zero. The negated test turns
    // NaN away as well.
    if (!(sxx > 0 && syy > 0)) return std::nullopt;
    // For (1, 2), (2, 4), (3, 6) the sums are 4, 2 and 8, so r is 4 / sqrt(16) = 1.
    return sxy / std::sqrt(sxx * syy);
}

// Computes everything anew on each call; the header takes the kept r instead.
std::optional<double> coefficient(const TileView& view, Metric x, Metric y) {
    return counted_coefficient(view, pairs_of(view, x, y));
}

std::string coefficient_text(double r) { return fmt::format("r = {}", num(2, r)); }

// Entries stay at their shot's index. With a range of 0 to 200, a left edge of 100 and a width of
// 400, a value of 50 lands at x = 200. Screen y grows downwards, so heights are taken off the
// bottom. chart has the same formula for its zero lines, and the two must agree.
std::vector<std::optional<ImVec2>> Pairs::screen(const ChartRect& rect) const {
    const auto [lo_x, hi_x] = x_range;
    const auto [lo_y, hi_y] = y_range;
    std::vector<std::optional<ImVec2>> out(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i])
            out[i] = ImVec2(static_cast<float>(rect.left() + rect.width() * (pairs[i]->first - lo_x) / (hi_x - lo_x)),
                            static_cast<float>(rect.bottom() - rect.height() * (pairs[i]->second - lo_y) / (hi_y - lo_y)));
    return out;
}

std::shared_ptr<const Pairs> pairs(const TileView& view, Metric x, Metric y) {
    auto out = std::make_shared<Pairs>();
    // These copies are what refresh compares. They also let a chart that is still painted after a
    // change of metric or unit label itself correctly.
    out->list = view.list;
    out->x = x;
    out->y = y;
    out->metric = view.metric;
    out->meters = view.meters;
    out->pairs = pairs_of(view, x, y);
    out->r = counted_coefficient(view, out->pairs);
    // Only the present values, packed together, so positions in xs and ys are not shot indices.
    std::vector<double> xs, ys;
    xs.reserve(out->pairs.size());
    ys.reserve(out->pairs.size());
    for (const auto& p : out->pairs)
        if (p) {
            xs.push_back(p->first);
            ys.push_back(p->second);
        }
    out->count = xs.size();
    out->x_range = axis_range(xs, symmetric(x));
    out->y_range = axis_range(ys, symmetric(y));
    return out;
}

// xv and yv must already be in shown units: metric and meters only choose the labels here and
// convert nothing.
std::string tooltip(const history::ShotRecord& shot, Metric x, double xv, Metric y, double yv, bool metric, bool meters) {
    return fmt::format("{}\n{}: {}\n{}: {}", tooltip_head(shot), label(x, metric, meters), num(decimals(x), xv),
                       label(y, metric, meters), num(decimals(y), yv));
}

// ---------------------------------------------------------------------------------------------
// Drawing

void Scatter::header(HeaderRow& row, settings::Tile& tile, TileView& view) const {
    const Config c = Config::load(tile);
    std::optional<double> r;
    // r is copied out, because the kept values may be a local of with_kept that is gone after the
    // call.
    with_kept(view, c.x, c.y, [&](const Kept& kept) { r = kept.source->r; });
    // Without a coefficient no place is taken in the header row.
    if (!r) return;
    const std::string text = coefficient_text(*r);
    ImFont* f = kit::font(kit::Face::body, 12.5f);
    const float size = pt(12.5f);
    const ImVec2 e = kit::text_size(f, size, text);
    const ImVec2 at = row.place(e);
    ImGui::GetWindowDrawList()->AddText(f, size, at, kit::TEXT, text.data(), text.data() + text.size());
    // Text put straight into the draw list is no ImGui item, so hovering is tested against its
    // rectangle.
    if (ImGui::IsMouseHoveringRect(at, ImVec2(at.x + e.x, at.y + e.y)))
        kit::tooltip(i18n::tr("Correlation of the two values (\u22121 to 1) over the shots shown, excluded ones left out"));
}

namespace {

// The letter and the chooser (or, in an overlay, the label) of one axis; true when it changed.
bool axis_chooser(const TileView& view, std::string_view letter, Metric& m, float width) {
    ImGui::PushFont(kit::font(kit::Face::body, 11));
    ImGui::PushStyleColor(ImGuiCol_Text, MUTED);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(letter.data(), letter.data() + letter.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::SameLine();
    const std::string shown = label(m, view.metric, view.meters);
    ImGui::PushFont(kit::font(kit::Face::body, 11.5f));
    bool changed = false;
    // An overlay offers no choice, so this branch leaves m alone and the function returns false.
    if (view.overlay) {
        ImGui::PushStyleColor(ImGuiCol_Text, kit::TEXT);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(shown.c_str());
        ImGui::PopStyleColor();
        ImGui::SameLine(0, pt(8));
    } else {
        // The letter keeps the X and Y choosers of one tile apart, the index those of different
        // tiles.
        const std::string id = fmt::format("##scatter-{}-{}", view.tile_key.index, letter);
        ImGui::SetNextItemWidth(pt(width));
        if (ImGui::BeginCombo(id.c_str(), shown.c_str())) {
            // Runs only while the list is open. shown was made before, so a new choice appears in
            // the closed box from the next frame.
            changed = metric_choices(m, view.metric, view.meters);
            ImGui::EndCombo();
        }
        ImGui::SameLine();
    }
    ImGui::PopFont();
    return changed;
}

// The chart under the axis row: frame, zero lines, range labels, groups and dots. They are those of
// the chart painted: while a long list's new chart is laid out, the last one (with its own list and
// ranges) stays.
void chart(TileView& view, const ChartRect& rect, Kept& kept) {
    // Null as long as no chart is ready; the frame and the labels then come from the current
    // values and the dots are missing.
    const auto painted = chart_to_paint(kept.chart, view, kept.source, rect);
    // The cast relies on this chart state being given nothing but Pairs as its source, as in the
    // call above.
    const Pairs& shown = painted ? static_cast<const Pairs&>(*painted->job->source) : *kept.source;
    const auto [lo_x, hi_x] = shown.x_range;
    const auto [lo_y, hi_y] = shown.y_range;
    const auto map = [&](double x, double y) {
        return ImVec2(static_cast<float>(rect.left() + rect.width() * (x - lo_x) / (hi_x - lo_x)),
                      static_cast<float>(rect.bottom() - rect.height() * (y - lo_y) / (hi_y - lo_y)));
    };

    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Every way out below has to pop this again, the early return for an empty chart included.
    dl->PushClipRect(rect.min, rect.max, true);
    dl->AddRectFilled(rect.min, rect.max, FRAME_FILL, pt(4));
    kit::stroke_inside(dl, rect.min, rect.max, pt(4), FRAME_LINE, pt(1));
    // Strict on both sides: a zero at the very edge would fall on the frame. A range of -11 to 11
    // gets its line in the middle, one of 92 to 208 none.
    if (lo_x < 0 && 0 < hi_x) {
        const float x = map(0, lo_y).x;
        dl->AddLine(ImVec2(x, rect.top()), ImVec2(x, rect.bottom()), ZERO_LINE, pt(1.5f));
    }
    if (lo_y < 0 && 0 < hi_y) {
        const float y = map(lo_x, 0).y;
        dl->AddLine(ImVec2(rect.left(), y), ImVec2(rect.right(), y), ZERO_LINE, pt(1.5f));
    }
    ImFont* f = kit::font(kit::Face::body, 10.5f);
    const float size = pt(10.5f);
    const auto text_w = [&](const std::string& t) { return kit::text_width(f, size, t); };
    // Three labels only: the lower end of y would need the bottom left corner, which the lower end
    // of x already takes.
    const std::string lo_x_text = num(decimals(shown.x), lo_x), hi_x_text = num(decimals(shown.x), hi_x),
                      hi_y_text = num(decimals(shown.y), hi_y);
    dl->AddText(f, size, ImVec2(rect.left() + pt(4), rect.bottom() - pt(2) - size), MUTED, lo_x_text.c_str());
    dl->AddText(f, size, ImVec2(rect.right() - pt(4) - text_w(hi_x_text), rect.bottom() - pt(2) - size), MUTED,
                hi_x_text.c_str());
    dl->AddText(f, size, ImVec2(rect.left() + pt(4), rect.top() + pt(2)), MUTED, hi_y_text.c_str());

    if (shown.count == 0) {
        const std::string_view message = i18n::tr("No shots with these values");
        ImFont* mf = kit::font(kit::Face::body, 12);
        const ImVec2 e = kit::text_size(mf, pt(12), message);
        dl->AddText(mf, pt(12), ImVec2((rect.left() + rect.right() - e.x) / 2, (rect.top() + rect.bottom() - e.y) / 2), MUTED,
                    message.data(), message.data() + message.size());
        dl->PopClipRect();
        return;
    }
    if (painted) draw_club_groups(dl, painted->layer);
    dl->PopClipRect();
    if (!painted) return;

    // Index i belongs to the painted chart, so shot, values and units all come from shown and not
    // from the view, whose list may be newer. The tooltip dereferences the pair, so it relies on
    // points being made only for shots that have one.
    const auto picked = pick_point(fmt::format("scatter-{}", view.tile_key.index), rect, painted->layer, kept.chart.hover,
                                   [&](size_t i) {
                                       return tooltip(*shown.list->shots[i], shown.x, shown.pairs[i]->first, shown.y,
                                                      shown.pairs[i]->second, shown.metric, shown.meters);
                                   });
    // Written only on a pick, so that a frame without one leaves an earlier choice standing.
    if (picked) view.picked = picked;
}

}  // namespace

void Scatter::body(settings::Tile& tile, TileView& view) const {
    Config c = Config::load(tile);

    // ----- the axis row
    const float row_w = ImGui::GetContentRegionAvail().x / kit::scale();
    // 36 points are held back and the rest is halved: a row of 436 gives two choosers of 200. In a
    // narrow tile each stays at 40.
    const float chooser_w = std::max((row_w - 36) / 2, 40.0f);
    bool changed = axis_chooser(view, "Y", c.y, chooser_w);
    // The second chooser has to be drawn even if the first one changed; a short-circuiting "or"
    // would make it vanish for that frame.
    changed |= axis_chooser(view, "X", c.x, chooser_w);
    // axis_chooser ends with SameLine, so the row has to be closed before the chart.
    ImGui::NewLine();
    // Stored only after a change. c already holds the new metrics, so the chart below follows in
    // the same frame.
    if (changed) Config::set(tile, c);
    ImGui::Dummy(ImVec2(0, pt(4)));

    // ----- the chart
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // Comes after the choosers, so a tile too low for a chart still lets its metrics be changed.
    if (avail.x < 1 || avail.y < 1) return;
    const ChartRect rect = chart_rect(at, ImVec2(at.x + avail.x, at.y + avail.y));
    with_kept(view, c.x, c.y, [&](Kept& kept) { chart(view, rect, kept); });
}

}  // namespace kestrin::ui::explorer::scatter
