// The bag tile's body: what it shows before the bag is read, in a tile overlay window and on the
// shots page, in that order from top to bottom; and the small widgets the other view files share.
#include <algorithm>

#include <fmt/format.h>

#include "core/club/club.h"
#include "core/i18n/i18n.h"
#include "core/ui/host/host.h"
#include "core/ui/kit/kit.h"
#include "imgui_internal.h"
#include "premium/bag/tile/views.h"
#include "premium/text/texts.h"

namespace premium::bag::tile::views {

namespace kit = kestrin::ui::kit;
using kestrin::i18n::tr;
using kit::pt;

// ---- Shared pieces

void stand_in_drawn(const BagTile& tile) {
    kestrin::ui::host::drawing_unfinished();
    if (!tile.hub().snapshot()->loaded) kestrin::ui::host::repaint_drawing_after(HISTORY_LOOK_AGAIN);
}

// A view that brings its own state store uses that one; otherwise the state lives in the tile's
// store.
kestrin::ui::explorer::Borrowed<BagTileState> state_of(const BagTile& tile, TileView& view) {
    kestrin::ui::explorer::TileStates& states = view.states ? *view.states : tile.own_states();
    return states.of_tile<BagTileState>(view);
}

// Passes both ends of the text, since a string_view need not end in a zero byte. Each push is
// popped here, so font and colour do not leak to the caller.
void label(std::string_view text, float points, ImU32 colour) {
    ImGui::PushFont(kit::font(kit::Face::body, points));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

std::string club_text(std::string_view code) {
    // The pattern is not checked at compile time: its placeholders must suit two arguments, the
    // code and then the name.
    return fmt::format(fmt::runtime(text::BAG_CLUB), code, kestrin::club::name(code));
}

ImVec2 text_button_size(std::string_view text) {
    const ImVec2 e = kit::font(kit::Face::body, 13)->CalcTextSizeA(pt(13), FLT_MAX, 0, text.data(),
                                                                    text.data() + text.size());
    // ImGui does not accept an invisible button with a zero side, so empty text still gets one
    // pixel each way.
    return ImVec2(std::max(e.x, 1.0f), std::max(e.y, 1.0f));
}

// The text is also the widget's id, so two buttons with the same text need different ids pushed
// around them, as the editor does per club.
bool text_button(std::string_view text, bool enabled) {
    const ImVec2 size = text_button_size(text);
    // Taken before the button moves the cursor, so that the text is drawn over the clickable area.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::PushID(text.data(), text.data() + text.size());
    const bool clicked = ImGui::InvisibleButton("text-button", size);
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    ImGui::GetWindowDrawList()->AddText(kit::font(kit::Face::body, 13), pt(13), at,
                                        enabled ? kit::LABEL_TEXT : kit::CARD_LINE, text.data(),
                                        text.data() + text.size());
    if (hovered && enabled) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // A disabled button still takes up its space and can be hovered, so a tooltip after it works,
    // but its clicks are dropped.
    return clicked && enabled;
}

// ---- The body

void body(const BagTile& tile, TileConfig& config, TileView& view) {
    // Every view pushes the switch, compact or not, before anything is drawn.
    tile.push_gspro_results(view.gspro_results);

    bool loaded = false, save_failed = false;
    Bag bag;
    {
        // The bag is copied under the lock and drawn after its release: the whole frame shows one
        // consistent bag, and the mutex is not held while drawing.
        std::lock_guard lock(tile.shared()->mutex);
        const Shared& s = tile.shared()->state;
        loaded = s.loaded;
        bag = s.bag;
        save_failed = s.save_failed;
    }
    // While a worker reads the bag or makes the proposal the frame shows a stand-in: unfinished.
    if (!loaded) {
        label(tr("Loading\u2026"), 13, kit::DIM_TEXT);
        kestrin::ui::host::drawing_unfinished();
        return;
    }

    auto state = state_of(tile, view);
    // The overlay ends here, so the save warning, export messages, add control and editor belong
    // to the shots page alone.
    if (view.overlay) {
        if (!bag.clubs.empty()) gapping_section(tile, config, view, bag, *state);
        else label(tr("No Bag yet."), 13, kit::DIM_TEXT);
        return;
    }

    if (save_failed)
        label(tr("The Bag can't be saved: changes are kept until the app quits."), 12, kit::rgb(242, 179, 61));
    take_card_answer(*state);
    // The wait for the dialog hides the message of any export slot; without a message in the slot,
    // the export counts as still running.
    if (state->card_asked) {
        label(tr("Waiting for the save dialog …"), 12, kit::TEXT);
    } else if (state->export_slot) {
        const std::optional<std::string> message = state->export_slot->take_copy();
        if (message) label(*message, 12, kit::TEXT);
        else label(tr("Exporting\u2026"), 12, kit::TEXT);
    }

    // Until the first proposal arrives the editor offers the standard codes.
    const std::optional<Proposal> proposal = tile.proposal();
    // An empty bag with no shots yields all 26 standard codes by rank. Codes already held are not
    // taken out here; add_control skips them when it lists the choices.
    const std::vector<std::string> addable = proposal ? proposal->addable : Bag{}.addable(hub::Shots{});
    if (!bag.clubs.empty()) {
        gapping_section(tile, config, view, bag, *state);
    } else if (!proposal) {
        // An empty bag alone does not say whether shots exist, so the hint to add clubs waits for
        // the proposal.
        label(tr("Loading\u2026"), 13, kit::DIM_TEXT);
        stand_in_drawn(tile);
    } else if (!proposal->clubs.empty()) {
        proposal_block(tile, proposal->clubs);
    } else {
        label(tr("No shots yet: add your clubs."), 13, kit::DIM_TEXT);
        if (auto code = add_control("bag-add", bag, addable)) tile.store().add_club(*code);
    }

    // Draws the editor only while it is open, and closes it when DONE or a dismissal is reported.
    // It works on this frame's copy, so its edits show from the next frame.
    if (state->editor_open && bag_editor(tile, config, view, bag, addable)) state->editor_open = false;
}

}  // namespace premium::bag::tile::views
