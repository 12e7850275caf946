#pragma once
// Overlay kinds: how other parts of the application add overlay windows of their own. A kind
// names itself, says how large its content is now (or that it has nothing to show) and draws it.
// Which kinds are shown, and where, is kept per kind id in the settings' `extension_overlays`.
//
// The registry is one process-wide list in registration order behind a reader-writer lock; the
// application object copies it when it is created, so kinds are registered at start-up, before
// the window opens. Kinds live for the whole run and are called on the main thread only.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/ui/overlay/types.h"

namespace kestrin::ui::overlay::extension {

class OverlayKind {
public:
    virtual ~OverlayKind() = default;
    // Stable id: names the kind's entry in `extension_overlays` and ends its window title
    // ("gapping-session").
    virtual std::string_view id() const = 0;
    // Display name, translated ("Gapping session"); the overlay page shows it upper-cased.
    virtual std::string_view name() const = 0;
    // Short form, translated ("Gapping"), for compact tabs.
    virtual std::string_view short_label() const = 0;
    // Size of the content now, in points; none: nothing to show, the window is not shown.
    // Asked once a frame before any window is drawn; it may measure text with the kit's fonts.
    virtual std::optional<Vec2> size() = 0;
    // Draws the content into `content` (pixels of the current ImGui window, which is the
    // overlay window; the window adds a 2-point margin round it).
    virtual void ui(const Rect& content) = 0;
};

using KindRef = std::shared_ptr<OverlayKind>;

// Adds the kind unless a kind with the same id (byte for byte) is registered: the first wins.
// Safe from any thread.
void register_overlay_kind(KindRef kind);

// A copy of the registry, in registration order.
std::vector<KindRef> overlay_kinds();

}  // namespace kestrin::ui::overlay::extension
