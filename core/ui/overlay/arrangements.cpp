// The arrangement menu (shared with the play page) and the overlay page's bar: the arrangement
// button on the card's heading and the tabs of the overlays.
#include <algorithm>

#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/text/texts.h"
#include "core/ui/overlay/page.h"
#include "core/ui/overlay/page_draw.h"
#include "core/ui/play/play.h"
#include "core/ui/ui.h"
#include "imgui_internal.h"

namespace kestrin::ui::overlay {
namespace {

// Draws the arrangement popup and the bar on an overlay card's heading row, rebuilt each frame in
// immediate-mode ImGui. page_bar_place measures where the button and tabs go, and page_bar draws
// and hit-tests them from that result, so both must see the same overlay lists. page_bar also runs
// arrangement_menu, which notes choices while its popup is being drawn and applies them to the
// context after the popup has ended. Renames may be written to the settings later than they are
// typed; page.renames carries that state from frame to frame, as page.tab carries the selected
// tab.
const std::vector<extension::KindRef>& kinds_of(const page::PageContext& context) {
    static const std::vector<extension::KindRef> none;
    return context.overlay_kinds ? *context.overlay_kinds : none;
}

// A menu entry showing `text` as it is (a name may hold anything, "##" too); true when chosen.
bool entry(const std::string& text, bool selected, ImU32 colour = FIGURE) {
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    // The Selectable below has only a hidden label, which measures as empty, so the size of the
    // real text must be handed to it.
    const ImVec2 extent = kit::text_size(font, size, text);
    // Entries of one scope differ by their text (arrangements are apart by their index).
    ImGui::PushID(text.data(), text.data() + text.size());
    const bool chosen = ImGui::Selectable("##entry", selected, 0, ImVec2(extent.x, extent.y));
    ImGui::PopID();
    // Reads the rectangle of the last item submitted, so it has to follow the Selectable directly.
    const ImVec2 at = ImGui::GetItemRectMin();
    ImGui::GetWindowDrawList()->AddText(font, size, at, colour, text.data(), text.data() + text.size());
    kit::report_access("menu item", text);
    return chosen;
}

}  // namespace

// Returns a default MenuResult while the popup is closed. Renaming, saving as new and switching
// are carried out here, but a deletion is only reported in delete_request for the caller to
// handle. `renames` may be null, and then a rename is saved as soon as it is made.
MenuResult arrangement_menu(page::PageContext& context, std::string_view popup_id, bool open_now, Vec2 below,
                            bool editable, RenameSaves* renames, const clock::Clock& clock) {
    // A string_view need not end in a null character, which the ImGui calls below rely on.
    const std::string id(popup_id);
    if (open_now) {
        ImGui::OpenPopup(id.c_str());
        // Applies to the next window begun, so it must come before BeginPopup.
        ImGui::SetNextWindowPos(ImVec2(below.x, below.y));
    }
    MenuResult out;
    if (!ImGui::BeginPopup(id.c_str())) return out;

    const settings::Settings& current = context.settings;
    std::optional<uint64_t> switch_to;
    std::optional<std::string> rename;
    bool save_new = false;
    ImGui::PushFont(kit::font(kit::Face::body, 13));
    for (uint64_t i = 0; i < current.arrangements.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        if (entry(ui::arrangement_name(current, i), i == current.arrangement)) switch_to = i;
        ImGui::PopID();
    }
    if (editable) {
        ImGui::Separator();
        // The field edits a copy taken afresh each frame; a change reaches the settings only
        // through `rename`, after the popup has ended.
        std::string name = ui::arrangement_name(current, current.arrangement);
        ImGui::SetNextItemWidth(kit::pt(170));
        if (kit::text_field("##arrangement-name", name, i18n::tr("Name of the arrangement"), i18n::tr("Name")))
            rename = name;
        if (ImGui::IsItemHovered()) tooltip(i18n::tr("Name of the arrangement"));
        // Refers to the last item too, so it must be read before the next entry is drawn.
        out.typing = ImGui::IsItemActive();

        if (entry(std::string(i18n::tr("Save as a new arrangement")), false)) save_new = true;
        if (ImGui::IsItemHovered()) tooltip(i18n::tr("A copy of the overlays as they are, to change from there"));
        // With a single arrangement the size test fails first and the entry is not even drawn, so
        // the last one can't be deleted from here.
        if (current.arrangements.size() >= 2 && entry(std::string(i18n::tr("Delete arrangement")), false, RED))
            out.delete_request = current.arrangement;
    }
    ImGui::PopFont();
    ImGui::EndPopup();

    const clock::Instant now = clock.now();
    if (rename) {
        rename_arrangement(context, *rename);
        // When renamed() says no, the new name is in the context but not yet saved; page_bar's
        // due() check picks it up on a later frame.
        if (!renames || renames->renamed(now)) {
            save_settings(context);
            if (renames) renames->wrote(now);
        }
    }
    if (save_new) {
        // The number comes from the count, not from the names in use: two arrangements give
        // "Arrangement 3" even if one of them already has that name.
        const std::string name =
            i18n::fill(i18n::tr("Arrangement {n}"), "{n}", std::to_string(context.settings.arrangements.size() + 1));
        // Both the live settings and the saved copy get the new arrangement under one name, before
        // save_settings runs.
        save_as_new_arrangement(name, context.settings);
        save_as_new_arrangement(name, context.saved);
        save_settings(context);
        if (renames) renames->wrote(now);
        if (context.moving) context.moving->reset();
        out.switched = true;
    }
    if (switch_to) {
        switch_arrangement(context, *switch_to);
        if (renames) renames->wrote(now);
        out.switched = true;
    }
    return out;
}

// Layout is done in unscaled units, hence the division: a card 900 pixels wide at scale 1.5 is
// laid out as 600. The tab goes through valid_tab without being stored, as page_bar does that
// later.
BarPlace page_bar_place(const OverlayPage& page, const page::PageContext& context, const Rect& card,
                        std::string_view heading) {
    const std::size_t tiles = context.settings.tile_overlays.size();
    const std::vector<extension::KindRef>& kinds = kinds_of(context);
    return bar_place(card.width() / kit::scale(), heading, tiles, kinds, valid_tab(page.tab, tiles, kinds.size()),
                     font_measure());
}

// Edges in `place` are unscaled and relative to the card's left side; `z` turns them into pixels,
// so an edge of 100 at scale 1.5 lies 150 pixels right of card.min.x.
void page_bar(OverlayPage& page, page::PageContext& context, const Rect& card, const BarPlace& place) {
    const float z = kit::scale();
    const std::size_t tiles = context.settings.tile_overlays.size();
    const std::vector<extension::KindRef>& kinds = kinds_of(context);
    ImDrawList* dl = ImGui::GetWindowDrawList();

    // The arrangement button over the card's heading.
    const ImRect button(ImVec2(card.min.x + 14 * z, card.min.y + 6 * z),
                        ImVec2(card.min.x + place.button_right * z, card.min.y + 36 * z));
    const ImGuiID button_id = ImGui::GetID("arrangement");
    bool hovered = false, held = false, clicked = false;
    // ItemAdd returns false when the area is clipped away; the three flags then keep their false
    // values.
    if (ImGui::ItemAdd(button, button_id)) clicked = ImGui::ButtonBehavior(button, button_id, &hovered, &held);
    kit::report_access("button", i18n::tr("Arrangement"));
    // 21 is the middle of the button's height, which runs from 6 to 36.
    const float x = button.Max.x, y = card.min.y + 21 * z;
    dl->AddTriangleFilled(ImVec2(x - 8 * z, y - 2 * z), ImVec2(x, y - 2 * z), ImVec2(x - 4 * z, y + 3 * z),
                          hovered ? WHITE : LABEL);
    if (hovered) {
        const std::string_view hint = i18n::tr("Arrangement: click to switch, rename or save as a new one");
        // A name cut to fit the row is read whole here.
        const std::string name = ui::arrangement_name(context.settings, context.settings.arrangement);
        hover_hint(place.cut ? fmt::format("{}\n{}", name, hint) : std::string(hint));
    }
    // The menu and the due() check below share this clock, so the instants given to page.renames
    // can be compared.
    const clock::Clock& clock = context.app ? *context.app->clock : clock::system();
    // Called on every frame, not just on a click, because an ImGui popup stays open only while it
    // is submitted.
    const MenuResult menu =
        arrangement_menu(context, "arrangement-menu", clicked, Vec2{button.Min.x, button.Max.y}, true, &page.renames, clock);
    // Copied only when set, so a frame without a request doesn't wipe one made earlier.
    if (menu.delete_request) page.delete_request = menu.delete_request;
    // A name typed last is written once the field is left or the interval has passed.
    const clock::Instant now = clock.now();
    if (page.renames.due(now, menu.typing)) {
        save_settings(context);
        page.renames.wrote(now);
    }
    // Keeps an address, not a copy, so context.saved must still exist when flush_to is used.
    if (page.renames.pending) page.flush_to = &context.saved;

    // The tabs, right-aligned on the heading row; those that did not fit are in the "…" menu.
    page.tab = valid_tab(page.tab, tiles, kinds.size());
    // tabs[k] is drawn at place.tabs[k]. Lists of different length can't be paired, so the rest of
    // the bar is then left out for this frame.
    const std::vector<TabEntry> tabs = page_tabs(tiles, kinds, place.compact);
    // `place` was laid out before the card's body ran; the body edits copies, so the list is the same.
    if (tabs.size() != place.tabs.size()) return;
    ImFont* font = kit::font(kit::Face::cond, 15);
    const float size = 15 * z;
    // Centres the text at 24.75 units: at scale 1 a 15-pixel font starts 17.25 pixels below the
    // card's top.
    const float text_top = card.min.y + (21 + 3.75f) * z - size / 2;
    // Draws one tab's label over its click area; true when clicked.
    const auto tab = [&](const std::string& salt, std::pair<float, float> edges, std::string_view label,
                         std::string_view access, bool selected, bool& over) {
        const float left = card.min.x + edges.first * z, right = card.min.x + edges.second * z;
        // The click area reaches 4 units past the label on both sides, so edges of 100 and 150
        // take clicks from 96 to 154.
        const ImRect area(ImVec2(left - 4 * z, card.min.y + 6 * z), ImVec2(right + 4 * z, card.min.y + 38 * z));
        const ImGuiID id = ImGui::GetID(salt.c_str());
        bool down = false, pressed = false;
        over = false;
        if (ImGui::ItemAdd(area, id)) pressed = ImGui::ButtonBehavior(area, id, &over, &down);
        kit::report_access("tab", access);
        const ImU32 colour = selected ? WHITE : over ? FIGURE : MUTED;
        dl->AddText(font, size, ImVec2(left, text_top), colour, label.data(), label.data() + label.size());
        if (selected)
            dl->AddLine(ImVec2(left, card.min.y + 37 * z), ImVec2(right, card.min.y + 37 * z), ACCENT, 2 * z);
        return pressed;
    };
    bool add = false;
    const auto choose = [&](const TabEntry& t) {
        // An entry without a tab is the one that adds an overlay. Adding waits until the tabs and
        // the menu are drawn, so the settings don't change midway.
        if (t.tab) page.tab = *t.tab;
        else add = true;
    };
    for (std::size_t k = 0; k < tabs.size(); ++k) {
        const TabEntry& t = tabs[k];
        if (!place.tabs[k]) continue;
        // Built from kind and index rather than the label, so tabs with equal labels keep separate
        // IDs.
        const std::string salt = t.tab ? fmt::format("overlay-tab/{}/{}", static_cast<int>(t.tab->kind), t.tab->index)
                                       : std::string("overlay-tab/add");
        bool over = false;
        const bool pressed = tab(salt, *place.tabs[k], t.label, t.label, t.tab && *t.tab == page.tab, over);
        if (!t.tab && over) hover_hint(i18n::tr("Add a tile overlay"));
        if (pressed) choose(t);
    }
    if (place.more) {
        const std::string_view more = i18n::tr("More tabs");
        // Only a very narrow card leaves the selected tab in the menu; the "…" tab stands for it then.
        bool hidden_selected = false;
        // An empty optional never equals page.tab, so the add entry being in the menu doesn't
        // count as a hidden selection.
        for (std::size_t k = 0; k < tabs.size(); ++k) hidden_selected |= !place.tabs[k] && tabs[k].tab == page.tab;
        bool over = false;
        const bool open = tab("overlay-tab/more", *place.more, text::ELLIPSIS, more, hidden_selected, over);
        if (over) hover_hint(more);
        // The same 4 and 38 as in the click area above, which puts the menu flush with its left
        // and bottom edges.
        const Vec2 below{card.min.x + (place.more->first - 4) * z, card.min.y + 38 * z};
        if (open) {
            ImGui::OpenPopup("overlay-more-tabs");
            ImGui::SetNextWindowPos(ImVec2(below.x, below.y));
        }
        if (ImGui::BeginPopup("overlay-more-tabs")) {
            ImGui::PushFont(kit::font(kit::Face::body, 13));
            // Left to right, as the tabs would read on the row.
            for (std::size_t k = tabs.size(); k-- > 0;) {
                // The test comes before the decrement, so three tabs are visited as 2, 1, 0 and
                // the unsigned index is never used below zero.
                if (place.tabs[k]) continue;
                // entry() makes its ID from the text alone; the index keeps equal labels apart.
                ImGui::PushID(static_cast<int>(k));
                const bool chosen = entry(tabs[k].label, tabs[k].tab == page.tab);
                if (!tabs[k].tab && ImGui::IsItemHovered()) tooltip(i18n::tr("Add a tile overlay"));
                ImGui::PopID();
                if (chosen) choose(tabs[k]);  // a chosen entry closes the menu
            }
            ImGui::PopFont();
            ImGui::EndPopup();
        }
    }
    if (add) {
        add_tile_overlay(context);
        // `tiles` still holds the count from before the addition: with three overlays at 0 to 2,
        // this selects index 3.
        page.tab = PageTab::tile(tiles);
    }
}

}  // namespace kestrin::ui::overlay
