#pragma once
// The training features' entry: what the program calls once at start-up, on the main thread and
// before the window opens, when this instance owns the data folder and the shot hub runs.
//
// It registers the German texts of the training features, applies the simulator-results switch of
// the settings the start-up loaded to the hub, builds the bag tile (starting its workers "premium-gapping" and "premium-bag"
// on the calling thread's group, which the end of main stops: the bag worker then writes the last
// bag still queued), starts the session runner ("premium-session-events", "premium-session") over
// the finished-sessions list it shares with the tile, has the explorer's tile kind "bag" draw the
// tile and the overlay kind "gapping-session" draw the page's overlay, and returns the training
// page. What it builds lives until the process ends or a later build takes its place.
//
// The two registries keep the first kind of an id for the rest of the process, so the kinds are
// registered once, on the first build, and each serves what the newest build made: a second build
// in one process (as tests do) is drawn with its own hub, options and session.
#include <memory>
#include <mutex>
#include <vector>

#include "core/ui/explorer/explorer.h"
#include "core/ui/overlay/extension.h"
#include "core/ui/page/page.h"
#include "premium/bag/tile/tile.h"
#include "premium/hub/hub.h"
#include "premium/session/overlay.h"
#include "premium/session/runner.h"

namespace premium {

// Tile kind "bag" as registered: draws the bag tile of the newest build (nothing before the first).
class BagKind final : public kestrin::ui::explorer::TileKind {
public:
    std::shared_ptr<const bag::tile::BagTile> tile() const;
    void serve(std::shared_ptr<const bag::tile::BagTile> tile);

    std::string_view id() const override { return "bag"; }
    std::string name() const override;
    void options(kestrin::settings::Tile& tile, kestrin::ui::explorer::Units units) const override;
    void header(kestrin::ui::explorer::HeaderRow& row, kestrin::settings::Tile& tile,
                kestrin::ui::explorer::TileView& view) const override;
    float title_min_width() const override;
    void body(kestrin::settings::Tile& tile, kestrin::ui::explorer::TileView& view) const override;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const bag::tile::BagTile> tile_;
};

// Overlay kind "gapping-session" as registered: the overlay of the newest build's training page
// (no content before the first).
class SessionOverlayKind final : public kestrin::ui::overlay::extension::OverlayKind {
public:
    std::shared_ptr<session::overlay::GappingOverlay> overlay() const;
    void serve(std::shared_ptr<session::overlay::GappingOverlay> overlay);

    std::string_view id() const override;
    std::string_view name() const override;
    std::string_view short_label() const override;
    std::optional<kestrin::ui::overlay::Vec2> size() override;
    void ui(const kestrin::ui::overlay::Rect& content) override;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<session::overlay::GappingOverlay> overlay_;
};

// Builds the bag tile over the hub and the finished-sessions list and has tile kind "bag" draw it
// from now on. Returns the tile.
std::shared_ptr<const bag::tile::BagTile> build_bag_tile(hub::Hub hub, session::runner::Sessions finished,
                                                          bag::tile::BagTile::Options options = {});

// The steps above, in order, with the settings the start-up loaded (the training page takes its
// distance unit from them); returns the pages the training features add to the main window: the
// training page, which follows "shots".
std::vector<std::unique_ptr<kestrin::ui::page::Page>> build(hub::Hub hub, const kestrin::settings::Settings& settings);

}  // namespace premium
