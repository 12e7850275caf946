// The overlay page's frame: the delete confirmation, then the selected tab — its card on a copy
// of the overlay's settings, the page bar, the preview (on the status tab also the editor of the
// cells) — and, at the end of the frame, the copy stored when it changed.
#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "core/engine/engine.h"
#include "core/i18n/i18n.h"
#include "core/log/log.h"
#include "core/state/state.h"
#include "core/text/unicode.h"
#include "core/ui/host/host.h"
#include "core/ui/overlay/page.h"
#include "core/ui/overlay/page_draw.h"
#include "core/ui/play/play.h"
#include "core/ui/ui.h"
#include "imgui_internal.h"

namespace kestrin::ui::overlay {
namespace {

// Draws one frame of the page and carries its edits back to the settings. show copies the selected
// overlay's settings, hands the copies by reference to the card bodies, draws the preview from
// those same copies and stores them at the end if they differ. The page bar can replace the
// settings in the middle of a frame, so each tab stops before storing when card_with_bar returns
// false. On the status tab, status_preview yields the cell rectangles, edit_cells turns the mouse
// into a click or a drop, and show applies that to the layout copy. SampleShots fills its list on
// a worker behind a mutex, and the tile tab reads it from there.
ImVec2 im(Vec2 v) { return ImVec2(v.x, v.y); }
Vec2 vec(ImVec2 v) { return Vec2{v.x, v.y}; }
// Multiplies both corners about the origin, not about the rectangle's centre. With a factor of 1 /
// z it turns pixels into points: at z = 2, an edge at 300 pixels lands at 150 points.
Rect scaled(const Rect& r, float k) { return Rect{r.min * k, r.max * k}; }

// The sample last shot of the status preview: the engine's test shot with a tempo.
state::LastShot sample_last_shot() {
    const engine::TestShot t = engine::test_shot();
    state::LastShot shot;
    shot.ball = t.ball;
    shot.club = t.club;
    shot.tempo = Tempo{0.81, 0.27};
    shot.delivered = true;
    return shot;
}

// The page area left below the cursor (pixels).
Rect page_area() {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    // At least one pixel each way, so the rectangle stays valid when the cursor has used up the
    // region.
    return Rect{vec(at), Vec2{at.x + std::max(room.x, 1.0f), at.y + std::max(room.y, 1.0f)}};
}

std::string heading_of(const settings::Settings& s) {
    return text::to_upper(ui::arrangement_name(s, s.arrangement));
}

// A card with the page bar on its heading row; false when the bar switched, saved as new or
// deleted arrangements (the frame's copies are stale then).
bool card_with_bar(OverlayPage& page, page::PageContext& context, const Rect& r, std::uint8_t icon,
                   const std::function<void()>& body, float* needed = nullptr) {
    // Both values are taken before page_bar runs, because it edits context.settings in place.
    const uint64_t before = context.settings.arrangement;
    const std::size_t count = context.settings.arrangements.size();
    // Laid out once and used twice: the card draws the heading, possibly cut, and the bar puts its
    // button and tabs beside that same heading.
    const BarPlace place = page_bar_place(page, context, r, heading_of(context.settings));
    const float height = kit::card(im(r.min), im(r.max), place.heading, icon, body, "overlay-settings");
    if (needed) *needed = height;
    // Comes after the card, so that the bar is painted on top of the heading row.
    page_bar(page, context, r, place);
    // The count is compared as well because a deletion can leave the index as it was: with
    // arrangement 1 of 3 removed, the one that followed it is now number 1.
    return context.settings.arrangement == before && context.settings.arrangements.size() == count;
}

// The spare belongs to the caller's frame, so a move kept there ends with that frame. It must
// outlive the returned reference.
std::optional<Moving>& moving_of(page::PageContext& context, std::optional<Moving>& spare) {
    return context.moving ? *context.moving : spare;
}

// ---------------------------------------------------------------------------------------------
// Status preview: cells that are clicked for their editor and dragged to their place

struct CellInput {
    // Column and row of the cell that was clicked. Click and drop are reported rather than carried
    // out, so the layout stays unchanged while edit_cells walks the cells.
    std::optional<std::pair<std::size_t, int>> clicked;
    // The dragged cell's column and row, then where it was let go.
    std::optional<std::pair<std::pair<std::size_t, int>, DropTarget>> dropped;
};

// Makes each rectangle in page.preview_cells an ImGui item, so the caller must fill that list from
// the same layout first. The ids come from column and row, which keeps a held cell the same item
// from frame to frame.
CellInput edit_cells(OverlayPage& page, const std::vector<Column>& layout) {
    const float z = kit::scale();
    CellInput out;
    ImGuiIO& io = ImGui::GetIO();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImDrawList* drag_layer = ImGui::GetForegroundDrawList();
    for (const PreviewCell& cell : page.preview_cells) {
        const ImRect r(im(cell.rect.min), im(cell.rect.max));
        // status_preview cuts cells to the preview, and one wholly outside comes out inverted:
        // with the preview ending at x = 500, a cell at 520 … 560 becomes 520 … 500, a width of
        // -20.
        if (r.GetWidth() <= 0 || r.GetHeight() <= 0) continue;
        const ImGuiID id = ImGui::GetID(fmt::format("overlay-tile/{}/{}", cell.column, cell.row).c_str());
        bool hovered = false, held = false;
        if (!ImGui::ItemAdd(r, id)) continue;
        // With this flag a press is reported when the button is released over the cell, so a drag
        // that returns to its own cell reports one too. The test on was_drag below sorts that out.
        const bool pressed = ImGui::ButtonBehavior(r, id, &hovered, &held, ImGuiButtonFlags_PressedOnClickRelease);
        const std::optional<settings::OverlayItem> item =
            cell.column < layout.size() ? layout[cell.column][cell.row == 0 ? 0 : 1] : std::nullopt;
        const std::string name(item ? item_name(*item) : i18n::tr("Empty"));
        kit::report_access("cell", name);
        const bool dragged = held && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
        if (hovered && !held) {
            dl->AddRect(ImVec2(r.Min.x + z, r.Min.y + z), ImVec2(r.Max.x - z, r.Max.y - z), CLUB_BLUE, 4 * z, 0, z);
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
            tooltip(i18n::tr("Click to choose what this tile shows, drag to move it"));
        }
        // True just for the frame in which this cell stops being the active item. It refers to the
        // last item added, so it has to be asked before the next cell is added.
        const bool released = ImGui::IsItemDeactivated();
        // On the release frame the button is already up and IsMouseDragging is false, so the drag
        // is recognised by the farthest distance reached. Distances are squared: a threshold of 6
        // is compared as 36. Moving back to the start does not turn a drag into a click.
        const bool was_drag = io.MouseDragMaxDistanceSqr[0] >= io.MouseDragThreshold * io.MouseDragThreshold;
        if (pressed && !was_drag) out.clicked = std::pair{cell.column, cell.row};
        if (!dragged && !(released && was_drag)) continue;

        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
        const Vec2 pointer = vec(io.MousePos);
        const std::optional<DropTarget> target = drop_target(page.preview_cells, pointer, cell.column, cell.row, 7 * z);
        // Letting go where there is no target reports nothing, so the cell stays where it was.
        if (released) {
            if (target) out.dropped = std::pair{std::pair{cell.column, cell.row}, *target};
            continue;
        }
        // Covers the dragged cell so that it looks lifted out. The foreground list puts this and
        // the marks below above the windows' own drawing.
        drag_layer->AddRectFilled(r.Min, r.Max, kit::SECONDARY_BODY, 5 * z);
        if (target && target->kind == DropTarget::Kind::Cell) {
            for (const PreviewCell& t : page.preview_cells)
                if (t.column == target->column && t.row == target->row)
                    drag_layer->AddRect(ImVec2(t.rect.min.x + z, t.rect.min.y + z),
                                        ImVec2(t.rect.max.x - z, t.rect.max.y - z), ACCENT, 4 * z, 0, 2 * z);
        } else if (target) {
            // The boundary line spans all cells from the highest top to the lowest bottom, since
            // the columns beside it may differ in height from the dragged cell.
            float top = r.Min.y, bottom = r.Max.y;
            for (const PreviewCell& t : page.preview_cells) {
                top = std::min(top, t.rect.min.y);
                bottom = std::max(bottom, t.rect.max.y);
            }
            drag_layer->AddLine(ImVec2(target->x, top + 2 * z), ImVec2(target->x, bottom - 2 * z), ACCENT, 3 * z);
        }
        // The item's name follows the pointer.
        ImFont* font = kit::font(kit::Face::body, 12);
        const float size = 12 * z;
        const ImVec2 e = kit::text_size(font, size, name);
        const ImVec2 box_min(pointer.x + 12 * z, pointer.y + 8 * z);
        // The padding is 7 points on each side and 3 above and below, matching the text offset
        // further down: at z = 1, a text of 40 × 12 gets a box of 54 × 18.
        const ImVec2 box_max(box_min.x + e.x + 14 * z, box_min.y + e.y + 6 * z);
        drag_layer->AddRectFilled(box_min, box_max, kit::SECONDARY_BODY, 5 * z);
        drag_layer->AddRect(box_min, box_max, ACCENT, 5 * z, 0, z);
        drag_layer->AddText(font, size, ImVec2(box_min.x + 7 * z, box_min.y + 3 * z), WHITE, name.data(),
                            name.data() + name.size());
    }
    return out;
}

// The "+" after the last column, or at the panel's right edge when there is no cell; true when
// clicked.
bool add_column_button(const std::vector<PreviewCell>& cells, const Rect& panel) {
    const float z = kit::scale();
    float right = panel.max.x, top = panel.min.y, bottom = panel.max.y;
    if (!cells.empty()) {
        // Starts from the first cell and grows over the rest. Cells ending at x = 100 and 160
        // between y = 20 and 60 put the centre at (160, 40), so the circle straddles the right
        // edge.
        right = cells.front().rect.max.x, top = cells.front().rect.min.y, bottom = cells.front().rect.max.y;
        for (const PreviewCell& c : cells) {
            right = std::max(right, c.rect.max.x);
            top = std::min(top, c.rect.min.y);
            bottom = std::max(bottom, c.rect.max.y);
        }
    }
    const ImVec2 centre(right, (top + bottom) / 2);
    const float radius = 9.5f * z;
    const ImRect r(ImVec2(centre.x - radius, centre.y - radius), ImVec2(centre.x + radius, centre.y + radius));
    const ImGuiID id = ImGui::GetID("overlay-add-column");
    bool hovered = false, held = false, clicked = false;
    // When ItemAdd finds the button clipped it takes no input, and hovered and clicked stay false.
    if (ImGui::ItemAdd(r, id)) clicked = ImGui::ButtonBehavior(r, id, &hovered, &held);
    kit::report_access("button", i18n::tr("Add an empty column at the end"));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddCircleFilled(centre, radius, hovered ? ACCENT : kit::SECONDARY_BODY, 24);
    dl->AddCircle(centre, radius, hovered ? kit::ACCENT_HOVER : kit::SECONDARY_LINE, 24, z);
    dl->AddLine(ImVec2(centre.x - 4.5f * z, centre.y), ImVec2(centre.x + 4.5f * z, centre.y), WHITE, 1.6f * z);
    dl->AddLine(ImVec2(centre.x, centre.y - 4.5f * z), ImVec2(centre.x, centre.y + 4.5f * z), WHITE, 1.6f * z);
    if (hovered) hover_hint(i18n::tr("Add an empty column at the end"));
    return clicked;
}

// What the status preview drew: the cells and the overlay's panel (pixels); none when nothing.
struct StatusPreview {
    // Cut to the preview area, without the status cell.
    std::vector<PreviewCell> cells;
    // The whole panel as scaled, not cut to the preview area.
    Rect panel;
};

// The status overlay on the preview with its sample figures.
std::optional<StatusPreview> status_preview(const OverlayPage& page, const Rect& preview, const settings::Settings& s,
                                            settings::OverlayPos overlay, const std::optional<settings::Pair>& spot,
                                            const settings::OverlayStyle& style) {
    const float z = kit::scale();
    StatusCells cells = build_cells(style, s.metric, LinkState{std::string(), 2, 1}, std::string("I7"), uint8_t{82},
                                    page.sample_shot, pin_text(139.0, s.meters));
    // Set before the layout is made, so that empty slots get cells which can be clicked and
    // dropped on.
    cells.show_empty = true;
    const CellLayout layout = paint_cells(cells, font_measure());
    const Vec2 content = status_content(layout);
    // Worked out in points, hence the division by z; the corner is turned back into pixels below.
    const PreviewPlace place = preview_place(scaled(preview, 1 / z), content, usable_scale(style.scale), place_fractions(overlay, spot));
    if (place.scale <= 0) return std::nullopt;
    const Vec2 corner = place.corner * z;
    std::vector<Slot> slots;
    {
        // The overlay is painted at full size while the layer lives, and the slots come back at
        // that size. The loop below therefore scales them itself to match what is on screen.
        const ScaledLayer layer(corner, place.scale, preview, content * z);
        slots = paint_status_overlay(ImGui::GetWindowDrawList(), Rect::at(corner, content * z), cells);
    }
    std::vector<PreviewCell> out;
    for (const Slot& slot : slots) {
        if (slot.column == 0 && slot.row == 0) continue;
        const Rect px = scaled(slot.rect, z);
        // Shrinks towards the corner, which stays fixed: with the corner at 100 and a scale of
        // 0.5, a point at 140 moves to 120.
        const auto at = [&](Vec2 p) { return corner + (p - corner) * place.scale; };
        Rect r{at(px.min), at(px.max)};
        // The hit area must not reach past the preview, where it would take clicks meant for the
        // cards.
        r.min = Vec2{std::max(r.min.x, preview.min.x), std::max(r.min.y, preview.min.y)};
        r.max = Vec2{std::min(r.max.x, preview.max.x), std::min(r.max.y, preview.max.y)};
        out.push_back({slot.column, slot.row, r});
    }
    return StatusPreview{std::move(out), Rect::at(corner, content * z * place.scale)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sample shots

SampleShots::SampleShots() {
    const auto make = [this] {
        // Made before the lock is taken, so get can return an empty list meanwhile instead of
        // holding up the frame.
        auto made = engine::sample_shots(engine::SAMPLE_ROWS);
        {
            const std::lock_guard lock(mutex_);
            shots_ = std::move(made);
            // Set under the same lock as the list, so a waiter that sees it true also sees the
            // shots.
            ready_ = true;
        }
        made_.notify_all();
    };
    try {
        workers_.spawn("overlay-samples", make);
    } catch (const std::system_error& e) {
        // Without a thread they are made here, once, before the page draws its first preview.
        log::info(fmt::format("The sample shots are made on the interface thread: {}", e.what()));
        make();
    }
}

std::vector<history::ShotRecord> SampleShots::get() const {
    const std::lock_guard lock(mutex_);
    // A copy made under the lock; the worker's later assignment cannot touch a list the caller is
    // still reading.
    return shots_;
}

void SampleShots::wait() const {
    std::unique_lock lock(mutex_);
    // The condition lets a call made after the notification return at once, and sends a spurious
    // wake-up back to waiting.
    made_.wait(lock, [this] { return ready_; });
}

// ---------------------------------------------------------------------------------------------
// The page

OverlayPage::OverlayPage() : sample_shot(sample_last_shot()) {}

OverlayPage::~OverlayPage() {
    // The interval is not asked here, as no later frame of this page could write the name.
    if (!renames.pending || !flush_to) return;
    if (auto r = flush_to->save(); !r) log::info(fmt::format("Could not save the settings: {}", r.error()));
}

// Does nothing until a frame has set flush_to. For example, with one name written at 0 ms and
// another typed at 100 ms, a page still shown writes the second on the first frame from 250 ms on,
// while a page left at 120 ms writes it right then.
void write_pending_name(OverlayPage& page, bool shown, clock::Instant now) {
    // Shown, the page may still be typed in: only the interval writes; left, it writes at once.
    if (!page.flush_to || !page.renames.due(now, shown)) return;
    if (auto r = page.flush_to->save(); !r) log::info(fmt::format("Could not save the settings: {}", r.error()));
    page.renames.wrote(now);
}

std::string OverlayPage::label() const { return std::string(i18n::tr("OVERLAY")); }

// A confirmed deletion comes first because it replaces the live overlays; the tab is then checked
// against the new lists before anything is indexed or copied.
void OverlayPage::show(page::PageContext& context) {
    const float z = kit::scale();
    // Static, so the reference below stays valid when the context brings no kinds.
    static const std::vector<extension::KindRef> no_kinds;
    const std::vector<extension::KindRef>& kinds = context.overlay_kinds ? *context.overlay_kinds : no_kinds;
    std::optional<Moving> spare;
    std::optional<Moving>& moving = moving_of(context, spare);

    // 1. A deletion waiting for its confirmation.
    if (delete_request) {
        const uint64_t i = *delete_request;
        const std::string title =
            i18n::fill(i18n::tr("Delete the arrangement “{name}”?"), "{name}", ui::arrangement_name(context.settings, i));
        const uint8_t answer = kit::confirm("delete-arrangement", title, i18n::tr("Its overlays go with it."), i18n::tr("DELETE"));
        // While the dialog is open the request stays and the page is drawn beneath it; either
        // answer ends the request.
        if (answer != kit::CONFIRM_OPEN) {
            delete_request.reset();
            const std::size_t n = context.settings.arrangements.size();
            // Checked against the list as it is now, since it may have changed while the dialog
            // was open. The last remaining arrangement is kept: with n = 3, indexes 0 to 2 pass,
            // and with n = 1 none does.
            if (answer == kit::CONFIRMED && i < n && n >= 2) {
                delete_arrangement(context, i);
                tab = valid_tab(tab, context.settings.tile_overlays.size(), kinds.size());
            }
        }
    }

    // 2. The selected tab.
    tab = valid_tab(tab, context.settings.tile_overlays.size(), kinds.size());
    const Rect area = page_area();
    // Leaves 10 points between the two halves: an area 810 wide at z = 1 gives two of 400.
    const float half = area.width() / 2 - 5 * z;

    if (tab.kind == PageTab::Kind::Status) {
        const settings::Settings& s = context.settings;
        // These three copies take the edits of the cards, the column editor, the "+" and the drop,
        // while s keeps showing what is stored.
        settings::OverlayPos overlay = s.overlay;
        std::optional<settings::Pair> spot = s.overlay_spot;
        settings::OverlayStyle style = s.overlay_style;

        // The cards are as tall as their content asked for last frame (a longer German row
        // included); the preview takes what is left.
        const float row_bottom = area.min.y + status_row * z;
        const Rect left{area.min, Vec2{area.min.x + half, row_bottom}};
        const Rect right{Vec2{area.max.x - half, area.min.y}, Vec2{area.max.x, row_bottom}};
        float left_needed = 0;
        const bool same = card_with_bar(
            *this, context, left, 7,
            [&] { status_card(overlay, spot, style.scale, style.opacity, style.one_line, moving); }, &left_needed);
        // The copies still hold the previous arrangement's overlays; storing them now would write
        // those over the arrangement just made current.
        if (!same) {
            preview_cells.clear();
            return;
        }
        const float right_needed =
            kit::card(im(right.min), im(right.max), i18n::tr("CONTENTS"), 8, [&] { contents_card(style.layout); });
        // Card heights come in pixels and are rounded up to whole points, which keeps tiny
        // differences from changing the row: 400 pixels at z = 1.5 are 266.67 points, so the row
        // becomes 267.
        const float wanted = std::max(254.0f, std::ceil(std::max(left_needed, right_needed) / z));
        if (wanted != status_row) {
            status_row = wanted;
            // This frame's cards were already drawn at the old height, so another frame is asked
            // for. Once the height settles, the requests stop.
            host::want_frame();
        }

        const Rect preview{Vec2{area.min.x, row_bottom + 10 * z}, area.max};
        if (preview.height() > 0) {
            screen_picture(preview, label_at_right(overlay));
            if (overlay == settings::OverlayPos::Off) {
                preview_cells.clear();
                preview_notice(preview, i18n::tr("Overlay off"));
            } else {
                // Drawn from the copies, so a change made in a card shows in this same frame,
                // before it is stored.
                const std::optional<StatusPreview> drawn = status_preview(*this, preview, s, overlay, spot, style);
                // Has to be set before edit_cells, which reads the cells from the page.
                preview_cells = drawn ? drawn->cells : std::vector<PreviewCell>{};
                const CellInput input = edit_cells(*this, style.layout);
                if (input.clicked) {
                    // The click lasts one frame but the popup stays open over many, so the cell is
                    // remembered on the page.
                    editing = input.clicked;
                    ImGui::OpenPopup("overlay-column-editor");
                }
                // A remembered cell alone opens nothing: once the popup is closed, BeginPopup
                // returns false. EndPopup belongs inside, since ImGui wants it only after a true
                // result.
                if (editing && ImGui::BeginPopup("overlay-column-editor")) {
                    column_editor(style.layout, editing->first, editing->second);
                    ImGui::EndPopup();
                }
                if (drawn && add_column_button(preview_cells, drawn->panel)) style.layout.push_back(Column{});
                if (input.dropped)
                    move_layout(style.layout, input.dropped->first.first, input.dropped->first.second,
                                input.dropped->second);
            }
        }
        // Gathers the frame's edits into one store. Without the comparison the settings file would
        // be written on every frame.
        if (overlay != s.overlay || spot != s.overlay_spot || !(style == s.overlay_style))
            set_status_layout(context, overlay, spot, style);
        return;
    }

    // The other tabs draw no status cells, so none are left over from the status tab.
    preview_cells.clear();
    const Rect left{area.min, Vec2{area.min.x + half, area.max.y}};
    const Rect preview{Vec2{area.max.x - half, area.min.y}, area.max};

    if (tab.kind == PageTab::Kind::Tile) {
        // Within the list, because valid_tab has checked it earlier in this frame.
        const std::size_t i = tab.index;
        settings::TileOverlay copy = context.settings.tile_overlays[i];
        // Set by the card and acted on after the drawing, so the list does not shift while the
        // copy for index i is in use.
        bool remove = false;
        const bool same = card_with_bar(*this, context, left, 7, [&] {
            tile_card(copy, i, remove, moving, context.settings);
        });
        // Leaves before the copy is compared or stored, because after a switch index i may be
        // another arrangement's tile or lie past the end.
        if (!same || i >= context.settings.tile_overlays.size()) return;
        screen_picture(preview, label_at_right(copy.pos));
        if (copy.pos == settings::OverlayPos::Off) {
            preview_notice(preview, i18n::tr("Overlay off"));
        } else if (context.app) {
            auto [session, club] = state::session_and_club();
            // The samples can still be in the making, in which case a session without shots gives
            // an empty preview for now.
            auto [shots, shown_club] = preview_shots(session, club, samples_.get());
            const Vec2 size = tile_content_size(copy.width);
            // A largest scale of 1 means the tile is shrunk but not enlarged: a preview 218 points
            // wide leaves 200 after the margins, so a tile 400 wide gets 0.5 if the height allows
            // it.
            const PreviewPlace place = preview_place(scaled(preview, 1 / z), size, 1, place_fractions(copy.pos, copy.spot));
            if (place.scale > 0) {
                const Vec2 corner = place.corner * z;
                // Must stay alive until the body is drawn, so it shares the block with that call.
                const ScaledLayer layer(corner, place.scale, preview, size * z);
                const settings::Settings& s = context.settings;
                // 500: the preview's widget ids stay apart from those of the tile overlay windows.
                tile_overlay_body(*context.app, preview_feed, Rect::at(corner, size * z), 500, copy, shots, shown_club,
                                  TileFlags{s.metric, s.meters, s.gspro_results});
            }
        }
        // Removal goes before edits; changes made to the copy in the same frame are dropped with
        // the tile.
        if (remove) {
            remove_tile_overlay(context, i);
            moving.reset();
            // The size is read after the removal. Removing tile 2 selects tile 1; removing tile 0
            // selects the new tile 0, or the status tab if none is left.
            tab = tab_after_removal(i, context.settings.tile_overlays.size());
        } else if (!(copy == context.settings.tile_overlays[i])) {
            set_tile_overlay(context, i, copy);
        }
        return;
    }

    // Extension tab.
    const std::size_t i = tab.index;
    const extension::KindRef& kind = kinds[i];
    const std::string id(kind->id());
    std::optional<settings::ExtensionOverlay> stored;
    for (const auto& e : context.settings.extension_overlays)
        if (e.id == id) {
            // The first match is taken, which is also the entry set_extension_overlay replaces. It
            // is a copy, so it still holds the old state for the comparison at the end.
            stored = e;
            break;
        }
    // Noted before the card is drawn, so that switching the overlay off in this frame still leaves
    // its position to return to.
    if (stored && stored->pos != settings::OverlayPos::Off) remembered[id] = stored->pos;
    // Without a stored entry the card edits a fresh one that carries just the id.
    settings::ExtensionOverlay copy = stored.value_or(settings::ExtensionOverlay{.id = id});
    const bool same = card_with_bar(*this, context, left, 7, [&] { extension_card(copy, i, *kind, remembered, moving); });
    if (!same) return;
    screen_picture(preview, label_at_right(copy.pos));
    if (copy.pos == settings::OverlayPos::Off) {
        preview_notice(preview, i18n::tr("Overlay off"));
    } else if (const std::optional<Vec2> asked = kind->size(); !asked) {
        preview_notice(preview, i18n::tr("Nothing to show now"));
    } else {
        // The kind reports its own size, so it goes through usable_size before the scale is worked
        // out from it.
        const Vec2 size = usable_size(*asked);
        const PreviewPlace place = preview_place(scaled(preview, 1 / z), size, 1, place_fractions(copy.pos, copy.spot));
        if (place.scale > 0) {
            const Vec2 corner = place.corner * z;
            const ScaledLayer layer(corner, place.scale, preview, size * z);
            // The kind draws at full size into this rectangle, as on screen, and the layer above
            // fits the result to the preview.
            kind->ui(Rect::at(corner, size * z));
        }
    }
    // Looking at the tab of a kind that has no entry adds nothing to the settings; an entry is
    // stored once the overlay is shown.
    if (store_extension(stored, copy)) set_extension_overlay(context, id, copy);
}

}  // namespace kestrin::ui::overlay
