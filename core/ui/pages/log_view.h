#pragma once
// What the log page computes, apart from drawing it: the text COPY LOG puts on the clipboard,
// the two-second "Copied" confirmation, the copy button's width and the debug switch.
#include <atomic>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/clock/clock.h"
#include "core/settings/settings.h"

namespace kestrin::ui {

// The platform named in the copied log's first line.
#if defined(__APPLE__)
inline constexpr std::string_view PLATFORM = "macos";
#else
inline constexpr std::string_view PLATFORM = "linux";
#endif

// "Kestrin Connect {version} ({platform})", a line feed, then the lines joined by line feeds
// (none after the last).
std::string copied_log_text(std::string_view version, std::span<const std::string> lines);

// How long "Copied" shows after a click.
inline constexpr clock::Duration COPIED_FOR = std::chrono::seconds(2);
// The time "Copied" still shows (a clock that went back counts as no time passed), or none once
// the two seconds are over, which also clears `copied_at`.
std::optional<clock::Duration> copied_remaining(std::optional<clock::Instant>& copied_at, clock::Instant now);

// The copy button's width in points for its caption's width: caption + 40, at least 120.
float copy_button_width(float caption_width);

// The debug switch changed: the simulator link's flag follows at once, both settings copies take
// the value and the saved copy is written. A failed write is logged as
// "Could not save the settings: {}" and returned; the value stays in force for this run.
std::expected<void, std::string> set_debug(settings::Settings& saved, settings::Settings& working, bool on,
                                           std::atomic<bool>& flag);

// Where COPY LOG puts its text: the system clipboard through the window toolkit; tests record it.
using Clipboard = std::function<void(std::string_view text)>;

}  // namespace kestrin::ui
