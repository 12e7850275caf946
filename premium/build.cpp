#include "premium/build.h"

#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "premium/text/german.h"

namespace premium {

std::shared_ptr<const bag::tile::BagTile> build_bag_tile(hub::Hub hub, session::runner::Sessions finished,
                                                          bag::tile::BagTile::Options options) {
    auto tile = std::make_shared<const bag::tile::BagTile>(std::move(hub), std::move(finished), std::move(options));
    kestrin::ui::explorer::register_tile_kind(tile);
    return tile;
}

std::vector<std::unique_ptr<kestrin::ui::page::Page>> build(hub::Hub hub) {
    kestrin::i18n::register_provider("de", translate_de);
    hub.set_gspro_results(kestrin::settings::Settings::load().gspro_results);
    const session::runner::Sessions finished;
    build_bag_tile(hub, finished);
    return {};
}

}  // namespace premium
