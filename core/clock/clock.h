#pragma once
// Monotonic time for every time limit of the engine and the link. Production code asks a Clock;
// tests hand in a ManualClock and move it forward, so no test waits out a 10, 30 or 60 s rule.
//
// Sleeps end early when a stop is requested: the given token, or else the stop signal of the
// calling thread's group (thread::this_stop()), so a thread never sleeps through the program's
// end. A loop around a sleep must therefore test the stop as well, or it spins until its deadline.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace kestrin::clock {

using Duration = std::chrono::nanoseconds;
using Instant = std::chrono::time_point<std::chrono::steady_clock, Duration>;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant now() const = 0;
    // Waits until `deadline` on this clock, or until `cv` is notified (spurious wake-ups allowed).
    // Returns at once when the deadline has passed. The lock must be held on entry.
    virtual void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline) const = 0;
    // Sleeps until `deadline` on this clock, or until `stop` is requested. True when the deadline
    // came (also when it had passed), false when the sleep was stopped.
    virtual bool sleep_until(Instant deadline, std::stop_token stop) const = 0;
    bool sleep_for(Duration d, std::stop_token stop) const { return sleep_until(now() + d, std::move(stop)); }
    // The same on the stop signal of the calling thread's group.
    bool sleep_until(Instant deadline) const;
    bool sleep_for(Duration d) const { return sleep_until(now() + d); }
};

// The steady clock of the machine.
class SystemClock final : public Clock {
public:
    Instant now() const override { return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now()); }
    void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline) const override {
        cv.wait_until(lock, deadline);
    }
    using Clock::sleep_until;
    bool sleep_until(Instant deadline, std::stop_token stop) const override;
};

// A clock that moves only when told. Sleepers and waiters wake when `advance` passes their deadline.
class ManualClock final : public Clock {
public:
    ManualClock();
    Instant now() const override;
    void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline) const override;
    using Clock::sleep_until;
    bool sleep_until(Instant deadline, std::stop_token stop) const override;
    void advance(Duration d);
    // Number of threads currently sleeping or waiting on this clock; tests use it to know
    // that a worker has reached its wait before advancing.
    int sleepers() const { return sleepers_.load(); }

private:
    mutable std::mutex mu_;
    mutable std::condition_variable_any moved_;
    Instant now_;
    mutable std::atomic<int> sleepers_{0};
};

// The process-wide clock: the system clock. It lives to the very end of the process, so a thread
// still asking it at exit never finds it destroyed.
const Clock& system();

}  // namespace kestrin::clock
