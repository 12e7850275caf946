#pragma once
// Drawing helpers the overlay page's files share (main thread, inside the page's frame). Private
// to core/ui/overlay.
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/settings/settings.h"
#include "core/ui/overlay/types.h"
#include "imgui.h"

struct ImGuiWindow;

namespace kestrin::ui::overlay {

// Draws an overlay at full size from `corner` (pixels) and, when it goes out of scope, scales
// all of it down about that corner by `scale`, cut to `clip`. Dear ImGui 1.86 has no transformed
// layers: the vertices and clip rectangles drawn meanwhile are moved, those of child windows
// begun inside included. Full-size widgets inside still sense the pointer where they would
// stand unscaled: the previews draw nothing that takes input.
class ScaledLayer {
public:
    ScaledLayer(Vec2 corner, float scale, const Rect& clip, Vec2 full_size);
    ~ScaledLayer();
    ScaledLayer(const ScaledLayer&) = delete;
    ScaledLayer& operator=(const ScaledLayer&) = delete;

private:
    void transform(ImDrawList* dl, int vtx_from, int cmd_from, int cmd_to) const;

    Vec2 corner_;
    float scale_;
    Rect clip_;
    ImGuiWindow* window_ = nullptr;
    int vtx_start_ = 0;
    int cmd_start_ = 0;
    std::size_t children_start_ = 0;
};

// The simulator's screen: sky, grass, border and the "PREVIEW" label (at the right when asked).
void screen_picture(const Rect& r, bool label_right);
// A line of text centred on the preview ("Overlay off", "Nothing to show now").
void preview_notice(const Rect& r, std::string_view text);

// The look of the editors' controls: rows 34 points high, 12 points between controls and 7
// between rows, buttons padded 14 × 8, control fill (34,51,90) with a (43,61,99) border at rest,
// (42,63,108) with an accent border while hovered; text fields on the panel colour; radius 5.
class ControlLook {
public:
    ControlLook();
    ~ControlLook();
    ControlLook(const ControlLook&) = delete;
    ControlLook& operator=(const ControlLook&) = delete;
};

// The row "Background": 70 %, 85 %, Solid.
void opacity_row(float& opacity);
// The row "Position": the spot picker (a click clears the hand-placed spot) and the move control.
void position_row(settings::OverlayPos& pos, std::optional<settings::Pair>& spot, std::string_view caption,
                  std::optional<Moving>& moving, OverlayWindow window);

using kit::tooltip;
// The hand cursor and a hover text while the last item is hovered.
void hover_hint(std::string_view text);

}  // namespace kestrin::ui::overlay
