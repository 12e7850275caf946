#pragma once
// The Bluetooth LE central as the launch-monitor transport needs it: adapters, scanning,
// peripherals with their advertised name and manufacturer data, connecting, discovering
// characteristics, subscribing, reading, writing, and the streams of notifications and adapter
// events. One implementation per platform sits behind it; the simulated one (corvane/ble/sim)
// serves tests and machines without a device. Nothing above this seam knows which one runs.
//
// Every operation blocks its caller until it is done or has failed; time limits are the
// caller's business. Operations may be called from several threads.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/bytes.h"

namespace corvane::ble {

using corvane::Bytes;

// ---------------------------------------------------------------------------------------------
// Identifiers

// A 128-bit Bluetooth UUID.
struct Uuid {
    std::array<uint8_t, 16> bytes{};

    // The 16-bit short form on the Bluetooth base UUID (0000xxxx-0000-1000-8000-00805f9b34fb).
    static Uuid from_short(uint16_t short_id);
    // Parses the hyphenated 8-4-4-4-12 form, in either letter case.
    static std::optional<Uuid> parse(std::string_view text);
    // The 36-character lower-case hyphenated form.
    std::string str() const;

    bool operator==(const Uuid&) const = default;
    auto operator<=>(const Uuid&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Errors

// An error of the platform's Bluetooth library, with its own text.
struct LibraryError {
    std::string message;
};

template <class T>
using Result = std::expected<T, LibraryError>;

// ---------------------------------------------------------------------------------------------
// Streams

// Wakes one consumer that waits on several streams at once. A stream attached to a waker bumps
// it after every change a consumer could care about (a value, an end, room again).
struct Waker {
    std::mutex mu;
    std::condition_variable cv;
    uint64_t generation = 0;

    void wake() {
        {
            std::lock_guard g(mu);
            ++generation;
        }
        cv.notify_all();
    }
};

enum class Pull : uint8_t { Value, Empty, Ended };
enum class Push : uint8_t { Done, Full, Closed };

// A first-in-first-out queue between producers and one consumer, optionally bounded. The
// producing side ends it with `end()` (its consumer then drains what is left and sees Ended);
// the consuming side closes it with `close()` (producers then fail with Closed).
// Lock order: a stream's own lock is never held while taking a waker's lock.
template <class T>
class Stream {
public:
    // capacity 0 means unbounded.
    explicit Stream(size_t capacity = 0) : capacity_(capacity) {}

    // Adds a value without waiting: Full when the queue is at capacity, Closed when the
    // consumer is gone.
    Push push(T value) {
        std::shared_ptr<Waker> w;
        {
            std::lock_guard g(mu_);
            if (closed_) return Push::Closed;
            if (capacity_ && queue_.size() >= capacity_) return Push::Full;
            queue_.push_back(std::move(value));
            w = waker_;
        }
        wake(w);
        return Push::Done;
    }

    // Adds a value, waiting while the queue is full. False when the consumer is gone.
    bool push_wait(T value) {
        std::shared_ptr<Waker> w;
        {
            std::unique_lock g(mu_);
            room_.wait(g, [&] { return closed_ || !capacity_ || queue_.size() < capacity_; });
            if (closed_) return false;
            queue_.push_back(std::move(value));
            w = waker_;
        }
        wake(w);
        return true;
    }

    // Takes the oldest value without waiting.
    Pull pull(T& out) {
        {
            std::lock_guard g(mu_);
            if (queue_.empty()) return ended_ ? Pull::Ended : Pull::Empty;
            out = std::move(queue_.front());
            queue_.pop_front();
        }
        room_.notify_one();
        return Pull::Value;
    }

    // Whether `pull` would return something other than Empty.
    bool ready() const {
        std::lock_guard g(mu_);
        return ended_ || !queue_.empty();
    }

    // The producing side is done.
    void end() {
        std::shared_ptr<Waker> w;
        {
            std::lock_guard g(mu_);
            ended_ = true;
            w = waker_;
        }
        wake(w);
    }

    // The consuming side is gone: waiting values are dropped, producers fail from now on.
    void close() {
        {
            std::lock_guard g(mu_);
            closed_ = true;
            queue_.clear();
        }
        room_.notify_all();
    }

    bool closed() const {
        std::lock_guard g(mu_);
        return closed_;
    }
    bool ended() const {
        std::lock_guard g(mu_);
        return ended_;
    }
    size_t size() const {
        std::lock_guard g(mu_);
        return queue_.size();
    }

    void attach(std::shared_ptr<Waker> waker) {
        std::shared_ptr<Waker> w;
        {
            std::lock_guard g(mu_);
            waker_ = std::move(waker);
            w = waker_;
        }
        wake(w);
    }

private:
    // The waker is taken in the same hold of the lock as the change it announces: a second
    // hold would only make the consumer wait for the lock once more.
    static void wake(const std::shared_ptr<Waker>& w) {
        if (w) w->wake();
    }

    mutable std::mutex mu_;
    std::condition_variable room_;
    std::deque<T> queue_;
    size_t capacity_;
    bool ended_ = false;
    bool closed_ = false;
    std::shared_ptr<Waker> waker_;
};

// ---------------------------------------------------------------------------------------------
// Peripherals and adapters

// What a peripheral advertises.
struct AdvertisedProperties {
    std::optional<std::string> local_name;
    std::map<uint16_t, Bytes> manufacturer_data;  // company identifier → data
};

// Property flags of a characteristic.
enum CharFlag : uint8_t {
    kRead = 1 << 0,
    kWriteWithoutResponse = 1 << 1,
    kWrite = 1 << 2,
    kNotify = 1 << 3,
    kIndicate = 1 << 4,
};

struct Characteristic {
    Uuid uuid;
    Uuid service;
    uint8_t flags = 0;
};

struct Notification {
    Uuid uuid;  // the characteristic that sent it
    Bytes value;
};

enum class WriteType : uint8_t { WithResponse, WithoutResponse };

struct AdapterEvent {
    enum class Kind : uint8_t { PeripheralConnected, PeripheralDisconnected, Other };
    Kind kind = Kind::Other;
    Uuid peripheral;
};

class Peripheral {
public:
    virtual ~Peripheral() = default;
    virtual Uuid id() const = 0;
    // The advertised properties; nothing when the peripheral has advertised none.
    virtual Result<std::optional<AdvertisedProperties>> properties() = 0;
    virtual Result<void> connect() = 0;
    virtual Result<void> disconnect() = 0;
    virtual Result<bool> is_connected() = 0;
    virtual Result<void> discover_services() = 0;
    // The characteristics found by the last discovery.
    virtual std::vector<Characteristic> characteristics() = 0;
    virtual Result<void> subscribe(const Characteristic& c) = 0;
    virtual Result<Bytes> read(const Characteristic& c) = 0;
    virtual Result<void> write(const Characteristic& c, const Bytes& value, WriteType type) = 0;
    // A new stream of every notification of the peripheral's subscribed characteristics.
    // The consumer closes it when done; it ends when the peripheral stops delivering.
    virtual Result<std::shared_ptr<Stream<Notification>>> notifications() = 0;
};

class Adapter {
public:
    virtual ~Adapter() = default;
    // Scans without a service filter.
    virtual Result<void> start_scan() = 0;
    virtual Result<void> stop_scan() = 0;
    // The peripherals seen so far, in the platform's order.
    virtual Result<std::vector<std::shared_ptr<Peripheral>>> peripherals() = 0;
    // A new stream of the adapter's events; the consumer closes it when done.
    virtual Result<std::shared_ptr<Stream<AdapterEvent>>> events() = 0;
};

class Central {
public:
    virtual ~Central() = default;
    // The system's Bluetooth adapters.
    virtual Result<std::vector<std::shared_ptr<Adapter>>> adapters() = 0;
};

// The central this platform offers: BlueZ on the system bus when it answers there, else an
// empty simulated central, so every search reports that there is no adapter. Chosen once, by the
// launch-monitor session when it starts; BlueZ's adapters are looked at again on every search,
// so switching Bluetooth on later needs no restart.
std::shared_ptr<Central> platform_central();

}  // namespace corvane::ble
