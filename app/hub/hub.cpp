#include "app/hub/hub.h"

#include <fmt/format.h>

#include "core/history/history.h"
#include "core/log/log.h"
#include "core/settings/settings.h"
#include "core/state/state.h"
#include "core/text/texts.h"
#include "core/thread/thread.h"
#include "premium/text/texts.h"

namespace kestrin::app {

using premium::hub::Hub;
using premium::hub::HubState;

void hub_relay(channel::Receiver<events::Event> rx, bool demo, Hub::Weak weak, const std::stop_token& stop) {
    // Demo mode reads no history: start_hub loaded the demo session already. The stored history
    // is loaded shared, so the shots page's "All time" holds the same records while the file
    // has not changed.
    std::shared_ptr<const std::vector<history::ShotRecord>> records;
    if (!demo) records = history::load_shared(stop).records;
    if (stop.stop_requested()) return;  // whatever the load read stays unused: the program ends
    const clock::Clock* clk = nullptr;
    {
        auto hub = weak.lock();
        if (!hub) return;
        clk = &hub->clock();
        if (!demo) hub->with_state([&](HubState& s) { s.load_shared(records); });
    }
    for (;;) {
        std::optional<clock::Instant> deadline;
        {
            // No strong hold while waiting: the hub may go meanwhile.
            auto hub = weak.lock();
            if (!hub) return;
            deadline = hub->with_state([&](HubState& s) {
                s.tick(clk->now());
                return s.next_settle();
            });
        }
        std::optional<events::Event> event;
        if (stop.stop_requested()) return;
        if (!deadline) {
            event = rx.recv(stop);
            if (!event) return;
        } else {
            channel::RecvStatus status{};
            event = rx.recv_until(*clk, *deadline, &status, stop);
            if (status == channel::RecvStatus::Timeout) continue;
            if (!event) return;
        }
        auto hub = weak.lock();
        if (!hub) return;
        hub->with_state([&](HubState& s) { s.apply(std::move(*event), clk->now()); });
    }
}

Hub start_hub(bool demo, clock::Duration delay, const clock::Clock& clock) {
    auto rx = events::subscribe();
    const bool connected = state::lock()->gspro_code == 1;
    Hub hub(HubState(connected, delay), clock);
    // Demo mode's shots are the session the shots page shows from its first frame (made on this
    // thread at start-up too, and quick): loaded before anyone reads the hub, so no view computes
    // its figures over an empty hub while the thread has not run yet, however late it runs.
    if (demo) hub.with_state([](HubState& s) { s.load(state::demo_session()); });
    if (auto failed = thread::try_spawn("premium-hub", [rx = std::move(rx), demo, weak = hub.weak()](
                                                           std::stop_token stop) mutable {
            hub_relay(std::move(rx), demo, std::move(weak), stop);
        }))
        log::info(fmt::format("{}{}", text::WARN, fmt::format(fmt::runtime(premium::text::HUB_NOT_STARTED), *failed)));
    return hub;
}

std::optional<Hub> setup_hub(bool demo, const settings::Settings& loaded) {
    if (settings::Settings::claim_data_dir()) return std::nullopt;
    Hub hub = start_hub(demo, premium::hub::SETTLE_DELAY);
    hub.set_gspro_results(loaded.gspro_results);
    return hub;
}

}  // namespace kestrin::app
