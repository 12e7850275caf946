#include "core/clock/clock.h"

#include <thread>

namespace kestrin::clock {

void SystemClock::sleep_until(Instant deadline) const { std::this_thread::sleep_until(deadline); }

ManualClock::ManualClock() : now_(Instant{} + std::chrono::hours(1000)) {}

Instant ManualClock::now() const {
    std::lock_guard g(mu_);
    return now_;
}

// A waiter on another condition variable cannot be woken by advance() directly, so it waits in
// short real slices and re-checks the manual time; the caller's predicate loop does the rest.
void ManualClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline) const {
    if (now() >= deadline) return;
    ++sleepers_;
    cv.wait_for(lock, std::chrono::milliseconds(2));
    --sleepers_;
}

void ManualClock::sleep_until(Instant deadline) const {
    std::unique_lock g(mu_);
    ++sleepers_;
    moved_.wait(g, [&] { return now_ >= deadline; });
    --sleepers_;
}

void ManualClock::advance(Duration d) {
    {
        std::lock_guard g(mu_);
        now_ += d;
    }
    moved_.notify_all();
}

const Clock& system() {
    static const SystemClock clock;
    return clock;
}

}  // namespace kestrin::clock
