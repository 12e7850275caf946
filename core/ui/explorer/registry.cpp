// The tile-kind registry: the five built-in kinds and the kinds other features register, and
// the entry point that draws a tile's body.
#include <shared_mutex>

#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/kit/kit.h"

namespace kestrin::ui::explorer {
namespace {

struct Registry {
    std::shared_mutex lock;
    std::vector<KindRef> kinds;
};

// Both live for the rest of the process: kinds may be used until the very end.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

const std::array<KindRef, 5>& built_in() {
    static const auto* kinds = new std::array<KindRef, 5>{
        std::make_shared<table::Table>(),           std::make_shared<details::Details>(),
        std::make_shared<dispersion::Dispersion>(), std::make_shared<scatter::Scatter>(),
        std::make_shared<flight3d::Flight3d>(),
    };
    return *kinds;
}

}  // namespace

void register_tile_kind(KindRef kind) {
    if (!kind) return;
    const std::string_view id = kind->id();
    for (auto b : BUILT_IN_IDS)
        if (id == b) return;
    Registry& r = registry();
    std::unique_lock guard(r.lock);
    for (const auto& k : r.kinds)
        if (k->id() == id) return;
    r.kinds.push_back(std::move(kind));
}

std::vector<KindRef> tile_kinds() {
    std::vector<KindRef> out(built_in().begin(), built_in().end());
    Registry& r = registry();
    std::shared_lock guard(r.lock);
    out.insert(out.end(), r.kinds.begin(), r.kinds.end());
    return out;
}

KindRef find_kind(std::string_view id) {
    for (const auto& k : built_in())
        if (k->id() == id) return k;
    Registry& r = registry();
    std::shared_lock guard(r.lock);
    for (const auto& k : r.kinds)
        if (k->id() == id) return k;
    return nullptr;
}

std::string tile_name(std::string_view id) {
    if (KindRef kind = find_kind(id)) return kind->name();
    return std::string(id);
}

std::string unknown_kind_notice(std::string_view id) {
    return i18n::fill(i18n::tr("This tile needs a newer or extended version of the app (\u201C{kind}\u201D)."), "{kind}", id);
}

void tile_body(ImVec2 min, ImVec2 max, settings::Tile& tile, TileView& view) {
    // A collapsed tile has nothing to draw into; a size of zero would ask the toolkit for the
    // whole remaining window instead.
    const ImVec2 size(max.x - min.x, max.y - min.y);
    if (!(size.x >= 1.0f && size.y >= 1.0f)) return;
    const std::string id = fmt::format("tile-{}-{}", view.tile_key.page, view.tile_key.index);
    ImGui::PushID(id.c_str());
    ImGui::SetCursorScreenPos(min);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::BeginChild("body", size, false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
    if (KindRef kind = find_kind(tile.kind)) {
        kind->body(tile, view);
    } else {
        const std::string notice = unknown_kind_notice(tile.kind);
        ImGui::PushFont(kit::font(kit::Face::body, 13));
        ImGui::PushStyleColor(ImGuiCol_Text, kit::DIM_TEXT);
        ImGui::TextWrapped("%s", notice.c_str());
        ImGui::PopStyleColor();
        ImGui::PopFont();
    }
    ImGui::EndChild();
    ImGui::PopID();
}

}  // namespace kestrin::ui::explorer
