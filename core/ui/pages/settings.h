#pragma once
// The settings page: four fixed cards (GSPRO, DISPLAY, R10, NOTIFICATIONS & UPDATES) and the
// plugged-in cards in a scroll area, and a footer with RESET SHOTS VIEW, the status line and
// SAVE. Most controls edit the working copy; SAVE writes it. The interface scale, the
// notifications switch, Test, Update and the reset act at once.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/i18n/i18n.h"
#include "core/ui/page/page.h"
#include "core/ui/pages/cards.h"
#include "core/ui/pages/platform.h"
#include "core/ui/pages/settings_view.h"
#include "imgui.h"

namespace kestrin::ui {

class SettingsPage final : public page::Page {
public:
    // The room the main window can take on its screen (pixels), when known.
    using Room = std::function<std::optional<ImVec2>()>;

    // The launcher chooser is asked on a thread of its own and may outlive the page: shared with it.
    SettingsPage(SettingsCards cards, Room room,
                 std::shared_ptr<platform::LauncherChooser> chooser = std::make_shared<platform::ZenityChooser>());

    std::string id() const override { return "settings"; }
    std::string label() const override;
    void ui(page::PageContext& context) override;

    SettingsCards cards;
    SettingsStatus status;
    bool confirm_reset = false;
    Room room;
    std::shared_ptr<platform::LauncherChooser> chooser;
    platform::PendingDialog choosing;  // "Choose …" while its dialog is open
};

// The scroll area's content: the four cards, the version line and the plugged-in cards.
void settings_cards(SettingsPage& page, page::PageContext& context);
// The entries of the language drop-down; choosing one sets `language`.
void language_choice(i18n::Language& language);

}  // namespace kestrin::ui
