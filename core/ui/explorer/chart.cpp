// The shared chart: club groups with their spread ellipses and mean markers, and the dots with
// hover and click.
#include "core/ui/explorer/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "core/text/texts.h"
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

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pure rules

ChartRect chart_rect(ImVec2 min, ImVec2 max) {
    return {ImVec2(round32(min.x), round32(min.y)), ImVec2(round32(max.x), round32(max.y))};
}

std::vector<ClubGroup> club_groups(const TileView& view, std::span<const std::optional<ImVec2>> points) {
    std::vector<ClubGroup> groups;
    const auto shots = view.shots();
    for (size_t i = 0; i < shots.size() && i < points.size(); ++i) {
        if (shots[i]->excluded || !points[i]) continue;
        const std::optional<std::string>& club = shots[i]->club_code;
        ClubGroup* group = nullptr;
        for (ClubGroup& g : groups)
            if (g.club == club) {
                group = &g;
                break;
            }
        if (!group) group = &groups.emplace_back(ClubGroup{club, view.club_color(club), {}});
        group->points.push_back(*points[i]);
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

std::vector<std::pair<ImVec2, ImVec2>> dash_polyline(std::span<const ImVec2> points, float dash, float gap) {
    std::vector<std::pair<ImVec2, ImVec2>> out;
    if (points.size() < 2 || !(dash > 0) || !(gap >= 0)) return out;
    bool on = true;     // in a dash, else in a gap
    float left = dash;  // of the current dash or gap
    for (size_t i = 1; i < points.size(); ++i) {
        const ImVec2 a = points[i - 1], b = points[i];
        const float len = std::hypot(b.x - a.x, b.y - a.y);
        if (!(len > 0) || !std::isfinite(len)) continue;
        const ImVec2 dir((b.x - a.x) / len, (b.y - a.y) / len);
        // A dash that runs over a corner is cut there, so it follows the line.
        float pos = 0;
        while (pos < len) {
            const float step = std::min(left, len - pos);
            if (on) out.emplace_back(ImVec2(a.x + dir.x * pos, a.y + dir.y * pos),
                                     ImVec2(a.x + dir.x * (pos + step), a.y + dir.y * (pos + step)));
            pos += step;
            left -= step;
            if (left <= 0) {
                on = !on;
                left = on ? dash : gap;
            }
        }
    }
    return out;
}

bool is_selected(const TileView& view, const history::ShotRecord& shot) {
    if (!view.selected || view.selected->empty()) return false;
    // A selection is a handful of shots: comparing in place beats building a key per dot.
    if (view.selected->size() <= 32) {
        for (const ShotKey& k : *view.selected)
            if (k.is(shot)) return true;
        return false;
    }
    return view.selected->contains(ShotKey::of(shot));
}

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

void draw_club_groups(ImDrawList* dl, std::span<const ClubGroup> groups) {
    const float z = kit::scale();
    for (const ClubGroup& g : groups) {
        if (g.points.empty()) continue;
        if (auto e = spread_ellipse(g.points, z)) {
            const auto outline = ellipse_outline(*e);
            for (const auto& [a, b] : dash_polyline(outline, pt(5), pt(4))) dl->AddLine(a, b, g.colour, pt(1.3f));
        }
        const ImVec2 m = mean_of(g.points);
        dl->AddLine(ImVec2(m.x - pt(7), m.y), ImVec2(m.x + pt(7), m.y), kit::WHITE, pt(2));
        dl->AddLine(ImVec2(m.x, m.y - pt(7)), ImVec2(m.x, m.y + pt(7)), kit::WHITE, pt(2));
        dl->AddCircleFilled(m, pt(3), g.colour);
    }
}

std::optional<ShotKey> pick_point(std::string_view id, const ChartRect& rect, std::span<const ChartPoint> points,
                                  const TooltipOf& tooltip) {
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
    static const DotShape shape;
    const float r = pt(DOT_RADIUS), rs = pt(SELECTED_RADIUS), line = pt(1), selected_line = pt(2);
    // Selected dots lie on top: the order of painting is the plain dots, then the selected ones.
    std::vector<size_t> order;
    order.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        if (!points[i].selected) order.push_back(i);
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].selected) order.push_back(i);
    // A dot is painted over with its fill inside the polygon's inner circle, less the half pixel
    // of its smoothed edge; its outline and that edge reach a pixel and a half beyond it.
    const float inner = std::cos(std::numbers::pi_v<float> / DotShape::N);
    std::vector<DotPaint> paints;
    paints.reserve(order.size());
    for (size_t i : order) {
        const ChartPoint& p = points[i];
        const float radius = p.selected ? rs : r, thickness = p.selected ? selected_line : line;
        paints.push_back({p.pos, radius + thickness / 2 + 1.5f, p.excluded ? 0.0f : radius * inner - 0.5f});
    }
    const std::vector<uint8_t> hidden = hidden_dots(paints, dl->GetClipRectMin(), dl->GetClipRectMax());
    for (size_t k = 0; k < order.size(); ++k) {
        if (hidden[k]) continue;
        const ChartPoint& p = points[order[k]];
        const ImU32 fill = p.excluded ? kit::fade(p.colour, EXCLUDED_OPACITY) : p.colour;
        if (p.selected)
            paint_dot(dl, shape, p.pos, rs, fill, kit::WHITE, selected_line);
        else
            paint_dot(dl, shape, p.pos, r, fill, DOT_LINE, line);
    }

    std::optional<size_t> near;
    if (hovered) near = nearest_point(points, ImGui::GetIO().MousePos, pt(HOVER_RADIUS));
    if (near) {
        dl->AddCircle(points[*near].pos, pt(7.5f), RING, 0, pt(1));
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (tooltip) {
            const std::string text = tooltip(*near);
            ImGui::SetTooltip("%s", text.c_str());
        }
    }
    dl->PopClipRect();

    if (clicked && near && points[*near].shot) return ShotKey::of(*points[*near].shot);
    return std::nullopt;
}

}  // namespace kestrin::ui::explorer
