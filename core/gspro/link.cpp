// The simulator link's connection, its writes and reads, and what it does with each message.
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "core/gspro/gspro.h"
#include "core/gspro/net.h"
#include "core/log/log.h"
#include "core/notify/notify.h"
#include "core/state/state.h"
#include "core/text/texts.h"

namespace kestrin::gspro {

namespace t = text::gspro;

// `clock_` refers to the clock of the member `services_`, not of the moved-from parameter, so
// `services_` must stay declared before it.
Link::Link(std::string address, bool debug, uint32_t shot_counter, recorder::Services services)
    : services_(std::move(services)),
      clock_(*services_.clock),
      address_(std::move(address)),
      last_heartbeat_(clock_.now()),
      shot_counter_(shot_counter),
      debug_(debug) {}

Link::~Link() { close_socket(); }

// ---- Thread loop ----

void Link::run(LinkReceiver messages, std::stop_token stop) {
    stop_ = stop;
    // The order matters: connecting comes before send_held, so a held shot goes out in the round
    // that reconnects, and before it can expire. The channel wait at the end is at most 100 ms,
    // which bounds how long replies, the heartbeat and the hold limit go unchecked while the
    // channel is quiet.
    while (!stop.stop_requested()) {
        ensure_connected();
        send_held();
        read_responses();
        if (connected() && clock_.now() - last_heartbeat_ >= HEARTBEAT_EVERY) write_heartbeat();

        channel::RecvStatus status{};
        auto message = messages.recv_until(clock_, clock_.now() + CHANNEL_WAIT, &status, stop);
        if (message) handle(*message);
        else if (status == channel::RecvStatus::Disconnected) break;
    }
    // A shot already on its way when the program ends still goes out or into the history.
    while (auto message = messages.try_recv()) handle(*message);
    // Has to follow the drain above, since a drained shot may itself become the held one. The
    // number is 0 because a held shot has not taken one from the counter yet.
    if (held_) {
        HeldShot shot = std::move(*held_);
        held_.reset();
        record(shot.ball, shot.club, shot.tempo, false, 0, false);
    }
    close_socket();
}

// ---- Connecting ----

void Link::ensure_connected() {
    if (connected()) return;
    const auto now = clock_.now();
    if (last_attempt_ && now - *last_attempt_ < RECONNECT_EVERY) return;
    // Set before the address is resolved, so a failed attempt also starts the 3 s pause.
    last_attempt_ = now;

    auto addresses = net::resolve(address_);
    if (!addresses) {
        say(fmt::format(t::INVALID_ADDRESS, address_, addresses.error()));
        return;
    }
    for (const net::Address& address : *addresses) {
        auto fd = net::connect(address, CONNECT_TIMEOUT);
        if (!fd) {
            state::set_gspro_status(0, t::STATUS_WAITING);
            // Logged once for a whole outage, not every 3 s; a successful connect clears the flag
            // again.
            if (!waiting_logged_) {
                say(fmt::format(t::WAITING, address.text, fd.error()));
                waiting_logged_ = true;
            }
            continue;
        }
        net::set_nodelay(*fd);
        net::set_nonblocking(*fd, true);
        fd_ = *fd;
        // The start of a reply cut off with the previous connection must not be joined to the
        // first bytes of this one.
        replies_.clear();
        waiting_logged_ = false;
        say(fmt::format(t::CONNECTED, address.text));
        saved_status_ = fmt::format(t::STATUS_CONNECTED, address.text);
        no_answer_warned_ = false;
        unanswered_ = 0;
        state::set_gspro_status(1, saved_status_);
        // Tells the simulator the present ready flag, changes made while disconnected included.
        // This write can lose the connection again, so callers check connected() afterwards
        // instead of relying on the attempt.
        write_heartbeat();
        return;
    }
}

void Link::close_socket() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Leaves `held_` and the ready flag alone: both outlive the connection and are used again after
// the next connect.
void Link::lost(std::string_view log_line, std::string_view status) {
    say(log_line);
    state::set_gspro_status(0, status);
    if (services_.alert) services_.alert(notify::Alert::GsproLost, t::ALERT_LOST);
    close_socket();
}

// ---- Log lines ----

void Link::write_waiting_lines() {
    // Each slot is emptied before its line is written, so however many callers flush, a line comes
    // out once.
    if (swing_line_) {
        const LinkMessage::Shot swing = std::move(*swing_line_);
        swing_line_.reset();
        log::r10(engine::shot_log_line(*swing.device_shot, swing));
    }
    if (sending_line_) {
        const uint32_t number = *sending_line_;
        sending_line_.reset();
        log::gspro(fmt::format(t::SENDING, number));
    }
}

void Link::say(std::string_view line) {
    write_waiting_lines();
    log::gspro(line);
}

// ---- Writing ----

void Link::write_heartbeat() {
    write_message(heartbeat_json(ready_));
    // Taken after the write and its wait for a reply, and also when the write failed; the next
    // regular heartbeat is due 10 s from here.
    last_heartbeat_ = clock_.now();
}

bool Link::write_message(std::string_view message, bool just_read) {
    if (!connected()) return false;
    // Clears out replies to earlier messages, so that the wait below is not ended by one of them.
    // Reading may also find the connection closed, hence the second connected() check before the
    // write.
    if (!just_read) read_responses();
    // With the last write at 1.00 s and the clock at 1.10 s, this sleeps until 1.30 s; a stop cuts
    // it short.
    if (last_write_ && clock_.now() - *last_write_ < WRITE_SPACING) clock_.sleep_until(*last_write_ + WRITE_SPACING, stop_);
    if (!connected()) return false;

    auto written = net::write_all(fd_, message, SEND_TIMEOUT);
    last_write_ = clock_.now();
    // The lines about this write come once the bytes are out, in the order of the steps.
    write_waiting_lines();
    if (debug()) say(fmt::format(t::OUT, message));
    if (!written) {
        lost(fmt::format(t::WRITE_LOST, written.error()), t::STATUS_WRITE_ERROR);
        return false;
    }

    const auto deadline = *last_write_ + REPLY_WAIT;
    while (clock_.now() < deadline && !stop_.stop_requested()) {
        // Player information counts as 0 in read_responses, so it does not end the wait; another
        // reply or a lost connection does.
        if (read_responses() > 0 || !connected()) break;
        clock_.sleep_for(REPLY_POLL, stop_);
    }
    return connected();
}

// ---- Reading ----

size_t Link::read_responses() {
    if (!connected()) return 0;

    // Read what is waiting, but at most the buffer's limit in one call, so that a peer sending
    // without pause cannot keep the link here.
    received_.clear();
    for (;;) {
        std::string error;
        const auto outcome = net::read_some(fd_, received_, error);
        if (outcome == net::ReadOutcome::Data) {
            // What is still in the socket stays there for the next call.
            if (received_.size() >= MAX_RECEIVE_BUFFER) break;
            continue;
        }
        if (outcome == net::ReadOutcome::WouldBlock) break;
        if (outcome == net::ReadOutcome::Closed) lost(t::PEER_CLOSED, t::STATUS_DISCONNECTED);
        else lost(fmt::format(t::READ_ERROR, error), t::STATUS_READ_ERROR);
        return 0;
    }

    std::vector<json::Value> replies = std::move(replies_.feed(received_).values);
    if (replies_.pending().size() > MAX_RECEIVE_BUFFER) {
        say(fmt::format(t::BUFFER_OVERFLOW, MAX_RECEIVE_BUFFER));
        replies_.clear();
    }
    // clear() would keep the capacity, so the memory of a large burst is given up by swapping with
    // an empty string.
    if (received_.capacity() > MAX_RECEIVE_BUFFER) std::string().swap(received_);

    size_t count = 0;
    for (size_t i = 0; i < replies.size(); ++i) {
        handle_reply(replies[i], i == 0);
        if (reply_code(replies[i]) != 201) ++count;
    }
    return count;
}

namespace {

bool mentions_heartbeat(std::string_view message) {
    std::string lower(message);
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // bytes outside ASCII can have as plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("heartbeat") != std::string::npos;
}

std::string text_or_unknown(const json::Value& object, std::string_view key) {
    const json::Value* v = object.find(key);
    return v && v->is_string() ? v->str() : std::string("?");
}

}  // namespace

void Link::handle_reply(const json::Value& reply, bool first) {
    if (debug()) say(fmt::format(t::IN, log::escape_controls(json::write(reply, json::Style::Sorted))));
    unanswered_ = 0;
    if (first && no_answer_warned_) {
        no_answer_warned_ = false;
        say(t::ANSWERS_AGAIN);
        state::set_gspro_status(1, saved_status_);
    }

    const int64_t code = reply_code(reply);
    if (code == 200) {
        // Code 200 also answers heartbeats, so it counts as a shot's acknowledgement only while
        // one is awaited and only if its text does not mention a heartbeat. Clearing the flag is
        // what tells send_shot that its shot was answered.
        if (!awaiting_ack_) return;
        const std::string message = reply_message(reply);
        if (mentions_heartbeat(message)) return;
        awaiting_ack_ = false;
        say(fmt::format(t::ACKNOWLEDGED, log::escape_controls(message)));
    } else if (code == 201) {
        const json::Value* player = reply.find("Player");
        if (!player || !player->is_object()) return;
        const std::string handed = text_or_unknown(*player, "Handed");
        std::string club = clean_club(text_or_unknown(*player, "Club"));
        say(fmt::format(t::PLAYER, log::escape_controls(handed), club));
        state::set_player(std::move(club), handed);
    } else if (code >= 500) {
        say(fmt::format(t::REPORTED_ERROR, code, log::escape_controls(reply_message(reply))));
    }
}

// ---- Messages from the channel ----

void Link::handle(const LinkMessage& message) {
    if (const auto* ready = std::get_if<LinkMessage::Ready>(&message.msg)) {
        if (ready->armed == ready_) return;
        ready_ = ready->armed;
        // A change while disconnected travels with the heartbeat sent on connecting.
        if (connected()) write_heartbeat();
        return;
    }

    const auto& shot = std::get<LinkMessage::Shot>(message.msg);
    // Set before the shot is handled, so that the first link line written on the way, such as one
    // about connecting, puts the swing's line in front of itself.
    if (shot.device_shot) swing_line_ = shot;
    handle_shot(shot);
    write_waiting_lines();
}

void Link::handle_shot(const LinkMessage::Shot& shot) {
    if (!connected()) {
        last_attempt_.reset();  // a shot is worth a connect attempt at once
        ensure_connected();
    }
    if (connected()) {
        send_shot(shot.ball, shot.club, shot.tempo, shot.test);
        return;
    }
    if (shot.test) {
        say(t::TEST_SHOT_DROPPED);
        record(shot.ball, shot.club, shot.tempo, false, 0, true);
        return;
    }
    // Only one shot is held. The older one goes into the history as not delivered before the new
    // one takes its place and starts its own 10 s.
    if (held_) {
        say(t::SHOT_REPLACED);
        HeldShot older = std::move(*held_);
        held_.reset();
        record(older.ball, older.club, older.tempo, false, 0, false);
    }
    say(fmt::format(t::HOLDING, HOLD_TIME.count()));
    held_ = HeldShot{shot.ball, shot.club, shot.tempo};
    hold_instant_ = clock_.now();
}

// ---- The held shot ----

void Link::send_held() {
    if (!held_) return;
    const auto waited = clock_.now() - hold_instant_;
    if (!connected()) {
        // The limit applies only without a connection: at 9.9 s the shot is kept, at 10 s it is
        // recorded as undelivered, but once connected it is sent however long it waited.
        if (waited < HOLD_TIME) return;
        HeldShot shot = std::move(*held_);
        held_.reset();
        say(fmt::format(t::HOLD_EXPIRED, HOLD_TIME.count()));
        record(shot.ball, shot.club, shot.tempo, false, 0, false);
        return;
    }
    HeldShot shot = std::move(*held_);
    // Emptied before sending, so the shot cannot be sent or recorded a second time; if the write
    // fails, send_shot records it as undelivered and it is not held again.
    held_.reset();
    say(fmt::format(t::SENDING_HELD, std::chrono::duration<double>(waited).count()));
    send_shot(shot.ball, shot.club, shot.tempo, false);
}

// ---- Sending a shot ----

void Link::send_shot(const GsBall& ball, const std::optional<GsClub>& club, const std::optional<Tempo>& tempo,
                     bool test) {
    const bool was_ready = ready_;
    // Any shot implies a ready launch monitor, so the simulator is told first if it was not. After
    // a real shot the flag stays set; only a test shot takes it back at the end.
    ready_ = true;
    if (!was_ready) write_heartbeat();

    // The number is used up even if the write fails: from 41 the shot is 42, and the next one 43
    // either way.
    ++shot_counter_;  // wraps at 32 bits
    const std::string message = OpenConnectMessage::shot(shot_counter_, ball, club).serialize();

    read_responses();
    // Raised only after the waiting replies are read, so a late 200 among them is not taken for
    // this shot's acknowledgement.
    awaiting_ack_ = true;
    sending_line_ = shot_counter_;
    // The replies were read a moment ago: asking the socket again would only cost the shot time.
    const bool delivered = write_message(message, /*just_read=*/true);

    if (!delivered) {
        awaiting_ack_ = false;
    } else if (awaiting_ack_) {
        // The flag stays raised here, so an acknowledgement arriving after the wait is still
        // accepted by a later read. The shot counts as delivered all the same, since its bytes
        // went out and the connection is open.
        say(t::NO_REPLY);
        ++unanswered_;
        // Any reply sets the count back to 0, so this takes two unanswered shots with no reply
        // between them. The log line and alert come once, and the next reply restores the
        // connected status in handle_reply.
        if (unanswered_ >= 2) {
            if (!no_answer_warned_) {
                say(t::NO_ANSWER);
                if (services_.alert) services_.alert(notify::Alert::GsproLost, t::ALERT_LOST);
                no_answer_warned_ = true;
            }
            state::set_gspro_status(0, t::STATUS_NO_ANSWER);
        }
    }

    record(ball, club, tempo, delivered, shot_counter_, test);

    // A test shot makes the simulator ready for itself only.
    if (!was_ready && test) {
        // Done even when the connection was lost meanwhile; the heartbeat sent on the next connect
        // then carries the restored flag.
        ready_ = false;
        if (connected()) write_heartbeat();
    }
}

void Link::record(const GsBall& ball, const std::optional<GsClub>& club, const std::optional<Tempo>& tempo,
                  bool delivered, uint32_t shot_number, bool test) {
    // Needed when write_message returned before writing anything: its lines are still waiting
    // then, and belong in the log ahead of what the recorder does.
    write_waiting_lines();
    recorder::record_shot(ball, club, tempo, delivered, shot_number, test, services_);
}

}  // namespace kestrin::gspro
