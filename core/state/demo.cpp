// The global state of demo mode: a made-up device and battery, and a session of generated shots.
#include <cstdlib>

#include "core/engine/engine.h"
#include "core/state/state.h"
#include "core/text/texts.h"

namespace kestrin::state {

void start_demo() {
    const char* mode = std::getenv(DEMO_ENV);
    // Built before taking the lock: the range runs the flight model 65 times.
    std::vector<history::ShotRecord> session = mode && std::string_view(mode) == text::demo::ENV_RANGE
                                                   ? engine::demo_range()
                                                   : engine::sample_shots(engine::SAMPLE_ROWS);
    Guard g = lock();
    g->battery = 82;
    g->device = std::string(text::demo::DEVICE);
    g->session = std::move(session);
}

}  // namespace kestrin::state
