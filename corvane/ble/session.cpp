#include "corvane/ble/session.h"

#include <fmt/format.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "core/text/texts.h"
#include "core/thread/thread.h"
#include "corvane/diag/diag.h"

namespace corvane::ble {

using kestrin::clock::Clock;
using kestrin::clock::Duration;
using kestrin::clock::Instant;

void store_battery(std::atomic<uint8_t>& level, const Bytes& value) {
    if (value.empty()) return;
    level.store(value[0] > 100 ? uint8_t{100} : value[0]);
}

namespace {

// ---------------------------------------------------------------------------------------------
// Time limits

// Runs `op` on a helper thread and waits for its result until `limit` has passed on `clock`.
// Nothing means no answer in time; the session then goes on without it and the helper finishes
// on its own (its group still waits for it at the program's end), so a hanging platform call
// never holds up the session.
template <class F>
auto within(const Clock& clock, Duration limit, F op) -> std::optional<decltype(op())> {
    using R = decltype(op());
    struct Slot {
        std::mutex mu;
        std::condition_variable cv;
        std::optional<R> result;
    };
    auto slot = std::make_shared<Slot>();
    const Instant deadline = clock.now() + limit;
    try {
        kestrin::thread::current().spawn("ble-call", [slot, op]() mutable {
            R r = op();
            {
                std::lock_guard g(slot->mu);
                slot->result.emplace(std::move(r));
            }
            slot->cv.notify_all();
        });
    } catch (const std::system_error&) {
        return op();  // no thread to spare: ask in place, without the limit
    }
    std::unique_lock g(slot->mu);
    while (!slot->result && clock.now() < deadline) clock.wait_until(g, slot->cv, deadline);
    return std::move(slot->result);
}

std::string seconds_text(Duration d) {
    return fmt::format("{}s", std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

// ---------------------------------------------------------------------------------------------
// The loop

class Session {
public:
    Session(SessionInputs in, std::stop_token stop) : in_(std::move(in)), clock_(*in_.clock), stop_(std::move(stop)) {}

    void run() {
        auto notifications = in_.peripheral->notifications();
        if (!notifications) return quiet_end();
        notes_ = std::move(*notifications);
        auto events = in_.adapter->events();
        if (!events) return quiet_end();
        events_ = std::move(*events);

        waker_ = std::make_shared<Waker>();
        notes_->attach(waker_);
        events_->attach(waker_);
        in_.writes->attach(waker_);

        own_ = in_.peripheral->id();
        started_ = clock_.now();
        last_data_ = started_;
        next_tick_ = started_;  // the first tick comes at once

        // The program's end wakes the loop at once and ends it.
        const std::stop_callback on_stop(stop_, [waker = waker_] { waker->wake(); });
        std::minstd_rand rng{std::random_device{}()};
        while (!done_) {
            std::array<bool, 4> ready = wait_ready();
            if (stop_.stop_requested()) break;
            // Start at a rotating source so that none has priority over the others.
            const size_t first = rng() % ready.size();
            for (size_t k = 0; k < ready.size(); ++k) {
                size_t i = (first + k) % ready.size();
                if (!ready[i]) continue;
                handle(i);
                break;
            }
        }
        end();
    }

private:
    enum Source : size_t { kEvents, kTick, kNotes, kWrites };

    // Blocks until at least one source is ready; ended event streams and write queues are left
    // out of the wait. The sources are looked at without the waker's lock, so that a producer
    // waking the loop never waits for that look; a wake-up in between changes the waker's
    // generation, and the loop then looks again instead of sleeping.
    std::array<bool, 4> wait_ready() {
        for (;;) {
            uint64_t seen;
            {
                std::lock_guard g(waker_->mu);
                seen = waker_->generation;
            }
            std::array<bool, 4> ready{};
            ready[kEvents] = events_live_ && events_->ready();
            ready[kTick] = clock_.now() >= next_tick_;
            ready[kNotes] = notes_->ready();
            ready[kWrites] = writes_live_ && in_.writes->ready();
            if (ready[0] || ready[1] || ready[2] || ready[3] || stop_.stop_requested()) return ready;
            std::unique_lock g(waker_->mu);
            if (waker_->generation == seen) clock_.wait_until(g, waker_->cv, next_tick_);
        }
    }

    void handle(size_t source) {
        switch (source) {
            case kEvents: return on_event();
            case kTick: return on_tick();
            case kNotes: return on_notification();
            case kWrites: return on_write();
        }
    }

    void finish(std::string_view line) {
        diag(line);
        done_ = true;
    }

    // A. Adapter events
    void on_event() {
        AdapterEvent ev;
        Pull p = events_->pull(ev);
        if (p == Pull::Ended) {
            events_live_ = false;
            return;
        }
        if (p != Pull::Value || ev.peripheral != own_) return;
        if (ev.kind == AdapterEvent::Kind::PeripheralDisconnected) {
            finish("R10 disconnected (reported by macOS)");
        } else if (ev.kind == AdapterEvent::Kind::PeripheralConnected && clock_.now() - started_ > RECONNECT_GRACE) {
            finish(fmt::format("R10 reconnected by macOS {} restarting the session", kestrin::text::EN_DASH));
        }
    }

    // B. Watchdog
    void on_tick() {
        const Instant scheduled = next_tick_;
        schedule_after(scheduled);

        auto peripheral = in_.peripheral;
        auto answer = within(clock_, QUERY_LIMIT, [peripheral] { return peripheral->is_connected(); });
        if (!answer) return finish("watchdog: connection state query timed out");
        if (!*answer || !**answer) return finish("watchdog: link reports disconnected");

        if (!in_.battery || clock_.now() - last_data_ < PROBE_SILENCE) return;
        Characteristic battery = *in_.battery;
        auto reading = within(clock_, PROBE_LIMIT, [peripheral, battery] { return peripheral->read(battery); });
        if (reading && *reading) {
            probe_failures_ = 0;
            last_data_ = clock_.now();
            store_battery(*in_.battery_level, **reading);
            return;
        }
        ++probe_failures_;
        std::string reason = reading ? reading->error().message
                                     : fmt::format("no answer within {}", seconds_text(PROBE_LIMIT));
        diag(fmt::format("watchdog: battery probe failed ({}/{}): {}", probe_failures_, PROBE_FAILURE_LIMIT, reason));
        if (probe_failures_ >= PROBE_FAILURE_LIMIT) done_ = true;
    }

    // Ticks missed while the loop was busy are skipped: a late tick fires once, at once, and the
    // ticks after it stay on the grid that began with the first tick.
    void schedule_after(Instant scheduled) {
        const Instant now = clock_.now();
        Instant next = scheduled + WATCHDOG_PERIOD;
        if (next <= now) {
            auto periods = (now - scheduled) / WATCHDOG_PERIOD + 1;
            next = scheduled + periods * WATCHDOG_PERIOD;
        }
        next_tick_ = next;
    }

    // C. Notifications
    void on_notification() {
        Notification n;
        Pull p = notes_->pull(n);
        if (p == Pull::Ended) return finish("notification stream ended");
        if (p != Pull::Value) return;
        last_data_ = clock_.now();
        probe_failures_ = 0;
        if (n.uuid == battery_level_uuid()) {
            store_battery(*in_.battery_level, n.value);
        } else if (n.uuid == in_.notify.uuid) {
            forward(std::move(n.value));
        }
    }

    void forward(Bytes value) {
        if (value.size() > MAX_NOTIFICATION_BYTES) value.resize(MAX_NOTIFICATION_BYTES);
        switch (in_.to_client->push(std::move(value))) {
            case Push::Done:
                if (dropping_) {
                    diag(fmt::format("notification queue drained {} {} notifications were dropped",
                                     kestrin::text::EN_DASH, dropped_));
                    dropping_ = false;
                    dropped_ = 0;
                }
                return;
            case Push::Full:
                if (!dropping_) {
                    diag(fmt::format("notification queue full ({}) {} dropping notifications", NOTIFICATION_QUEUE_LIMIT,
                                     kestrin::text::EN_DASH));
                    dropping_ = true;
                }
                ++dropped_;
                return;
            case Push::Closed:
                return finish("session closed by the app");
        }
    }

    // D. Queued writes
    void on_write() {
        WriteCmd cmd;
        Pull p = in_.writes->pull(cmd);
        if (p == Pull::Ended) {
            writes_live_ = false;  // the transport is gone; the loop goes on
            return;
        }
        if (p != Pull::Value) return;
        Result<void> r = cmd.kind == WriteCmd::Kind::Register
                             ? in_.peripheral->write(in_.reg, cmd.bytes, WriteType::WithResponse)
                             : in_.peripheral->write(in_.write, cmd.bytes, WriteType::WithoutResponse);
        if (!r) finish(fmt::format("write failed: {}", r.error().message));
    }

    // End: the client learns at once; the disconnect gets a bounded time and its outcome is
    // ignored.
    void end() {
        in_.to_client->end();
        auto peripheral = in_.peripheral;
        (void)within(clock_, DISCONNECT_LIMIT, [peripheral] { return peripheral->disconnect(); });
        close_all();
    }

    void quiet_end() {
        in_.to_client->end();
        close_all();
    }

    void close_all() {
        if (notes_) notes_->close();
        if (events_) events_->close();
        in_.writes->close();
    }

    SessionInputs in_;
    const Clock& clock_;
    std::stop_token stop_;
    std::shared_ptr<Stream<Notification>> notes_;
    std::shared_ptr<Stream<AdapterEvent>> events_;
    std::shared_ptr<Waker> waker_;
    Uuid own_;
    Instant started_{};
    Instant last_data_{};
    Instant next_tick_{};
    uint32_t probe_failures_ = 0;
    bool events_live_ = true;
    bool writes_live_ = true;
    bool done_ = false;
    bool dropping_ = false;
    uint64_t dropped_ = 0;
};

}  // namespace

void run_session(SessionInputs in, std::stop_token stop) { Session(std::move(in), std::move(stop)).run(); }

}  // namespace corvane::ble
