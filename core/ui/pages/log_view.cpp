// The log page's view-model.
#include <algorithm>
#include <fmt/format.h>

#include "core/log/log.h"
#include "core/text/texts.h"
#include "core/ui/pages/log_view.h"

namespace kestrin::ui {

// Holds the log page's rules that need no window: building the copied text, timing the
// confirmation, sizing the button and applying the debug switch. The current time and the state to
// change come in as arguments, so nothing is kept here between calls.
std::string copied_log_text(std::string_view version, std::span<const std::string> lines) {
    std::string out = fmt::format("{} {} ({})\n", text::APP_NAME, version, PLATFORM);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

std::optional<clock::Duration> copied_remaining(std::optional<clock::Instant>& copied_at, clock::Instant now) {
    if (!copied_at) return std::nullopt;
    // Copied at 10.0 s, a now of 10.5 s leaves 1.5 s, and a now of 9.0 s still leaves the full 2
    // s.
    const clock::Duration elapsed = std::max(now - *copied_at, clock::Duration::zero());
    if (elapsed < COPIED_FOR) return COPIED_FOR - elapsed;
    copied_at.reset();
    return std::nullopt;
}

float copy_button_width(float caption_width) { return std::max(caption_width + 40.0f, 120.0f); }

std::expected<void, std::string> set_debug(settings::Settings& saved, settings::Settings& working, bool on,
                                           std::atomic<bool>& flag) {
    flag.store(on);
    saved.debug = on;
    working.debug = on;
    auto r = saved.save();
    if (!r) log::info(fmt::format("Could not save the settings: {}", r.error()));
    return r;
}

}  // namespace kestrin::ui
