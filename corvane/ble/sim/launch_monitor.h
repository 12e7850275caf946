#pragma once
// A simulated launch monitor: the device's side of the protocol on a simulated peripheral. It
// answers the MultiLink registration, leads the GFDI handshake (device information,
// capabilities, the answers to the subscribe request and the wake-up), acknowledges nothing it
// need not, and sends states, errors and shots as protobuf alert notifications in GFDI frames
// with their CRC, COBS-encoded and cut into notifications behind the handle byte, as the device
// does. Tests script it; it never acts by itself.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "corvane/ble/sim/sim.h"
#include "corvane/bytes.h"
#include "corvane/gfdi.h"
#include "corvane/proto.h"

namespace corvane::ble::sim {

class LaunchMonitor : public std::enable_shared_from_this<LaunchMonitor> {
public:
    struct Options {
        uint8_t handle = 0x22;               // handle assigned at registration
        uint8_t registration_status = 0;     // 0 accepts, 1 to 4 refuse
        int32_t wake_up_status = 1;          // 1: ready after a wake-up
        bool subscribe_accepted = true;
        size_t notification_size = 20;       // handle byte included
        uint16_t protobuf_message = gfdi::msg::PROTOBUF_MESSAGE;  // 5043 or 5044 for its messages
    };

    // Makes `peripheral` speak as a launch monitor.
    static std::shared_ptr<LaunchMonitor> attach(std::shared_ptr<SimPeripheral> peripheral, Options options);
    static std::shared_ptr<LaunchMonitor> attach(std::shared_ptr<SimPeripheral> peripheral) {
        return attach(std::move(peripheral), Options{});
    }

    // -- Scripting ---------------------------------------------------------------------------
    // A shot as the device reports it (alert notification with metrics).
    void emit_shot(const proto::Metrics& shot);
    // A device state (alert notification with a state), with an error when given.
    void emit_state(int32_t state, const std::optional<proto::Error>& error = std::nullopt);
    // A device error alone.
    void emit_error(const proto::Error& error);
    // Any protobuf message, in one fragment.
    void emit_protobuf(ByteView protobuf);
    // Any frame, wrapped and cut into notifications.
    void emit_frame(ByteView frame);
    // Raw bytes on the GFDI notify characteristic.
    void emit_raw(Bytes notification);
    // A battery notification.
    void emit_battery(uint8_t percent);
    // While silent the device answers nothing, not even the registration.
    void set_silent(bool silent);

    // -- What it received --------------------------------------------------------------------
    bool registered() const;
    // Every frame the host sent, in order.
    std::vector<gfdi::Frame> frames() const;
    // The responses (5000) the host sent.
    std::vector<gfdi::Ack> acks() const;
    // Frame errors of the host's stream (should stay empty).
    size_t bad_frames() const;
    // Protobuf messages it sent; the host acknowledges each one it can read.
    size_t protobuf_sent() const;

private:
    LaunchMonitor(std::shared_ptr<SimPeripheral> peripheral, Options options);
    void on_write(const ReceivedWrite& w);
    void on_frame(const gfdi::Frame& f);
    void send(ByteView frame);

    std::weak_ptr<SimPeripheral> peripheral_;
    const Options options_;
    mutable std::mutex mu_;
    bool silent_ = false;
    bool registered_ = false;
    uint16_t next_request_id_ = 1;
    gfdi::StreamBuffer stream_;
    std::vector<gfdi::Frame> frames_;
    size_t bad_frames_ = 0;
};

}  // namespace corvane::ble::sim
