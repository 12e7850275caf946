// The OpenConnect wire format in both directions.
#include <algorithm>

#include "core/gspro/gspro.h"

namespace kestrin::gspro {

// ---- Outgoing ----

void ShotDataOptions::serialize(json::Writer& w) const {
    w.begin_object();
    w.key("ContainsBallData").boolean(ContainsBallData);
    w.key("ContainsClubData").boolean(ContainsClubData);
    w.key("LaunchMonitorIsReady").boolean(LaunchMonitorIsReady);
    w.key("LaunchMonitorBallDetected").boolean(LaunchMonitorBallDetected);
    w.key("IsHeartBeat").boolean(IsHeartBeat);
    w.end_object();
}

OpenConnectMessage OpenConnectMessage::shot(uint32_t number, const GsBall& ball, const std::optional<GsClub>& club) {
    OpenConnectMessage m;
    m.ShotNumber = number;
    m.BallData = ball;
    m.ClubData = club;
    // ContainsClubData follows the optional itself, so the flag agrees with serialize, which
    // writes ClubData only when it is present.
    m.options = {.ContainsBallData = true,
                 .ContainsClubData = club.has_value(),
                 .LaunchMonitorIsReady = true,
                 .LaunchMonitorBallDetected = true,
                 .IsHeartBeat = false};
    return m;
}

// Sets nothing but the options, so the shot number and data members keep their defaults. `ready`
// drives both the monitor and the ball flag.
OpenConnectMessage OpenConnectMessage::heartbeat(bool ready) {
    OpenConnectMessage m;
    m.options = {.ContainsBallData = false,
                 .ContainsClubData = false,
                 .LaunchMonitorIsReady = ready,
                 .LaunchMonitorBallDetected = ready,
                 .IsHeartBeat = true};
    return m;
}

std::string OpenConnectMessage::serialize() const {
    std::string out;
    json::Writer w(out);
    w.begin_object();
    w.key("DeviceID").string(DEVICE_ID);
    w.key("Units").string("Yards");
    w.key("ShotNumber").number(ShotNumber);
    w.key("APIversion").string("1");
    if (BallData) history::write_ball(w.key("BallData"), *BallData, history::NonFinite::Null);
    if (ClubData) history::write_club(w.key("ClubData"), *ClubData, history::NonFinite::Null);
    w.key("ShotDataOptions");
    options.serialize(w);
    w.end_object();
    return out;
}

std::string heartbeat_json(bool ready) { return OpenConnectMessage::heartbeat(ready).serialize(); }

// ---- Incoming ----

std::vector<json::Value> drain_json_values(std::string& buffer) {
    // The reader lives for this call only, so what it still holds as pending goes back into
    // `buffer`. New bytes must be appended to that same buffer before the next call, or a value
    // split across two reads is lost.
    json::StreamReader reader;
    json::StreamReader::Drained drained = reader.feed(buffer);
    buffer.assign(reader.pending());
    return std::move(drained.values);
}

// 0 also stands for a reply that is no object, has no numeric Code, or has one that as_i64 gives
// no value for, so callers cannot tell these from a real code 0.
int64_t reply_code(const json::Value& reply) {
    if (!reply.is_object()) return 0;
    const json::Value* code = reply.find("Code");
    if (!code || !code->is_number()) return 0;
    return code->as_i64().value_or(0);
}

std::string reply_message(const json::Value& reply) {
    if (!reply.is_object()) return {};
    const json::Value* message = reply.find("Message");
    return message && message->is_string() ? message->str() : std::string();
}

std::string clean_club(std::string_view club) {
    std::string out;
    for (size_t i = 0; i < club.size(); ++i) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the `< 0x20` test,
        // which would strip every non-ASCII character.
        const auto b = static_cast<unsigned char>(club[i]);
        if (b < 0x20 || b == 0x7F) continue;
        // C1 controls U+0080..U+009F: C2 80..C2 9F.
        if (b == 0xC2 && i + 1 < club.size() && static_cast<unsigned char>(club[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(club[i + 1]) >= 0x80) {
            // Together with the loop's own increment this drops both bytes. C2 A0 and above are
            // printable characters and stay.
            ++i;
            continue;
        }
        out.push_back(club[i]);
    }
    if (out.size() > MAX_CLUB_BYTES) {
        // The limit counts bytes after the control characters are gone. out[cut] is the first byte
        // to be dropped: if it is the second byte of a two-byte character, cut moves back one and
        // the lead byte goes as well.
        size_t cut = MAX_CLUB_BYTES;
        // Step back over continuation bytes so no character is cut in half.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

// Numbers start at the seconds elapsed since EPOCH_2025, so a start one hour after it gives 3600
// and a later start gives a higher number. An earlier clock gives 0, and a count beyond 32 bits
// gives 1.
uint32_t shot_counter_start(std::chrono::system_clock::time_point now) {
    constexpr int64_t EPOCH_2025 = 1735689600;
    const int64_t secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    if (secs < EPOCH_2025) return 0;
    const int64_t since = secs - EPOCH_2025;
    return since > int64_t{UINT32_MAX} ? 1 : static_cast<uint32_t>(since);
}

}  // namespace kestrin::gspro
