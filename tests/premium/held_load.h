#pragma once
// The hub's load as its driver does it (the history read, then the load), on a thread of the
// test's group and held back until the test calls the returned release: frames drawn meanwhile see
// a hub that has not loaded the saved history yet. A stop before the release ends it unloaded.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <utility>
#include <vector>

#include "core/history/history.h"
#include "core/thread/thread.h"
#include "premium/hub/hub.h"

namespace kestrin::test_support {

inline std::function<void()> hold_hub_load(thread::Group& workers, const premium::hub::Hub& hub) {
    struct Hold {
        std::mutex mutex;
        std::condition_variable_any changed;
        bool released = false;
    };
    const auto hold = std::make_shared<Hold>();
    workers.spawn("held-back-load", [hold, loading = hub](std::stop_token stop) {
        {
            std::unique_lock lock(hold->mutex);
            if (!hold->changed.wait(lock, stop, [&] { return hold->released; })) return;
        }
        std::vector<history::ShotRecord> records = history::load_all();
        loading.with_state([&](premium::hub::HubState& s) { s.load(std::move(records)); });
    });
    return [hold] {
        {
            const std::lock_guard lock(hold->mutex);
            hold->released = true;
        }
        hold->changed.notify_all();
    };
}

}  // namespace kestrin::test_support
