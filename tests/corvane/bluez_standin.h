#pragma once
// A stand-in BlueZ for tests: a private dbus-daemon of the test's own (no system bus is touched),
// and a small server on it that owns the name org.bluez and serves adapters, devices, GATT
// services and characteristics the way bluetoothd does. Behind each device sits a simulated
// peripheral (corvane/ble/sim), and a simulated launch monitor on it answers through the device's
// characteristics with the device's real frames.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/ble/bluez/dbus.h"
#include "corvane/ble/sim/sim.h"
#include "support/temp_home.h"

namespace testing_support {

// A dbus-daemon with a configuration of its own in a temporary folder, ended with the object.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // "unix:path=…,guid=…"
    const std::string& address() const { return address_; }
    // Ends the daemon now; every connection to it is lost.
    void stop();
    // Connections to the bus, not counting the one this call makes.
    size_t clients() const;

private:
    kestrin::test_support::TempDir dir_;
    pid_t pid_ = -1;
    std::string address_;
};

class StandIn {
public:
    struct Device {
        std::string address;  // "F1:E2:D3:C4:B5:A6"
        std::optional<std::string> name;
        std::map<uint16_t, corvane::Bytes> manufacturer;
        std::shared_ptr<corvane::ble::sim::SimPeripheral> sim;  // its characteristics and values
        bool seen_before_scan = true;  // else it appears when discovery starts
    };

    // Connects to the bus and takes the name org.bluez.
    explicit StandIn(const std::string& bus_address);
    // Gives the name back: to BlueZ's clients, BlueZ has stopped.
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    void add_adapter(const std::string& name = "hci0", bool powered = true);
    // Switched off, an adapter drops its links (Connected turns false), as bluetoothd does.
    void set_powered(const std::string& name, bool powered);
    void remove_adapter(const std::string& name);
    void add_device(const std::string& adapter, Device device);
    void remove_device(const std::string& address);

    // Every later call of this method (by name: "Connect", "StartNotify", …) fails with this
    // D-Bus error, or is never answered.
    void fail(const std::string& method, const std::string& error_name, const std::string& message);
    void hang(const std::string& method);

    // -- What happened -----------------------------------------------------------------------
    int calls(const std::string& method) const;
    // The Transport of the adapter's last discovery filter.
    std::optional<std::string> discovery_transport(const std::string& adapter) const;
    bool discovering(const std::string& adapter) const;

    static std::string adapter_path(const std::string& name) { return "/org/bluez/" + name; }
    static std::string device_path(const std::string& adapter, const std::string& address);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A device address that differs from the others in its last byte: "F1:E2:D3:C4:B5:<last>".
std::string address_of(uint8_t last);

}  // namespace testing_support
