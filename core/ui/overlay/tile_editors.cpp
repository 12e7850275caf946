// The tile tab's card (position, size, background, the explorer tile shown with its own options,
// which shots) and the extension tab's card (on or off, position).
#include <string>
#include <utility>

#include "core/i18n/i18n.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/overlay/page.h"
#include "core/ui/overlay/page_draw.h"
#include "imgui_internal.h"

namespace kestrin::ui::overlay {
namespace {

// The row "Tile": the kind chooser and "Remove tile", then the kind's own options.
void tile_row(settings::Tile& tile, bool& remove, explorer::Units units) {
    const float z = kit::scale();
    kit::setting_label(i18n::tr("Tile"), 34);
    ImGui::SameLine(0, 0);
    ImGui::SetNextItemWidth(150 * z);
    // An unknown kind shows its id from the settings file: drawn as text, "##" in it included.
    const std::string shown = explorer::tile_name(tile.kind);
    if (kit::begin_combo_text("##tile-overlay-kind", shown)) {
        for (const auto& kind : explorer::tile_kinds()) {
            const std::string_view id = kind->id();
            ImGui::PushID(id.data(), id.data() + id.size());
            explorer::kind_row(*kind, tile.kind);
            kit::report_access("menu item", kind->name());
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    kit::report_access("combo box", shown);

    ImGui::SameLine(0, 4 * z);
    const std::string label(i18n::tr("Remove tile"));
    ImGui::PushFont(kit::font(kit::Face::body, 13));
    ImGui::PushStyleColor(ImGuiCol_Text, RED);
    if (ImGui::Button(label.c_str(), ImVec2(0, 34 * z))) remove = true;
    ImGui::PopStyleColor();
    ImGui::PopFont();
    kit::report_access("button", label);
    if (ImGui::IsItemHovered()) hover_hint(i18n::tr("Takes this tile off the screen and out of the arrangement"));

    // An unknown kind has no options to show.
    if (const auto kind = explorer::find_kind(tile.kind)) kind->options(tile, units);
}

}  // namespace

void tile_card(settings::TileOverlay& tile, std::size_t i, bool& remove, std::optional<Moving>& moving,
               const settings::Settings& settings) {
    const ControlLook look;
    position_row(tile.pos, tile.spot, i18n::tr("Under the overlays at its place."), moving, OverlayWindow::tile(i));

    const std::vector<std::pair<float, std::string>> sizes = {
        {280.0f, std::string(i18n::tr("Small"))}, {360.0f, std::string(i18n::tr("Medium"))}, {460.0f, std::string(i18n::tr("Large"))}};
    kit::setting_label(i18n::tr("Size"), 34);
    ImGui::SameLine(0, 0);
    kit::segmented<float>(tile.width, sizes);

    opacity_row(tile.opacity);
    tile_row(tile.tile, remove, explorer::Units{settings.metric, settings.meters});

    const std::vector<std::pair<bool, std::string>> shots = {{false, std::string(i18n::tr("This session"))},
                                                             {true, std::string(i18n::tr("Club in GSPro"))}};
    kit::setting_label(i18n::tr("Shots"), 34);
    ImGui::SameLine(0, 0);
    kit::segmented<bool>(tile.club_only, shots);
}

void extension_card(settings::ExtensionOverlay& entry, std::size_t i, const extension::OverlayKind& kind,
                    const std::map<std::string, settings::OverlayPos, std::less<>>& remembered,
                    std::optional<Moving>& moving) {
    const ControlLook look;
    kit::setting_label(i18n::tr("Overlay"), 34);
    ImGui::SameLine(0, 0);
    bool on = entry.pos != settings::OverlayPos::Off;
    if (kit::toggle(on, kind.name())) entry.pos = on ? switched_on(remembered, kind.id()) : settings::OverlayPos::Off;
    position_row(entry.pos, entry.spot, i18n::tr("Under the overlays at its place."), moving, OverlayWindow::extension(i));
}

}  // namespace kestrin::ui::overlay
