#pragma once
// The shot hub: the one in-process list of shots every training feature reads — the stored
// history followed by every shot recorded while the program runs, in order of arrival — with,
// for each shot, whether it is settled: final enough to count. A delivered shot recorded while
// the simulator is connected and its results are used waits unsettled for the simulator's result
// (matched by time and shot number) or for the settle delay; every other shot settles at once.
//
// Readers take an immutable, versioned snapshot and read it without a lock; `version` grows by
// one with each operation that adds a shot, replaces a record, stores a result or changes settled
// flags. The hub's mutex is held only inside its operations and never with another lock.
//
// The driver thread ("premium-hub", started by the program entry) feeds HubState::load, tick and
// apply under the lock through Hub::with_state; it holds the hub through Hub::Weak only.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/clock/clock.h"
#include "core/events/events.h"
#include "core/history/record.h"
#include "premium/hub/shots.h"

namespace premium::hub {

using kestrin::clock::Duration;
using kestrin::clock::Instant;

// The settle delay the program uses.
inline constexpr Duration SETTLE_DELAY = std::chrono::seconds(6);

struct Snapshot {
    Shots shots;           // never shrinks or reorders: a shot's index is stable
    uint64_t version = 0;  // grows with every change a reader can see
    bool loaded = false;   // the stored history has been added; never goes back to false

    // Copy-on-write: the snapshot behind `p` for changing; copied first (chunk pointers only)
    // when a reader still holds it.
    static Snapshot& make_mut(std::shared_ptr<Snapshot>& p);
};

// A pending shot: its index in `shots` and its deadline.
struct Pending {
    size_t index = 0;
    Instant deadline{};
    bool operator==(const Pending&) const = default;
};

// The hub's state; every operation runs under the hub's lock.
struct HubState {
    std::vector<Pending> awaiting;  // unsettled, waiting for the simulator's result
    std::vector<Pending> grace;     // settled without waiting; may be reopened until the deadline
    Duration delay{};
    std::shared_ptr<Snapshot> snapshot;
    // Shot identity to index: keyed by the hash of (time, shot number), each hit checked against
    // the shot itself, so no time text is copied into the index.
    std::unordered_multimap<size_t, size_t> index;
    bool gspro_connected = false;
    bool use_gspro_results = true;

    HubState(bool gspro_connected, Duration delay);

    // Adds the stored history, each shot settled; a shot already present (by key) is dropped.
    // Sets `loaded`; the version grows only when something was added. load_shared keeps the
    // list and shares its records rather than copying them.
    void load(std::vector<kestrin::history::ShotRecord> records);
    void load_shared(const std::shared_ptr<const std::vector<kestrin::history::ShotRecord>>& records);
    // Settles the waiting shots whose deadline is at or before `now` (one version step) and
    // forgets expired grace entries.
    void tick(Instant now);
    // Applies one event of the core bus (shot recorded, shot changed, simulator result, simulator
    // link status; the other kinds are ignored).
    void apply(kestrin::events::Event event, Instant now);
    // Switches whether delivered shots wait for the simulator's result: switching on reopens the
    // grace entries still before their deadline and without a result; switching off settles the
    // waiting shots and keeps them in grace with their deadlines.
    void set_gspro_results(bool on, Instant now);
    // The earliest deadline of `awaiting`.
    std::optional<Instant> next_settle() const;
    // The index of the shot with this key.
    std::optional<size_t> find(KeyRef key) const;
};

// The shared handle; copies share one state.
class Hub {
public:
    struct Inner;
    class Weak {
    public:
        Weak() = default;
        std::optional<Hub> lock() const;

    private:
        friend class Hub;
        std::weak_ptr<Inner> p_;
    };

    // A hub over `state`; `clock` is read by snapshot() and set_gspro_results() (and must outlive
    // the hub).
    explicit Hub(HubState state, const kestrin::clock::Clock& clock = kestrin::clock::system());

    // Ticks with the clock's now, then hands out the current snapshot, which never changes.
    std::shared_ptr<const Snapshot> snapshot() const;
    // The earliest deadline of a waiting shot (no tick): when a view should look again.
    std::optional<Instant> next_settle() const;
    void set_gspro_results(bool on) const;
    // The switch as last set.
    bool use_gspro_results() const;
    // How long a shot may wait unsettled at most: every shot settles by its arrival plus this.
    Duration settle_delay() const;
    const kestrin::clock::Clock& clock() const;

    // Runs `f` with the state under the lock (for the driver).
    template <class F>
    decltype(auto) with_state(F&& f) const {
        std::lock_guard guard(mutex());
        return std::forward<F>(f)(state());
    }

    Weak weak() const;

private:
    explicit Hub(std::shared_ptr<Inner> p) : p_(std::move(p)) {}
    std::mutex& mutex() const;
    HubState& state() const;
    std::shared_ptr<Inner> p_;
};

}  // namespace premium::hub
