#pragma once
// The launch monitor's byte transport over Bluetooth LE: finds the R10 (or the peripheral whose
// identifier the user stored), connects, subscribes to its GFDI notifications and starts one
// session thread per connection that forwards notifications, carries out queued writes, keeps
// the battery level current and watches the link. The client reads and writes through the
// transport; a lost link shows as "BLE background thread exited" on the next read or write.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock/clock.h"
#include "corvane/ble/central.h"
#include "corvane/client/transport.h"

namespace corvane::ble {

// ---------------------------------------------------------------------------------------------
// Fixed identifiers and limits

inline constexpr std::string_view R10_NAME = "Approach R10";
inline constexpr uint16_t GARMIN_COMPANY_ID = 0x0087;
Uuid gfdi_notify_uuid();   // 6a4e2810-667b-11e3-949a-0800200c9a66: notifications, register writes
Uuid gfdi_write_uuid();    // 6a4e2820-667b-11e3-949a-0800200c9a66: data writes
Uuid battery_level_uuid(); // 0x2A19

inline constexpr auto AUTO_SCAN_TIME = std::chrono::seconds(10);
inline constexpr auto KNOWN_SCAN_TIME = std::chrono::seconds(5);
inline constexpr size_t WRITE_QUEUE_CAPACITY = 32;
// A peripheral that sends faster than the client reads must not grow memory without end:
// beyond this many waiting notifications new ones are dropped (and logged).
inline constexpr size_t NOTIFICATION_QUEUE_LIMIT = 1024;
// The longest attribute value Bluetooth allows; longer notification values are cut.
inline constexpr size_t MAX_NOTIFICATION_BYTES = 512;
inline constexpr uint8_t BATTERY_UNKNOWN = 255;

// Session watchdog.
inline constexpr auto WATCHDOG_PERIOD = std::chrono::seconds(3);
inline constexpr auto QUERY_LIMIT = std::chrono::seconds(3);
inline constexpr auto PROBE_SILENCE = std::chrono::seconds(3);
inline constexpr auto PROBE_LIMIT = std::chrono::seconds(3);
inline constexpr uint32_t PROBE_FAILURE_LIMIT = 2;
inline constexpr auto RECONNECT_GRACE = std::chrono::seconds(3);
inline constexpr auto DISCONNECT_LIMIT = std::chrono::seconds(3);

// The text of a transport whose session has ended.
inline constexpr std::string_view SESSION_GONE = "BLE background thread exited";

// ---------------------------------------------------------------------------------------------
// Errors

struct BleError {
    enum class Kind : uint8_t { Library, NoAdapter, NoR10Found, CharacteristicNotFound, Runtime, Io };
    Kind kind = Kind::Library;
    // Library: the library's text; CharacteristicNotFound: "6A4E2810" or "6A4E2820";
    // Runtime, Io: the error's text.
    std::string detail;

    // The display text, e.g. "no BLE adapter found".
    std::string text() const;
};

// ---------------------------------------------------------------------------------------------
// The transport

// One queued write of the session loop.
struct WriteCmd {
    enum class Kind : uint8_t { Data, Register };
    Kind kind = Kind::Data;
    Bytes bytes;
};

class BleTransport final : public client::Transport {
public:
    // Scans for AUTO_SCAN_TIME, connects to the first peripheral advertising exactly
    // "Approach R10" and starts its session. Blocks the caller for the scan and the set-up.
    // `clock` times the scan and the session's watchdog and must outlive the session, whose
    // thread belongs to the calling thread's group (thread::current()) and ends when it stops.
    static std::expected<BleTransport, BleError> auto_connect(
        std::shared_ptr<Central> central, const kestrin::clock::Clock& clock = kestrin::clock::system());
    // Connects to the peripheral with this identifier (letter case ignored), scanning for
    // KNOWN_SCAN_TIME when it is not among the peripherals already seen.
    static std::expected<BleTransport, BleError> connect(
        std::shared_ptr<Central> central, std::string_view identifier,
        const kestrin::clock::Clock& clock = kestrin::clock::system());

    BleTransport(BleTransport&&) noexcept = default;
    BleTransport& operator=(BleTransport&& other) noexcept;
    BleTransport(const BleTransport&) = delete;
    BleTransport& operator=(const BleTransport&) = delete;
    // Closes both channels; the session thread runs on until its loop ends.
    ~BleTransport() override;

    // The peripheral's identifier, lower-case hyphenated; what `connect` accepts.
    const std::string& identifier() const { return identifier_; }
    // The shared battery level: BATTERY_UNKNOWN until a reading arrives, then 0 to 100.
    std::shared_ptr<std::atomic<uint8_t>> battery_level() const { return battery_; }

    // client::Transport. Writes wait while WRITE_QUEUE_CAPACITY commands are waiting; all three
    // fail with BrokenPipe and SESSION_GONE once the session has ended.
    std::expected<void, client::IoError> write(std::span<const uint8_t> bytes) override;
    std::expected<void, client::IoError> write_register(std::span<const uint8_t> bytes) override;
    std::expected<size_t, client::IoError> read(std::span<uint8_t> buffer) override;
    // Wakes as soon as the session hands over a notification, so a shot is read at once.
    void wait_readable(std::chrono::nanoseconds limit) override;

    struct Parts;  // what set-up hands over; see the .cpp

private:
    explicit BleTransport(Parts parts);
    std::expected<void, client::IoError> enqueue(WriteCmd cmd);
    void release();

    std::shared_ptr<Stream<Bytes>> notifications_;
    std::shared_ptr<Waker> arrived_;  // attached to notifications_
    std::string identifier_;
    std::shared_ptr<Stream<WriteCmd>> writes_;
    std::shared_ptr<std::atomic<uint8_t>> battery_;
};

// ---------------------------------------------------------------------------------------------
// Texts of the search

// The peripheral's UUID in lower-case hyphenated form (36 characters).
std::string peripheral_address(const Peripheral& p);
// "  {identifier}  {name}" for a scan result; other devices' names show as "<device>".
// Nothing when the name is empty.
std::optional<std::string> scan_line(std::string_view identifier, std::string_view name);
// "  skipping Garmin device ({}) – not an R10", with "no name", "\"Approach R10\"" or "<device>".
std::string garmin_skip_line(const std::optional<std::string>& name);

}  // namespace corvane::ble
