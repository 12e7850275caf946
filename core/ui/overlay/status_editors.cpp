// The status tab's editors: the status card (position, size, lines, background), the card
// "CONTENTS" and the column editor of a preview cell.
#include <array>
#include <string>
#include <utility>

#include "core/i18n/i18n.h"
#include "core/ui/overlay/page.h"
#include "core/ui/overlay/page_draw.h"
#include "imgui_internal.h"

namespace kestrin::ui::overlay {
namespace {

// Draws the rows of the overlay editors as immediate-mode controls that write straight into the
// settings references they are given, so there is no separate apply step here. The two cards each
// hold a ControlLook, whose constructor pushes the common style and whose destructor pops it when
// the card returns. The position and background rows are shared pieces, used by the tile tab's
// card as well. The column editor differs in that it only notes the clicked entry while it draws
// and changes the layout afterwards.
template <class T>
using Options = std::vector<std::pair<T, std::string>>;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared pieces of the editors

ControlLook::ControlLook() {
    const float z = kit::scale();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12 * z, 7 * z));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14 * z, 8 * z));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 5 * z);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1 * z);
    ImGui::PushStyleColor(ImGuiCol_Button, kit::SECONDARY_BODY);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kit::SECONDARY_BODY_HOVER);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, kit::SECONDARY_BODY_HOVER);
    ImGui::PushStyleColor(ImGuiCol_Border, kit::FIELD_LINE);
    // The fill is the same in all three states, so a field does not change under the pointer;
    // buttons above do get a hover colour.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, PANEL);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, PANEL);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, PANEL);
}

ControlLook::~ControlLook() {
    // These counts must match the constructor: seven colours and four style variables. A push
    // added there without raising the count here would leak into whatever is drawn after the card.
    ImGui::PopStyleColor(7);
    ImGui::PopStyleVar(4);
}

// Does not test for hovering itself. Call it only once the item is known to be hovered, as
// tile_row does after IsItemHovered, or the hand cursor would be set wherever the pointer is.
void hover_hint(std::string_view text) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    tooltip(text);
}

void opacity_row(float& opacity) {
    static const Options<float> options = {
        {0.7f, "70 %"}, {0.85f, "85 %"}, {1.0f, std::string()}};
    // The static table is built once, so a translated word in it would stay as first looked up.
    // The copy gets its word anew on each call; index 2 must remain the 1.0 entry.
    Options<float> shown = options;
    shown[2].second = i18n::tr("Solid");
    kit::setting_label(i18n::tr("Background"), 34);
    ImGui::SameLine(0, 0);
    kit::segmented<float>(opacity, shown);
}

// A value in spot means the overlay was placed by hand, while pos is its anchored place.
void position_row(settings::OverlayPos& pos, std::optional<settings::Pair>& spot, std::string_view caption,
                  std::optional<Moving>& moving, OverlayWindow window) {
    kit::setting_label(i18n::tr("Position"), 72);
    ImGui::SameLine(0, 0);
    // Any cell, the current one too, brings a hand-placed overlay back to its anchored spot.
    if (spot_picker(pos, spot.has_value())) spot.reset();
    // move_row comes after the picker on purpose: when a cell was just clicked, it already sees
    // the cleared spot in the same frame.
    ImGui::SameLine(0, kit::pt(12));
    move_row(pos, spot.has_value(), caption, moving, window);
}

// ---------------------------------------------------------------------------------------------
// Status card

void status_card(settings::OverlayPos& overlay, std::optional<settings::Pair>& spot, float& scale, float& opacity,
                 bool& one_line, std::optional<Moving>& moving) {
    // Must be a named local. An unnamed temporary would be destroyed at the end of its own
    // statement and pop the style before any row is drawn.
    const ControlLook look;
    position_row(overlay, spot, i18n::tr("On top of GSPro, also in full screen."), moving, OverlayWindow::status());

    // These labels need no translation, so the list can be static; the list for the lines below is
    // built on each call because its labels are translated.
    static const Options<float> sizes = {{0.75f, "75 %"}, {1.0f, "100 %"}, {1.25f, "125 %"}, {1.5f, "150 %"}};
    kit::setting_label(i18n::tr("Size"), 34);
    ImGui::SameLine(0, 0);
    kit::segmented<float>(scale, sizes);

    const Options<bool> lines = {{false, std::string(i18n::tr("Two lines"))}, {true, std::string(i18n::tr("One line"))}};
    kit::setting_label(i18n::tr("Lines"), 34);
    ImGui::SameLine(0, 0);
    kit::segmented<bool>(one_line, lines);

    opacity_row(opacity);
}

// ---------------------------------------------------------------------------------------------
// Card "CONTENTS"

void contents_card(std::vector<Column>& layout) {
    const ControlLook look;
    const float z = kit::scale();
    const float width = ImGui::GetContentRegionAvail().x;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Draws wrapped text at the cursor, with a line height of 1.35 times the font size: 13-point
    // text gets lines of 17.55 points, times the scale.
    const auto paragraph = [&](std::string_view text, float points, ImU32 colour) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float h = kit::draw_paragraph(dl, kit::font(kit::Face::body, points), points * z, at, width,
                                            points * 1.35f * z, colour, text);
        // Drawing through the draw list does not move the layout cursor. The dummy item claims the
        // paragraph's height, without which the next one would be drawn over it.
        ImGui::Dummy(ImVec2(width, h));
    };
    paragraph(i18n::tr("Click a tile in the preview to choose what it shows, drag it to move it."), 13, FIGURE);
    paragraph(i18n::tr("+ at the end of the tiles adds a column. The status always comes first."), 12, MUTED);
    // Compared anew in each frame, so after a reset, or after edits that lead back to the default
    // layout, this is false again.
    const bool changed = layout != settings::OverlayStyle::default_layout();
    if (kit::secondary_button(i18n::tr("Reset"), changed)) layout = settings::OverlayStyle::default_layout();
    // ImGui does not report a disabled item as hovered unless this flag is given.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) tooltip(i18n::tr("Back to the tiles as they came"));
}

// ---------------------------------------------------------------------------------------------
// Column editor

void column_editor(std::vector<Column>& layout, std::size_t c, int r) {
    // Holds a copy of the clicked entry. The layout stays untouched while entries made from it are
    // still being drawn, and the choice is applied once after the loop.
    std::optional<EditorEntry> chosen;
    int k = 0;
    for (const EditorEntry& e : editor_entries(layout, c, r)) {
        // ImGui derives an item's id from its label, so two entries with the same text would
        // clash. The running number keeps them apart.
        ImGui::PushID(k++);
        std::string text;
        ImU32 colour = FIGURE;
        switch (e.kind) {
            // A separator is drawn right here and leaves the text unset; the check after the
            // switch keeps it from becoming a selectable row.
            case EditorEntry::Kind::Separator: ImGui::Separator(); break;
            case EditorEntry::Kind::Item: text = item_name(*e.item); break;
            case EditorEntry::Kind::Empty: text = i18n::tr("Empty"); break;
            case EditorEntry::Kind::DoubleHeight: text = i18n::tr("Double height"); break;
            case EditorEntry::Kind::RemoveColumn:
                text = i18n::tr("Remove column");
                colour = RED;
                break;
        }
        if (e.kind != EditorEntry::Kind::Separator) {
            ImGui::PushStyleColor(ImGuiCol_Text, colour);
            if (ImGui::Selectable(text.c_str(), e.selected)) chosen = e;
            ImGui::PopStyleColor();
            kit::report_access("menu item", text);
        }
        ImGui::PopID();
    }
    if (chosen) choose_entry(layout, c, r, *chosen);
}

}  // namespace kestrin::ui::overlay
