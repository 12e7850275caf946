// Window sizes, zoom and size saving of the main window.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "core/ui/ui.h"

namespace kestrin::ui {

// Works out the main window's sizes and zoom in two modes. With a usable interface scale, the zoom
// is that scale and the window may have any shape above its minimum; without one, the zoom follows
// the window's size and the base aspect is kept. The functions here hold no state, except that
// SizeSaver::step, called again and again with the current time, remembers since when the size has
// differed from the saved one.
float round_half_away(float v) { return std::round(v); }

std::optional<float> interface_scale(std::optional<float> ui_scale) {
    // An unusable scale is treated as none, which means automatic; the functions that choose a
    // mode pass their value through here first.
    if (ui_scale && !settings::usable_ui_scale(*ui_scale)) return std::nullopt;
    return ui_scale;
}

Size minimum_size(std::optional<float> ui_scale, std::optional<Size> room) {
    const float s = interface_scale(ui_scale).value_or(1.0f);
    Size min{BASE.w * s, BASE.h * s};
    // A screen smaller than the scaled base lowers the minimum to fit it; a room under one pixel
    // either way is ignored.
    if (room && room->w >= 1 && room->h >= 1) min = {std::min(min.w, room->w), std::min(min.h, room->h)};
    return min;
}

bool below_minimum(Size current, Size min) {
    // Compared with the rounded minimum: for 700.4 a window of 700 is not too small.
    return current.w < round_half_away(min.w) || current.h < round_half_away(min.h);
}

InitialSize initial_size(std::optional<float> ui_scale, std::optional<settings::Pair> window_size) {
    ui_scale = interface_scale(ui_scale);
    const Size min = minimum_size(ui_scale);
    if (ui_scale) {
        if (!window_size) return {min, min};
        return {{std::max((*window_size)[0], min.w), std::max((*window_size)[1], min.h)}, min};
    }
    if (window_size) {
        // The saved height is not used: the automatic scale keeps the base aspect. A saved width
        // below the base (a hand-edited or damaged file) opens at the base.
        const float w = std::max((*window_size)[0], BASE.w);
        return {{w, round_half_away(static_cast<float>(static_cast<double>(w) * BASE.h / BASE.w))}, min};
    }
    return {BASE, BASE};
}

float auto_zoom(Size content) {
    // The tighter side decides, and the zoom never falls below 1: content 1.5 times the base width
    // but 1.2 times its height gives 1.2.
    const double fit = std::max(std::min(static_cast<double>(content.w) / BASE.w, static_cast<double>(content.h) / BASE.h), 1.0);
    // The small addend keeps exact hundredths (1.2 × 100) from truncating to the one below.
    return static_cast<float>(std::floor(fit * 100.0 + 1e-6) / 100.0);
}

std::optional<float> zoom_change(std::optional<float> ui_scale, Size content, float zoom) {
    ui_scale = interface_scale(ui_scale);
    const float target = ui_scale ? *ui_scale : auto_zoom(content);
    if (std::fabs(target - zoom) < 0.01f) return std::nullopt;
    return target;
}

bool scale_changed(const ScaleSeen& seen, std::optional<float> ui_scale) {
    // The first sight of a scale is no change.
    if (seen.kind == ScaleSeen::Kind::NotYet) return false;
    return !(seen == ScaleSeen::of(ui_scale));
}

Resize resize_for_scale(std::optional<float> ui_scale, Size current, float zoom, std::optional<Size> room) {
    ui_scale = interface_scale(ui_scale);
    // An unknown room is infinite, so the limits below have no effect.
    const Size r = room.value_or(Size{INFINITY, INFINITY});
    const Size min = minimum_size(ui_scale, room);
    if (ui_scale) {
        const float s = *ui_scale;
        // Keeps the content's share of the window: 1000 wide at zoom 1 becomes 1500 at scale 1.5,
        // cut to the room. The minimum is applied last.
        return {{std::max(std::min(current.w * s / zoom, r.w), min.w), std::max(std::min(current.h * s / zoom, r.h), min.h)},
                min};
    }
    // The third limit is the width at which the height, derived from it by the base aspect, just
    // fits the room.
    const float width = round_half_away(std::max(std::min({BASE.w * zoom, r.w, r.h * BASE.w / BASE.h}), min.w));
    return {{width, round_half_away(width * BASE.h / BASE.w)}, min};
}

std::string resize_log_line(std::optional<float> ui_scale, Size current, Size next, std::optional<Size> room) {
    const std::string scale = ui_scale ? fmt::format("{:.0f} %", *ui_scale * 100.0f) : std::string("auto");
    const std::string where = room ? fmt::format("{:.0f}×{:.0f}", room->w, room->h) : std::string("unknown");
    return fmt::format("Interface size {}: window {:.0f}×{:.0f} → {:.0f}×{:.0f} (screen room {})", scale, current.w,
                       current.h, next.w, next.h, where);
}

std::optional<settings::Pair> SizeSaver::step(Size current, Size min, const std::optional<settings::Pair>& saved,
                                              clock::Instant now) {
    // A window below its minimum (where no window manager keeps it there) is never saved, so the
    // next start does not open that small.
    if (below_minimum(current, min)) {
        differs_since.reset();
        return std::nullopt;
    }
    const settings::Pair size{round_half_away(current.w), round_half_away(current.h)};
    if (saved == size) {
        differs_since.reset();
        return std::nullopt;
    }
    // The clock starts at the first difference and does not restart when the size changes again,
    // so a long resize yields a size about once a second.
    if (!differs_since) differs_since = now;
    if (now - *differs_since < std::chrono::seconds(1)) return std::nullopt;
    differs_since.reset();
    return size;
}

}  // namespace kestrin::ui
