// What the kit's widgets compute, apart from painting: colours by state, layout, the stepper's
// and the segmented choice's rules, dialog results, icon shapes and the switch animation.
#include "core/ui/kit/kit.h"

#include <algorithm>
#include <cmath>

#include "core/num/num.h"

namespace kestrin::ui::kit {

// ---------------------------------------------------------------------------------------------
// Colours

ImU32 fade(ImU32 colour, float k) {
    // ImGui keeps straight alpha: scaling every premultiplied channel is scaling the alpha.
    auto a = static_cast<int>(std::lround(((colour >> IM_COL32_A_SHIFT) & 0xFF) * k));
    // The colour channels pass through untouched and the alpha saturates: alpha 24 with k 0.5
    // becomes 12, and a k that would lift it past 255 stops at opaque.
    return (colour & ~IM_COL32_A_MASK) | (static_cast<ImU32>(std::clamp(a, 0, 255)) << IM_COL32_A_SHIFT);
}

ImU32 outline_for(bool hovered, bool active) { return hovered || active ? ACCENT : CARD_LINE; }

// ---------------------------------------------------------------------------------------------
// Helpers

double mark_step(double step, double span, double most) {
    // Finds the smallest 1, 2 or 5 times a power of ten of `step` that spreads at most `most`
    // marks over the span. With step 1, span 950 and most 100, `least` is 9.5, so 1, 2 and 5 fall
    // short and the answer is 10.
    span = std::abs(span);
    // The comparisons are negated so that NaN also lands here and the step comes back unchanged.
    // The loop below could not end for an infinite span.
    if (!(step > 0) || !std::isfinite(span) || !(span > step * most)) return step;
    const double least = span / most;
    // When the loop ends, ten times `decade` is at least `least`, which is why the last return
    // needs no check of its own.
    double decade = step;
    while (decade * 10 < least) decade *= 10;
    for (double f : {1.0, 2.0, 5.0})
        if (decade * f >= least) return decade * f;
    return decade * 10;
}

std::vector<std::pair<ImVec2, ImVec2>> dashes(std::span<const ImVec2> points, float dash, float gap) {
    std::vector<std::pair<ImVec2, ImVec2>> out;
    // NaN fails these negated tests too. A gap of zero is allowed, but the dash must have length,
    // or the walk below would have nothing to advance by.
    if (points.size() < 2 || !(dash > 0) || !(gap >= 0)) return out;
    const auto length = [](ImVec2 a, ImVec2 b) { return std::hypot(double{b.x} - a.x, double{b.y} - a.y); };
    double total = 0;
    for (size_t i = 1; i < points.size(); ++i)
        if (const double len = length(points[i - 1], points[i]); std::isfinite(len)) total += len;
    // The factor is 1 while the path holds no more than MOST_DASHES periods. Past that, dash and
    // gap grow together and keep their ratio: a period of 8 that mark_step raises to 40 gives 5,
    // so 4 and 4 become 20 and 20.
    const double stretch = mark_step(double{dash} + gap, total, MOST_DASHES) / (double{dash} + gap);
    const double dash_len = dash * stretch, gap_len = gap * stretch;
    // This state is kept across points, so the pattern runs on round a corner. A dash that crosses
    // one comes out as two pieces.
    bool on = true;            // in a dash, else in a gap
    double left = dash_len;    // of the current dash or gap
    for (size_t i = 1; i < points.size(); ++i) {
        const ImVec2 a = points[i - 1], b = points[i];
        const double len = length(a, b);
        // A repeated or non-finite point has no direction to divide out; skipping it leaves the
        // pattern's state as it was.
        if (!(len > 0) || !std::isfinite(len)) continue;
        const double ux = (double{b.x} - a.x) / len, uy = (double{b.y} - a.y) / len;
        const auto at = [&](double s) { return ImVec2(static_cast<float>(a.x + ux * s), static_cast<float>(a.y + uy * s)); };
        double pos = 0;
        while (pos < len) {
            // Stops at whichever comes first, the end of the dash or gap or the end of the
            // segment. Dash 4 and gap 2 along a length of 10 give the pieces 0 to 4 and 6 to 10.
            const double step = std::min(left, len - pos);
            if (on) out.emplace_back(at(pos), at(pos + step));
            pos += step;
            left -= step;
            // Each dash and gap ends here, even where a step is too small to move `pos` on.
            if (left <= 0) {
                on = !on;
                left = on ? dash_len : gap_len;
            }
        }
    }
    return out;
}

std::vector<std::pair<ImVec2, ImVec2>> dashes(ImVec2 a, ImVec2 b, float dash, float gap) {
    const ImVec2 line[2] = {a, b};
    return dashes(line, dash, gap);
}

std::vector<std::string> wrap_lines(std::string_view text, float width,
                                    const std::function<float(std::string_view)>& measure) {
    // Greedy wrapping, one paragraph per newline. Empty text gives one empty line, and a newline
    // at the end adds another. If `measure` counted bytes and the width were 5, "ab cd efg" would
    // give "ab cd" and "efg".
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        std::string line;
        std::size_t pos = 0;
        bool any = false;
        // The bound includes the end, so an empty paragraph, or the empty word after a closing
        // space, still makes one pass.
        while (pos <= para.size()) {
            std::size_t sp = para.find(' ', pos);
            std::string_view word = para.substr(pos, sp == std::string_view::npos ? std::string_view::npos : sp - pos);
            std::string candidate = any ? line + " " + std::string(word) : std::string(word);
            // `any`, not an empty `line`, marks the first word, which keeps leading spaces. A
            // first word is never measured: one wider than `width` gets its own line, uncut.
            if (any && measure(candidate) > width) {
                lines.push_back(line);
                line = std::string(word);
            } else {
                line = std::move(candidate);
            }
            any = true;
            if (sp == std::string_view::npos) break;
            pos = sp + 1;
        }
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

float animate_toward(float t, bool on, float dt, float duration) {
    float target = on ? 1.0f : 0.0f;
    // Jumps straight to the end and avoids dividing by zero.
    if (duration <= 0) return target;
    // Progress is linear and a negative `dt` counts as none: from 0.25, a `dt` of 0.05 over a
    // duration of 0.2 moves on to 0.5.
    float step = std::max(dt, 0.0f) / duration;
    return on ? std::min(target, t + step) : std::max(target, t - step);
}

// ---------------------------------------------------------------------------------------------
// Main button and switch

ButtonLook button_look(bool primary, bool enabled, bool hovered, bool pressed, float z) {
    // A disabled button looks the same wherever the pointer is, though button() still passes its
    // hover in.
    hovered = hovered && enabled;
    pressed = pressed && enabled;
    ButtonLook look{};
    if (primary) {
        look.fill = look.outline = hovered ? ACCENT_HOVER : ACCENT;
        look.icon = WHITE;
    } else {
        look.fill = hovered ? SECONDARY_BODY_HOVER : SECONDARY_BODY;
        look.outline = hovered ? ACCENT : SECONDARY_LINE;
        look.icon = ICON_BLUE;
    }
    look.text = WHITE;
    // The highlight's weaker alpha is chosen here, so the fading below leaves it out.
    look.highlight = rgb(255, 255, 255, enabled ? 24 : 10);
    if (!enabled) {
        look.fill = fade(look.fill, DISABLED);
        look.outline = fade(look.outline, DISABLED);
        look.text = fade(look.text, DISABLED);
        look.icon = fade(look.icon, DISABLED);
    }
    look.shadow = !pressed;
    look.body_dy = pressed ? 1 * z : 0;
    return look;
}

ButtonContent button_content(float body_centre_x, float caption_width, std::uint8_t icon, float z) {
    // An icon takes 26 points before the caption, and the two are centred as one block. At z 1,
    // centre 100 and caption width 54, the block starts at 60, the icon's centre is at 68 and the
    // caption starts at 86.
    float room = icon != 0 ? 26 * z : 0;
    float start = body_centre_x - (room + caption_width) / 2;
    return {start + 8 * z, start + room};
}

// The ends suit the 38-point track and 8-point knob radius in toggle(): centres at 11 and 27 leave
// 3 points free on either side.
float knob_x(float left, float t, float z) { return (left + 11 * z) * (1 - t) + (left + 27 * z) * t; }

// ---------------------------------------------------------------------------------------------
// Stepper and segmented choice

float stepper_step(float value, float step, int direction, float min, float max) {
    // Rounding to hundredths keeps float error from building up over many clicks. The clamp comes
    // last so the limits hold: 0.95 plus 0.1 with a maximum of 1 gives 1. It needs `min` no
    // greater than `max`.
    float next = std::round((value + static_cast<float>(direction) * step) * 100.0f) / 100.0f;
    return std::clamp(next, min, max);
}

std::string stepper_text(float value, std::string_view suffix, float step) {
    // Two decimals match the hundredths that stepper_step rounds to.
    const int decimals = std::floor(step) == step ? 0 : 2;
    return num(decimals, static_cast<double>(value)) + " " + std::string(suffix);
}

float segment_width(std::optional<float> widest_label, float z) {
    if (!widest_label) return 56 * z;
    // Labels get 24 points of padding in total, and the width is rounded up to a whole pixel so
    // the segments' edges share one offset on the grid.
    return std::ceil(std::max(*widest_label + 24 * z, 56 * z));
}

Corners segment_corners(std::size_t index, std::size_t count) {
    // Must come first, since a lone segment is both the first and the last.
    if (count == 1) return Corners::all;
    if (index == 0) return Corners::left;
    if (index + 1 == count) return Corners::right;
    return Corners::none;
}

bool segment_separator(std::size_t index, std::optional<std::size_t> selected) {
    // Tells whether a line belongs on the left edge of segment `index`; edges touching the
    // selected segment get none. With four segments and the second selected, the fourth alone has
    // one. Testing `index > 0` first keeps `index - 1` from wrapping.
    return index > 0 && selected != index && selected != index - 1;
}

bool scale_fits(std::optional<float> scale, std::optional<ImVec2> room) {
    // With no room given, every scale fits. A missing scale is judged as 1, and half a unit of
    // slack is allowed: 1.5 needs about 1500 by 705.
    if (!room) return true;
    float s = scale.value_or(1.0f);
    return s * 1000 <= room->x + 0.5f && s * 470 <= room->y + 0.5f;
}

std::uint8_t confirm_result(const DialogEvents& e) {
    // Confirming wins if several events arrive in one frame.
    if (e.confirm_clicked) return CONFIRMED;
    if (e.cancel_clicked || e.escape || e.backdrop_clicked) return CONFIRM_CANCELLED;
    return CONFIRM_OPEN;
}

// ---------------------------------------------------------------------------------------------
// Card and icons

CardLayout card_layout(ImVec2 min, ImVec2 max, float z) {
    CardLayout c;
    c.icon_centre = {min.x + 24 * z, min.y + 21 * z};
    c.title_left_centre = {min.x + 38 * z, min.y + (21 + 3.75f) * z};
    c.separator_a = {min.x + 16 * z, min.y + 38 * z};
    c.separator_b = {max.x - 16 * z, min.y + 38 * z};
    c.content_min = {min.x + 16 * z, min.y + 48 * z};
    // On a card smaller than its margins this can fall above or left of `content_min`; card() then
    // raises the area to one pixel.
    c.content_max = {max.x - 16 * z, max.y - 10 * z};
    return c;
}

std::vector<ImVec2> arc(ImVec2 c, float r, float from_deg, float to_deg) {
    std::vector<ImVec2> out;
    // Seventeen points, both ends included. Since y grows downwards, rising angles run clockwise
    // on screen and 270 degrees is the top.
    for (int i = 0; i <= 16; ++i) {
        float theta = (from_deg + (to_deg - from_deg) * static_cast<float>(i) / 16.0f) * static_cast<float>(M_PI) / 180.0f;
        out.push_back({c.x + r * std::cos(theta), c.y + r * std::sin(theta)});
    }
    return out;
}

std::vector<IconShape> icon_shapes(std::uint8_t icon, ImVec2 c, float z) {
    auto p = [&](float dx, float dy) { return ImVec2{c.x + dx * z, c.y + dy * z}; };
    auto line = [&](ImVec2 a, ImVec2 b) { return IconShape{IconShape::polyline, {a, b}}; };
    using S = IconShape;
    switch (icon) {
        case 0:
            return {};
        case 1:
            return {S{S::circle, {c}, 7.5f * z}, line(c, p(0, -4.5f)), line(c, p(3.2f, 2.2f))};
        case 2:
            return {S{S::filled_polygon, {p(-4, -6), p(6.5f, 0), p(-4, 6)}}};
        case 3:
            return {S{S::rect, {p(-8, -6.75f), p(8, 3.75f)}, 2 * z}, line(p(0, 3.75f), p(0, 6.5f)),
                    line(p(-4, 6.5f), p(4, 6.5f))};
        case 4: {
            // Two arcs joined into one closed outline. The first runs left to right over the upper
            // edge; `top`, from a circle centred above, returns right to left along the lower
            // edge. Both end about 8 points either side of the centre, almost at its height, so
            // they meet without a visible joint.
            auto outline = arc(p(0, 6), 10 * z, 217, 323);
            auto top = arc(p(0, -6), 10 * z, 37, 143);
            outline.insert(outline.end(), top.begin(), top.end());
            return {S{S::closed_polyline, outline}, S{S::circle, {c}, 2.5f * z}};
        }
        case 5:
            return {S{S::polyline, arc(p(0, 4), 8 * z, 205, 335)}, S{S::polyline, arc(p(0, 4), 4.5f * z, 215, 325)},
                    S{S::filled_circle, {p(0, 4)}, 1.8f * z}};
        case 6:
            return {S{S::closed_polyline,
                      {p(-5.5f, 3), p(-5, -1.5f), p(-3, -5), p(0, -6), p(3, -5), p(5, -1.5f), p(5.5f, 3), p(7, 4.5f),
                       p(-7, 4.5f)}},
                    S{S::filled_circle, {p(0, 6.8f)}, 1.5f * z}};
        case 7:
            return {S{S::rect, {p(-8.5f, -6), p(8.5f, 6)}, 2 * z}, S{S::filled_rect, {p(1.5f, -3.8f), p(6.5f, -0.3f)}, 1 * z}};
        // An unlisted number still draws something: three lines.
        default:
            return {line(p(-7, -4.5f), p(7, -4.5f)), line(p(-7, 0), p(7, 0)), line(p(-7, 4.5f), p(2, 4.5f))};
    }
}

}  // namespace kestrin::ui::kit
