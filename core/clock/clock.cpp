#include "core/clock/clock.h"

#include <thread>

#include "core/thread/thread.h"

namespace kestrin::clock {

bool Clock::sleep_until(Instant deadline) const { return sleep_until(deadline, thread::this_stop()); }

bool SystemClock::sleep_until(Instant deadline, std::stop_token stop) const {
    if (!stop.stop_possible()) {
        std::this_thread::sleep_until(deadline);
        return true;
    }
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock lock(mu);
    cv.wait_until(lock, stop, deadline, [] { return false; });
    return !stop.stop_requested();
}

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

bool ManualClock::sleep_until(Instant deadline, std::stop_token stop) const {
    std::unique_lock g(mu_);
    ++sleepers_;
    const bool came = moved_.wait(g, stop, [&] { return now_ >= deadline; });
    --sleepers_;
    return came;
}

void ManualClock::advance(Duration d) {
    {
        std::lock_guard g(mu_);
        now_ += d;
    }
    moved_.notify_all();
}

const Clock& system() {
    static const SystemClock& clock = *new SystemClock;
    return clock;
}

}  // namespace kestrin::clock
