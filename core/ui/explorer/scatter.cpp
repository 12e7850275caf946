// The scatter tile kind's body. Its header switches and option rows are with the tile
// configurations (config.cpp).
#include "core/ui/explorer/explorer.h"

namespace kestrin::ui::explorer::scatter {

// The tile's content comes with the tile itself; until then the frame stays empty.
void Scatter::body(settings::Tile&, TileView&) const {}

}  // namespace kestrin::ui::explorer::scatter
