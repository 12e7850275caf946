// The global state of demo mode: a made-up device and battery, and a session of generated shots.
#include <cstdlib>
#include <mutex>

#include "core/engine/engine.h"
#include "core/state/state.h"
#include "core/text/texts.h"

namespace kestrin::state {

std::vector<history::ShotRecord> demo_session() {
    const char* mode = std::getenv(DEMO_ENV);
    if (mode && std::string_view(mode) == text::demo::ENV_RANGE) return engine::demo_range();
    // The sample shots vary at random: made once, so every reader of the demo sees the same shots,
    // and kept for the whole process, as detached threads may ask while it exits.
    static std::once_flag once;
    static const std::vector<history::ShotRecord>* samples = nullptr;
    std::call_once(once, [] { samples = new std::vector<history::ShotRecord>(engine::sample_shots(engine::SAMPLE_ROWS)); });
    return *samples;
}

void start_demo() {
    // Built before taking the lock: the range runs the flight model 65 times.
    std::vector<history::ShotRecord> session = demo_session();
    Guard g = lock();
    g->battery = 82;
    g->device = std::string(text::demo::DEVICE);
    g->session = std::move(session);
}

}  // namespace kestrin::state
