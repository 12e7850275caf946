#pragma once
// The Bluetooth central of Linux: BlueZ (bluetoothd), spoken over D-Bus. It follows BlueZ's
// objects — adapters, devices, GATT services and characteristics — through its object manager
// and their property changes, and turns them into the peripherals, characteristics,
// notifications and adapter events of the central interface:
//   - adapters: the powered org.bluez.Adapter1 objects, in the order of their paths (hci0 first);
//   - scanning: SetDiscoveryFilter for LE, StartDiscovery, StopDiscovery;
//   - peripherals: the org.bluez.Device1 objects of the adapter, in the order they were first
//     seen; identifier from the device's address (see device_id), name and manufacturer data
//     from its properties;
//   - connect, disconnect, is-connected: Connect, Disconnect, the Connected property;
//   - service discovery: waits for ServicesResolved, then reads the GATT objects below the device;
//   - subscribe, read, write: StartNotify, ReadValue, WriteValue with the type "request" (with
//     response) or "command" (without);
//   - notifications: changes of a characteristic's Value;
//   - adapter events: the device's Connected property turning on or off; a device, its adapter
//     or BlueZ itself going away, an adapter switched off and a lost bus count as disconnects.
// Every D-Bus call has a time limit, so nothing above the central ever waits for ever.
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/ble/central.h"

namespace corvane::ble::bluez {

struct Options {
    std::optional<std::string> bus_address;  // none: the system bus
    std::chrono::milliseconds call_limit{10'000};     // every call but Connect
    std::chrono::milliseconds connect_limit{30'000};  // Connect
    std::chrono::milliseconds resolve_limit{30'000};  // services resolved after connecting
};

// Connects to the bus and reads BlueZ's objects. Fails when there is no bus or no BlueZ on it.
std::expected<std::shared_ptr<Central>, LibraryError> open(const Options& options = {});

// The central a start-up on this bus uses: BlueZ when `open` succeeds, else an empty simulated
// central, on which every search ends with "no BLE adapter found". Says which through
// corvane::diag. platform_central() is this on the system bus.
std::shared_ptr<Central> choose_central(const Options& options);

// A device's identifier: its Bluetooth address ("F1:E2:D3:C4:B5:A6") in the last twelve digits,
// 00000000-0000-0000-0000-f1e2d3c4b5a6. Nothing for a text that is no address.
std::optional<Uuid> device_id(std::string_view address);

}  // namespace corvane::ble::bluez
