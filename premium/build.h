#pragma once
// The training features' entry: what the program calls once at start-up, on the main thread and
// before the window opens, when this instance owns the data folder and the shot hub runs.
//
// It registers the German texts of the training features, applies the settings' simulator-results
// switch to the hub, builds the bag tile (starting its workers "premium-gapping" and "premium-bag"
// on the calling thread's group, which the end of main stops: the bag worker then writes the last
// bag still queued), starts the session runner ("premium-session-events", "premium-session") over
// the finished-sessions list it shares with the tile, registers the tile as the explorer's tile
// kind "bag" and the gapping-session overlay as overlay kind "gapping-session", and returns the
// training page. What it builds lives until the process ends.
#include <memory>
#include <vector>

#include "core/ui/page/page.h"
#include "premium/bag/tile/tile.h"
#include "premium/hub/hub.h"
#include "premium/session/runner.h"

namespace premium {

// Builds the bag tile over the hub and the finished-sessions list and registers it as tile kind
// "bag". Returns the tile.
std::shared_ptr<const bag::tile::BagTile> build_bag_tile(hub::Hub hub, session::runner::Sessions finished,
                                                          bag::tile::BagTile::Options options = {});

// The steps above, in order; returns the pages the training features add to the main window: the
// training page, which follows "shots".
std::vector<std::unique_ptr<kestrin::ui::page::Page>> build(hub::Hub hub);

}  // namespace premium
