#include "premium/build.h"

#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "core/ui/overlay/extension.h"
#include "premium/session/overlay.h"
#include "premium/text/german.h"
#include "premium/training/page.h"

namespace premium {

std::shared_ptr<const bag::tile::BagTile> build_bag_tile(hub::Hub hub, session::runner::Sessions finished,
                                                          bag::tile::BagTile::Options options) {
    auto tile = std::make_shared<const bag::tile::BagTile>(std::move(hub), std::move(finished), std::move(options));
    kestrin::ui::explorer::register_tile_kind(tile);
    return tile;
}

std::vector<std::unique_ptr<kestrin::ui::page::Page>> build(hub::Hub hub) {
    kestrin::i18n::register_provider("de", translate_de);
    const kestrin::settings::Settings settings = kestrin::settings::Settings::load();
    hub.set_gspro_results(settings.gspro_results);
    const session::runner::Sessions finished;
    const auto tile = build_bag_tile(hub, finished);
    session::runner::Training training = session::runner::Training::start(hub, finished);
    // One overlay for the registry and the page: the page keeps its unit in step with the settings.
    auto overlay = std::make_shared<session::overlay::GappingOverlay>(training.watch(), settings.meters);
    kestrin::ui::overlay::extension::register_overlay_kind(overlay);
    std::vector<std::unique_ptr<kestrin::ui::page::Page>> pages;
    pages.push_back(std::make_unique<training::TrainingPage>(
        hub, std::move(overlay), std::move(training),
        [bag = tile->shared()] { return training::bag_clubs(*bag); }));
    return pages;
}

}  // namespace premium
