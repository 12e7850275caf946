#pragma once
// The engine: its configuration, the link channel between its two main threads (the launch-monitor
// session, the demo or the play page's test shot send `LinkMessage`s; the simulator link on the
// thread "gspro" receives them), the threads themselves, and the generated shots.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/channel/channel.h"
#include "core/clock/clock.h"
#include "core/history/record.h"
#include "core/notify/notify.h"
#include "core/thread/thread.h"

namespace kestrin {

// Present with any value, even empty: the engine runs the demo instead of a launch monitor.
inline constexpr const char* DEMO_ENV = "PELLIMOR_DEMO";

// Made once from the settings at start-up and handed to the engine.
struct EngineConfig {
    std::string gspro_addr;             // simulator address, "host:port" ("127.0.0.1:921")
    std::optional<std::string> device;  // launch monitor to connect to; absent: search for one
    float tee_distance = 0;             // metres between ball and launch monitor; sent when above 0
    bool send_without_ball_speed = false;  // also send swings whose ball speed is not above 0
    bool debug = false;                 // the simulator link logs every message in and out
    bool demo = false;
    bool operator==(const EngineConfig&) const = default;
};

// One message of the link channel.
struct LinkMessage {
    // The launch monitor is armed (true) or not.
    struct Ready {
        bool armed = false;
        bool operator==(const Ready&) const = default;
    };
    // A swing converted to simulator units; `test` marks the play page's test shot. A swing from
    // the launch monitor carries the device's shot id: the simulator link writes the swing's log
    // line for it once the shot's bytes are out, so that the line costs the shot no time.
    struct Shot {
        GsBall ball;
        std::optional<GsClub> club;
        std::optional<Tempo> tempo;
        bool test = false;
        std::optional<uint32_t> device_shot;
        bool operator==(const Shot&) const = default;
    };
    std::variant<Ready, Shot> msg;
    bool operator==(const LinkMessage&) const = default;
};

// The link channel: unbounded, first in first out, any number of senders, one receiver (the
// "gspro" thread). A send never blocks; senders ignore a failed send, which only happens once
// the simulator link has ended.
using LinkSender = channel::Sender<LinkMessage>;
using LinkReceiver = channel::Receiver<LinkMessage>;
inline std::pair<LinkSender, LinkReceiver> link_channel() { return channel::unbounded<LinkMessage>(); }

}  // namespace kestrin

// ---- The engine -------------------------------------------------------------------------------
// The engine's threads: the launch-monitor session (or the demo) on "r10", the simulator link on
// "gspro", and the watchers of the simulator's results and log. Also the shot generator behind
// the demo, the sample shots and the play page's test shot.

namespace corvane::ble {
class Central;
}
namespace corvane::proto {
struct ShotValues;
struct DeviceErrorInfo;
}  // namespace corvane::proto

namespace kestrin::engine {

// ---- Engine start ------------------------------------------------------------------------------

// What tests replace: the Bluetooth central the launch-monitor session connects through, the
// clock of every time limit, the notification sink, the group that owns the engine's threads
// (stopping it ends and joins them) and, for the session bodies called directly, their stop
// signal. Production uses the defaults.
struct Options {
    std::shared_ptr<corvane::ble::Central> central;  // none: the platform's central
    const clock::Clock* clock = &clock::system();
    std::function<void(notify::Alert, std::string_view)> alert = notify::alert;
    thread::Group* threads = nullptr;  // none: the calling thread's group (the process's)
    std::stop_token stop;              // run_r10_session, run_demo_session: a default token never stops
};

// Starts the engine once per process: installs ble_log as the launch-monitor client's diagnostic
// sink (unless one is installed), sets history::PERSIST to !config.demo, starts the "gspro"
// thread (simulator link), the "r10" thread (launch-monitor session, or the demo) and, outside
// demo mode, the results and log watchers ("gspro-db", "gspro-log", once a second on the options'
// clock). The threads belong to `options.threads` and end when it stops. Returns the link
// channel's sender for the test shot. A thread that cannot be started stops the program
// ("spawn gspro thread", "spawn r10 thread").
LinkSender start(EngineConfig config);
LinkSender start(EngineConfig config, const Options& options);

// The launch-monitor client's diagnostic sink: "BLE: {text}" as an R10 log line.
void ble_log(std::string_view text);

// ---- Launch-monitor session --------------------------------------------------------------------

// Ball speed and club speed: metres per second to miles per hour.
inline constexpr double MPS_TO_MPH = 2.236936;
inline constexpr auto RETRY_DELAY = std::chrono::seconds(5);
inline constexpr auto HANDSHAKE_LIMIT = std::chrono::seconds(30);
inline constexpr auto IDLE_POLL = std::chrono::milliseconds(5);
// Battery levels below this raise the low-battery alert when the level falls past it.
inline constexpr uint8_t BATTERY_LOW_BELOW = 16;
// A new battery level is logged when it differs this much from the last one logged.
inline constexpr uint8_t BATTERY_LOG_STEP = 5;

// The device's ball values in simulator units: speed in mph (to 0.1), angles to 0.1, total spin
// to whole rpm, the spin axis with the device's sign reversed, back and side spin split from the
// unrounded total spin and axis.
GsBall convert_ball(float ball_speed, float launch_angle, float launch_direction, float spin_axis, float total_spin);

// Club data, only when the club head speed is above 0 and every figure is a finite number: speeds
// in mph (to 0.1), attack angle, face and path to 0.1 with the device's signs.
std::optional<GsClub> convert_club(float club_head_speed, float face, float path, float attack_angle);

// Tempo in seconds from the swing's times (milliseconds), only when the times are in order and
// the backswing lies within 300–3000 ms and the downswing within 100–1000 ms.
std::optional<Tempo> convert_tempo(uint32_t back_swing_start, uint32_t down_swing_start, uint32_t impact);

// A swing as the simulator link takes it, or the log line that says why it is not sent: no ball
// data, or a ball figure that is not a finite number; no ball speed unless
// `send_without_ball_speed`, and never a speed that is not a finite number.
std::expected<LinkMessage::Shot, std::string> convert_shot(const corvane::proto::ShotValues& shot,
                                                           bool send_without_ball_speed);

// "⛳ Shot #{id}: ball … mph | VLA …° | HLA …° | spin … rpm, axis …°", with the club and tempo parts
// when present.
std::string shot_log_line(uint32_t shot_id, const LinkMessage::Shot& shot);

// The text shown for a device error ("R10 overheating", …).
std::string device_error_text(const corvane::proto::DeviceErrorInfo& error);

// The body of the "r10" thread outside demo mode: finds or connects to the launch monitor, drives
// the protocol client, forwards shots and readiness on the link channel and keeps the state's
// launch-monitor status, device and battery current. Retries 5 s after every failure, for ever;
// returns only when `options.stop` is requested.
void run_r10_session(const EngineConfig& config, LinkSender link, const Options& options = {});

// ---- Demo mode and generated shots -------------------------------------------------------------

// A generated shot's ball and club.
struct TestShot {
    GsBall ball;
    GsClub club;
};

// One random shot around a 7-iron (116–124 mph, 15.1–17.5° up, 6600–7400 rpm), seeded from the
// system time. Any thread.
TestShot test_shot();
// The same from a given time (seconds and nanoseconds since the Unix epoch make the seed).
TestShot test_shot_at(std::chrono::system_clock::time_point now);

// The generator's seed for a time: nanoseconds XOR the low 32 bits of the seconds rotated right
// by 16, lowest bit set; 1 before the epoch. Never 0.
uint32_t shot_seed(std::chrono::system_clock::time_point now);

// xorshift32: the generator of every generated shot. `next` yields a draw in [−1, 1].
struct Xorshift32 {
    uint32_t x;
    uint32_t step();
    double next();
};

struct SampleRow {
    std::string_view club;
    double speed_factor;
    double launch_offset;  // degrees
    double spin_factor;
};

// The eight sample shots: three drivers, three 7-irons, two pitching wedges.
inline constexpr std::array<SampleRow, 8> SAMPLE_ROWS{{
    {"DR", 1.24, -5.5, 0.38},
    {"DR", 1.22, -5.0, 0.40},
    {"DR", 1.25, -6.0, 0.36},
    {"I7", 1.0, 0.0, 1.0},
    {"I7", 1.0, 0.0, 1.0},
    {"I7", 1.0, 0.0, 1.0},
    {"PW", 0.84, 8.0, 1.25},
    {"PW", 0.84, 8.0, 1.25},
}};
// The tempo of the first, second, … sample shot built, whatever its club.
inline constexpr std::array<Tempo, 8> SAMPLE_TEMPOS{{
    {0.84, 0.27},
    {0.80, 0.28},
    {0.86, 0.27},
    {0.78, 0.26},
    {0.81, 0.28},
    {0.83, 0.27},
    {0.74, 0.26},
    {0.76, 0.25},
}};

// One record per row (at most eight), in row order, each from a fresh test shot scaled by its
// row; fixed times from 2026-10-19T18:10:00+02:00 and numbers from 1.
std::vector<history::ShotRecord> sample_shots(std::span<const SampleRow> rows);

struct DemoClub {
    std::string_view club;
    double ball_speed;  // mph
    double launch;      // degrees
    double spin;        // rpm
    double club_speed;  // mph
    double attack;      // degrees
    double path;        // degrees
    double face_to_path;  // degrees
    int shots;
};

// The demo range's bag: mean values per club and the number of shots made with it (65 in all).
inline constexpr std::array<DemoClub, 14> DEMO_CLUBS{{
    {"DR", 145, 11.5, 2700, 103, 1.5, -2.0, 2.5, 8},
    {"W3", 136, 12.0, 3500, 97, -1.0, -1.5, 2.0, 5},
    {"W5", 131, 12.8, 4000, 94, -1.5, -1.4, 1.9, 4},
    {"H3", 128, 13.0, 4300, 91, -2.0, -1.3, 1.8, 4},
    {"H4", 126, 13.5, 4600, 90, -2.2, -1.3, 1.8, 4},
    {"I5", 123, 14.0, 5200, 88, -2.5, -1.2, 1.7, 5},
    {"I6", 120, 15.0, 6000, 86, -3.0, -1.1, 1.6, 5},
    {"I7", 117, 16.5, 6800, 83, -3.5, -1.0, 1.5, 6},
    {"I8", 112, 18.0, 7400, 80, -3.8, -0.9, 1.3, 4},
    {"I9", 106, 20.0, 8000, 76, -4.0, -0.8, 1.2, 4},
    {"PW", 98, 24.0, 8800, 72, -4.5, -0.5, 1.0, 5},
    {"GW", 91, 27.0, 9200, 68, -4.8, -0.4, 0.9, 4},
    {"SW", 80, 30.0, 9500, 63, -5.0, -0.3, 0.8, 4},
    {"LW", 68, 34.0, 9800, 57, -5.2, -0.2, 0.7, 3},
}};
inline constexpr uint32_t DEMO_RANGE_SEED = 0x9e3779b9;

// The demo range: 65 shots over the fourteen clubs, the same on every run, each with a simulator
// result from the flight model; times from 2026-10-21T17:00:00+02:00 every 75 s; shot 24 was not
// delivered.
std::vector<history::ShotRecord> demo_range();

// The demo's opening: logs "Demo mode – simulating an R10", sets the ready status, fills the state
// with the demo device, battery and session, reports ready and, 2 s later (on `clock`), sends one
// generated shot. Returns after sending, or without the shot once `stop` is requested.
void play_demo(const LinkSender& link, const clock::Clock& clock = clock::system(), std::stop_token stop = {});

// The body of the "r10" thread in demo mode: play_demo on the options' clock, then parks; returns
// only when `options.stop` is requested.
void run_demo_session(LinkSender link, const Options& options = {});

}  // namespace kestrin::engine
