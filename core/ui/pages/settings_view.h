#pragma once
// What the settings page computes, apart from drawing it: unsaved changes, SAVE and the
// shots-view reset with their status messages, the interface scale saved on the spot, the
// launcher search and chooser results, and the texts of the launcher box, the device line, the
// version line and the language choices.
//
// The page edits the working copy `working`; `saved` is what the settings file holds. SAVE
// makes the saved copy the working copy only after the file was written, so a failed write
// keeps the edits and SAVE can be tried again.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/settings.h"
#include "core/ui/pages/cards.h"
#include "core/ui/pages/platform.h"
#include "core/update/update.h"

namespace kestrin::ui {

// The footer's status line and whether it stays visible over "Unsaved changes".
struct SettingsStatus {
    std::optional<std::string> message;  // translated, as shown
    bool sticky = false;                 // set after a failed SAVE
    bool operator==(const SettingsStatus&) const = default;
};

// True when the address differs (bytes) or the ball distance differs by more than the 32-bit
// float epsilon: those apply only after the next start.
bool restart_note(const settings::Settings& saved, const settings::Settings& working);

// The copies differ in any field; else a plugged-in card reports changes (asked in order,
// stopping at the first yes).
bool unsaved_changes(const settings::Settings& saved, const settings::Settings& working, const SettingsCards& cards);

// SAVE. When the copies differ, the working copy is written; only after the write succeeded
// does it become the saved copy and the interface language switch to it. A failure is logged as
// "Could not save the settings: {}" and leaves both copies as they were. Then the cards with
// changes are saved. The status becomes "Saved." (or the restart note), or, sticky,
// "Saving failed: {e}" with the settings error, else the first card error. When nothing was
// written at all (no difference, no card with changes) the status stays as it was.
void save_settings(settings::Settings& saved, settings::Settings& working, const SettingsCards& cards,
                   SettingsStatus& status);

// RESET SHOTS VIEW is enabled while the saved explorer pages differ from the defaults.
bool reset_enabled(const settings::Settings& saved);
// The confirmed reset: both copies get the default explorer pages and the saved copy is
// written. "Shots view reset.", or on failure the logged error and "Saving failed: {e}"
// (not sticky).
void reset_shots_view(settings::Settings& saved, settings::Settings& working, SettingsStatus& status);

// The interface scale applies at once: both copies take it, then the saved copy is written. A
// failure is logged as "Could not save the settings: {}" and returned.
std::expected<void, std::string> save_ui_scale(settings::Settings& saved, settings::Settings& working,
                                               std::optional<float> scale);

// The footer's text: "Unsaved changes" while there are some and the message is not sticky,
// else the message, else nothing.
std::string status_line(bool unsaved, const SettingsStatus& status);

// "Find": the best launcher found becomes the working copy's; none found sets the message
// "No GSPro launcher found under ~/Applications/CrossOver." (not sticky).
void apply_found_launchers(settings::Settings& working, SettingsStatus& status,
                           const std::vector<std::filesystem::path>& found);

// "Choose …": a chosen path becomes the working copy's launcher; a cancel changes nothing; a
// dialog that could not be shown is logged as "Could not show the file dialog: {}".
void apply_chosen_launcher(settings::Settings& working, const platform::Chosen& chosen);

// The hover text of the notifications' Test button (English): where to look on this desktop
// when no notification appears.
std::string_view notification_test_hint();

// The launcher box: the path with the home folder as "~", or "– not selected –".
std::string launcher_box_text(const std::optional<std::filesystem::path>& path);

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb RED{239, 91, 91};
inline constexpr Rgb AMBER{242, 179, 61};
inline constexpr Rgb GREEN{61, 220, 106};

// The R10 card's device line: its text, dot colour and (with a device) the whole name on hover.
struct DeviceLine {
    std::string text;
    Rgb dot;
    std::optional<std::string> hover;
    bool operator==(const DeviceLine&) const = default;
};
// "Approach R10 · {first 8 characters}" and " · Battery {n} %" when the level is known; green
// when ready (code 2), else amber. "Not connected" in red without a device.
DeviceLine device_line(const std::optional<std::string>& device, std::optional<uint8_t> battery, uint8_t r10_code);

// The version line on the notifications card: "Installed: {v}", then " · " and the check's
// state; the hover adds the failure text after a failed check.
struct VersionLine {
    std::string text;
    std::string hover;
    bool operator==(const VersionLine&) const = default;
};
VersionLine version_line(std::string_view installed, const std::optional<update::CheckStatus>& status,
                         const std::optional<std::string>& release_version);

// The language drop-down's entries: "system", then every listed language, each with its label.
struct LanguageChoice {
    std::string code;
    std::string label;
    bool operator==(const LanguageChoice&) const = default;
};
std::vector<LanguageChoice> language_choices();

}  // namespace kestrin::ui
