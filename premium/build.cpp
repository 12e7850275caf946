/*
 * Wires the training features together: the bag tile, the session runner, the overlay and the
 * training page are made around one hub and one finished-sessions list. The kinds given to the
 * registries are thin forwarders that hold a shared pointer to the object served last and pass
 * calls on to it. Each guards that pointer with a mutex and gives a neutral answer while it is
 * empty. A later build therefore swaps pointers and registers nothing again.
 */
#include "premium/build.h"

#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "premium/text/german.h"
#include "premium/text/texts.h"
#include "premium/training/page.h"

namespace premium {

namespace explorer = kestrin::ui::explorer;
namespace extension = kestrin::ui::overlay::extension;

namespace {

// Registered on first use and never destroyed: the registries hold them to the end of the process.
template <class Kind, class Register>
Kind& registered_once(Register register_kind) {
    // The static is initialised once, even with concurrent first calls, and each Kind and lambda
    // pair has its own. The shared pointer sits on the heap and is not deleted, so no destructor
    // runs for it at exit.
    static const auto* kind = [&] {
        auto* made = new std::shared_ptr<Kind>(std::make_shared<Kind>());
        register_kind(*made);
        return made;
    }();
    return **kind;
}

BagKind& bag_kind() {
    return registered_once<BagKind>([](const auto& kind) { explorer::register_tile_kind(kind); });
}

SessionOverlayKind& session_overlay_kind() {
    return registered_once<SessionOverlayKind>([](const auto& kind) { extension::register_overlay_kind(kind); });
}

}  // namespace

// Hands out a copy of the pointer, so callers draw without holding the mutex and their tile stays
// alive even if serve replaces it meanwhile.
std::shared_ptr<const bag::tile::BagTile> BagKind::tile() const {
    std::lock_guard lock(mutex_);
    return tile_;
}

void BagKind::serve(std::shared_ptr<const bag::tile::BagTile> tile) {
    std::lock_guard lock(mutex_);
    tile_ = std::move(tile);
}

// Falls back to the id, "bag", while no tile is served.
std::string BagKind::name() const {
    const auto served = tile();
    return served ? served->name() : std::string(id());
}

void BagKind::options(kestrin::settings::Tile& tile, explorer::Units units) const {
    // Through the kind's interface: the tile's own `options()` answers its construction options.
    if (const auto served = this->tile()) static_cast<const explorer::TileKind&>(*served).options(tile, units);
}

void BagKind::header(explorer::HeaderRow& row, kestrin::settings::Tile& tile, explorer::TileView& view) const {
    if (const auto served = this->tile()) served->header(row, tile, view);
}

float BagKind::title_min_width() const {
    const auto served = tile();
    return served ? served->title_min_width() : 0.0f;
}

void BagKind::body(kestrin::settings::Tile& tile, explorer::TileView& view) const {
    if (const auto served = this->tile()) served->body(tile, view);
}

std::shared_ptr<session::overlay::GappingOverlay> SessionOverlayKind::overlay() const {
    std::lock_guard lock(mutex_);
    return overlay_;
}

void SessionOverlayKind::serve(std::shared_ptr<session::overlay::GappingOverlay> overlay) {
    std::lock_guard lock(mutex_);
    overlay_ = std::move(overlay);
}

std::string_view SessionOverlayKind::id() const { return text::OVERLAY_ID; }
std::string_view SessionOverlayKind::name() const { return kestrin::i18n::tr(text::OVERLAY_NAME); }
std::string_view SessionOverlayKind::short_label() const { return kestrin::i18n::tr(text::OVERLAY_SHORT); }

// Asks the served overlay; without one there is no size to report.
std::optional<kestrin::ui::overlay::Vec2> SessionOverlayKind::size() {
    const auto served = overlay();
    return served ? served->size() : std::nullopt;
}

void SessionOverlayKind::ui(const kestrin::ui::overlay::Rect& content) {
    if (const auto served = overlay()) served->ui(content);
}

// The first call also registers the kind, through bag_kind; later calls just replace the tile it
// draws.
std::shared_ptr<const bag::tile::BagTile> build_bag_tile(hub::Hub hub, session::runner::Sessions finished,
                                                          bag::tile::BagTile::Options options) {
    auto tile = std::make_shared<const bag::tile::BagTile>(std::move(hub), std::move(finished), std::move(options));
    bag_kind().serve(tile);
    return tile;
}

std::vector<std::unique_ptr<kestrin::ui::page::Page>> build(hub::Hub hub, const kestrin::settings::Settings& settings) {
    kestrin::i18n::register_provider("de", translate_de);
    // Set before the hub is handed to the tile and the runner.
    hub.set_gspro_results(settings.gspro_results);
    // The tile and the runner both get this list, which is how a session finished in the runner
    // reaches the tile.
    const session::runner::Sessions finished;
    const auto tile = build_bag_tile(hub, finished);
    session::runner::Training training = session::runner::Training::start(hub, finished);
    // One overlay for the registry and the page: the page keeps its unit in step with the settings.
    auto overlay = std::make_shared<session::overlay::GappingOverlay>(training.watch(), settings.meters);
    // Served before the page takes the pointer by move. The overlay likewise took its watch from
    // the training session above, before that is moved into the page.
    session_overlay_kind().serve(overlay);
    std::vector<std::unique_ptr<kestrin::ui::page::Page>> pages;
    // The callback holds the tile's shared state rather than a list of clubs, so the clubs are
    // worked out when the page calls it.
    pages.push_back(std::make_unique<training::TrainingPage>(
        hub, std::move(overlay), std::move(training),
        [bag = tile->shared()] { return training::bag_clubs(*bag); }));
    return pages;
}

}  // namespace premium
