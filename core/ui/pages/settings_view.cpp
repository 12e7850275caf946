// The settings page's view-model: outcomes of its actions and the texts it shows.
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "core/i18n/i18n.h"
#include "core/log/log.h"
#include "core/num/num.h"
#include "core/text/texts.h"
#include "core/ui/pages/settings_view.h"

namespace kestrin::ui {
namespace {

void log_save_failure(const std::string& error) { log::info(fmt::format("Could not save the settings: {}", error)); }

// The error in the interface language where it has a translation (a fixed reason, a system text).
std::string saving_failed(std::string_view error) { return i18n::fill(i18n::tr("Saving failed: {e}"), "{e}", i18n::tr(error)); }

// The first n characters (code points) of a UTF-8 text.
std::string first_chars(std::string_view text, size_t n) {
    // Each outer step takes one lead byte, and the inner loop then takes the continuation bytes
    // (10xxxxxx) that belong to it, so no character is cut in half. For "aéb" and n = 2 the
    // position goes to 1, then to 3, and the result is "aé". A shorter text is returned whole.
    size_t at = 0;
    for (size_t count = 0; at < text.size() && count < n; ++count) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return std::string(text.substr(0, at));
}

}  // namespace

bool restart_note(const settings::Settings& saved, const settings::Settings& working) {
    // The distance is a float, so a difference within rounding noise (about 0.00000012) is
    // ignored, while a change from 2.10 to 2.15 counts.
    return saved.gspro_addr != working.gspro_addr ||
           std::fabs(saved.tee_distance - working.tee_distance) > std::numeric_limits<float>::epsilon();
}

bool unsaved_changes(const settings::Settings& saved, const settings::Settings& working, const SettingsCards& cards) {
    if (saved != working) return true;
    for (const auto& card : cards)
        if (card->has_changes()) return true;
    return false;
}

void save_settings(settings::Settings& saved, settings::Settings& working, const SettingsCards& cards,
                   SettingsStatus& status) {
    // Has to be worked out before the write: once the saved copy equals the working copy, there is
    // no difference left to tell whether a restart is needed.
    const bool note = restart_note(saved, working);
    bool wrote = false;
    std::optional<std::string> settings_error;
    if (saved != working) {
        if (auto r = working.save()) {
            saved = working;
            // Switched before the status text is built below, so the message already appears in
            // the newly saved language.
            i18n::set(saved.language);
            wrote = true;
        } else {
            log_save_failure(r.error());
            settings_error = r.error();
        }
    }
    // Asked before the cards are saved, since saving may clear their changes. The result decides
    // below whether there was anything to report.
    bool cards_changed = false;
    for (const auto& card : cards) cards_changed = cards_changed || card->has_changes();
    // Runs even when the settings could not be written, so one failure does not hold back the
    // other part.
    const std::optional<std::string> card_error = save_extension_cards(cards);

    // One failure is enough for the failure message, even if the other part was saved. With two
    // errors, the settings error is shown and the card error is not.
    if (settings_error || card_error) {
        status.sticky = true;
        status.message = saving_failed(settings_error ? *settings_error : *card_error);
        return;
    }
    if (!wrote && !cards_changed) return;
    status.sticky = false;
    status.message = std::string(note ? i18n::tr("Saved. Address and distance apply after the next start.")
                                      : i18n::tr("Saved."));
}

bool reset_enabled(const settings::Settings& saved) { return saved.explorer != settings::Explorer::defaults(); }

void reset_shots_view(settings::Settings& saved, settings::Settings& working, SettingsStatus& status) {
    status.sticky = false;
    // Both copies are reset, so the reset itself does not count as an unsaved change, and a later
    // SAVE does not bring the old pages back.
    saved.explorer = settings::Explorer::defaults();
    working.explorer = settings::Explorer::defaults();
    // Writes the saved copy, not the working one, so other edits that still wait for SAVE stay out
    // of the file.
    if (auto r = saved.save()) {
        status.message = std::string(i18n::tr("Shots view reset."));
    } else {
        log_save_failure(r.error());
        status.message = saving_failed(r.error());
    }
}

std::expected<void, std::string> save_ui_scale(settings::Settings& saved, settings::Settings& working,
                                               std::optional<float> scale) {
    saved.ui_scale = scale;
    working.ui_scale = scale;
    // The saved copy is written here as well, which keeps pending edits on the page out of the
    // file.
    auto r = saved.save();
    if (!r) log_save_failure(r.error());
    return r;
}

std::string status_line(bool unsaved, const SettingsStatus& status) {
    // A failed SAVE leaves the copies different. Without the sticky flag its message would be
    // hidden at once by "Unsaved changes".
    if (unsaved && !status.sticky) return std::string(i18n::tr("Unsaved changes"));
    return status.message.value_or(std::string());
}

void apply_found_launchers(settings::Settings& working, SettingsStatus& status,
                           const std::vector<std::filesystem::path>& found) {
    if (!found.empty()) {
        // The order of the list decides, as only the first entry is used. An earlier status
        // message stays in place.
        working.launcher_path = found.front();
        return;
    }
    status.message = std::string(i18n::tr("No GSPro launcher found under ~/Applications/CrossOver."));
    status.sticky = false;
}

void apply_chosen_launcher(settings::Settings& working, const platform::Chosen& chosen) {
    if (!chosen) {
        log::info(fmt::format("Could not show the file dialog: {}", chosen.error()));
        return;
    }
    // There are two layers: the outer one tells whether the dialog worked, the inner one whether a
    // path was picked. The first star reaches the optional, the second the path.
    if (*chosen) working.launcher_path = **chosen;
}

std::string_view notification_test_hint() {
#if defined(__APPLE__)
    return "Sends a notification now. If none appears, allow notifications for Kestrin Connect in System Settings → "
           "Notifications.";
#else
    // The desktop's notification service over D-Bus shows them; the log tells when none answers.
    return "Sends a notification now. If none appears, check your desktop's notification settings (notifications "
           "allowed, Do Not Disturb off); the log says when no notification service answers.";
#endif
}

std::string launcher_box_text(const std::optional<std::filesystem::path>& path) {
    if (!path) return std::string(i18n::tr("– not selected –"));
    return log::redact_home(path->string(), log::home());
}

DeviceLine device_line(const std::optional<std::string>& device, std::optional<uint8_t> battery, uint8_t r10_code) {
    // Without a device, the battery level and the code are ignored, even if they still hold
    // values.
    if (!device) return {std::string(i18n::tr("Not connected")), RED, std::nullopt};
    // A device named "ABCDEFGHIJ" with battery 80 and code 2 gives "Approach R10 · ABCDEFGH ·
    // Battery 80 %" with a green dot, and the hover shows the full name.
    std::string text = fmt::format("Approach R10 {} {}", text::MIDDLE_DOT, first_chars(*device, 8));
    if (battery) text += fmt::format(" {} {} {} %", text::MIDDLE_DOT, i18n::tr("Battery"), numtext::plain(*battery));
    return {std::move(text), r10_code == 2 ? GREEN : AMBER, *device};
}

VersionLine version_line(std::string_view installed, const std::optional<update::CheckStatus>& status,
                         const std::optional<std::string>& release_version) {
    const std::string head = i18n::fill(i18n::tr("Installed: {v}"), "{v}", installed);
    // Before any check there is no state to add, so text and hover are both just the installed
    // version.
    if (!status) return {head, head};
    std::string state;
    switch (status->kind) {
        case update::CheckStatus::Kind::Checking: state = i18n::tr("checking …"); break;
        case update::CheckStatus::Kind::UpToDate: state = i18n::tr("up to date"); break;
        case update::CheckStatus::Kind::Available:
            state = i18n::fill(i18n::tr("update {v} available"), "{v}", release_version.value_or(std::string()));
            break;
        case update::CheckStatus::Kind::Failed: state = i18n::tr("check failed"); break;
    }
    std::string line = fmt::format("{} {} {}", head, text::MIDDLE_DOT, state);
    // Copied before the line is moved into the result. After a failed check the copy gets the
    // error as a further line, and the visible text stays short.
    std::string hover = line;
    if (status->kind == update::CheckStatus::Kind::Failed) hover += "\n" + status->error;
    return {std::move(line), std::move(hover)};
}

std::vector<LanguageChoice> language_choices() {
    std::vector<LanguageChoice> out;
    // A default-constructed Language stands for the system's choice and always becomes the first
    // entry.
    const i18n::Language system;
    out.push_back({system.text(), std::string(system.label())});
    for (const auto& lang : i18n::languages()) {
        const i18n::Language l(lang.code);
        // The code is taken from the Language object because language_choice compares it with
        // text() of the current language to mark the selected entry.
        out.push_back({l.text(), std::string(l.label())});
    }
    return out;
}

}  // namespace kestrin::ui
