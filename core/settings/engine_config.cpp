#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdlib>

#include "core/engine/engine.h"
#include "core/settings/settings.h"

namespace kestrin::settings {

namespace {

// Blank by Unicode's white space (no-break and ideographic spaces too); a byte that is not UTF-8
// counts as text.
bool blank(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto n = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0 || !u_isUWhiteSpace(c)) return false;
    }
    return true;
}

}  // namespace

EngineConfig Settings::to_config() const {
    EngineConfig config;
    config.gspro_addr = gspro_addr;
    if (device && !blank(*device)) config.device = *device;
    config.tee_distance = tee_distance;
    config.send_without_ball_speed = false;
    config.debug = false;
    config.demo = std::getenv(DEMO_ENV) != nullptr;
    return config;
}

}  // namespace kestrin::settings
