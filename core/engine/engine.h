#pragma once
// The engine's configuration and the link channel between its two main threads: the launch-monitor
// session (or the demo, or the play page's test shot) sends `LinkMessage`s, the simulator link
// on the thread "gspro" receives them.
#include <optional>
#include <string>
#include <variant>

#include "core/channel/channel.h"
#include "core/history/record.h"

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
    // A swing converted to simulator units; `test` marks the play page's test shot.
    struct Shot {
        GsBall ball;
        std::optional<GsClub> club;
        std::optional<Tempo> tempo;
        bool test = false;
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
