// The overlay page's settings edits: each changes the working copy and the last-saved copy the
// same way, keeps each record's current arrangement equal to its live overlays, and saves.
#include <algorithm>

#include <fmt/format.h>

#include "core/log/log.h"
#include "core/ui/overlay/page.h"

namespace kestrin::ui::overlay {
namespace {

// The common frame: the change on the working copy, then on the last-saved copy, each followed
// by keep_arrangement; then the file.
template <class Change>
void edit_both(page::PageContext& context, Change&& change) {
    for (settings::Settings* record : {&context.settings, &context.saved}) {
        change(*record);
        record->keep_arrangement();
    }
    save_settings(context);
}

void stop_moving(page::PageContext& context) {
    if (context.moving) context.moving->reset();
}

// An index past the end of the arrangement list names no arrangement: the live overlays become
// one first, as keep_arrangement does, so renaming or copying has something to work on.
void bring_in_range(settings::Settings& record) {
    if (record.arrangement >= record.arrangements.size()) record.keep_arrangement();
}

}  // namespace

void save_settings(page::PageContext& context) {
    if (auto r = context.saved.save(); !r) log::info(fmt::format("Could not save the settings: {}", r.error()));
}

void add_tile_overlay(page::PageContext& context) {
    edit_both(context, [](settings::Settings& s) {
        settings::TileOverlay tile;
        tile.tile = settings::Tile{.kind = "dispersion", .size = settings::TileSize::W2H2, .extra = {}};
        tile.pos = settings::OverlayPos::Left;
        tile.spot.reset();
        tile.width = 360;
        tile.opacity = 0.85f;
        tile.club_only = false;
        s.tile_overlays.push_back(std::move(tile));
    });
}

void put_tile_overlay(settings::Settings& record, std::size_t i, const settings::TileOverlay& tile) {
    if (i < record.tile_overlays.size()) record.tile_overlays[i] = tile;
}

void set_tile_overlay(page::PageContext& context, std::size_t i, const settings::TileOverlay& tile) {
    edit_both(context, [&](settings::Settings& s) { put_tile_overlay(s, i, tile); });
}

void remove_tile_overlay(page::PageContext& context, std::size_t i) {
    edit_both(context, [&](settings::Settings& s) {
        if (i < s.tile_overlays.size()) s.tile_overlays.erase(s.tile_overlays.begin() + static_cast<std::ptrdiff_t>(i));
    });
}

void set_status_layout(page::PageContext& context, settings::OverlayPos overlay,
                       const std::optional<settings::Pair>& spot, const settings::OverlayStyle& style) {
    edit_both(context, [&](settings::Settings& s) {
        s.overlay = overlay;
        s.overlay_spot = spot;
        s.overlay_style = style;
    });
}

void put_extension_overlay(settings::Settings& record, std::string_view id, const settings::ExtensionOverlay& entry) {
    auto found = std::ranges::find_if(record.extension_overlays, [&](const auto& e) { return e.id == id; });
    if (found != record.extension_overlays.end()) *found = entry;
    else record.extension_overlays.push_back(entry);
    record.keep_arrangement();
}

void set_extension_overlay(page::PageContext& context, std::string_view id, const settings::ExtensionOverlay& entry) {
    edit_both(context, [&](settings::Settings& s) { put_extension_overlay(s, id, entry); });
}

void delete_arrangement(page::PageContext& context, uint64_t i) {
    edit_both(context, [&](settings::Settings& s) {
        if (i >= s.arrangements.size()) return;
        s.arrangements.erase(s.arrangements.begin() + static_cast<std::ptrdiff_t>(i));
        // An emptied list gets the live overlays back as "Standard" from keep_arrangement.
        if (s.arrangements.empty()) return;
        s.use_arrangement(std::min<uint64_t>(s.arrangement, s.arrangements.size() - 1));
    });
    stop_moving(context);
}

void save_as_new_arrangement(std::string_view name, settings::Settings& record) {
    bring_in_range(record);
    settings::Arrangement copy = record.arrangements[record.arrangement];
    copy.name = std::string(name);
    record.arrangements.push_back(std::move(copy));
    record.use_arrangement(record.arrangements.size() - 1);
    record.keep_arrangement();
}

void switch_arrangement(page::PageContext& context, uint64_t i) {
    edit_both(context, [&](settings::Settings& s) { s.use_arrangement(i); });
    stop_moving(context);
}

void rename_arrangement(page::PageContext& context, std::string_view name) {
    for (settings::Settings* record : {&context.settings, &context.saved}) {
        bring_in_range(*record);
        record->arrangements[record->arrangement].name = std::string(name);
        record->keep_arrangement();
    }
}

bool RenameSaves::renamed(clock::Instant now) {
    pending = true;
    return !written || now - *written >= RENAME_INTERVAL;
}

bool RenameSaves::due(clock::Instant now, bool typing) const {
    return pending && (!typing || !written || now - *written >= RENAME_INTERVAL);
}

void RenameSaves::wrote(clock::Instant now) {
    pending = false;
    written = now;
}

}  // namespace kestrin::ui::overlay
