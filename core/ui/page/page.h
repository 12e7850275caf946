#pragma once
// The interface every page of the main window implements, and what a page is drawn with.
// Core pages are built by the application object; sections (pages of the training features)
// arrive through the program entry and sit after the core page their `after` names.
#include <optional>
#include <string>
#include <typeinfo>

#include "core/engine/engine.h"
#include "core/settings/settings.h"
#include "core/ui/overlay/extension.h"
#include "core/ui/overlay/types.h"

namespace kestrin::ui {
class App;
}

namespace kestrin::ui::explorer {
struct ExplorerState;  // core/ui/explorer/explorer.h
}  // namespace kestrin::ui::explorer

namespace kestrin::ui::page {

// Built anew for each frame from the application object.
struct PageContext {
    // The last-saved copy, what the settings file holds. A change saved at once goes into both
    // copies, then this one is saved.
    settings::Settings& saved;
    // The working copy the settings page edits; unsaved while it differs from `saved`.
    settings::Settings& settings;
    // The engine's link sender, for the test shot.
    const LinkSender& link;
    // The overlay window being moved by hand; a page starts and ends moves through it.
    std::optional<overlay::Moving>* moving = nullptr;
    // The application object.
    App* app = nullptr;
    // The registered overlay kinds, in registration order.
    const std::vector<overlay::extension::KindRef>* overlay_kinds = nullptr;
    // The shots explorer's state, kept by the application object so it outlives the page's
    // frames; none where no application object keeps one (the page then keeps its own).
    explorer::ExplorerState* explorer = nullptr;
};

class Page {
public:
    virtual ~Page() = default;
    // The implementing type, so a page can be recognised as its concrete type.
    virtual const std::type_info& type_id() const { return typeid(*this); }
    // Stable lower-case identifier ("play", "shots", …).
    virtual std::string id() const = 0;
    // Tab text, already translated.
    virtual std::string label() const = 0;
    // Short text shown after the label in the tab.
    virtual std::optional<std::string> badge() const { return std::nullopt; }
    // A reason: the tab is dimmed and shows it on hover; the page still opens.
    virtual std::optional<std::string> greyed() const { return std::nullopt; }
    // For a section: the id of the core page it follows.
    virtual std::optional<std::string> after() const { return std::nullopt; }
    // Draws the page body into the current ImGui layout area.
    virtual void ui(PageContext& context) = 0;
};

}  // namespace kestrin::ui::page
