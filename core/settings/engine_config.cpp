#include <cstdlib>

#include "core/engine/engine.h"
#include "core/settings/settings.h"

namespace kestrin::settings {

EngineConfig Settings::to_config() const {
    EngineConfig config;
    config.gspro_addr = gspro_addr;
    if (device && device->find_first_not_of(" \t\n\v\f\r") != std::string::npos) config.device = *device;
    config.tee_distance = tee_distance;
    config.send_without_ball_speed = false;
    config.debug = false;
    config.demo = std::getenv(DEMO_ENV) != nullptr;
    return config;
}

}  // namespace kestrin::settings
