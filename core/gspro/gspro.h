#pragma once
// The simulator link: the TCP client of GSPro's OpenConnect interface, run alone on the thread
// "gspro". It takes LinkMessages from the link channel, keeps one connection alive (connecting,
// reconnecting every 3 s, a heartbeat every 10 s), numbers and sends each shot as one compact JSON
// object, reads GSPro's JSON replies, holds a shot for up to 10 s while GSPro is away, reports its
// status to the global state and hands every shot it is given to the recorder, delivered or not.
//
// Every time limit runs on the injected clock::Clock; only the socket's own connect and send
// timeouts (2 s each) are kept by the system.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock/clock.h"
#include "core/engine/engine.h"
#include "core/history/record.h"
#include "core/json/json.h"
#include "core/recorder/recorder.h"

namespace kestrin::gspro {

// Log every message in and out; set by the shell from the settings and by the log page.
inline std::atomic<bool> DEBUG{false};

inline constexpr std::string_view DEVICE_ID = "PellimorConnect";
inline constexpr std::chrono::seconds HOLD_TIME{10};
inline constexpr std::chrono::seconds HEARTBEAT_EVERY{10};
inline constexpr std::chrono::seconds RECONNECT_EVERY{3};
inline constexpr std::chrono::seconds CONNECT_TIMEOUT{2};
inline constexpr std::chrono::seconds SEND_TIMEOUT{2};
inline constexpr std::chrono::milliseconds WRITE_SPACING{300};
inline constexpr std::chrono::milliseconds REPLY_WAIT{1500};
inline constexpr std::chrono::milliseconds REPLY_POLL{20};
inline constexpr std::chrono::milliseconds CHANNEL_WAIT{100};
// Replies are outside input: an incomplete reply larger than this is dropped.
inline constexpr size_t MAX_RECEIVE_BUFFER = size_t{1} << 20;
// The player's club text from GSPro becomes the club code of later shots: kept to this many bytes.
inline constexpr size_t MAX_CLUB_BYTES = 16;

// ---- Wire format ----

// "ShotDataOptions": five booleans, in this order on the wire.
struct ShotDataOptions {
    bool ContainsBallData = false;
    bool ContainsClubData = false;
    bool LaunchMonitorIsReady = false;
    bool LaunchMonitorBallDetected = false;
    bool IsHeartBeat = false;
    void serialize(json::Writer& w) const;
};

// One outgoing message: a shot or a heartbeat.
struct OpenConnectMessage {
    uint32_t ShotNumber = 0;
    std::optional<GsBall> BallData;
    std::optional<GsClub> ClubData;
    ShotDataOptions options;

    // A shot: ball data, club data when present, ready and ball detected.
    static OpenConnectMessage shot(uint32_t number, const GsBall& ball, const std::optional<GsClub>& club);
    // A heartbeat: shot number 0, no data, ready and ball detected as the ready flag.
    static OpenConnectMessage heartbeat(bool ready);
    // Compact JSON, members in wire order: "DeviceID", "Units" ("Yards"), "ShotNumber",
    // "APIversion" ("1"), "BallData", "ClubData", "ShotDataOptions"; ball and club values as
    // doubles in their shortest form with a decimal point, null when not finite.
    std::string serialize() const;
};

// The heartbeat message for a ready flag.
std::string heartbeat_json(bool ready);

// Cuts every complete JSON value off the front of the receive buffer, in order. An incomplete
// value at the end stays in the buffer (from its first byte); a syntax error (the nesting limit
// included) discards the whole buffer. Values completed before the stop are returned either way.
std::vector<json::Value> drain_json_values(std::string& buffer);

// A reply's "Code": its integer in the signed 64-bit range, else 0 (also for a non-object).
int64_t reply_code(const json::Value& reply);
// A reply's "Message" text, empty when missing or not a text.
std::string reply_message(const json::Value& reply);

// The player's club text as stored: control characters dropped, at most MAX_CLUB_BYTES bytes
// (cut at a character boundary).
std::string clean_club(std::string_view club);

// The shot counter's start: whole seconds since 2025-01-01 00:00:00 UTC; 0 before that, 1 when
// the count does not fit in 32 bits.
uint32_t shot_counter_start(std::chrono::system_clock::time_point now);

// ---- The link ----

class Link {
public:
    // `address` is "host:port" (IPv6 hosts in brackets); `shot_counter` the ShotNumber of the last
    // shot sent. `services` carries the clock of every time limit and the notification sink; the
    // recorder is called with the same services.
    Link(std::string address, bool debug, uint32_t shot_counter, recorder::Services services = {});
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // The thread body: connects, sends the held shot, reads replies, keeps the heartbeat and acts
    // on each message of the channel. Returns once every sender is gone or `stop` is requested:
    // after a stop it still acts on the messages already on the channel (a stop cuts the waits
    // short), then records a shot it holds as not delivered, so no shot is lost, and closes the
    // socket.
    void run(LinkReceiver messages, std::stop_token stop = {});

    // Acts on one message of the link channel.
    void handle(const LinkMessage& message);
    // Connects when there is no socket and the last attempt is at least 3 s old.
    void ensure_connected();
    // Sends the held shot once connected, or drops it (recorded undelivered) after 10 s.
    void send_held();
    // Reads and handles all pending replies; the number of them that were not player information.
    size_t read_responses();
    // Writes one message (at least 300 ms after the previous one) and waits up to 1.5 s for a
    // reply; true when the write succeeded and the connection is still open. The replies already
    // waiting are read first, unless the caller has `just_read` them.
    bool write_message(std::string_view text, bool just_read = false);
    // Numbers, sends and records one shot.
    void send_shot(const GsBall& ball, const std::optional<GsClub>& club, const std::optional<Tempo>& tempo,
                   bool test);

    bool connected() const { return fd_ >= 0; }
    bool ready() const { return ready_; }
    bool holding() const { return held_.has_value(); }
    uint32_t shot_counter() const { return shot_counter_; }

private:
    struct HeldShot {
        GsBall ball;
        std::optional<GsClub> club;
        std::optional<Tempo> tempo;
    };

    bool debug() const { return debug_ || DEBUG.load(std::memory_order_relaxed); }
    void close_socket();
    void lost(std::string_view log_line, std::string_view status);
    void write_heartbeat();
    void handle_reply(const json::Value& reply, bool first);
    void handle_shot(const LinkMessage::Shot& shot);
    // Writes the lines that wait for the shot's bytes, then `line` as a link line.
    void say(std::string_view line);
    void write_waiting_lines();
    void record(const GsBall& ball, const std::optional<GsClub>& club, const std::optional<Tempo>& tempo,
                bool delivered, uint32_t shot_number, bool test);

    recorder::Services services_;
    const clock::Clock& clock_;
    std::stop_token stop_;  // the running thread's stop: ends the waits for a reply early
    std::optional<HeldShot> held_;
    clock::Instant hold_instant_{};
    std::string address_;
    int fd_ = -1;
    json::StreamReader replies_;  // what has arrived of the replies, read on where it stopped
    std::string received_;        // the bytes of one read_responses, before they go to replies_
    std::string saved_status_;
    clock::Instant last_heartbeat_;
    std::optional<clock::Instant> last_attempt_;
    std::optional<clock::Instant> last_write_;
    uint32_t shot_counter_;
    uint32_t unanswered_ = 0;
    bool debug_;
    bool ready_ = false;
    bool waiting_logged_ = false;
    bool awaiting_ack_ = false;
    bool no_answer_warned_ = false;
    // Lines about the shot being handled that wait until its bytes are out, so that they cost it
    // no time: the launch monitor's line for the swing, then "Sending shot …". Any other line the
    // link writes before that takes them along in front of it, so the log keeps the order of the
    // steps.
    std::optional<LinkMessage::Shot> swing_line_;
    std::optional<uint32_t> sending_line_;
};

}  // namespace kestrin::gspro
