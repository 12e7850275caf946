// A page of tiles: the tile frames with their title and header rows, the bodies, and in edit
// mode the kind and size choices, move and remove buttons, drag and drop and the "+" cell.
// Nothing here changes the pages: every change goes into the edit queue.
#include <algorithm>
#include <cmath>

#include "core/i18n/i18n.h"
#include "core/text/unicode.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/kit/kit.h"
#include "imgui_internal.h"

namespace kestrin::ui::explorer {

using kit::tooltip;
namespace {

using kit::pt;

// Draws one page of tiles from the caller's placements and turns what the user does into edits.
// For each tile draw_tiles paints the frame, fills the header row (the title and the kind's own
// header, or in edit mode the chooser and controls) and hands the rest to tile_body. It also notes
// each tile's screen rectangle, because the drag pass needs them all before it can tell which tile
// lies under the pointer. Edits name tiles by their index in this frame's list, so the list must
// not change while the queue is being filled. Tiles and placements run in parallel; a placement
// beyond the last tile is the "+" cell.
constexpr ImU32 TILE_FILL = kit::rgb(22, 33, 58);
constexpr ImU32 TILE_LINE = kit::rgb(34, 49, 79);
constexpr ImU32 EDIT_LINE = kit::rgb(61, 85, 133);
constexpr ImU32 RED = kit::rgb(239, 91, 91);
constexpr ImU32 DRAG_SHADE = kit::rgb(0, 0, 0, 110);
constexpr ImU32 DRAG_LABEL_FILL = kit::rgb(34, 51, 90);
constexpr float HEADER_H = 28;     // the header strip of a tile
constexpr float NARROW_BELOW = 230;  // a narrower tile has no move buttons


// The kind's name, then one space and its badge.
std::string kind_text(const TileKind& kind) {
    std::string text = kind.name();
    if (auto badge = kind.badge()) {
        text += ' ';
        text += *badge;
    }
    return text;
}

// Colours of the row widgets faded for a greyed kind.
struct Faded {
    bool on;
    explicit Faded(bool greyed) : on(greyed) {
        // Nothing is pushed for a kind that is not greyed; the destructor tests the same flag, so
        // pushes and pops stay balanced.
        if (!on) return;
        for (ImGuiCol c : {ImGuiCol_Text, ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive, ImGuiCol_Button,
                           ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive})
            ImGui::PushStyleColor(c, kit::fade(ImGui::GetColorU32(c), kit::DISABLED));
    }
    ~Faded() {
        // The count must equal the number of colours in the constructor's list, or ImGui's style
        // stack goes out of step.
        if (on) ImGui::PopStyleColor(7);
    }
};

// The tile's title in its header row: the name in upper case (and the badge), condensed 14 pt
// with 1.2 pt between letters.
void draw_title(ImDrawList* dl, ImVec2 left_centre, const std::string& title, std::optional<std::string_view> greyed) {
    ImFont* f = kit::font(kit::Face::cond, 14);
    const float size = pt(14);
    const ImU32 colour = greyed ? kit::fade(kit::LABEL_TEXT, kit::DISABLED) : kit::LABEL_TEXT;
    const float w = kit::spaced_width(f, size, title, pt(1.2f));
    // The condensed face sits high in its line box: like the shell's captions, its top goes a
    // quarter of its size above the middle.
    const ImVec2 at(left_centre.x, left_centre.y - size / 4);
    kit::draw_spaced(dl, f, size, at, colour, title, pt(1.2f));
    // Text on the draw list is no ImGui item, so the hover test uses the rectangle the title was
    // drawn in.
    if (greyed && ImGui::IsMouseHoveringRect(at, ImVec2(at.x + w, at.y + size))) tooltip(*greyed);
}

// The edit-mode kind chooser at the left of the header row.
void kind_chooser(size_t i, const settings::Tile& tile, float width_pt, float row_cy, float left, std::vector<Edit>& queue) {
    ImGui::PushID("tile-kind");
    ImGui::PushID(static_cast<int>(i));
    ImGui::SetCursorScreenPos(ImVec2(left, row_cy - ImGui::GetFrameHeight() / 2));
    ImGui::SetNextItemWidth(pt(width_pt));
    const std::string preview = tile_name(tile.kind);
    // An unknown kind shows its id from the settings file: drawn as text, never as a label.
    if (kit::begin_combo_text("##kind", preview)) {
        // kind_row writes a click into this copy; comparing it with the tile's kind after the loop
        // means that picking the current kind again queues nothing.
        std::string chosen = tile.kind;
        for (const auto& kind : tile_kinds()) {
            // The id is passed as a begin and end pointer, so it need not end in a null character.
            ImGui::PushID(kind->id().data(), kind->id().data() + kind->id().size());
            kind_row(*kind, chosen);
            ImGui::PopID();
        }
        if (chosen != tile.kind) queue.push_back(edit::Kind{i, chosen});
        ImGui::EndCombo();
    }
    ImGui::PopID();
    ImGui::PopID();
}

// The dashed outline and plus sign of the "+" cell.
void draw_add_cell(ImDrawList* dl, ImVec2 min, ImVec2 max, bool hovered) {
    const ImU32 colour = hovered ? kit::ICON_BLUE : EDIT_LINE;
    const ImVec2 c((min.x + max.x) / 2, (min.y + max.y) / 2);
    // Each corner pulled 1 pt towards the centre, so the 1.5-pt line stays inside the cell.
    const auto pull = [&](ImVec2 p) {
        const float dx = c.x - p.x, dy = c.y - p.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        // A corner that coincides with the centre (a cell of no size) has no direction to move in,
        // and dividing by its length would give NaN.
        if (len <= 0) return p;
        return ImVec2(p.x + dx / len * pt(1), p.y + dy / len * pt(1));
    };
    const ImVec2 a = pull(min), b = pull(ImVec2(max.x, min.y)), d = pull(max), e = pull(ImVec2(min.x, max.y));
    for (auto [p, q] : {std::pair{a, b}, {b, d}, {d, e}, {e, a}})
        kit::draw_dashed(dl, p, q, colour, pt(1.5f), pt(6), pt(5));
    // The plus is centred 10 pt above the cell's middle: the upright runs from 24 pt above to 4 pt
    // below it, which leaves room for the label centred 20 pt below.
    dl->AddLine(ImVec2(c.x - pt(14), c.y - pt(10)), ImVec2(c.x + pt(14), c.y - pt(10)), colour, pt(3));
    dl->AddLine(ImVec2(c.x, c.y - pt(24)), ImVec2(c.x, c.y + pt(4)), colour, pt(3));
    const std::string_view label = i18n::tr("Add tile");
    ImFont* f = kit::font(kit::Face::body, 12.5f);
    const float size = pt(12.5f);
    const ImVec2 e2 = kit::text_size(f, size, label);
    dl->AddText(f, size, ImVec2(c.x - e2.x / 2, c.y + pt(20) - e2.y / 2), hovered ? kit::TEXT : kit::DIM_TEXT,
                label.data(), label.data() + label.size());
}

// The right and bottom edges are outside, so a point on an edge shared by two rectangles belongs
// to one of them only: for x from 0 to 100, 0 is in and 100 is not.
bool contains(const std::pair<ImVec2, ImVec2>& r, ImVec2 p) {
    return p.x >= r.first.x && p.x < r.second.x && p.y >= r.first.y && p.y < r.second.y;
}

}  // namespace

// Greying fades the row and adds the reason as a tooltip, but a click on a greyed kind still
// selects it. The result is true for a click on the current kind too, so a caller that wants
// changes must compare the ids.
bool kind_row(const TileKind& kind, std::string& current_id) {
    const auto greyed = kind.greyed();
    const std::string text = kind_text(kind);
    bool clicked = false;
    {
        // The block ends the fading before the tooltip is drawn, which would otherwise take on the
        // faded text colour.
        Faded faded(greyed.has_value());
        clicked = ImGui::Selectable(text.c_str(), current_id == kind.id());
    }
    if (greyed && ImGui::IsItemHovered()) tooltip(*greyed);
    if (clicked) current_id = std::string(kind.id());
    return clicked;
}

// Leaves chosen untouched unless a button is clicked, so the caller can start with an empty value
// and test it afterwards. It has to run inside an open popup, as a click closes the current one.
void tile_picker(std::optional<std::string>& chosen) {
    for (const auto& kind : tile_kinds()) {
        const auto greyed = kind->greyed();
        const std::string text = kind_text(*kind);
        ImGui::PushID(kind->id().data(), kind->id().data() + kind->id().size());
        bool clicked = false;
        {
            Faded faded(greyed.has_value());
            clicked = ImGui::Button(text.c_str());
        }
        if (greyed && ImGui::IsItemHovered()) tooltip(*greyed);
        ImGui::PopID();
        if (clicked) {
            chosen = std::string(kind->id());
            // Unlike a Selectable, a plain ImGui button does not close the popup it sits in.
            ImGui::CloseCurrentPopup();
        }
    }
}

// Places each control through the shared HeaderRow, so the order of the calls sets the order in
// the row. The size given for a glyph button comes from the function icon_button itself uses, so
// the reserved space matches what is drawn.
void tile_edit_controls(HeaderRow& row, std::vector<Edit>& queue, size_t i, const settings::Tile& tile, bool narrow,
                        size_t count) {
    ImGui::PushID(static_cast<int>(i));
    row.place(icon_button_size("\u00D7", 19));
    if (icon_button("remove", "\u00D7", 19, RED, i18n::tr("Remove tile"))) queue.push_back(edit::Remove{i});

    row.place(ImVec2(pt(56), ImGui::GetFrameHeight()));
    ImGui::PushID("tile-size");
    ImGui::SetNextItemWidth(pt(56));
    const std::string preview = size_label(tile.size);
    if (ImGui::BeginCombo("##size", preview.c_str(), ImGuiComboFlags_HeightLargest)) {
        // Counts through the enum's values up to and including Page; this relies on them running
        // without gaps from 0, and a size added after Page would not be offered.
        for (uint8_t k = 0; k <= static_cast<uint8_t>(settings::TileSize::Page); ++k) {
            const auto size = static_cast<settings::TileSize>(k);
            const std::string label = size_label(size);
            if (ImGui::Selectable(label.c_str(), size == tile.size) && size != tile.size)
                queue.push_back(edit::Size{i, size});
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();

    if (!narrow) {
        // The last tile cannot move later and the first cannot move earlier: of three tiles, tile
        // 0 gets only "later", tile 2 only "earlier". Adding to i instead of subtracting from
        // count avoids unsigned wrap-around at a count of 0.
        if (i + 1 < count) {
            row.place(icon_button_size("\u25B6", 13));
            if (icon_button("later", "\u25B6", 13, kit::LABEL_TEXT, i18n::tr("Move later"))) queue.push_back(edit::Move{i, +1});
        }
        if (i > 0) {
            row.place(icon_button_size("\u25C0", 13));
            if (icon_button("earlier", "\u25C0", 13, kit::LABEL_TEXT, i18n::tr("Move earlier")))
                queue.push_back(edit::Move{i, -1});
        }
    }
    ImGui::PopID();
}

// Replaces rects with this frame's tile rectangles, in tile order. picked is written only when a
// tile reports a pick, so the caller's value otherwise stays; if several report one, the last
// wins.
void draw_tiles(const TilesFrame& frame, std::vector<settings::Tile>& tiles, std::vector<Edit>& queue,
                std::optional<ShotKey>& picked, std::vector<std::pair<ImVec2, ImVec2>>& rects) {
    const float z = kit::scale();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Read before the Dummy below, which moves the cursor.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const Grid& g = frame.grid;
    // The grid is in points; this copy has its cells in pixels for placing the tiles, while the
    // content size below is worked out in points and scaled once.
    Grid px = g;
    px.cell_w *= z;
    px.cell_h *= z;
    const float gap = pt(GAP);
    const uint32_t rows = used_rows(frame.placements);
    // The toolkit gets no negative size, however small the area.
    const float content_w = std::max(g.columns * g.cell_w + (g.columns - 1.0f) * GAP, 0.0f);
    const float content_h = std::max(rows * (g.cell_h + GAP) - GAP, 0.0f);
    // Shapes on the draw list take no part in ImGui's layout, so this empty item reserves the
    // page's extent.
    ImGui::Dummy(ImVec2(pt(content_w), pt(content_h)));

    if (tiles.empty() && !frame.editing) {
        const std::string_view notice = i18n::tr("No tiles on this page \u2013 CUSTOMIZE adds some.");
        ImFont* f = kit::font(kit::Face::body, 13);
        const ImVec2 e = kit::text_size(f, pt(13), notice);
        // Centred in the visible area, not in the content, which has no height when nothing is
        // placed.
        const ImVec2 c(origin.x + pt(frame.area.x) / 2, origin.y + pt(frame.area.y) / 2);
        dl->AddText(f, pt(13), ImVec2(c.x - e.x / 2, c.y - e.y / 2), kit::DIM_TEXT, notice.data(),
                    notice.data() + notice.size());
    }

    std::vector<std::pair<ImVec2, ImVec2>> now;
    now.reserve(tiles.size());
    const auto kinds = tile_kinds();
    // Gives null for an id that no kind has; such a tile shows its id as the title and gets no
    // kind header.
    const auto kind_of = [&](std::string_view id) -> const TileKind* {
        for (const auto& k : kinds)
            if (k->id() == id) return k.get();
        return nullptr;
    };

    for (size_t i = 0; i < tiles.size() && i < frame.placements.size(); ++i) {
        const auto rect = placement_rect(origin, px, frame.placements[i], gap);
        const auto [min, max] = rect;
        const float tile_w_pt = (max.x - min.x) / z;
        settings::Tile& tile = tiles[i];
        // The header and the body get the tile by reference and may change its extra settings in
        // place; comparing with this copy afterwards turns such a change into an edit.
        const settings::Extra before = tile.extra;

        // Each tile gets its own copy with the results cleared, so a pick or replay found after
        // the body is drawn came from this tile.
        TileView view = frame.view;
        view.tile_key = TileKey{frame.page, i};
        view.picked.reset();
        view.replay.reset();

        dl->AddRectFilled(min, max, TILE_FILL, pt(8));
        kit::stroke_inside(dl, min, max, pt(8), frame.editing ? EDIT_LINE : TILE_LINE, pt(1));
        dl->AddRectFilled(ImVec2(min.x, min.y + pt(HEADER_H)), ImVec2(max.x, min.y + pt(HEADER_H + 1)), TILE_LINE);

        const ImVec2 row_min(min.x + pt(8), min.y), row_max(max.x - pt(8), min.y + pt(HEADER_H));
        const float row_cy = (row_min.y + row_max.y) / 2;
        HeaderRow row(row_min, row_max, pt(6));
        ImGui::PushID(static_cast<int>(i));
        if (frame.editing) {
            // A narrow tile gives the chooser what is left after 120 pt for the controls, but at
            // least 40: 200 pt wide gives 80, 140 gives 40. From 230 pt on it is a fixed 90.
            const float chooser_w = tile_w_pt < NARROW_BELOW ? std::max(tile_w_pt - 120, 40.0f) : 90.0f;
            kind_chooser(i, tile, chooser_w, row_cy, row_min.x, queue);
            tile_edit_controls(row, queue, i, tile, tile_w_pt < NARROW_BELOW, tiles.size());
        } else {
            const TileKind* kind = kind_of(tile.kind);
            const float min_w = kind ? kind->title_min_width() : 0.0f;
            if (tile_w_pt >= min_w) {
                std::string title = text::to_upper(kind ? kind->name() : tile.kind);
                if (kind) {
                    if (auto badge = kind->badge()) {
                        title += ' ';
                        title += *badge;
                    }
                }
                draw_title(dl, ImVec2(row_min.x, row_cy), title, kind ? kind->greyed() : std::nullopt);
            }
            if (kind) kind->header(row, tile, view);
        }
        tile_body(ImVec2(min.x + pt(8), min.y + pt(32)), ImVec2(max.x - pt(8), max.y - pt(6)), tile, view);
        ImGui::PopID();

        if (tile.extra != before) queue.push_back(edit::Config{i, tile.extra});
        if (view.picked) picked = view.picked;
        if (view.replay) queue.push_back(edit::Replay{*view.replay});
        now.push_back(rect);
    }
    // Copied, not moved: the drag pass below still reads the local list.
    rects = now;

    if (!frame.editing) return;

    // Drag and drop: each tile's header strip is a handle that only senses dragging.
    const ImGuiIO& io = ImGui::GetIO();
    const bool pointer_known = ImGui::IsMousePosValid();
    std::optional<size_t> target;
    if (pointer_known)
        for (size_t k = 0; k < now.size(); ++k)
            if (contains(now[k], io.MousePos)) {
                target = k;
                break;
            }
    const ImRect visible = ImGui::GetCurrentWindow()->ClipRect;
    // The handles come after the tiles' own widgets on purpose: ImGui gives the hover to the item
    // that claimed it first, so the header's buttons keep their clicks and the handle gets the
    // rest of the strip.
    for (size_t j = 0; j < now.size(); ++j) {
        const auto [min, max] = now[j];
        ImRect handle(min, ImVec2(max.x, min.y + pt(HEADER_H)));
        // Only the visible part of the header can be grabbed; a header scrolled out of view gets
        // no handle.
        handle.ClipWithFull(visible);
        if (handle.GetWidth() <= 0 || handle.GetHeight() <= 0) continue;
        ImGui::PushID("drag-tile");
        ImGui::PushID(static_cast<int>(j));
        // The id must be the same in every frame, since ImGui remembers the held item by its id
        // throughout the drag.
        const ImGuiID id = ImGui::GetID("handle");
        ImGui::PopID();
        ImGui::PopID();
        if (!ImGui::ItemAdd(handle, id)) continue;
        bool hovered = false, held = false;
        ImGui::ButtonBehavior(handle, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
        const bool dragging = held && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
        if (dragging) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
            // The foreground list draws over all windows, so the shade and the label are not cut
            // off at this window's edge.
            ImDrawList* fg = ImGui::GetForegroundDrawList();
            fg->PushClipRect(ImGui::GetMainViewport()->Pos,
                             ImVec2(ImGui::GetMainViewport()->Pos.x + ImGui::GetMainViewport()->Size.x,
                                    ImGui::GetMainViewport()->Pos.y + ImGui::GetMainViewport()->Size.y));
            fg->AddRectFilled(min, max, DRAG_SHADE, pt(8));
            if (target && *target != j)
                kit::stroke_inside(fg, now[*target].first, now[*target].second, pt(8), kit::ACCENT, pt(2));
            if (pointer_known) {
                const std::string name = tile_name(tiles[j].kind);
                ImFont* f = kit::font(kit::Face::body, 13);
                const ImVec2 e = kit::text_size(f, pt(13), name);
                const ImVec2 box_min(io.MousePos.x + pt(12), io.MousePos.y + pt(12));
                const ImVec2 box_max(box_min.x + e.x + pt(16), box_min.y + e.y + pt(8));
                fg->AddRectFilled(box_min, box_max, DRAG_LABEL_FILL, pt(5));
                kit::stroke_inside(fg, box_min, box_max, pt(5), kit::ACCENT, pt(1));
                fg->AddText(f, pt(13), ImVec2(io.MousePos.x + pt(20), io.MousePos.y + pt(16)), kit::WHITE, name.data(),
                            name.data() + name.size());
            }
            fg->PopClipRect();
        } else if (hovered) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
        }
        // A drag ends on the frame the handle lets go; a plain click is no drag.
        const float threshold = io.MouseDragThreshold;
        // ImGui keeps the furthest distance squared, so the threshold is squared too: a threshold
        // of 6 needs 36. Letting go outside every tile, or over the tile's own place, queues
        // nothing.
        if (ImGui::IsItemDeactivated() && io.MouseDragMaxDistanceSqr[0] >= threshold * threshold && target &&
            *target != j)
            queue.push_back(edit::Drag{j, *target});
    }

    // The "+" cell: the last placement.
    if (frame.placements.size() > tiles.size()) {
        const auto [min, max] = placement_rect(origin, px, frame.placements[tiles.size()], gap);
        // ImGui's InvisibleButton asserts on a size of zero, so each side is at least one pixel.
        const ImVec2 size(std::max(max.x - min.x, 1.0f), std::max(max.y - min.y, 1.0f));
        ImGui::SetCursorScreenPos(min);
        const bool clicked = ImGui::InvisibleButton("add-tile", size);
        const bool hovered = ImGui::IsItemHovered();
        draw_add_cell(dl, min, max, hovered);
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        // Opened once on the click, at the same ID level as BeginPopup, or the two would not mean
        // the same popup.
        if (clicked) ImGui::OpenPopup("tile-picker");
        if (ImGui::BeginPopup("tile-picker")) {
            std::optional<std::string> chosen;
            tile_picker(chosen);
            if (chosen) queue.push_back(edit::Add{*chosen});
            ImGui::EndPopup();
        }
    }
}

}  // namespace kestrin::ui::explorer
