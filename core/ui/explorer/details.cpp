// The details tile kind's body. Its header switches and option rows are with the tile
// configurations (config.cpp).
#include "core/ui/explorer/explorer.h"

namespace kestrin::ui::explorer::details {

// The tile's content comes with the tile itself; until then the frame stays empty.
void Details::body(settings::Tile&, TileView&) const {}

}  // namespace kestrin::ui::explorer::details
