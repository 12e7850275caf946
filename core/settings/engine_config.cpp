
/*
 * Fills an EngineConfig from the saved settings, taking the demo switch from the environment.
 */
#include <cstdlib>

#include "core/engine/engine.h"
#include "core/settings/settings.h"
#include "core/text/unicode.h"

namespace kestrin::settings {

namespace {


}  // namespace

EngineConfig Settings::to_config() const {
    EngineConfig config;
    config.gspro_addr = gspro_addr;
    // An unset or blank device leaves config.device at its default.
    if (device && !text::is_blank(*device)) config.device = *device;
    config.tee_distance = tee_distance;
    config.send_without_ball_speed = false;
    config.debug = false;
    // Only presence counts: a variable set to 0 or to nothing still turns demo on.
    config.demo = std::getenv(DEMO_ENV) != nullptr;
    return config;
}

}  // namespace kestrin::settings
