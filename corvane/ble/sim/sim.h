#pragma once
// A simulated Bluetooth central for tests and for machines without a device. Its peripherals
// are scriptable: each operation can answer, fail with a library error, or hang until released;
// adapter events and notifications are sent on request. A simulated launch monitor
// (corvane/ble/sim/launch_monitor.h) can be attached to a peripheral to speak the device's side
// of the protocol.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvane/ble/central.h"

namespace corvane::ble::sim {

// How one operation of a simulated peripheral behaves.
struct Behaviour {
    enum class Kind : uint8_t { Answer, Fail, Hang };
    Kind kind = Kind::Answer;
    std::string error;  // the library error text of Fail

    static Behaviour answer() { return {}; }
    static Behaviour fail(std::string text) { return {Kind::Fail, std::move(text)}; }
    static Behaviour hang() { return {Kind::Hang, {}}; }
};

// Releases everything that hangs, so no helper thread outlives a test.
class Gate {
public:
    // Blocks until `open` has been called.
    void wait();
    void open();

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = false;
};

// One write a peripheral received.
struct ReceivedWrite {
    Uuid uuid;
    Bytes value;
    WriteType type = WriteType::WithResponse;
};

class SimPeripheral final : public Peripheral, public std::enable_shared_from_this<SimPeripheral> {
public:
    SimPeripheral(Uuid id, std::optional<AdvertisedProperties> advertised, std::vector<Characteristic> characteristics);

    // -- Scripting ---------------------------------------------------------------------------
    void set_advertised(std::optional<AdvertisedProperties> advertised);
    void set_properties_behaviour(Behaviour b);
    void set_connect_behaviour(Behaviour b);
    void set_disconnect_behaviour(Behaviour b);
    void set_discover_behaviour(Behaviour b);
    void set_subscribe_behaviour(Behaviour b);
    void set_write_behaviour(Behaviour b);
    void set_notifications_behaviour(Behaviour b);
    // The is-connected query: Answer gives `connected`, Fail an error, Hang no answer.
    void set_connected_behaviour(Behaviour b, bool connected = true);
    // Reads of a characteristic: Answer gives its value (set_value), Fail an error, Hang nothing.
    void set_read_behaviour(const Uuid& c, Behaviour b);
    void set_value(const Uuid& c, Bytes value);
    // Called (outside any lock of the peripheral) for every successful write.
    void on_write(std::function<void(const ReceivedWrite&)> handler);

    // Sends a notification to every open notification stream.
    void notify(const Uuid& c, Bytes value);
    // Ends every open notification stream.
    void end_notifications();
    // Frees every operation that hangs now or later.
    void release();

    // -- What happened -----------------------------------------------------------------------
    std::vector<ReceivedWrite> writes() const;
    std::vector<Uuid> subscriptions() const;
    int connects() const { return connects_.load(); }
    int disconnects() const { return disconnects_.load(); }
    int connected_queries() const { return connected_queries_.load(); }
    int reads(const Uuid& c) const;
    // Notification streams handed out and not yet closed by their consumer.
    int open_streams() const;
    // Calls of notifications(), answered or not.
    int notification_requests() const { return notification_requests_.load(); }

    // -- Peripheral --------------------------------------------------------------------------
    Uuid id() const override { return id_; }
    Result<std::optional<AdvertisedProperties>> properties() override;
    Result<void> connect() override;
    Result<void> disconnect() override;
    Result<bool> is_connected() override;
    Result<void> discover_services() override;
    std::vector<Characteristic> characteristics() override;
    Result<void> subscribe(const Characteristic& c) override;
    Result<Bytes> read(const Characteristic& c) override;
    Result<void> write(const Characteristic& c, const Bytes& value, WriteType type) override;
    Result<std::shared_ptr<Stream<Notification>>> notifications() override;

private:
    // Applies a behaviour: nothing to do for Answer, the error for Fail, a wait for Hang.
    std::optional<LibraryError> act(const Behaviour& b);

    const Uuid id_;
    const std::vector<Characteristic> characteristics_;
    mutable std::mutex mu_;
    std::optional<AdvertisedProperties> advertised_;
    Behaviour properties_, connect_, disconnect_, discover_, subscribe_, write_, notifications_, connected_query_;
    bool connected_answer_ = true;
    bool connected_ = false;
    bool discovered_ = false;
    std::vector<std::pair<Uuid, Behaviour>> read_behaviour_;
    std::vector<std::pair<Uuid, Bytes>> values_;
    std::vector<std::pair<Uuid, int>> reads_;
    std::vector<ReceivedWrite> writes_;
    std::vector<Uuid> subscriptions_;
    std::vector<std::shared_ptr<Stream<Notification>>> streams_;
    std::function<void(const ReceivedWrite&)> on_write_;
    Gate gate_;
    std::atomic<int> connects_{0}, disconnects_{0}, connected_queries_{0}, notification_requests_{0};
};

class SimAdapter final : public Adapter {
public:
    // A peripheral the adapter has seen already, or one that shows up only once a scan starts.
    void add(std::shared_ptr<SimPeripheral> p, bool seen_before_scan = true);
    // Sends an adapter event to every open event stream.
    void emit(AdapterEvent event);
    void end_events();
    void set_scan_behaviour(Behaviour b);
    void set_list_behaviour(Behaviour b);
    void set_events_behaviour(Behaviour b);
    int scans() const { return scans_.load(); }
    // Frees every operation hanging in the adapter's peripherals.
    void release_all();
    // Event streams handed out and not yet closed by their consumer.
    int open_streams() const;
    // Events sent and not yet taken by the consumers of the open streams.
    size_t unread_events() const;

    Result<void> start_scan() override;
    Result<void> stop_scan() override;
    Result<std::vector<std::shared_ptr<Peripheral>>> peripherals() override;
    Result<std::shared_ptr<Stream<AdapterEvent>>> events() override;

private:
    mutable std::mutex mu_;
    std::vector<std::shared_ptr<SimPeripheral>> seen_;
    std::vector<std::shared_ptr<SimPeripheral>> hidden_;
    std::vector<std::shared_ptr<Stream<AdapterEvent>>> streams_;
    Behaviour scan_, list_, events_;
    std::atomic<int> scans_{0};
};

class SimCentral final : public Central {
public:
    SimCentral() = default;
    // Frees every operation still hanging in its peripherals.
    ~SimCentral() override;
    std::shared_ptr<SimAdapter> add_adapter();
    void set_adapters_behaviour(Behaviour b);

    Result<std::vector<std::shared_ptr<Adapter>>> adapters() override;

private:
    std::mutex mu_;
    std::vector<std::shared_ptr<SimAdapter>> adapters_;
    Behaviour adapters_behaviour_;
    friend class SimAdapter;
};

// A peripheral that looks like an R10 from outside: named "Approach R10", with Garmin's
// manufacturer data, the two GFDI characteristics and Battery Level (readable, notifying).
std::shared_ptr<SimPeripheral> make_r10(const Uuid& id);
// The characteristics an R10 offers, for peripherals built by hand.
std::vector<Characteristic> r10_characteristics(bool with_battery = true);

}  // namespace corvane::ble::sim
