/*
 * Plays the device's half of the protocol over a simulated peripheral. Host writes enter through
 * on_write, which answers a registration itself and feeds data writes into a stream buffer; each
 * completed frame then goes to on_frame, which picks the reply. Replies and scripted messages
 * leave by the same path, from emit_frame through emit_raw to the peripheral. The mutex guards the
 * state that both sides touch and is released before anything is sent.
 */
#include "corvane/ble/sim/launch_monitor.h"

#include <algorithm>

#include "corvane/ble/ble.h"
#include "corvane/multilink.h"

namespace corvane::ble::sim {

std::shared_ptr<LaunchMonitor> LaunchMonitor::attach(std::shared_ptr<SimPeripheral> peripheral, Options options) {
    std::shared_ptr<LaunchMonitor> lm(new LaunchMonitor(peripheral, options));
    std::weak_ptr<LaunchMonitor> weak = lm;
    // The handler holds only a weak pointer, so the peripheral does not keep the monitor alive.
    // The caller must keep the returned pointer, or later writes go unanswered.
    peripheral->on_write([weak](const ReceivedWrite& w) {
        if (auto self = weak.lock()) self->on_write(w);
    });
    return lm;
}

LaunchMonitor::LaunchMonitor(std::shared_ptr<SimPeripheral> peripheral, Options options)
    : peripheral_(peripheral), options_(options) {}

// ---------------------------------------------------------------------------------------------
// Sending

void LaunchMonitor::emit_raw(Bytes notification) {
    if (auto p = peripheral_.lock()) p->notify(gfdi_notify_uuid(), std::move(notification));
}

void LaunchMonitor::emit_battery(uint8_t percent) {
    if (auto p = peripheral_.lock()) p->notify(battery_level_uuid(), Bytes{percent});
}

void LaunchMonitor::emit_frame(ByteView frame) {
    const Bytes wrapped = gfdi::wrap_cobs(frame);
    // The handle byte takes one place in each notification, so the default size of 20 carries 19
    // bytes: 45 wrapped bytes go out as 19, 19 and 7. The minimum of 2 keeps the piece at one byte
    // or more, without which the loop would not advance.
    const size_t piece = std::max<size_t>(options_.notification_size, 2) - 1;
    for (size_t at = 0; at < wrapped.size(); at += piece) {
        const size_t n = std::min(piece, wrapped.size() - at);
        Bytes note{options_.handle};
        note.insert(note.end(), wrapped.begin() + static_cast<std::ptrdiff_t>(at),
                    wrapped.begin() + static_cast<std::ptrdiff_t>(at + n));
        emit_raw(std::move(note));
    }
}

void LaunchMonitor::emit_protobuf(ByteView protobuf) {
    uint16_t id;
    {
        std::lock_guard g(mu_);
        id = next_request_id_++;
    }
    emit_frame(gfdi::build_protobuf_fragment(options_.protobuf_message, id, protobuf));
}

void LaunchMonitor::emit_shot(const proto::Metrics& shot) { emit_protobuf(proto::encode_shot_alert(shot)); }

void LaunchMonitor::emit_state(int32_t state, const std::optional<proto::Error>& error) {
    emit_protobuf(proto::encode_state_alert(state, error));
}

void LaunchMonitor::emit_error(const proto::Error& error) { emit_protobuf(proto::encode_error_alert(error)); }

// Only the handling of host writes is muted; the emit methods still send.
void LaunchMonitor::set_silent(bool silent) {
    std::lock_guard g(mu_);
    silent_ = silent;
}

// ---------------------------------------------------------------------------------------------
// Receiving

bool LaunchMonitor::registered() const {
    std::lock_guard g(mu_);
    return registered_;
}

size_t LaunchMonitor::protobuf_sent() const {
    std::lock_guard g(mu_);
    // Ids start at 1, so after three messages the next id is 4 and the result is 3. Handshake
    // answers sent as protobuf count too.
    return next_request_id_ - 1u;
}

std::vector<gfdi::Frame> LaunchMonitor::frames() const {
    std::lock_guard g(mu_);
    return frames_;
}

std::vector<gfdi::Ack> LaunchMonitor::acks() const {
    std::vector<gfdi::Ack> out;
    // frames() locks and returns a copy, so this method must not hold the mutex itself.
    for (const auto& f : frames())
        if (f.message_id == gfdi::msg::RESPONSE)
            if (auto a = gfdi::parse_ack(f.payload)) out.push_back(*a);
    return out;
}

size_t LaunchMonitor::bad_frames() const {
    std::lock_guard g(mu_);
    return bad_frames_;
}

void LaunchMonitor::on_write(const ReceivedWrite& w) {
    {
        std::lock_guard g(mu_);
        // A write that arrives while silent is dropped before it is recorded, so it does not show
        // up in frames() later.
        if (silent_) return;
    }
    if (w.uuid == gfdi_notify_uuid()) {
        // The register characteristic: only the registration request means anything.
        if (!multilink::is_registration_request(w.value)) return;
        {
            std::lock_guard g(mu_);
            // Set before the answer goes out, so that a host writing data as soon as it sees the
            // answer is not ignored. A refusal also clears an earlier registration.
            registered_ = options_.registration_status == 0;
        }
        emit_raw(multilink::build_registration_answer(options_.registration_status, options_.handle));
        if (options_.registration_status == 0) {
            gfdi::DeviceInfo info{1, 2, 3, 4, 5, "Approach R10", "R10", "simulated"};
            emit_frame(gfdi::build_device_info(info));
        }
        return;
    }
    if (w.uuid != gfdi_write_uuid() || w.value.empty() || w.value[0] != options_.handle) return;

    std::vector<gfdi::Frame> complete;
    {
        std::lock_guard g(mu_);
        if (!registered_) return;
        (void)stream_.append(ByteView(w.value).subspan(1));
        // One write may complete no frame, one or several. A bad frame is counted and the loop
        // goes on; an empty result means more bytes are needed.
        for (;;) {
            auto f = stream_.next_frame();
            if (!f) {
                ++bad_frames_;
                continue;
            }
            if (!*f) break;
            frames_.push_back(**f);
            complete.push_back(**f);
        }
    }
    // Runs after the lock is released, because a reply through emit_protobuf takes the same
    // non-recursive mutex.
    for (const auto& f : complete) on_frame(f);
}

// The device's half of the handshake: each host message calls for the next step.
void LaunchMonitor::on_frame(const gfdi::Frame& f) {
    if (f.message_id == gfdi::msg::RESPONSE) {
        auto ack = gfdi::parse_ack(f.payload);
        if (ack && ack->message == gfdi::msg::DEVICE_INFO) {
            const uint8_t masks[] = {0xff, 0x01};
            emit_frame(gfdi::build_capabilities(masks));
        }
        return;
    }
    if (f.message_id == gfdi::msg::CAPABILITIES) {
        emit_frame(gfdi::build_ack(gfdi::msg::CAPABILITIES, 0));
        return;
    }
    if (f.message_id != gfdi::msg::PROTOBUF_REQUEST) return;
    auto fragment = gfdi::parse_frag_header(f.payload);
    if (!fragment) return;
    emit_frame(gfdi::build_ack(gfdi::msg::PROTOBUF_REQUEST, 0));
    // Requests are recognised by comparing all their bytes with the built request; any other gets
    // just the acknowledgement.
    if (fragment->data == proto::build_subscribe_request()) {
        emit_protobuf(proto::encode_subscribe_response(options_.subscribe_accepted ? 0 : 1));
    } else if (fragment->data == proto::build_wake_up_request()) {
        emit_protobuf(proto::encode_wake_up_response(options_.wake_up_status));
    }
}

}  // namespace corvane::ble::sim
