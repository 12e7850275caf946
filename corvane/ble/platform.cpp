// The one place that picks the Bluetooth central: BlueZ on Linux when it answers on the bus,
// else an empty simulated central, so the search reports that there is no adapter.
#include <fmt/format.h>

#include "core/text/texts.h"
#include "corvane/ble/bluez/bluez.h"
#include "corvane/ble/central.h"
#include "corvane/ble/sim/sim.h"
#include "corvane/diag/diag.h"

namespace corvane::ble {

namespace bluez {

std::shared_ptr<Central> choose_central(const Options& options) {
    auto central = open(options);
    if (central) {
        diag("using BlueZ");
        return *central;
    }
    diag(fmt::format("no BlueZ ({}) {} no launch monitor can be found", central.error().message,
                     kestrin::text::EN_DASH));
    return std::make_shared<sim::SimCentral>();
}

}  // namespace bluez

std::shared_ptr<Central> platform_central() { return bluez::choose_central({}); }

}  // namespace corvane::ble
