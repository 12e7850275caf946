#pragma once
// Waiting for what another thread brings about. No rule of the program is timed by it: the limit
// is only how long a failing test waits before it says so, generous since machines vary.
#include <chrono>
#include <functional>
#include <thread>

namespace kestrin::test_support {

// True once `done` holds, asked every millisecond; false when `limit` of real time passes first.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace kestrin::test_support
