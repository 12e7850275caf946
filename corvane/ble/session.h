#pragma once
// The per-connection session loop (internal to the ble module).
#include <atomic>
#include <memory>
#include <optional>
#include <stop_token>

#include "core/clock/clock.h"
#include "corvane/ble/ble.h"
#include "corvane/ble/central.h"

namespace corvane::ble {

// Everything the loop owns for one connection.
struct SessionInputs {
    std::shared_ptr<Adapter> adapter;
    std::shared_ptr<Peripheral> peripheral;
    Characteristic notify;    // GFDI notifications
    Characteristic reg;       // target of register writes (the notify characteristic again)
    Characteristic write;     // target of data writes
    std::optional<Characteristic> battery;
    std::shared_ptr<Stream<WriteCmd>> writes;      // consumed here
    std::shared_ptr<Stream<Bytes>> to_client;      // produced here
    std::shared_ptr<std::atomic<uint8_t>> battery_level;
    const kestrin::clock::Clock* clock = nullptr;
};

// Runs until the connection is found dead (each end is logged through corvane::diag) or `stop`
// is requested (the program ends), then ends the client's notification channel, asks the
// peripheral to disconnect and returns.
void run_session(SessionInputs in, std::stop_token stop = {});

// Stores a battery reading: the first byte, at most 100; an empty value changes nothing.
void store_battery(std::atomic<uint8_t>& level, const Bytes& value);

}  // namespace corvane::ble
