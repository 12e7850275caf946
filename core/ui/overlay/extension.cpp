#include "core/ui/overlay/extension.h"

#include <mutex>
#include <shared_mutex>

namespace kestrin::ui::overlay::extension {
namespace {

// The registry: written at start-up, copied by the application object.
struct Registry {
    std::shared_mutex lock;
    std::vector<KindRef> kinds;
};

Registry& registry() {
    static Registry* r = new Registry();  // never destroyed: a late reader never finds it gone
    return *r;
}

}  // namespace

void register_overlay_kind(KindRef kind) {
    if (!kind) return;
    Registry& r = registry();
    std::unique_lock lock(r.lock);
    for (const auto& k : r.kinds)
        if (k->id() == kind->id()) return;
    r.kinds.push_back(std::move(kind));
}

std::vector<KindRef> overlay_kinds() {
    Registry& r = registry();
    std::shared_lock lock(r.lock);
    return r.kinds;
}

}  // namespace kestrin::ui::overlay::extension
