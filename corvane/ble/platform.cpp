// The one place that picks the Bluetooth central for this platform.
#include "corvane/ble/central.h"
#include "corvane/ble/sim/sim.h"

namespace corvane::ble {

std::shared_ptr<Central> platform_central() { return std::make_shared<sim::SimCentral>(); }

}  // namespace corvane::ble
