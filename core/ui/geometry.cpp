// Window sizes, zoom and size saving of the main window.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "core/ui/ui.h"

namespace kestrin::ui {

float round_half_away(float v) { return std::round(v); }

InitialSize initial_size(std::optional<float> ui_scale, std::optional<settings::Pair> window_size) {
    if (ui_scale) {
        const float s = *ui_scale;
        const Size min{BASE.w * s, BASE.h * s};
        if (!window_size) return {min, min};
        return {{std::max((*window_size)[0], min.w), std::max((*window_size)[1], min.h)}, min};
    }
    if (window_size) {
        const float w = (*window_size)[0];
        // The saved height is not used: the automatic scale keeps the base aspect.
        return {{w, round_half_away(static_cast<float>(static_cast<double>(w) * BASE.h / BASE.w))}, BASE};
    }
    return {BASE, BASE};
}

float auto_zoom(Size content) {
    const double fit = std::max(std::min(static_cast<double>(content.w) / BASE.w, static_cast<double>(content.h) / BASE.h), 1.0);
    // The small addend keeps exact hundredths (1.2 × 100) from truncating to the one below.
    return static_cast<float>(std::floor(fit * 100.0 + 1e-6) / 100.0);
}

std::optional<float> zoom_change(std::optional<float> ui_scale, Size content, float zoom) {
    const float target = ui_scale ? *ui_scale : auto_zoom(content);
    if (std::fabs(target - zoom) < 0.01f) return std::nullopt;
    return target;
}

bool scale_changed(const ScaleSeen& seen, std::optional<float> ui_scale) {
    if (seen.kind == ScaleSeen::Kind::NotYet) return false;
    return !(seen == ScaleSeen::of(ui_scale));
}

Resize resize_for_scale(std::optional<float> ui_scale, Size current, float zoom, std::optional<Size> room) {
    const Size r = room.value_or(Size{INFINITY, INFINITY});
    if (ui_scale) {
        const float s = *ui_scale;
        const Size min{BASE.w * s, BASE.h * s};
        return {{std::max(std::min(current.w * s / zoom, r.w), min.w), std::max(std::min(current.h * s / zoom, r.h), min.h)},
                min};
    }
    const float width = round_half_away(std::max(std::min({BASE.w * zoom, r.w, r.h * BASE.w / BASE.h}), BASE.w));
    return {{width, round_half_away(width * BASE.h / BASE.w)}, BASE};
}

std::string resize_log_line(std::optional<float> ui_scale, Size current, Size next, std::optional<Size> room) {
    const std::string scale = ui_scale ? fmt::format("{:.0f} %", *ui_scale * 100.0f) : std::string("auto");
    const std::string where = room ? fmt::format("{:.0f}×{:.0f}", room->w, room->h) : std::string("unknown");
    return fmt::format("Interface size {}: window {:.0f}×{:.0f} → {:.0f}×{:.0f} (screen room {})", scale, current.w,
                       current.h, next.w, next.h, where);
}

std::optional<settings::Pair> SizeSaver::step(Size current, const std::optional<settings::Pair>& saved,
                                              clock::Instant now) {
    const settings::Pair size{round_half_away(current.w), round_half_away(current.h)};
    if (saved == size) {
        differs_since.reset();
        return std::nullopt;
    }
    if (!differs_since) differs_since = now;
    if (now - *differs_since < std::chrono::seconds(1)) return std::nullopt;
    differs_since.reset();
    return size;
}

}  // namespace kestrin::ui
