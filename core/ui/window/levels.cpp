// The window layer's decisions: screens, geometry and the overlay level, free of platform calls.
#include "core/ui/window/window.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace kestrin::ui::mac {

namespace {

// Left and bottom edges belong to the rectangle, right and top do not (y grows downwards).
bool contains(const Rect& r, Point p) {
    // With a screen at y 0 and height 1080 above one at y 1080, a point at y 1080 belongs to the
    // upper screen alone, and y 0 to neither.
    return p.x >= r.x && p.x < r.x + r.w && p.y > r.y && p.y <= r.y + r.h;
}

double overlap(const Rect& a, const Rect& b) {
    double w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    double h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    // Both sides are tested because two negative gaps would multiply into a positive area for
    // rectangles that lie apart diagonally.
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

bool is_simulator_owner(std::string_view owner) {
    static constexpr std::string_view prefix = "gsp";
    if (owner.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(owner[i])) != prefix[i]) return false;
    return true;
}

std::optional<std::size_t> screen_index_at(const std::vector<Screen>& screens, Point p) {
    for (std::size_t i = 0; i < screens.size(); ++i)
        if (contains(screens[i].frame, p)) return i;
    return std::nullopt;
}

std::optional<std::size_t> screen_of(const std::vector<Screen>& screens, Rect r) {
    if (auto i = screen_index_at(screens, {r.x + r.w / 2, r.y + r.h / 2})) return i;
    std::optional<std::size_t> best;
    // Starting at zero with a strict comparison means a rectangle touching no screen gets none,
    // and equal overlaps go to the earlier screen.
    double best_area = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        double a = overlap(screens[i].frame, r);
        if (a > best_area) best_area = a, best = i;
    }
    return best;
}

std::optional<std::size_t> app_screen_index(const std::vector<Screen>& screens,
                                            std::optional<Point> simulator_point,
                                            std::optional<std::size_t> main_window_screen) {
    if (screens.empty()) return std::nullopt;
    // A remembered point may lie on no current screen; the choice then falls through to the main
    // window's screen.
    if (simulator_point)
        if (auto i = screen_index_at(screens, *simulator_point)) return i;
    if (main_window_screen && *main_window_screen < screens.size()) return main_window_screen;
    return 0;
}

Room room_of(const Screen& s) {
    Room r;
    r.min_x = static_cast<float>(s.visible.x - s.frame.x);
    r.min_y = static_cast<float>(s.visible.y - s.frame.y);
    r.max_x = r.min_x + static_cast<float>(s.visible.w);
    r.max_y = r.min_y + static_cast<float>(s.visible.h);
    return r;
}

bool frame_moved(Rect a, Rect b) {
    // The differences add up: 0.2 on each of the four values makes 0.8 and counts as moved, though
    // no single one exceeds the limit.
    return std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.w - b.w) + std::abs(a.h - b.h) > 0.5;
}

Rect whole_pixels(Rect r) {
    // Position and size are rounded separately, so x 10.5 with width 10.5 becomes 11 and 11, a
    // right edge of 22 rather than 21.
    const auto whole = [](double v) { return static_cast<double>(std::lround(v)); };
    return {whole(r.x), whole(r.y), whole(r.w), whole(r.h)};
}

Point content_room_of(const Screen& s, Extents d) {
    return {s.visible.w - (d.left + d.right), s.visible.h - (d.top + d.bottom)};
}

Rect fit_content(Rect content, Extents d, double w, double h, std::optional<Rect> visible) {
    // Work on the decorated frame, so the title bar stays reachable.
    Rect f{content.x - d.left, content.y - d.top, w + d.left + d.right, h + d.top + d.bottom};
    if (visible) {
        const Rect& v = *visible;
        // The far edge is corrected before the near one, so the near one wins. With a visible area
        // from 25 to 900 and a framed height of 1000, y first becomes -100, then 25.
        if (f.y + f.h > v.y + v.h) f.y = v.y + v.h - f.h;
        if (f.y < v.y) f.y = v.y;
        if (f.x + f.w > v.x + v.w) f.x = v.x + v.w - f.w;
        if (f.x < v.x) f.x = v.x;
    }
    // Takes the decorations off again; the requested size is returned even when it exceeds the
    // visible area.
    return {f.x + d.left, f.y + d.top, w, h};
}

std::optional<OnScreenWindow> find_simulator_window(const std::vector<OnScreenWindow>& windows) {
    for (const auto& w : windows)
        if (is_simulator_owner(w.owner)) return w;
    return std::nullopt;
}

LevelDecision decide_level(const LevelInputs& in) {
    LevelDecision out{0, in.simulator_point};
    // Decided before the lists are looked at, so level_pass can leave them empty while pinned.
    if (in.pinned) {
        out.state = 1;
        return out;
    }
    bool own_front = in.front && in.front->own;
    bool simulator_front = in.front && is_simulator_owner(in.front->name);
    const auto& list = in.windows;

    // The simulator's point outlives its window: a hidden simulator still owns its screen.
    if (auto w = find_simulator_window(list); w && w->centre) out.simulator_point = w->centre;
    std::optional<std::size_t> simulator_screen;
    if (out.simulator_point) simulator_screen = screen_index_at(in.screens, *out.simulator_point);

    // Whether the simulator's window is the top one on its screen.
    auto screen_check = [&](int fallback) {
        // Without a known simulator screen the caller's fallback stands. Otherwise the frontmost
        // window centred on that screen decides alone, and windows without a centre are skipped.
        if (!simulator_screen) return fallback;
        const Rect& frame = in.screens[*simulator_screen].frame;
        for (const auto& w : list)
            if (w.centre && contains(frame, *w.centre)) return is_simulator_owner(w.owner) ? 1 : fallback;
        return fallback;
    };

    if (own_front) {
        // Our application in front normally gives 0. When the main window is missing or centred
        // off the simulator's screen, the simulator may still be top there, which gives 1.
        bool main_elsewhere =
            !in.main_window_found ||
            (simulator_screen && (!in.main_centre || !contains(in.screens[*simulator_screen].frame, *in.main_centre)));
        out.state = main_elsewhere ? screen_check(0) : 0;
    } else if (simulator_front) {
        out.state = 1;
    } else if (list.empty()) {
        out.state = 2;
    } else if (simulator_screen) {
        out.state = screen_check(2);
    } else {
        // The empty-list branch above must stay ahead of this one, since front() on an empty
        // vector is undefined.
        out.state = is_simulator_owner(list.front().owner) ? 1 : 2;
    }
    return out;
}

LevelTarget level_target(int state, bool changed, std::optional<std::int64_t> simulator_window, bool any_visible) {
    if (state == 1) return {LEVEL_FLOATING, 1, Order::front, 0};
    // On leaving state 1 with the simulator still on screen, the overlays stay visible, stacked
    // just above its window; without one, the next line hides them.
    if (simulator_window && changed) return {LEVEL_NORMAL, 1, Order::above_simulator, *simulator_window};
    if (changed) return {LEVEL_NORMAL, 0, Order::none, 0};
    // A pass without a change keeps the present visibility: if one overlay is at alpha 1 and a new
    // one at 0, the target is 1 for both.
    return {LEVEL_NORMAL, any_visible ? 1.0 : 0.0, Order::none, 0};
}

bool needs_apply(bool changed, int level, double alpha, const LevelTarget& t) {
    // The stacking order is not compared below, so a change has to apply even when level and alpha
    // already match.
    if (changed) return true;
    return level != t.level || std::abs(alpha - t.alpha) > std::numeric_limits<double>::epsilon();
}

}  // namespace kestrin::ui::mac
