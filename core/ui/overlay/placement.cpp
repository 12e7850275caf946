// Where overlay windows stand: the nine positions with their margins and stacking, hand-placed
// spots as fractions of the free room, moving a window by hand, and the overlay page's position
// controls.
#include <algorithm>
#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/log/log.h"
#include "core/ui/overlay/overlay.h"
#include "core/ui/window/window.h"
#include "imgui_internal.h"

namespace kestrin::ui::overlay {

using settings::OverlayPos;
using kit::tooltip;

namespace {

// Distance kept from the area's edges by the fixed positions only; a hand-placed spot may touch
// the edge. Added to the area's coordinates as it stands, without kit::pt.
constexpr float MARGIN = 14;
constexpr float STACK_GAP = 8;

float clamp01(float f) { return std::clamp(f, 0.0f, 1.0f); }


// Text of a face at a size in points; its extent in pixels.
ImVec2 text_extent(kit::Face face, float points, std::string_view text) {
    return kit::text_size(kit::font(face, points), kit::pt(points), text);
}
void text_at(ImDrawList* dl, kit::Face face, float points, ImVec2 top_left, ImU32 c, std::string_view text) {
    // The end pointer is passed because a string_view need not end in a zero byte.
    dl->AddText(kit::font(face, points), kit::pt(points), top_left, c, text.data(), text.data() + text.size());
}

}  // namespace

// Gives the share of the free room that lies left of and above the window: 0 puts it at the left
// or top edge, 0.5 in the middle, 1 at the right or bottom. Off has no place, so callers must
// handle an empty result; place_overlay falls back to the top left.
std::optional<Vec2> anchor(OverlayPos pos) {
    switch (pos) {
        case OverlayPos::Off: return std::nullopt;
        case OverlayPos::TopLeft: return Vec2{0, 0};
        case OverlayPos::Top: return Vec2{0.5f, 0};
        case OverlayPos::TopRight: return Vec2{1, 0};
        case OverlayPos::Left: return Vec2{0, 0.5f};
        case OverlayPos::Right: return Vec2{1, 0.5f};
        case OverlayPos::BottomLeft: return Vec2{0, 1};
        case OverlayPos::Bottom: return Vec2{0.5f, 1};
        case OverlayPos::BottomRight: return Vec2{1, 1};
    }
    return std::nullopt;
}

std::string_view pos_label(OverlayPos pos) {
    switch (pos) {
        case OverlayPos::Off: return i18n::tr("No overlay");
        case OverlayPos::TopLeft: return i18n::tr("Top left");
        case OverlayPos::Top: return i18n::tr("Top");
        case OverlayPos::TopRight: return i18n::tr("Top right");
        case OverlayPos::Left: return i18n::tr("Left");
        case OverlayPos::Right: return i18n::tr("Right");
        case OverlayPos::BottomLeft: return i18n::tr("Bottom left");
        case OverlayPos::Bottom: return i18n::tr("Bottom");
        case OverlayPos::BottomRight: return i18n::tr("Bottom right");
    }
    return {};
}

// Returns the window's top-left corner. `placed` carries the last rectangle laid at each position
// from one call to the next, so the order of calls sets the order of the stack. A hand-placed
// window returns early: it neither stacks on others nor leaves a rectangle for them to stack on.
Vec2 place_overlay(Placed& placed, const Rect& area, OverlayPos pos, const std::optional<settings::Pair>& spot,
                   Vec2 size) {
    // Negative along an axis where the window is larger than the area, hence the limits to 0
    // below.
    const Vec2 room = area.size() - size;
    if (spot) {
        // The spot is a fraction of the free room, so it keeps its relative place when the area or
        // window changes size. With an area 1000 wide starting at 0 and a window 200 wide, 0.25
        // gives x = 0.25 * 800 = 200.
        return {area.min.x + clamp01((*spot)[0]) * std::max(room.x, 0.0f),
                area.min.y + clamp01((*spot)[1]) * std::max(room.y, 0.0f)};
    }
    const Vec2 a = anchor(pos).value_or(Vec2{});
    // Both margins come off the room before the anchor is applied. With an area 1000 wide from 0
    // and a window 200 wide, 772 remain: left gives 14, centre 400 and right 786, which leaves 14
    // at the far edge.
    float x = area.min.x + a.x * std::max(room.x - 2 * MARGIN, 0.0f) + MARGIN;
    float y = area.min.y + a.y * std::max(room.y - 2 * MARGIN, 0.0f) + MARGIN;
    // Stacking replaces only y; x still follows from this window's own width. On the bottom row, a
    // previous window starting at y = 900 puts one 100 high at 900 - 8 - 100 = 792.
    if (auto it = placed.find(pos); it != placed.end()) {
        // The bottom row grows upwards, every other row downwards.
        y = a.y < 1 ? it->second.max.y + STACK_GAP : it->second.min.y - STACK_GAP - size.y;
    }
    // Inside the area, also where stacking would push the window past its edge (it then covers
    // part of the one before) or the window is larger than the area (it then starts at its edge).
    x = std::clamp(x, area.min.x, std::max(area.min.x, area.max.x - size.x));
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    y = std::clamp(y, area.min.y, std::max(area.min.y, area.max.y - size.y));
    // Recorded after the clamping, so the next window stacks on where this one really stands. It
    // replaces the earlier rectangle, since only the latest one matters.
    placed[pos] = Rect{{x, y}, {x + size.x, y + size.y}};
    return {x, y};
}

// The largest factor that fits both axes without ever enlarging: 400 × 300 in a room of 200 × 200
// gives min(1, 0.5, 0.67) = 0.5.
float fit_factor(Vec2 size, Vec2 room) {
    // Written as a negated "greater than zero" so that NaN also ends here, along with empty sizes,
    // before any division.
    if (!(size.x > 0 && size.y > 0 && room.x > 0 && room.y > 0)) return 1;
    return std::min({1.0f, room.x / size.x, room.y / size.y});
}

// The inverse of the hand-placed branch of place_overlay: a window 200 wide dropped at x = 300 in
// an area 1000 wide starting at 100 gives 200 / 800 = 0.25. Drops outside the area are clamped to
// its edge, and an axis without free room gives 0 instead of dividing by it.
settings::Pair drop_fractions(const Rect& area, Vec2 size, Vec2 p) {
    const auto fraction = [](float at, float min, float room) { return room > 0 ? clamp01((at - min) / room) : 0.0f; };
    const Vec2 room = area.size() - size;
    return {fraction(p.x, area.min.x, room.x), fraction(p.y, area.min.y, room.y)};
}

// Writes the spot into both records but saves only `saved`, so a dragged window is kept at once
// while other edits in `working` stay out of the file. A failed save is only logged; both records
// keep the new spot in memory.
void store_spot(settings::Settings& working, settings::Settings& saved, const SpotOwner& owner, settings::Pair spot) {
    const auto write = [&](settings::Settings& s) {
        switch (owner.window.kind) {
            case OverlayWindow::Kind::Status: s.overlay_spot = spot; break;
            case OverlayWindow::Kind::Tile:
                // An index past the end is ignored. Extensions are found by id instead, and an id
                // without an entry likewise changes nothing.
                if (owner.window.index < s.tile_overlays.size()) s.tile_overlays[owner.window.index].spot = spot;
                break;
            case OverlayWindow::Kind::Extension:
                for (auto& entry : s.extension_overlays)
                    if (entry.id == owner.extension_id) {
                        entry.spot = spot;
                        break;
                    }
                break;
        }
        s.keep_arrangement();
    };
    write(working);
    write(saved);
    // The file holds the last-saved record; the working copy may hold edits not saved yet.
    if (auto r = saved.save(); !r) log::info(fmt::format("Could not save the settings: {}", r.error()));
}

// Called each frame while the window can be moved. During the drag the wanted position goes into
// `moving.at`; a value is returned only in the frame the button is released, which tells the
// caller the drop is final.
std::optional<Vec2> move_overlay(const Rect& content, Moving& moving, Vec2 window_pos) {
    ImGui::SetCursorScreenPos(ImVec2(content.min.x, content.min.y));
    // ImGui asserts on an invisible button without width or height, so empty content still gets
    // one pixel.
    ImGui::InvisibleButton("move-overlay", ImVec2(std::max(content.width(), 1.0f), std::max(content.height(), 1.0f)));
    const bool began = ImGui::IsItemActivated();
    const bool dragging = ImGui::IsItemActive();
    const bool ended = ImGui::IsItemDeactivated();
    const std::optional<mac::Point> native = mac::mouse_position();
    const auto native_vec = [&] { return Vec2{static_cast<float>(native->x), static_cast<float>(native->y)}; };

    if (began) {
        // `grab` is set even without a native pointer position, because its being set is what
        // marks a started drag in the test below.
        moving.grab = native ? native_vec() : Vec2{};
        moving.start = window_pos;
        moving.drag = {};
    } else if (dragging || ended) {
        // ImGui's pointer movement is in this window's pixels, which are screen points already
        // whatever the window's zoom.
        const ImVec2 delta = ImGui::GetIO().MouseDelta;
        // Summed in the release frame too, so the last movement counts. The sum is used only when
        // no native position is available.
        moving.drag = moving.drag + Vec2{delta.x, delta.y};
    }
    // Computed from the start of the drag and not step by step: grabbed at (500, 300) with the
    // window at (40, 60), a pointer at (530, 290) gives (70, 50).
    if ((dragging || ended) && moving.grab)
        moving.at = native ? moving.start + (native_vec() - *moving.grab) : moving.start + moving.drag;
    ImGui::SetMouseCursor(dragging ? ImGuiMouseCursor_ResizeAll : ImGuiMouseCursor_Hand);

    // The foreground list is drawn above all windows, so the outline and badge stay visible over
    // the overlay's own content.
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    dl->AddRect(ImVec2(content.min.x, content.min.y), ImVec2(content.max.x, content.max.y), ACCENT, kit::pt(8), 0,
                kit::pt(2));
    const std::string_view badge = i18n::tr("Drag to its place");
    const ImVec2 text = text_extent(kit::Face::body, 12, badge);
    const ImVec2 size(text.x + kit::pt(14), text.y + kit::pt(6));
    // Centres the badge across the content, with its middle 14 points below the top edge. The 14
    // and 6 points added to its size are the 7 and 3 points of padding on each side of the text.
    const ImVec2 min((content.min.x + content.max.x) / 2 - size.x / 2, content.min.y + kit::pt(14) - size.y / 2);
    dl->AddRectFilled(min, ImVec2(min.x + size.x, min.y + size.y), ACCENT, kit::pt(5));
    text_at(dl, kit::Face::body, 12, ImVec2(min.x + kit::pt(7), min.y + kit::pt(3)), WHITE, badge);

    // A press and release without movement also returns a position, the one the window started
    // from.
    if (ended) return moving.at.value_or(window_pos);
    return std::nullopt;
}

void move_row(OverlayPos pos, bool by_hand, std::string_view caption, std::optional<Moving>& moving,
              OverlayWindow window) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    // Reserves the whole row first, at the height of the spot picker; the texts are then drawn at
    // fixed offsets from its centre and do not move the layout.
    ImGui::Dummy(ImVec2(width, kit::pt(72)));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float centre = at.y + kit::pt(36);

    // Off takes precedence over a stored hand-placed spot, since nothing is shown then.
    const std::string_view first = by_hand && pos != OverlayPos::Off ? i18n::tr("Placed by hand") : pos_label(pos);
    kit::draw_text_centred_y(dl, kit::font(kit::Face::body, 14), kit::pt(14), ImVec2(at.x, centre - kit::pt(18)), WHITE,
                             first);
    kit::draw_text_centred_y(dl, kit::font(kit::Face::body, 12), kit::pt(12), ImVec2(at.x, centre + kit::pt(1)), MUTED,
                             caption);

    // One `moving` is shared by the rows, so the window must match too. Starting a move in another
    // row replaces it, and at most one window is being moved.
    const bool moved = moving && moving->window == window;
    const std::string_view action = moved ? i18n::tr("Done – drag it in GSPro") : i18n::tr("Move on screen");
    const ImVec2 top_left(at.x, centre + kit::pt(13));
    const ImVec2 extent = text_extent(kit::Face::body, 12.5f, action);
    // With the overlay off the action is plain muted text: no item is registered, so it cannot be
    // hovered or clicked.
    if (pos == OverlayPos::Off) {
        text_at(dl, kit::Face::body, 12.5f, top_left, MUTED, action);
        return;
    }
    const ImRect target(top_left, ImVec2(top_left.x + extent.x, top_left.y + extent.y));
    // Kind and index make the id differ between windows, so two rows in the same ImGui id scope do
    // not share their hover and press state.
    const ImGuiID id = ImGui::GetID(fmt::format("move-overlay/{}/{}", static_cast<int>(window.kind), window.index).c_str());
    ImGui::ItemSize(ImVec2(0, 0));
    bool hovered = false, held = false;
    // ItemAdd returns false for an item that is clipped away; the button logic is then skipped and
    // both flags stay false.
    const bool clicked = ImGui::ItemAdd(target, id) && ImGui::ButtonBehavior(target, id, &hovered, &held);
    ImU32 colour = moved ? kit::ACCENT_HOVER : kit::ICON_BLUE;
    if (hovered) {
        colour = WHITE;
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        tooltip(moved ? i18n::tr("Ends moving; the overlay stays where it is")
                      : i18n::tr("Makes the overlay grabbable: drag it to its place in GSPro and let go"));
    }
    text_at(dl, kit::Face::body, 12.5f, top_left, colour, action);
    if (clicked) {
        if (moved) moving.reset();
        else moving = Moving::of(window);
    }
}

// Returns true on any click, also on the cell already chosen, so the caller can drop a hand-placed
// spot even when `pos` stays the same.
bool spot_picker(OverlayPos& pos, bool by_hand) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size(kit::pt(128), kit::pt(72));
    ImGui::Dummy(size);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max(at.x + size.x, at.y + size.y);
    dl->AddRectFilled(at, max, PANEL, kit::pt(6));
    dl->AddRect(at, max, kit::FIELD_LINE, kit::pt(6), 0, kit::pt(2));

    const ImVec2 inner(at.x + kit::pt(10), at.y + kit::pt(7));
    // The cells divide what the padding leaves: (128 - 20) / 3 = 36 points wide and (72 - 14) / 3,
    // about 19.3, high.
    const float cw = (size.x - kit::pt(20)) / 3, ch = (size.y - kit::pt(14)) / 3;
    bool changed = false;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // The cells are stored row by row: row 1, column 2 is index 5.
            const OverlayPos value = PICKER_CELLS[static_cast<std::size_t>(row * 3 + col)];
            const ImVec2 cmin(inner.x + col * cw, inner.y + row * ch);
            const ImRect cell(cmin, ImVec2(cmin.x + cw, cmin.y + ch));
            const ImVec2 c = cell.GetCenter();
            const ImGuiID id = ImGui::GetID(fmt::format("overlay_pos/{}/{}", row, col).c_str());
            bool hovered = false, held = false;
            const bool clicked = ImGui::ItemAdd(cell, id) && ImGui::ButtonBehavior(cell, id, &hovered, &held);
            kit::report_access("selectable item", pos_label(value));
            // A hand-placed window stands at none of the fixed positions, so no marker is lit for
            // it; Off can still be current.
            const bool current = value == pos && (!by_hand || value == OverlayPos::Off);
            if (value == OverlayPos::Off) {
                const ImU32 colour = current ? WHITE : hovered ? FIGURE : MUTED;
                const std::string_view off = i18n::tr("OFF");
                const ImVec2 e = text_extent(kit::Face::body, 10, off);
                text_at(dl, kit::Face::body, 10, ImVec2(c.x - e.x / 2, c.y - e.y / 2), colour, off);
            } else {
                // Drawn before the marker so that it lies beneath it: 20 × 14 points behind 16 ×
                // 10 leaves a translucent rim of 2 points.
                if (current)
                    dl->AddRectFilled(ImVec2(c.x - kit::pt(10), c.y - kit::pt(7)), ImVec2(c.x + kit::pt(10), c.y + kit::pt(7)),
                                      kit::rgb(61, 111, 230, 89), kit::pt(3));
                const ImU32 marker = current ? ACCENT : hovered ? kit::SECONDARY_LINE : kit::FIELD_LINE;
                dl->AddRectFilled(ImVec2(c.x - kit::pt(8), c.y - kit::pt(5)), ImVec2(c.x + kit::pt(8), c.y + kit::pt(5)),
                                  marker, kit::pt(2));
            }
            if (hovered) {
                ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                tooltip(pos_label(value));
            }
            if (clicked) {
                // Takes effect in the middle of the loop: cells drawn later in this frame already
                // compare with the new value, earlier ones follow in the next frame.
                pos = value;
                changed = true;
            }
        }
    return changed;
}

}  // namespace kestrin::ui::overlay
