#pragma once
// The launch-monitor protocol client. It sits between a byte transport and the engine's
// launch-monitor thread, which calls `poll` over and over: each call does a small, bounded
// amount of work (at most one notification and one frame) and yields at most one event. It
// registers on the MultiLink channel, answers the device's GFDI handshake, subscribes to shot
// data, wakes the device, acknowledges every protobuf message that decodes, drops shots it has
// reported in the last 60 s, and wakes an errored device again after a pause.
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "core/clock/clock.h"
#include "corvane/bytes.h"
#include "corvane/client/transport.h"
#include "corvane/error.h"
#include "corvane/gfdi.h"
#include "corvane/proto.h"

namespace corvane::client {

// Progress of the handshake, in the order it is reached.
enum class HandshakeState : uint8_t {
    Unregistered = 0,
    Registered = 1,
    DeviceInfoAnswered = 2,
    CapabilitiesSent = 3,
    SubscribeSent = 4,
    WakeUpSent = 5,
    Running = 6,
};

// What one call of `poll` can yield.
struct Event {
    struct Registered {
        uint8_t handle = 0;
        bool operator==(const Registered&) const = default;
    };
    // The device accepted the host capabilities; the shot-data subscribe request has been sent.
    struct HandshakeComplete {
        bool operator==(const HandshakeComplete&) const = default;
    };
    // The device is ready for a shot.
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    // A shot not reported before.
    struct Shot {
        proto::ShotValues values;
    };
    // The device state changed to a value other than ready (2).
    struct StateChanged {
        uint8_t state = 0;
        bool operator==(const StateChanged&) const = default;
    };
    struct DeviceError {
        proto::DeviceErrorInfo error;
    };
    struct SubscribeResult {
        bool accepted = false;
        bool operator==(const SubscribeResult&) const = default;
    };
    struct WakeUpResult {
        int32_t status = 0;
        bool operator==(const WakeUpResult&) const = default;
    };
    struct ShotConfigResult {
        bool success = false;
        bool operator==(const ShotConfigResult&) const = default;
    };

    std::variant<Registered, HandshakeComplete, Ready, Shot, StateChanged, DeviceError, SubscribeResult, WakeUpResult,
                 ShotConfigResult>
        kind;
};

// The one diagnostic line of the client.
inline constexpr std::string_view REARM_LINE = "device error cleared \u2013 waking the R10 to re-arm it";

inline constexpr size_t CHUNK_SIZE = 20;       // largest single data write, handle byte included
inline constexpr size_t READ_BUFFER_SIZE = 512;
inline constexpr auto SHOT_MEMORY = std::chrono::seconds(60);
inline constexpr auto REARM_DELAY = std::chrono::seconds(10);
// A device sending new shot ids without pause must not grow the memory of seen shots without end.
inline constexpr size_t SEEN_SHOTS_LIMIT = 256;
inline constexpr uint8_t NO_STATE = 255;
inline constexpr uint8_t STATE_READY = 2;
inline constexpr uint8_t STATE_ERROR = 5;

class Client {
public:
    // A client for one connection over a connected transport; `clock` times the shot memory and
    // the re-arm pause and must outlive the client.
    explicit Client(std::unique_ptr<Transport> transport, const kestrin::clock::Clock& clock = kestrin::clock::system());

    // Does one bounded step: an event, nothing (poll again after a short pause), or an error
    // (the client stays usable; a Transport error means the connection is gone).
    std::expected<std::optional<Event>, error::Error> poll();

    // Wraps the frame for the link and writes it in chunks of CHUNK_SIZE - 1 stream bytes, each
    // behind the handle byte. The first failed write ends the sending.
    std::expected<void, error::Error> send_frame(ByteView frame);
    // Sends a response with status 0 and `data` to `message`.
    std::expected<void, error::Error> send_ack(uint16_t message, ByteView data = {});
    // Sends the wake-up request with the next request id.
    std::expected<void, error::Error> send_wake_up();
    // Forgets shots received SHOT_MEMORY or more before `now`.
    void forget_old_shots(kestrin::clock::Instant now);

    // Takes the request id for the next protobuf request (the engine's shot configuration too).
    uint16_t take_request_id() { return next_request_id_++; }
    uint16_t next_request_id() const { return next_request_id_; }

    Transport& transport() { return *transport_; }
    HandshakeState handshake() const { return handshake_; }
    uint8_t device_state() const { return device_state_; }
    uint8_t handle() const { return handle_; }

private:
    std::expected<std::optional<Event>, error::Error> handle_frame(const gfdi::Frame& frame);
    std::expected<std::optional<Event>, error::Error> handle_decoded(const proto::Decoded& decoded);
    std::expected<std::optional<Event>, error::Error> state_change(uint8_t previous, uint8_t state);
    bool seen_before(uint32_t shot_id, kestrin::clock::Instant now);

    std::unique_ptr<Transport> transport_;
    const kestrin::clock::Clock& clock_;
    gfdi::StreamBuffer stream_;
    std::deque<std::pair<uint32_t, kestrin::clock::Instant>> seen_shots_;
    Bytes read_buffer_ = Bytes(READ_BUFFER_SIZE);
    std::optional<Event> pending_;
    std::optional<kestrin::clock::Instant> error_time_;
    uint16_t next_request_id_ = 1;
    bool wake_sent_ = false;
    HandshakeState handshake_ = HandshakeState::Unregistered;
    uint8_t device_state_ = NO_STATE;
    uint8_t handle_ = 0;
};

}  // namespace corvane::client
