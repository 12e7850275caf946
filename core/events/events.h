#pragma once
// The event bus: every published event is copied to each subscriber's own unbounded channel.
// Publishing is a synchronous call in the publishing thread; each subscriber drains its channel
// in its own thread. Subscribers are the training features; pages read the global state instead.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/channel/channel.h"
#include "core/history/record.h"

namespace kestrin::events {

// An owned value held through a pointer so the event stays small; copying copies the value.
template <class T>
class Box {
public:
    Box(T value) : p_(std::make_unique<T>(std::move(value))) {}
    Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& o) {
        if (this != &o) p_ = std::make_unique<T>(*o.p_);
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;

    const T& operator*() const { return *p_; }
    T& operator*() { return *p_; }
    const T* operator->() const { return p_.get(); }
    T* operator->() { return p_.get(); }
    bool operator==(const Box& o) const { return *p_ == *o.p_; }

private:
    std::unique_ptr<T> p_;  // never null, except in a moved-from box
};

// The identity of a recorded shot: time text (byte for byte) and shot number.
struct ShotId {
    std::string time;
    uint32_t shot_number = 0;
    bool operator==(const ShotId&) const = default;
};

// A shot from the simulator link was recorded; `test` is the test-shot flag.
struct ShotRecorded {
    Box<history::ShotRecord> record;
    bool test = false;
    bool operator==(const ShotRecorded&) const = default;
};
// A recorded shot was excluded, re-included or given another club; the record after the change.
struct ShotChanged {
    Box<history::ShotRecord> record;
    bool operator==(const ShotChanged&) const = default;
};
// The simulator's own result; `shot` is absent when it belongs to the last shot, which is not in
// the session (a test shot).
struct SimResult {
    GsproResult result;
    std::optional<ShotId> shot;
    bool operator==(const SimResult&) const = default;
};
// Launch-monitor status changed: 0 searching or lost, 1 connected but not ready, 2 ready.
struct R10Status {
    std::string text;
    uint8_t code = 0;
    bool operator==(const R10Status&) const = default;
};
// Simulator link status changed: 0 waiting or lost, 1 connected.
struct GsproStatus {
    std::string text;
    uint8_t code = 0;
    bool operator==(const GsproStatus&) const = default;
};
// The launch-monitor battery is below 16 %.
struct R10BatteryLow {
    uint8_t percent = 0;
    bool operator==(const R10BatteryLow&) const = default;
};
// The launch monitor reported a device error; the text is the one shown to the user.
struct R10DeviceError {
    std::string text;
    bool operator==(const R10DeviceError&) const = default;
};
// The simulator's location changed: 0 menu, 1 range, 2 course, 255 unknown.
struct GsproWhere {
    uint8_t location = 255;
    bool operator==(const GsproWhere&) const = default;
};

// In value order; a copy is a deep copy.
using Event = std::variant<ShotRecorded, ShotChanged, SimResult, R10Status, GsproStatus, R10BatteryLow,
                           R10DeviceError, GsproWhere>;

// A new subscriber: receives every event published after this call, in publication order.
// Dropping the receiver unsubscribes (at the next publication).
channel::Receiver<Event> subscribe();

// Sends a copy of the event to every subscriber, in subscription order, and drops subscribers
// whose receiver is gone. Never blocks on a subscriber and never fails.
// Callers must not hold the state lock while publishing.
void publish(Event event);

}  // namespace kestrin::events
