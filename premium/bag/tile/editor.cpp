// Building and keeping the bag: the proposal from the shots, the add control and the bag editor
// with descriptions, order, removal and the two gap tolerances. Every change is an edit of the
// bag store (shown at once, written by the bag worker) or of the tile's options.
#include <algorithm>

#include "core/i18n/i18n.h"
#include "core/ui/kit/kit.h"
#include "imgui_internal.h"
#include "premium/bag/tile/views.h"

namespace premium::bag::tile::views {

namespace kit = kestrin::ui::kit;
using kestrin::i18n::tr;
using kit::pt;

namespace {

constexpr ImU32 REMOVE_RED = kit::rgb(239, 91, 91);

// Text centred in a cell of w × h points at the cursor, which moves past the cell.
void centred_cell(std::string_view text, float w, float h, float points, ImU32 colour) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(pt(w), pt(h)));
    ImFont* f = kit::font(kit::Face::body, points);
    // A long club name is shortened to the cell, its whole text on hover.
    const std::string shown = kit::fit_text(f, pt(points), text, pt(w));
    const ImVec2 e = f->CalcTextSizeA(pt(points), FLT_MAX, 0, shown.data(), shown.data() + shown.size());
    ImGui::GetWindowDrawList()->AddText(f, pt(points), ImVec2(at.x + (pt(w) - e.x) / 2, at.y + (pt(h) - e.y) / 2),
                                        colour, shown.data(), shown.data() + shown.size());
    if (shown.size() != text.size() && ImGui::IsItemHovered()) kit::tooltip(text);
}

void tooltip(std::string_view text) {
    if (ImGui::IsItemHovered()) kit::tooltip(text);
}

// The editor's gap tolerances: one stepper each for irons and woods, in the view's distance unit.
void tolerance_rows(TileConfig& config, const TileView& view) {
    label(tr("Gap tolerance"), 13, kit::WHITE);
    ImGui::Dummy(ImVec2(0, pt(6)));
    // Distances follow the distance setting (`meters`), as every other distance of the tile.
    const units::Distance unit = units::Distance::of(view.meters);
    const ViewSettings settings = view_settings(config);
    const std::string suffix(unit.label);
    for (const bool irons : {true, false}) {
        const std::string_view name = irons ? "Wedges and irons" : "Hybrids and woods";
        ImGui::PushID(name.data(), name.data() + name.size());
        const float top = ImGui::GetCursorScreenPos().y;
        centred_cell(tr(name), 150, 34, 13, kit::TEXT);
        ImGui::SameLine(0, 0);
        ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top));
        const double stored = irons ? settings.tolerances.tolerance_irons : settings.tolerances.tolerance_woods;
        float shown = tolerance_shown(stored, unit);
        if (kit::stepper(shown, {TOLERANCE_MIN, TOLERANCE_MAX}, suffix, 1.0f))
            set_tolerance(config, irons, tolerance_stored(shown, unit));
        ImGui::PopID();
    }
}

}  // namespace

void proposal_block(const BagTile& tile, const std::vector<Club>& proposed) {
    // The hint and CONFIRM share one row of 26 points.
    const float top = ImGui::GetCursorScreenPos().y;
    const float left = ImGui::GetCursorScreenPos().x;
    ImFont* f = kit::font(kit::Face::body, 13);
    const std::string_view hint = tr("Proposed from your shots:");
    const ImVec2 e = f->CalcTextSizeA(pt(13), FLT_MAX, 0, hint.data(), hint.data() + hint.size());
    ImGui::GetWindowDrawList()->AddText(f, pt(13), ImVec2(left, top + (pt(26) - e.y) / 2), kit::DIM_TEXT, hint.data(),
                                        hint.data() + hint.size());
    const ImVec2 button_min(left + e.x + pt(10), top);
    const ImVec2 button_max(button_min.x + pt(120), top + pt(26));
    ImGui::Dummy(ImVec2(button_max.x - left, pt(26)));
    if (kit::button(button_min, button_max, tr("CONFIRM"), 0, true, true, "")) tile.store().confirm_proposal(proposed);
    ImGui::Dummy(ImVec2(0, pt(6)));

    ImGui::BeginChild("bag-list", ImVec2(0, 0), false);
    for (const Club& club : proposed) {
        label(club_text(club.code), 13, kit::TEXT);
        if (!club.description.empty()) {
            ImGui::SameLine(0, pt(8));
            label(club.description, 12, kit::DIM_TEXT);
        }
    }
    ImGui::EndChild();
}

std::optional<std::string> add_control(const char* id, const Bag& bag, const std::vector<std::string>& addable) {
    std::optional<std::string> chosen;
    ImGui::PushFont(kit::font(kit::Face::body, 13));
    ImGui::SetNextItemWidth(pt(180));
    const std::string closed(tr("Add club"));
    // The id only tells the widget apart: "##" keeps ImGui from drawing it as a label beside the list.
    const std::string hidden = std::string("##") + id;
    if (ImGui::BeginCombo(hidden.c_str(), closed.c_str())) {
        for (const std::string& code : addable) {
            const bool held = std::any_of(bag.clubs.begin(), bag.clubs.end(), [&](const Club& c) { return c.code == code; });
            if (held) continue;
            kit::push_text_id(code);
            if (kit::selectable_text(club_text(code), false)) chosen = code;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    kit::report_access("combo box", closed);
    ImGui::PopFont();
    return chosen;
}

bool bag_editor(const BagTile& tile, TileConfig& config, TileView& view, const Bag& bag,
                const std::vector<std::string>& addable) {
    constexpr float WIDTH = 460;
    if (!begin_dialog("bag-editor", WIDTH)) return false;
    bool done = false;
    BagStore& store = tile.store();

    label(tr("Edit the Bag"), 16, kit::WHITE);
    ImGui::Dummy(ImVec2(0, pt(10)));

    // The rows show this frame's copy of the bag; an edit shows from the next frame on. A row is
    // as tall as its tallest control (the description field), at least ROW_H, and the rows are
    // placed by their index: the list is exactly as tall as its rows, up to 300 points, and
    // scrolls beyond.
    constexpr float ROW_H = 24, ROW_GAP = 6;
    ImGui::PushFont(kit::font(kit::Face::body, 13));
    const float row_h = std::max(ROW_H, ImGui::GetFrameHeight() / kit::scale());
    ImGui::PopFont();
    const float stride = pt(row_h + ROW_GAP);
    const float rows_h = std::min(stride * static_cast<float>(bag.clubs.size()) - pt(ROW_GAP), pt(300));
    // An empty bag has no rows area at all: a child of height 0 would take all the height left, and
    // the dialog, sized to its content, would grow to the window's height with DONE below its edge.
    if (!bag.clubs.empty()) ImGui::BeginChild("bag-editor-rows", ImVec2(pt(WIDTH), rows_h), false);
    const ImVec2 first = ImGui::GetCursorScreenPos();
    for (size_t i = 0; i < bag.clubs.size(); ++i) {
        const Club& club = bag.clubs[i];
        kit::push_text_id(club.code);
        const float top = first.y + stride * static_cast<float>(i);
        // Each control placed on its own, centred in the row, `gap` right of the one before: on a
        // line of its own it is as tall as itself, so none reaches below the row.
        const auto place = [&](float gap, float h) {
            ImGui::SetCursorScreenPos(ImVec2(ImGui::GetItemRectMax().x + pt(gap), top + (pt(row_h) - h) / 2));
        };
        ImGui::SetCursorScreenPos(ImVec2(first.x, top));
        centred_cell(club_text(club.code), 150, row_h, 13, kit::TEXT);
        std::string description = club.description;
        ImGui::PushFont(kit::font(kit::Face::body, 13));
        place(0, ImGui::GetFrameHeight());
        ImGui::SetNextItemWidth(pt(170));
        if (kit::text_field("##description", description, club_text(club.code), tr("Description"), DESCRIPTION_CHARS))
            store.set_description(club.code, description);
        ImGui::PopFont();

        const ImVec2 arrow = text_button_size("\u25bc");
        place(10, arrow.y);
        if (text_button("\u25b2", i > 0)) store.move_up(club.code);
        tooltip(tr("Move up"));
        place(8, arrow.y);
        if (text_button("\u25bc", i + 1 < bag.clubs.size())) store.move_down(club.code);
        tooltip(tr("Move down"));

        ImFont* f = kit::font(kit::Face::body, 17);
        const ImVec2 x = f->CalcTextSizeA(pt(17), FLT_MAX, 0, "\u00d7");
        place(10, x.y);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        if (ImGui::InvisibleButton("remove", x)) store.remove_club(club.code);
        const bool hovered = ImGui::IsItemHovered();
        tooltip(tr("Remove"));
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::GetWindowDrawList()->AddText(f, pt(17), at, REMOVE_RED, "\u00d7");
        ImGui::PopID();
    }
    if (!bag.clubs.empty()) ImGui::EndChild();
    ImGui::Dummy(ImVec2(0, pt(10)));

    if (auto code = add_control("bag-add-editor", bag, addable)) store.add_club(*code);
    ImGui::Dummy(ImVec2(0, pt(14)));

    tolerance_rows(config, view);
    ImGui::Dummy(ImVec2(0, pt(14)));

    const ImVec2 row = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(pt(WIDTH), pt(34)));
    const float right = row.x + pt(WIDTH);
    if (kit::button(ImVec2(right - pt(130), row.y), ImVec2(right, row.y + pt(34)), tr("DONE"), 0, true, true, ""))
        done = true;

    const bool dismissed = kit::end_modal(done);
    return done || dismissed;
}

}  // namespace premium::bag::tile::views
