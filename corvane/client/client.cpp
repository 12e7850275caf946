/*
 * Runs the client side of the device protocol over a Transport, one step for each call of poll().
 * A step takes at most one notification, feeds it to the frame stream, and handles at most one
 * complete frame, which may send answers and yield an event. The handshake state moves from
 * registration through device info, capabilities, subscription and wake-up to Running, driven by
 * what the device sends. A frame that yields two events returns the first and keeps the second for
 * the next call.
 */
#include "corvane/client/client.h"

#include <algorithm>

#include "corvane/diag/diag.h"
#include "corvane/multilink.h"

namespace corvane::client {

using kestrin::clock::Instant;
using Result = std::expected<std::optional<Event>, error::Error>;

namespace {

error::Error transport_error(const IoError& e) { return error::Error{error::Error::Transport{e.message}}; }

// Success without an event, which callers must keep apart from an error.
Result none() { return std::optional<Event>{}; }

template <class E>
Result event(E e) {
    return std::optional<Event>{Event{std::move(e)}};
}

}  // namespace

Client::Client(std::unique_ptr<Transport> transport, const kestrin::clock::Clock& clock)
    : transport_(std::move(transport)), clock_(clock) {}

// ---------------------------------------------------------------------------------------------
// Sending

std::expected<void, error::Error> Client::send_frame(ByteView frame) {
    // The whole frame is encoded first and then cut up. Each piece leaves room for the handle byte
    // that starts every chunk: if CHUNK_SIZE were 20, 45 encoded bytes would go out as chunks of
    // 20, 20 and 8.
    const Bytes wrapped = gfdi::wrap_cobs(frame);
    const size_t piece = CHUNK_SIZE - 1;
    Bytes chunk;
    chunk.reserve(CHUNK_SIZE);
    for (size_t at = 0; at < wrapped.size(); at += piece) {
        const size_t n = std::min(piece, wrapped.size() - at);
        // Resets the chunk to just the handle and keeps its reserved memory, so the loop does not
        // allocate again.
        chunk.assign(1, handle_);
        chunk.insert(chunk.end(), wrapped.begin() + static_cast<std::ptrdiff_t>(at),
                     wrapped.begin() + static_cast<std::ptrdiff_t>(at + n));
        if (auto w = transport_->write(chunk); !w) return std::unexpected(transport_error(w.error()));
    }
    return {};
}

// Acknowledges with status 0, the value handle_frame() also takes as success in the other
// direction.
std::expected<void, error::Error> Client::send_ack(uint16_t message, ByteView data) {
    return send_frame(gfdi::build_ack(message, 0, data));
}

std::expected<void, error::Error> Client::send_wake_up() {
    const Bytes request = proto::build_wake_up_request();
    return send_frame(gfdi::build_protobuf_request(take_request_id(), request));
}

// ---------------------------------------------------------------------------------------------
// Seen shots

void Client::forget_old_shots(Instant now) {
    // The first test keeps the difference from going negative if the clock gives an earlier time
    // than the entry's. An entry exactly SHOT_MEMORY old is already forgotten.
    std::erase_if(seen_shots_, [&](const auto& s) { return s.second <= now && now - s.second >= SHOT_MEMORY; });
}

// Tells whether a shot was already reported, and remembers it if not. A repeat does not renew the
// entry, so the memory runs from the first sighting.
bool Client::seen_before(uint32_t shot_id, Instant now) {
    forget_old_shots(now);
    // Without an id two shots cannot be told apart, and dropping a real swing is worse than
    // reporting one twice.
    if (shot_id == 0) return false;
    if (std::any_of(seen_shots_.begin(), seen_shots_.end(), [&](const auto& s) { return s.first == shot_id; }))
        return true;
    // Entries are added at the back, so the front is the oldest; dropping it keeps the list within
    // its limit.
    if (seen_shots_.size() >= SEEN_SHOTS_LIMIT) seen_shots_.pop_front();
    seen_shots_.emplace_back(shot_id, now);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Polling

Result Client::poll() {
    // 1. Re-arm a device that reported an error a while ago.
    if (device_state_ == STATE_ERROR && handshake_ == HandshakeState::Running && !wake_sent_ && error_time_) {
        const Instant now = clock_.now();
        if (now >= *error_time_ && now - *error_time_ >= REARM_DELAY) {
            // Set before sending, so each error leads to one wake-up at most: even if the send
            // fails, later polls do not try again until a new error clears the flag.
            wake_sent_ = true;
            diag(REARM_LINE);
            if (auto s = send_wake_up(); !s) return std::unexpected(s.error());
        }
    }

    // 2. An event kept from the last call.
    if (pending_) {
        // Delivered before anything new is read, so the second event of a frame cannot be
        // overtaken by a later one.
        Event e = std::move(*pending_);
        pending_.reset();
        return std::optional<Event>{std::move(e)};
    }

    // 3. One notification.
    auto read = transport_->read(read_buffer_);
    // An empty queue is no error: the call goes on to step 6, because an earlier notification may
    // have completed more than one frame.
    if (!read && read.error().kind != IoError::Kind::WouldBlock) return std::unexpected(transport_error(read.error()));
    // An empty notification has no handle byte, so note[0] below would be out of range.
    if (read && *read > 0) {
        const ByteView note(read_buffer_.data(), *read);
        if (handshake_ == HandshakeState::Unregistered) {
            // 4. Waiting for the registration answer.
            if (auto answer = multilink::parse_registration_answer(note)) {
                // A refusal leaves the state at Unregistered and the handle unchanged.
                if (answer->status != 0)
                    return std::unexpected(error::Error{error::Error::MultiLinkRegistration{answer->status}});
                handle_ = answer->handle;
                handshake_ = HandshakeState::Registered;
                return event(Event::Registered{handle_});
            }
            if (note[0] == handle_) {
                if (auto a = stream_.append(note.subspan(1)); !a) return std::unexpected(a.error());
            }
            // Returns without looking for a frame: bytes gathered before registration stay in the
            // stream until a later call.
            return none();
        }
        // 5. Registered: only our handle's notifications feed the stream.
        if (note[0] == handle_) {
            // The first byte is the handle and not part of the frame data, so it is cut off.
            if (auto a = stream_.append(note.subspan(1)); !a) return std::unexpected(a.error());
        }
    }

    // 6. One frame.
    auto frame = stream_.next_frame();
    if (!frame) return std::unexpected(frame.error());
    // The frame is still incomplete; its bytes wait in the stream for the next notification.
    if (!*frame) return none();
    return handle_frame(**frame);
}

Result Client::handle_frame(const gfdi::Frame& frame) {
    switch (frame.message_id) {
        case gfdi::msg::RESPONSE: {
            auto ack = gfdi::parse_ack(frame.payload);
            if (!ack) return none();
            // A refusal by the device ends the call with an error, whatever message it refers to.
            if (ack->status != 0) return std::unexpected(error::Error{error::Error::GfdiNak{ack->message, ack->status}});
            // The state check makes the subscription go out once: a repeated acknowledgement finds
            // SubscribeSent and is ignored.
            if (ack->message == gfdi::msg::CAPABILITIES && handshake_ == HandshakeState::CapabilitiesSent) {
                handshake_ = HandshakeState::SubscribeSent;
                const Bytes request = proto::build_subscribe_request();
                if (auto s = send_frame(gfdi::build_protobuf_request(take_request_id(), request)); !s)
                    return std::unexpected(s.error());
                // Reported at this point although the subscription and wake-up answers are still
                // to come; handshake_ reaches Running only after those.
                return event(Event::HandshakeComplete{});
            }
            return none();
        }
        case gfdi::msg::UNINTERPRETED_5011:
        case gfdi::msg::UNINTERPRETED_5012: {
            const uint8_t zero = 0;
            // The payload is not looked at; the device just gets an acknowledgement carrying a
            // single zero byte.
            if (auto s = send_ack(frame.message_id, ByteView(&zero, 1)); !s) return std::unexpected(s.error());
            return none();
        }
        case gfdi::msg::DEVICE_INFO: {
            // Parsed only to reject a malformed message; the content is not kept.
            if (auto info = gfdi::parse_device_info(frame.payload); !info) return std::unexpected(info.error());
            if (auto s = send_frame(gfdi::build_device_info_response()); !s) return std::unexpected(s.error());
            // Set whatever the state was, so a device that starts its handshake over takes the
            // client back with it.
            handshake_ = HandshakeState::DeviceInfoAnswered;
            return none();
        }
        case gfdi::msg::CAPABILITIES: {
            (void)gfdi::parse_capabilities(frame.payload);
            // The device's message is acknowledged first, then the host's own capabilities follow.
            // The acknowledgement of those is what moves the handshake on.
            if (auto s = send_ack(gfdi::msg::CAPABILITIES); !s) return std::unexpected(s.error());
            if (auto s = send_frame(gfdi::build_host_capabilities()); !s) return std::unexpected(s.error());
            handshake_ = HandshakeState::CapabilitiesSent;
            return none();
        }
        case gfdi::msg::PROTOBUF_REQUEST:
        case gfdi::msg::PROTOBUF_MESSAGE: {
            auto fragment = gfdi::parse_frag_header(frame.payload);
            if (!fragment) return std::unexpected(fragment.error());
            auto decoded = proto::decode_smart(fragment->data);
            if (!decoded) return std::unexpected(error::Error{error::Error::ProtobufDecode{decoded.error()}});
            // Handled before it is acknowledged, so a message that fails to decode or be handled
            // gets no acknowledgement. It also means that a wake-up sent while handling goes out
            // ahead of the acknowledgement.
            auto result = handle_decoded(*decoded);
            if (!result) return result;
            if (auto s = send_ack(frame.message_id); !s) return std::unexpected(s.error());
            return result;
        }
        default: return none();
    }
}

// Turns a state report into an event; the caller has already stored the new state. A repeated
// state is silent, and a change to 0 while Running also sends a wake-up before it is reported.
Result Client::state_change(uint8_t previous, uint8_t state) {
    if (previous == state) return none();
    if (state == STATE_READY) return event(Event::Ready{});
    if (state == 0 && handshake_ == HandshakeState::Running) {
        if (auto s = send_wake_up(); !s) return std::unexpected(s.error());
    }
    return event(Event::StateChanged{state});
}

Result Client::handle_decoded(const proto::Decoded& decoded) {
    using D = proto::Decoded;
    return std::visit(
        [&](const auto& d) -> Result {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, D::SubscribeResponse>) {
                if (handshake_ == HandshakeState::SubscribeSent) {
                    // Moves on before sending, so a second subscription answer is reported but
                    // sends no further wake-up.
                    handshake_ = HandshakeState::WakeUpSent;
                    if (auto s = send_wake_up(); !s) return std::unexpected(s.error());
                }
                return event(Event::SubscribeResult{d.accepted});
            } else if constexpr (std::is_same_v<T, D::WakeUpResponse>) {
                if (handshake_ == HandshakeState::WakeUpSent) handshake_ = HandshakeState::Running;
                if (d.status == 1) {
                    // Storing the state here keeps a following report of STATE_READY from
                    // producing a second Ready event.
                    device_state_ = STATE_READY;
                    // Only one event can be returned per call, so Ready waits and the next poll()
                    // delivers it after the wake-up result.
                    pending_ = Event{Event::Ready{}};
                }
                return event(Event::WakeUpResult{d.status});
            } else if constexpr (std::is_same_v<T, D::State>) {
                if (d.state == STATE_ERROR) {
                    // Starts the delay after which poll() re-arms the device, and clears the flag
                    // so that it may do so once more.
                    error_time_ = clock_.now();
                    wake_sent_ = false;
                }
                const uint8_t previous = device_state_;
                device_state_ = d.state;
                return state_change(previous, d.state);
            } else if constexpr (std::is_same_v<T, D::StateAndError>) {
                error_time_ = clock_.now();
                wake_sent_ = false;
                const uint8_t previous = device_state_;
                device_state_ = d.state;
                // With the state unchanged the error is the only news, so nothing needs to be kept
                // for later.
                if (previous == d.state) return event(Event::DeviceError{d.error});
                auto change = state_change(previous, d.state);
                if (!change) return change;
                // Kept only once the state change has gone through, so the caller sees the change
                // first and the error on the next poll.
                pending_ = Event{Event::DeviceError{d.error}};
                return change;
            } else if constexpr (std::is_same_v<T, D::Error>) {
                // The state is left alone here; poll() re-arms only if the device has also
                // reported STATE_ERROR.
                error_time_ = clock_.now();
                wake_sent_ = false;
                return event(Event::DeviceError{d.error});
            } else if constexpr (std::is_same_v<T, D::Shot>) {
                // A repeated shot yields no event, but handle_frame() still acknowledges it.
                if (seen_before(d.values.shot_id, clock_.now())) return none();
                return event(Event::Shot{d.values});
            } else if constexpr (std::is_same_v<T, D::ShotConfigResponse>) {
                return event(Event::ShotConfigResult{d.success});
            } else {
                return none();
            }
        },
        decoded.kind);
}

}  // namespace corvane::client
