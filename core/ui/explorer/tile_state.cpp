// The tile state stores and the tile view's accessors.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/ui/explorer/explorer.h"

namespace kestrin::ui::explorer {

void TileStates::claim(bool& busy) {
    if (busy) {
        // A tile asked for a map it already holds: its earlier access would see the value change
        // under it.
        std::fputs("tile state asked for again while it is held\n", stderr);
        std::abort();
    }
    busy = true;
}

void TileStates::keep_drawn(std::span<const TileKey> drawn) {
    std::erase_if(while_drawn_, [&](const auto& entry) {
        return std::find(drawn.begin(), drawn.end(), entry.first) == drawn.end();
    });
    claim(type_busy_);
    for (const auto& keep : keepers_) keep(drawn);
    type_busy_ = false;
}

namespace {
const ShotList& empty_list() {
    static const ShotList list;
    return list;
}
}  // namespace

std::span<const history::ShotRecord* const> TileView::shots() const { return (list ? *list : empty_list()).shots; }
std::span<const FlightSummary> TileView::summaries() const { return (list ? *list : empty_list()).summaries; }
FlightStore::Entry TileView::flight_entry(size_t i) const {
    if (!list || !list->scope || i >= list->indices.size()) return nullptr;
    const auto& flights = list->scope->flights;
    return list->indices[i] < flights.size() ? flights[list->indices[i]] : nullptr;
}
std::span<const std::optional<std::string>> TileView::clubs() const { return (list ? *list : empty_list()).clubs; }
ImU32 TileView::club_color(const std::optional<std::string>& club) const { return explorer::club_color(clubs(), club); }

}  // namespace kestrin::ui::explorer
