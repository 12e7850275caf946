// The launch-monitor session: the body of the "r10" thread outside demo mode. One connection at
// a time: connect, register, poll the protocol client, act on what it reports; after a failure or
// a lost connection wait 5 s and start over.
#include <cmath>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "core/engine/engine.h"
#include "core/events/events.h"
#include "core/log/log.h"
#include "core/notify/notify.h"
#include "core/num/num.h"
#include "core/state/state.h"
#include "core/text/texts.h"
#include "corvane/ble/ble.h"
#include "corvane/client/client.h"
#include "corvane/gfdi.h"
#include "corvane/multilink.h"
#include "corvane/proto.h"

namespace kestrin::engine {

namespace tx = text::r10;

namespace {

// Codes other than 1 and 2, including 0 and values not known here, read as a warning.
std::string_view severity_name(uint8_t severity) {
    switch (severity) {
        case 1: return tx::SEVERITY_SERIOUS;
        case 2: return tx::SEVERITY_FATAL;
        default: return tx::SEVERITY_WARNING;
    }
}

// The pattern is known only at run time, so fmt cannot check it while compiling: a placeholder
// that does not fit the arguments throws fmt::format_error when the line is logged.
template <class... Args>
void log_r10(std::string_view pattern, Args&&... args) {
    log::r10(fmt::format(fmt::runtime(pattern), std::forward<Args>(args)...));
}

void send(const LinkSender& link, LinkMessage message) {
    (void)link.send(std::move(message));  // a gone simulator link is no concern of this thread
}

// ---- One connection ---------------------------------------------------------------------------

using Client = corvane::client::Client;

// Holds what is remembered about one connection. A new object is built for each connect, so the
// deadline, the tee attempt and the battery history start afresh. It keeps references to the
// config, link and options, which must outlive it.
class Connection {
public:
    Connection(const EngineConfig& config, const LinkSender& link, const Options& options,
               std::shared_ptr<std::atomic<uint8_t>> battery)
        : config_(config), link_(link), options_(options), clock_(*options.clock), battery_(std::move(battery)) {}

    // Polls until the transport fails (the client's whole error text) or a stop is requested
    // (nothing).
    std::optional<std::string> run(Client& client) {
        client_ = &client;
        // The time allowed counts from here, after the registration request has been written, not
        // from the Bluetooth connect.
        handshake_deadline_ = clock_.now() + HANDSHAKE_LIMIT;
        while (!options_.stop.stop_requested()) {
            check_handshake();
            check_battery();
            auto polled = client.poll();
            if (!polled) {
                // Only a transport error ends the connection. Any other error is logged and
                // polling goes on with the same client.
                if (std::holds_alternative<corvane::error::Error::Transport>(polled.error().kind))
                    return polled.error().message();
                log_r10(tx::PROTOCOL_WARNING, polled.error().message());
                continue;
            }
            if (!*polled) {
                // A pacing pause between empty polls, not a time limit: it ends as soon as the
                // next notification is there, so a shot never waits for it.
                client.transport().wait_readable(IDLE_POLL);
                continue;
            }
            // Overload resolution picks the handler for the event's kind at compile time, so a new
            // kind needs its own on().
            std::visit([this](const auto& e) { on(e); }, (*polled)->kind);
        }
        return std::nullopt;
    }

private:
    void alert(notify::Alert kind, std::string_view text) const {
        options_.alert(kind, text);
    }

    // Reports a late handshake once and then clears the deadline. The connection stays up, so a
    // handshake that completes afterwards still moves the status on to arming.
    void check_handshake() {
        if (!handshake_deadline_ || clock_.now() <= *handshake_deadline_) return;
        log::r10(tx::NO_HANDSHAKE);
        state::set_r10_status(1, tx::STATUS_NO_HANDSHAKE);
        handshake_deadline_.reset();
    }

    void check_battery() {
        const uint8_t level = battery_ ? battery_->load() : corvane::ble::BATTERY_UNKNOWN;
        // A level above 100 is no percentage and is skipped. An empty battery_seen_ equals no
        // level, so the first valid reading always passes.
        if (level > 100 || level == battery_seen_) return;
        // Compared with the last logged level, not the last seen one, so a slow drain of one
        // percent at a time still adds up to a log line.
        if (!battery_logged_ || std::abs(int(level) - int(*battery_logged_)) >= BATTERY_LOG_STEP) {
            log_r10(tx::BATTERY, level);
            battery_logged_ = level;
        }
        // Warns on crossing the limit, not on every low reading. With a limit of 16, going from 17
        // to 15 warns and 15 to 14 does not; a first reading of 15 on a new connection warns as
        // well.
        if (level < BATTERY_LOW_BELOW && (!battery_seen_ || *battery_seen_ >= BATTERY_LOW_BELOW)) {
            alert(notify::Alert::BatteryLow, fmt::format(fmt::runtime(tx::ALERT_BATTERY_LOW), level));
            events::publish(events::R10BatteryLow{level});
        }
        // The state lock is taken only for this assignment, after the publish above, because
        // events must not be published while it is held.
        state::lock()->battery = level;
        battery_seen_ = level;
    }

    // Only sends the request; the device's answer comes back through poll as a ShotConfigResult. A
    // failed send is logged and does not end the connection here.
    void send_tee_distance() {
        using namespace corvane;
        const Bytes request = proto::build_shot_config_request(config_.tee_distance);
        const Bytes frame = gfdi::build_protobuf_request(client_->take_request_id(), request);
        if (auto sent = client_->send_frame(frame); !sent) log_r10(tx::TEE_NOT_SENT, sent.error().message());
    }

    // Withdraws readiness from the simulator link and clears the flag, so the next Ready event is
    // logged again.
    void not_ready() {
        send(link_, LinkMessage{LinkMessage::Ready{false}});
        ready_announced_ = false;
    }

    using Event = corvane::client::Event;

    void on(const Event::Registered&) { log::r10(tx::REGISTERED); }
    void on(const Event::HandshakeComplete&) {
        log::r10(tx::HANDSHAKE_COMPLETE);
        handshake_deadline_.reset();
        state::set_r10_status(1, tx::STATUS_ARMING);
    }
    // May run many times per connection. The flag limits only the log line; the status and the
    // link message are repeated on each event. A tee distance of 0 or less is never sent.
    void on(const Event::Ready&) {
        if (config_.tee_distance > 0 && !tee_sent_) {
            send_tee_distance();
            tee_sent_ = true;  // one attempt per connection, whether or not it went out
        }
        if (!ready_announced_) log::r10(tx::READY);
        state::set_r10_status(2, tx::STATUS_READY);
        send(link_, LinkMessage{LinkMessage::Ready{true}});
        ready_announced_ = true;
    }
    void on(const Event::Shot& e) {
        // A shot that cannot be converted yields the text to log instead, and nothing goes to the
        // link.
        auto shot = convert_shot(e.values, config_.send_without_ball_speed);
        if (!shot) {
            log::r10(shot.error());
            return;
        }
        // Only the send is on the shot's way; the link writes the shot's line once the bytes are out.
        shot->device_shot = e.values.shot_id;
        send(link_, LinkMessage{std::move(*shot)});
    }
    // Every change clears the flag, so the Ready after a measurement is logged anew. Only state 0
    // and the unlisted states tell the link that the device is not ready.
    void on(const Event::StateChanged& e) {
        ready_announced_ = false;
        switch (e.state) {
            case 0:
                log::r10(tx::STANDBY);
                state::set_r10_status(1, tx::STATUS_STANDBY);
                not_ready();
                break;
            case 1:
                log::r10(tx::INTERFERENCE);
                state::set_r10_status(1, tx::STATUS_INTERFERENCE);
                break;
            // The ready status is set by the Ready event, not by this state.
            case 2: break;
            case 3:
            case 4: state::set_r10_status(2, tx::STATUS_MEASURING); break;
            default:
                log::r10(tx::DEVICE_ERROR_STATE);
                state::set_r10_status(1, tx::STATUS_DEVICE_ERROR);
                not_ready();
                break;
        }
    }
    void on(const Event::DeviceError& e) {
        const auto& err = e.error;
        // For code 0 the raw code gets a line of its own, with roll and pitch to one decimal when
        // the device sent them; otherwise tilt stays empty. The common report below follows in
        // either case.
        if (err.code == 0) {
            std::string tilt;
            if (err.tilt)
                tilt = fmt::format(fmt::runtime(tx::ERROR_CODE_TILT), numtext::fixed(1, err.tilt->roll),
                                   numtext::fixed(1, err.tilt->pitch));
            log_r10(tx::ERROR_CODE, err.raw_code, tilt);
        }
        const std::string text = device_error_text(err);
        log_r10(tx::DEVICE_ERROR, text, severity_name(err.severity));
        alert(notify::Alert::DeviceError, text);
        events::publish(events::R10DeviceError{text});
        state::set_r10_status(1, text);
    }
    void on(const Event::SubscribeResult& e) {
        if (!e.accepted) log::r10(tx::SUBSCRIPTION_REJECTED);
    }
    void on(const Event::WakeUpResult&) {}
    void on(const Event::ShotConfigResult& e) {
        // The event carries no distance to this line; the figure logged is the configured one.
        if (e.success) log_r10(tx::TEE_SET, numtext::fixed(2, config_.tee_distance));
        else log::r10(tx::TEE_REJECTED);
    }

    const EngineConfig& config_;
    const LinkSender& link_;
    const Options& options_;
    const clock::Clock& clock_;
    std::shared_ptr<std::atomic<uint8_t>> battery_;
    Client* client_ = nullptr;
    // Empty once the handshake has completed or its absence has been reported.
    std::optional<clock::Instant> handshake_deadline_;
    bool tee_sent_ = false;
    bool ready_announced_ = false;
    // Last valid level, used to detect changes and the crossing of the low limit; battery_logged_
    // moves only when a line is written.
    std::optional<uint8_t> battery_seen_;
    std::optional<uint8_t> battery_logged_;
};

}  // namespace

// ---- The connection loop ----------------------------------------------------------------------

void run_r10_session(const EngineConfig& config, LinkSender link, const Options& options) {
    const clock::Clock& clock = *options.clock;
    // A central given in the options takes the place of the platform's own, and the same one
    // serves every reconnect.
    const auto central = options.central ? options.central : corvane::ble::platform_central();
    const auto retry_secs = std::chrono::seconds(RETRY_DELAY).count();

    while (!options.stop.stop_requested()) {
        state::set_r10_status(0, text::R10_SEARCHING);
        log::r10(tx::SEARCHING);
        auto transport = config.device ? corvane::ble::BleTransport::connect(central, *config.device, clock)
                                       : corvane::ble::BleTransport::auto_connect(central, clock);
        if (!transport) {
            state::set_r10_status(0, tx::STATUS_NOT_FOUND);
            log_r10(tx::NOT_CONNECTED, transport.error().text());
            log_r10(tx::RETRYING, retry_secs);
            clock.sleep_for(RETRY_DELAY, options.stop);
            continue;
        }

        state::set_r10_status(1, tx::STATUS_HANDSHAKE);
        log_r10(tx::CONNECTED, transport->identifier());
        state::lock()->device = transport->identifier();

        auto owned = std::make_unique<corvane::ble::BleTransport>(std::move(*transport));
        // Must be fetched before the transport moves into the client, since owned is null
        // afterwards. The shared pointer lets Connection read the level without going through the
        // client.
        const auto battery = owned->battery_level();
        Client client(std::move(owned), clock);
        // Registration is written before polling starts, because run only reacts to what the
        // client reports and never sends this request itself.
        if (auto reg = client.transport().write_register(corvane::multilink::REGISTRATION_REQUEST); !reg) {
            log_r10(tx::REGISTRATION_FAILED, reg.error().message);
            clock.sleep_for(RETRY_DELAY, options.stop);
            continue;
        }

        Connection connection(config, link, options, battery);
        const auto ended = connection.run(client);
        if (!ended) break;  // stop requested

        log_r10(tx::BLUETOOTH_ERROR, *ended);
        send(link, LinkMessage{LinkMessage::Ready{false}});
        {
            // Both fields are cleared under one lock, so no reader holding it sees just one gone.
            // The block releases it before the status and alert calls.
            auto g = state::lock();
            g->battery.reset();
            g->device.reset();
        }
        state::set_r10_status(0, tx::STATUS_LOST);
        options.alert(notify::Alert::R10Lost, tx::ALERT_LOST);
        log_r10(tx::LOST, retry_secs);
        clock.sleep_for(RETRY_DELAY, options.stop);
    }
}

}  // namespace kestrin::engine
