// The shared chart: club groups with their spread ellipses and mean markers, and the dots with
// hover and click.
#include "core/ui/explorer/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "core/text/texts.h"
#include "core/ui/explorer/maker.h"
#include "core/ui/host/host.h"
#include "core/ui/kit/kit.h"

namespace kestrin::ui::explorer {
namespace {

using kit::pt;

constexpr ImU32 DOT_LINE = kit::rgb(11, 18, 32);
constexpr ImU32 RING = kit::rgb(214, 222, 238);
constexpr float DOT_RADIUS = 3.8f;
constexpr float SELECTED_RADIUS = 5.5f;
constexpr float HOVER_RADIUS = 9.0f;      // the pointer finds dots this near
constexpr float EXCLUDED_OPACITY = 0.3f;

float round32(float v) { return std::round(v * 32.0f) / 32.0f; }

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// A dot as a filled circle with an outline. At 50,000 dots this is the chart's whole cost, so the
// circle's points come from one table (12 segments are round at these radii) and each dot is
// written straight into the draw list: a fan for the fill, the outline as a stroke of the same
// points.
struct DotShape {
    static constexpr int N = 12;
    std::array<ImVec2, N> unit{};
    DotShape() {
        for (int i = 0; i < N; ++i) {
            const float t = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / N;
            unit[i] = ImVec2(std::cos(t), std::sin(t));
        }
    }
};

void paint_dot(ImDrawList* dl, const DotShape& shape, ImVec2 c, float r, ImU32 fill, ImU32 line, float thickness) {
    std::array<ImVec2, DotShape::N> pts;
    for (int i = 0; i < DotShape::N; ++i) pts[i] = ImVec2(c.x + shape.unit[i].x * r, c.y + shape.unit[i].y * r);
    dl->AddConvexPolyFilled(pts.data(), DotShape::N, fill);
    dl->AddPolyline(pts.data(), DotShape::N, line, ImDrawFlags_Closed, thickness);
}

// The view's clubs as the shots name them: each club's colour asked of the view once, and the
// group it went to, without walking the club list with string compares for each of 50,000 shots.
// Club codes are short: one of up to seven bytes is found by a number made of its bytes.
class ClubIndex {
public:
    struct Entry {
        ImU32 colour = 0;
        std::optional<size_t> group;
    };
    explicit ClubIndex(const TileView& view) : view_(view) {}
    // The entry of a club; a longer code's string must outlive the index.
    Entry& of(const std::optional<std::string>& club) {
        if (!club) {
            if (!none_) none_ = Entry{view_.club_color(club), std::nullopt};
            return *none_;
        }
        if (club->size() > 7) {
            auto [it, added] = long_.try_emplace(std::string_view(*club));
            if (added) it->second.colour = view_.club_color(club);
            return it->second;
        }
        uint64_t key = club->size();
        for (size_t i = 0; i < club->size(); ++i) key |= uint64_t{static_cast<unsigned char>((*club)[i])} << (8 * (i + 1));
        for (auto& [k, e] : short_)
            if (k == key) return e;
        return short_.emplace_back(key, Entry{view_.club_color(club), std::nullopt}).second;
    }

private:
    const TileView& view_;
    std::vector<std::pair<uint64_t, Entry>> short_;
    std::unordered_map<std::string_view, Entry> long_;
    std::optional<Entry> none_;
};

// Adds a counted shot's point to its club's group, made at the club's first appearance.
void add_to_group(std::vector<ClubGroup>& groups, ClubIndex::Entry& e, const std::optional<std::string>& club, ImVec2 point) {
    if (!e.group) {
        e.group = groups.size();
        groups.push_back(ClubGroup{club, e.colour, {}});
    }
    groups[*e.group].points.push_back(point);
}

ChartLayer::GroupMarks group_marks(const ClubGroup& g, float z) {
    ChartLayer::GroupMarks m{g.colour, mean_of(g.points), {}};
    if (auto e = spread_ellipse(g.points, z)) m.dashes = kit::dashes(ellipse_outline(*e), 5 * z, 4 * z);
    return m;
}

void paint_group(ImDrawList* dl, const ChartLayer::GroupMarks& g, float z) {
    for (const auto& [a, b] : g.dashes) dl->AddLine(a, b, g.colour, 1.3f * z);
    const ImVec2 m = g.mean;
    dl->AddLine(ImVec2(m.x - 7 * z, m.y), ImVec2(m.x + 7 * z, m.y), kit::WHITE, 2 * z);
    dl->AddLine(ImVec2(m.x, m.y - 7 * z), ImVec2(m.x, m.y + 7 * z), kit::WHITE, 2 * z);
    dl->AddCircleFilled(m, 3 * z, g.colour);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pure rules

ChartRect chart_rect(ImVec2 min, ImVec2 max) {
    return {ImVec2(round32(min.x), round32(min.y)), ImVec2(round32(max.x), round32(max.y))};
}

std::vector<ClubGroup> club_groups(const TileView& view, std::span<const std::optional<ImVec2>> points) {
    std::vector<ClubGroup> groups;
    ClubIndex clubs(view);
    const auto shots = view.shots();
    for (size_t i = 0; i < shots.size() && i < points.size(); ++i) {
        if (shots[i]->excluded || !points[i]) continue;
        const std::optional<std::string>& club = shots[i]->club_code;
        add_to_group(groups, clubs.of(club), club, *points[i]);
    }
    return groups;
}

ImVec2 mean_of(std::span<const ImVec2> points) {
    if (points.empty()) return ImVec2(0, 0);
    float sx = 0, sy = 0;
    for (const ImVec2& p : points) {
        sx += p.x;
        sy += p.y;
    }
    const float n = static_cast<float>(points.size());
    return ImVec2(sx / n, sy / n);
}

std::optional<Ellipse> spread_ellipse(std::span<const ImVec2> points, float z) {
    if (points.size() < 2) return std::nullopt;
    const ImVec2 m = mean_of(points);
    float sxx = 0, syy = 0, sxy = 0;
    for (const ImVec2& p : points) {
        const float dx = p.x - m.x, dy = p.y - m.y;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    const float theta = 0.5f * std::atan2(2.0f * sxy, sxx - syy);
    const float c = std::cos(theta), s = std::sin(theta);
    float su = 0, sv = 0;
    for (const ImVec2& p : points) {
        const float dx = p.x - m.x, dy = p.y - m.y;
        const float u = dx * c + dy * s, v = dy * c - dx * s;
        su += u * u;
        sv += v * v;
    }
    const float n = static_cast<float>(points.size());
    const float floor = 3.0f * z;
    const float sigma_u = std::max(std::sqrt(su / n), floor);
    const float sigma_v = std::max(std::sqrt(sv / n), floor);
    // NaN compares false, so a group with values that are not numbers never gets a finite k.
    float k = 0;
    bool any_nan = false;
    for (const ImVec2& p : points) {
        const float dx = p.x - m.x, dy = p.y - m.y;
        const float u = (dx * c + dy * s) / sigma_u, v = (dy * c - dx * s) / sigma_v;
        const float r = std::sqrt(u * u + v * v);
        if (std::isnan(r)) any_nan = true;
        k = std::max(k, r);
    }
    if (any_nan || !std::isfinite(k)) return std::nullopt;
    return Ellipse{m, k * sigma_u + 6.0f * z, k * sigma_v + 6.0f * z, c, s};
}

std::vector<ImVec2> ellipse_outline(const Ellipse& e) {
    std::vector<ImVec2> out;
    out.reserve(65);
    for (int i = 0; i <= 64; ++i) {
        const float t = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 64.0f;
        const float ca = e.a * std::cos(t), sb = e.b * std::sin(t);
        out.emplace_back(e.centre.x + ca * e.c - sb * e.s, e.centre.y + ca * e.s + sb * e.c);
    }
    return out;
}

SelectionIndex::SelectionIndex(const TileView& view) {
    if (view.selected)
        for (const ShotKey& k : *view.selected) keys_.emplace_back(k.number, k.time);
    std::sort(keys_.begin(), keys_.end());
}

bool SelectionIndex::contains(const history::ShotRecord& shot) const {
    if (keys_.empty()) return false;
    for (auto it = std::lower_bound(keys_.begin(), keys_.end(), std::pair{shot.shot_number, std::string_view()});
         it != keys_.end() && it->first == shot.shot_number; ++it)
        if (it->second == shot.time) return true;
    return false;
}

bool is_selected(const TileView& view, const history::ShotRecord& shot) { return SelectionIndex(view).contains(shot); }

std::optional<size_t> nearest_point(std::span<const ChartPoint> points, ImVec2 pointer, float radius) {
    std::optional<size_t> best;
    float best_d2 = radius * radius;
    for (size_t i = 0; i < points.size(); ++i) {
        const float dx = points[i].pos.x - pointer.x, dy = points[i].pos.y - pointer.y;
        const float d2 = dx * dx + dy * dy;
        // Strictly nearer only: on equal distances the earlier dot stays.
        if (d2 < best_d2 || (!best && d2 <= best_d2)) {
            best = i;
            best_d2 = d2;
        }
    }
    return best;
}

std::vector<uint8_t> hidden_dots(std::span<const DotPaint> dots, ImVec2 clip_min, ImVec2 clip_max) {
    std::vector<uint8_t> hidden(dots.size(), 0);
    // The pixels within the clip rectangle, one bit each, set once a dot painted later covers
    // the whole pixel with full opacity.
    const float ox = std::floor(clip_min.x), oy = std::floor(clip_min.y);
    const float fw = std::ceil(clip_max.x) - ox, fh = std::ceil(clip_max.y) - oy;
    // Nothing shows in a rectangle of no area; one too large for the bits is painted whole.
    if (!(fw >= 1 && fh >= 1)) return std::vector<uint8_t>(dots.size(), 1);
    if (fw > 1 << 15 || fh > 1 << 15) return hidden;
    const int w = static_cast<int>(fw), h = static_cast<int>(fh);
    const int words = (w + 63) / 64;
    std::vector<uint64_t> bits(static_cast<size_t>(words) * h, 0);
    // Bits lo..hi of one word.
    const auto span_mask = [](int lo, int hi) {  // within one word, 0 ≤ lo ≤ hi < 64
        return (hi == 63 ? ~uint64_t{0} : (uint64_t{1} << (hi + 1)) - 1) & ~((uint64_t{1} << lo) - 1);
    };
    const auto all_set = [&](int y, int x0, int x1) {
        const uint64_t* row = bits.data() + static_cast<size_t>(y) * words;
        for (int x = x0; x <= x1;) {
            const int word = x / 64, last = std::min(x1, word * 64 + 63);
            const uint64_t mask = span_mask(x - word * 64, last - word * 64);
            if ((row[word] & mask) != mask) return false;
            x = last + 1;
        }
        return true;
    };
    const auto set = [&](int y, int x0, int x1) {
        uint64_t* row = bits.data() + static_cast<size_t>(y) * words;
        for (int x = x0; x <= x1;) {
            const int word = x / 64, last = std::min(x1, word * 64 + 63);
            row[word] |= span_mask(x - word * 64, last - word * 64);
            x = last + 1;
        }
    };
    for (size_t k = dots.size(); k-- > 0;) {
        const DotPaint& d = dots[k];
        const float cx = d.centre.x - ox, cy = d.centre.y - oy;
        if (!std::isfinite(cx) || !std::isfinite(cy)) {
            hidden[k] = 1;
            continue;
        }
        // Every pixel the dot can touch, its smoothed edge included, cut to the clip rectangle.
        const float reach = d.reach;
        const auto pixel = [](float v, float size) { return static_cast<int>(std::floor(std::clamp(v, -1.0f, size))); };
        const int x0 = std::max(pixel(cx - reach, fw), 0), x1 = std::min(pixel(cx + reach, fw), w - 1);
        const int y0 = std::max(pixel(cy - reach, fh), 0), y1 = std::min(pixel(cy + reach, fh), h - 1);
        bool covered = true;
        for (int y = y0; y <= y1 && covered; ++y) covered = x0 > x1 || all_set(y, x0, x1);
        if (covered) {
            hidden[k] = 1;
            continue;
        }
        if (!(d.core > 0)) continue;
        // The pixels whose whole square lies within the dot's opaque core.
        const float rc = std::min(d.core, reach);
        for (int y = std::max(pixel(cy - rc, fh), 0); y <= std::min(pixel(cy + rc, fh), h - 1); ++y) {
            const float dy = std::max(std::abs(y - cy), std::abs(y + 1 - cy));
            if (dy > rc) continue;
            const float hx = std::sqrt(rc * rc - dy * dy);
            const int a = std::max(static_cast<int>(std::ceil(cx - hx)), 0);
            const int b = std::min(static_cast<int>(std::floor(cx + hx)) - 1, w - 1);
            if (a <= b) set(y, a, b);
        }
    }
    return hidden;
}

std::vector<uint8_t> repeated_dots(std::span<const DotLook> dots) {
    std::vector<uint8_t> repeated(dots.size(), 0);
    struct Hash {
        size_t operator()(const DotLook& d) const noexcept {
            uint32_t x = 0, y = 0;
            std::memcpy(&x, &d.centre.x, sizeof x);
            std::memcpy(&y, &d.centre.y, sizeof y);
            return std::hash<uint64_t>{}((uint64_t{x} << 32 | y) ^ (uint64_t{d.fill} << 1 | d.selected) * 0x9E3779B97F4A7C15u);
        }
    };
    struct Same {
        bool operator()(const DotLook& a, const DotLook& b) const noexcept {
            return a.centre.x == b.centre.x && a.centre.y == b.centre.y && a.fill == b.fill && a.selected == b.selected;
        }
    };
    std::unordered_set<DotLook, Hash, Same> later;
    later.reserve(dots.size());
    for (size_t k = dots.size(); k-- > 0;) {
        const DotLook& d = dots[k];
        if (!std::isfinite(d.centre.x) || !std::isfinite(d.centre.y)) continue;
        // +0 and -0 are one place; the hash is of the bits.
        DotLook key = d;
        key.centre = ImVec2(d.centre.x + 0.0f, d.centre.y + 0.0f);
        repeated[k] = !later.insert(key).second;
    }
    return repeated;
}

std::optional<std::string_view> time_cut(std::string_view stored, size_t from, size_t to) {
    if (from > to || stored.size() < to) return std::nullopt;
    const auto boundary = [&](size_t i) { return i >= stored.size() || !continuation(static_cast<unsigned char>(stored[i])); };
    if (!boundary(from) || !boundary(to)) return std::nullopt;
    return stored.substr(from, to - from);
}

std::string time_of_day(std::string_view stored) { return std::string(time_cut(stored, 11, 19).value_or(stored)); }

std::string tooltip_head(const history::ShotRecord& shot) {
    return fmt::format("{} {} {}", time_of_day(shot.time), text::MIDDLE_DOT,
                       shot.club_code ? std::string_view(*shot.club_code) : text::EN_DASH);
}

// ---------------------------------------------------------------------------------------------
// Drawing

bool ChartInputs::same(const TileView& view, const ChartRect& rect) const {
    const auto eq = [](ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; };
    static const std::set<ShotKey> none;
    return made_ && version_ == view.version() && eq(rect_.min, rect.min) && eq(rect_.max, rect.max) &&
           z_ == kit::scale() && metric_ == view.metric && meters_ == view.meters &&
           selected_ == (view.selected ? *view.selected : none);
}

void ChartInputs::take(const TileView& view, const ChartRect& rect) {
    made_ = true;
    version_ = view.version();
    rect_ = rect;
    z_ = kit::scale();
    metric_ = view.metric;
    meters_ = view.meters;
    if (view.selected)
        selected_ = *view.selected;
    else
        selected_.clear();
}

void lay_out(ChartLayer& layer, const TileView& view, std::span<const std::optional<ImVec2>> screen) {
    lay_out(layer, view, screen, kit::scale());
}

void lay_out(ChartLayer& layer, const TileView& view, std::span<const std::optional<ImVec2>> screen, float z) {
    layer.dots.clear();
    layer.shot_of.clear();
    layer.groups.clear();
    layer.plan = {};
    layer.hover = {};
    const auto shots = view.shots();
    ClubIndex clubs(view);
    const SelectionIndex chosen(view);
    std::vector<ClubGroup> groups;
    layer.dots.reserve(shots.size());
    layer.shot_of.reserve(shots.size());
    for (size_t i = 0; i < shots.size() && i < screen.size(); ++i) {
        if (!screen[i]) continue;
        const history::ShotRecord& shot = *shots[i];
        ClubIndex::Entry& e = clubs.of(shot.club_code);
        layer.dots.push_back({&shot, *screen[i], e.colour, chosen.contains(shot), shot.excluded});
        layer.shot_of.push_back(static_cast<uint32_t>(i));
        // The groups as club_groups makes them, in the same pass.
        if (!shot.excluded) add_to_group(groups, e, shot.club_code, *screen[i]);
    }
    for (const ClubGroup& g : groups) layer.groups.push_back(group_marks(g, z));
}

void draw_club_groups(ImDrawList* dl, std::span<const ClubGroup> groups) {
    const float z = kit::scale();
    for (const ClubGroup& g : groups)
        if (!g.points.empty()) paint_group(dl, group_marks(g, z), z);
}

void draw_club_groups(ImDrawList* dl, const ChartLayer& layer) {
    const float z = kit::scale();
    for (const ChartLayer::GroupMarks& g : layer.groups) paint_group(dl, g, z);
}

namespace {

// The dots a chart paints, in order: the plain dots, then the selected ones on top, less those
// that dots painted after them cover entirely or paint again exactly.
void plan_dots(ChartLayer::Plan& plan, std::span<const ChartPoint> dots, float z) {
    const bool marks = plan.marks;
    std::vector<uint32_t> order;
    order.reserve(dots.size());
    for (size_t i = 0; i < dots.size(); ++i)
        if (!dots[i].selected) order.push_back(static_cast<uint32_t>(i));
    for (size_t i = 0; i < dots.size(); ++i)
        if (dots[i].selected) order.push_back(static_cast<uint32_t>(i));
    const float r = DOT_RADIUS * z, rs = SELECTED_RADIUS * z, line = z, selected_line = 2 * z;
    const float inner = std::cos(std::numbers::pi_v<float> / DotShape::N);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<DotPaint> paints;
    paints.reserve(order.size());
    std::vector<DotLook> looks;
    looks.reserve(order.size());
    std::vector<kit::MarkPlace> places;
    if (marks) places.reserve(order.size());
    for (uint32_t i : order) {
        const ChartPoint& p = dots[i];
        const float radius = p.selected ? rs : r, thickness = p.selected ? selected_line : line;
        if (marks) {
            // A mark is painted where its centre moves to, exactly as its texture was painted
            // there: it touches only pixels that meet its outline's outer circle, and a pixel
            // whose square lies within its disc is covered with full opacity.
            const auto place = kit::mark_place(p.pos);
            places.push_back(place.value_or(kit::MarkPlace{}));
            paints.push_back({place ? place->centre() : ImVec2(nan, nan), radius + thickness / 2, p.excluded ? 0.0f : radius});
        } else {
            // A polygon's fill covers its inner circle, less the half pixel of its smoothed edge;
            // its outline and that edge reach a pixel and a half beyond it.
            paints.push_back({p.pos, radius + thickness / 2 + 1.5f, p.excluded ? 0.0f : radius * inner - 0.5f});
        }
        looks.push_back({paints.back().centre, p.excluded ? kit::fade(p.colour, EXCLUDED_OPACITY) : p.colour, p.selected});
    }
    const std::vector<uint8_t> repeated = repeated_dots(looks);
    const std::vector<uint8_t> hidden = hidden_dots(paints, plan.clip_min, plan.clip_max);
    plan.painted.clear();
    plan.places.clear();
    for (size_t k = 0; k < order.size(); ++k) {
        if (hidden[k] || repeated[k]) continue;
        plan.painted.push_back(order[k]);
        if (marks) plan.places.push_back(places[k]);
    }
}

// The baked marks of the dots at scale z: a plain dot's fill and ring, a selected one's.
struct DotMarks {
    std::optional<kit::Mark> fill, ring, selected_fill, selected_ring;
    bool all() const { return fill && ring && selected_fill && selected_ring; }
};
DotMarks dot_marks(float z) {
    const float r = DOT_RADIUS * z, rs = SELECTED_RADIUS * z;
    return {kit::mark(r, 0), kit::mark(r, z), kit::mark(rs, 0), kit::mark(rs, 2 * z)};
}

bool same_point(ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; }

// The clip rectangle the dots of a chart in `rect` are painted within.
std::pair<ImVec2, ImVec2> paint_clip(const ChartRect& rect) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(rect.min, rect.max, true);
    const std::pair clip{dl->GetClipRectMin(), dl->GetClipRectMax()};
    dl->PopClipRect();
    return clip;
}

}  // namespace

void plan_painting(ChartLayer& layer, ImVec2 clip_min, ImVec2 clip_max, float z, bool marks) {
    ChartLayer::Plan& plan = layer.plan;
    plan.made = true;
    plan.clip_min = clip_min;
    plan.clip_max = clip_max;
    plan.z = z;
    plan.marks = marks;
    plan_dots(plan, layer.dots, z);
}

std::shared_ptr<const Chart> make_chart(std::shared_ptr<const ChartJob> job) {
    auto chart = std::make_shared<Chart>();
    chart->job = std::move(job);
    const ChartJob& j = *chart->job;
    TileView view;
    view.list = j.source->list;
    view.selected = j.selected.get();
    lay_out(chart->layer, view, j.source->screen(j.rect), j.z);
    plan_painting(chart->layer, j.clip_min, j.clip_max, j.z, j.marks);
    return chart;
}

struct ChartMaker::Shared {
    Maker<std::shared_ptr<const ChartJob>, Chart> maker{
        // Each tile's newest chart is kept for it; these are the most tiles waiting for one.
        {CHART_THREAD, CHART_THREAD_FAILED, 64},
        [](const std::shared_ptr<const ChartJob>& job, bool) { return make_chart(job); }};
};

ChartMaker::ChartMaker() : shared_(std::make_unique<Shared>()) {}

ChartMaker::~ChartMaker() = default;

bool ChartMaker::idle() const { return shared_->maker.idle(); }

void ChartMaker::keep_drawn(std::span<const TileKey> drawn) { shared_->maker.keep_askers(drawn); }

std::shared_ptr<const Chart> ChartMaker::chart(const std::shared_ptr<const ChartJob>& job, TileKey tile, size_t in_frame) {
    const size_t shots = job->source->list ? job->source->list->shots.size() : 0;
    return shared_->maker.get(job, shots <= in_frame, tile);
}

std::shared_ptr<const Chart> chart_to_paint(ChartState& state, const TileView& view,
                                            const std::shared_ptr<const ChartSource>& source, const ChartRect& rect) {
    const float z = kit::scale();
    const auto [clip_min, clip_max] = paint_clip(rect);
    const bool marks = dot_marks(z).all();
    const ChartJob* job = state.job.get();
    if (!job || job->source != source || !state.inputs.same(view, rect) || !same_point(job->clip_min, clip_min) ||
        !same_point(job->clip_max, clip_max) || job->marks != marks) {
        state.inputs.take(view, rect);
        auto next = std::make_shared<ChartJob>();
        next->source = source;
        next->selected = std::make_shared<const std::set<ShotKey>>(view.selected ? *view.selected : std::set<ShotKey>{});
        next->rect = rect;
        next->clip_min = clip_min;
        next->clip_max = clip_max;
        next->z = z;
        next->marks = marks;
        state.job = std::move(next);
    }
    if (state.painted && state.painted->job == state.job) return state.painted;
    std::shared_ptr<const Chart> chart;
    if (view.states)
        chart = view.states->of_type<ChartMaker>()->chart(state.job, view.tile_key);
    else
        chart = make_chart(state.job);
    if (chart && chart != state.painted) {
        state.painted = chart;
        state.hover = {};
    }
    // The worker wakes the loop when the chart asked for is there.
    if (!chart) host::drawing_unfinished();
    return state.painted;
}

std::optional<ShotKey> pick_point(std::string_view id, const ChartRect& rect, ChartLayer& layer, const TooltipOf& tooltip) {
    const float z = kit::scale();
    const bool marks = dot_marks(z).all();
    const auto [clip_min, clip_max] = paint_clip(rect);
    const ChartLayer::Plan& plan = layer.plan;
    if (!plan.made || plan.z != z || plan.marks != marks || !same_point(plan.clip_min, clip_min) || !same_point(plan.clip_max, clip_max))
        plan_painting(layer, clip_min, clip_max, z, marks);
    return pick_point(id, rect, std::as_const(layer), layer.hover, tooltip);
}

std::optional<ShotKey> pick_point(std::string_view id, const ChartRect& rect, const ChartLayer& layer,
                                  ChartLayer::Hover& hover, const TooltipOf& tooltip) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The interaction covers the rectangle within the area's clip rectangle.
    const ImVec2 clip_min = dl->GetClipRectMin(), clip_max = dl->GetClipRectMax();
    const ImVec2 lo(std::max(rect.min.x, clip_min.x), std::max(rect.min.y, clip_min.y));
    const ImVec2 hi(std::min(rect.max.x, clip_max.x), std::min(rect.max.y, clip_max.y));
    bool clicked = false, hovered = false;
    if (hi.x - lo.x >= 1.0f && hi.y - lo.y >= 1.0f) {
        ImGui::SetCursorScreenPos(lo);
        clicked = ImGui::InvisibleButton(std::string(id).c_str(), ImVec2(hi.x - lo.x, hi.y - lo.y));
        hovered = ImGui::IsItemHovered();
    }

    dl->PushClipRect(rect.min, rect.max, true);
    const float z = kit::scale();
    const float r = DOT_RADIUS * z, rs = SELECTED_RADIUS * z, line = z, selected_line = 2 * z;
    // A plan made for marks is painted with the marks of this scale when the atlas has them; a plan
    // for polygons (or one made at another scale, while the new one is laid out) with polygons.
    const DotMarks m = dot_marks(z);
    const ChartLayer::Plan& plan = layer.plan;
    const bool marks = m.all() && plan.marks && plan.z == z && plan.places.size() == plan.painted.size();
    const std::span<const ChartPoint> dots = layer.dots;
    if (marks) {
        const kit::Mark &fill = *m.fill, &ring = *m.ring, &selected_fill = *m.selected_fill, &selected_ring = *m.selected_ring;
        // Two squares a dot, written straight into the draw list in runs that stay within one
        // range of 16-bit indices.
        constexpr size_t RUN = 4096;
        dl->PushTextureID(ImGui::GetIO().Fonts->TexID);
        for (size_t from = 0; from < plan.painted.size(); from += RUN) {
            const size_t count = std::min(RUN, plan.painted.size() - from);
            dl->PrimReserve(static_cast<int>(count * 12), static_cast<int>(count * 8));
            for (size_t k = from; k < from + count; ++k) {
                const ChartPoint& p = dots[plan.painted[k]];
                const kit::MarkPlace& at = plan.places[k];
                const ImU32 colour = p.excluded ? kit::fade(p.colour, EXCLUDED_OPACITY) : p.colour;
                if (p.selected) {
                    kit::prim_mark(dl, selected_fill, at, colour);
                    kit::prim_mark(dl, selected_ring, at, kit::WHITE);
                } else {
                    kit::prim_mark(dl, fill, at, colour);
                    kit::prim_mark(dl, ring, at, DOT_LINE);
                }
            }
        }
        dl->PopTextureID();
    } else {
        static const DotShape shape;
        for (uint32_t i : plan.painted) {
            const ChartPoint& p = dots[i];
            const ImU32 colour = p.excluded ? kit::fade(p.colour, EXCLUDED_OPACITY) : p.colour;
            if (p.selected)
                paint_dot(dl, shape, p.pos, rs, colour, kit::WHITE, selected_line);
            else
                paint_dot(dl, shape, p.pos, r, colour, DOT_LINE, line);
        }
    }

    std::optional<size_t> near;
    if (hovered) {
        // The nearest dot is looked for again only when the pointer moved.
        const ImVec2 pointer = ImGui::GetIO().MousePos;
        if (!hover.known || !same_point(hover.pointer, pointer))
            hover = {true, pointer, nearest_point(dots, pointer, HOVER_RADIUS * z)};
        near = hover.dot;
    }
    if (near) {
        dl->AddCircle(dots[*near].pos, 7.5f * z, RING, 0, z);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (tooltip) {
            const std::string text = tooltip(layer.shot_of[*near]);
            kit::tooltip(text);
        }
    }
    dl->PopClipRect();

    if (clicked && near && dots[*near].shot) return ShotKey::of(*dots[*near].shot);
    return std::nullopt;
}

}  // namespace kestrin::ui::explorer
