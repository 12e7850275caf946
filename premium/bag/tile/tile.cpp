// The bag tile kind: its construction with both workers, the simulator-results switch it pushes
// to the hub, the proposal memo, and its slots (drawn by the view files).
#include "premium/bag/tile/tile.h"

#include "core/i18n/i18n.h"
#include "core/ui/host/host.h"
#include "premium/bag/tile/views.h"

namespace premium::bag::tile {

namespace {

// Fills in only what the caller left empty, so the rest of the class can call repaint and now
// without testing them. The group may stay null; the constructor that starts the workers resolves
// it.
BagTile::Options with_defaults(BagTile::Options o) {
    if (!o.repaint) o.repaint = [] { kestrin::ui::host::wake(); };
    if (!o.saver) o.saver = std::make_shared<kestrin::ui::platform::ZenitySaver>();
    if (!o.now) o.now = [] { return std::time(nullptr); };
    return o;
}

}  // namespace

BagTile::BagTile(hub::Hub hub, session::runner::Sessions finished, Options options)
    : hub_(hub), finished_(std::move(finished)), options_(with_defaults(std::move(options))) {
    // Read from options_, as the parameter has been moved from by now. Without a group the workers
    // join that of the constructing thread.
    kestrin::thread::Group& group = options_.group ? *options_.group : kestrin::thread::current();
    gapping_ = std::make_unique<GappingService>(hub_, group);
    store_ = std::make_unique<BagStore>(group);
}

BagTile::BagTile(hub::Hub hub, session::runner::Sessions finished)
    : BagTile(std::move(hub), std::move(finished), Options{}) {}

// Takes the store and service as given and starts no worker, so the group in the options is not
// consulted.
BagTile::BagTile(hub::Hub hub, session::runner::Sessions finished, std::unique_ptr<BagStore> store,
                 std::unique_ptr<GappingService> gapping, Options options)
    : hub_(std::move(hub)),
      finished_(std::move(finished)),
      options_(with_defaults(std::move(options))),
      store_(std::move(store)),
      gapping_(std::move(gapping)) {}

BagTile::~BagTile() = default;

std::string BagTile::name() const { return std::string(kestrin::i18n::tr("Bag")); }

// The lock covers comparing, pushing and remembering, so two callers cannot interleave. Before the
// first push the remembered value is empty and equals neither true nor false, so that push always
// reaches the hub.
void BagTile::push_gspro_results(bool on) const {
    std::lock_guard lock(gspro_mutex_);
    if (gspro_results_ == on) return;
    hub_.set_gspro_results(on);
    gspro_results_ = on;
}

// Hands over the store's own record as the memo, so a computed proposal lands beside the bag it
// belongs to.
std::optional<Proposal> BagTile::proposal() const { return gapping_->proposal(options_.repaint, shared()); }

GappedRef BagTile::gapping(const GappingKey& key, std::time_t now) const {
    return gapping_->gapping(options_.repaint, key, now);
}

void BagTile::header(kestrin::ui::explorer::HeaderRow& row, TileConfig& tile,
                     kestrin::ui::explorer::TileView& view) const {
    views::header(*this, row, tile, view);
}

void BagTile::body(TileConfig& tile, kestrin::ui::explorer::TileView& view) const { views::body(*this, tile, view); }

}  // namespace premium::bag::tile
