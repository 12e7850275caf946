// Writes the seed inputs of the fuzz targets, made with the program's own writers, into
// <folder>/<target>/: history lines and files, settings, simulator messages and replies, device
// frames and messages, and a device's side of a whole handshake.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/engine/engine.h"
#include "core/files/files.h"
#include "core/gspro/gspro.h"
#include "core/history/record.h"
#include "core/settings/settings.h"
#include "corvane/gfdi.h"
#include "corvane/multilink.h"
#include "corvane/proto.h"

using namespace kestrin;
namespace fs = std::filesystem;

namespace {

class Seeds {
public:
    explicit Seeds(fs::path folder) : folder_(std::move(folder)) {}
    void add(const std::string& target, std::string_view bytes) {
        const fs::path dir = folder_ / target;
        fs::create_directories(dir);
        const fs::path file = dir / ("own-" + std::to_string(++count_));
        if (!files::replace(file, bytes)) std::fprintf(stderr, "seeds: cannot write %s\n", file.c_str());
    }
    void add(const std::string& target, const corvane::Bytes& bytes) {
        add(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

private:
    fs::path folder_;
    int count_ = 0;
};

corvane::proto::Metrics metrics(uint32_t id) {
    corvane::proto::Metrics m;
    m.shot_id = id;
    m.ball_metrics = corvane::proto::BallMetrics{.launch_angle = 12.34f, .launch_direction = -1.25f,
                                                 .ball_speed = 60.0f, .spin_axis = 3.44f, .total_spin = 3000.0f};
    m.club_metrics = corvane::proto::ClubMetrics{45.0f, 1.26f, -2.26f, -4.04f};
    m.swing_metrics = corvane::proto::SwingMetrics{.back_swing_start_time = 1000, .down_swing_start_time = 1810,
                                                   .impact_time = 2080};
    return m;
}

// The device's messages, each as the protobuf bytes of one envelope.
std::vector<corvane::Bytes> device_messages() {
    corvane::proto::Error tilted{.code = 3, .severity = 1, .device_tilt = corvane::proto::Tilt{4.5f, -2.0f}};
    return {corvane::proto::encode_subscribe_response(0), corvane::proto::encode_state_alert(1),
            corvane::proto::encode_state_alert(5, tilted), corvane::proto::encode_error_alert(tilted),
            corvane::proto::encode_wake_up_response(1), corvane::proto::encode_shot_config_response(true),
            corvane::proto::encode_shot_alert(metrics(41)), corvane::proto::build_subscribe_request(),
            corvane::proto::build_shot_config_request(2.5f)};
}

// The device's frames of a handshake and a shot, as the link carries them.
std::vector<corvane::Bytes> device_frames() {
    using namespace corvane::gfdi;
    const uint8_t masks[] = {0xff, 0x01};
    std::vector<corvane::Bytes> frames{build_device_info(DeviceInfo{1, 2, 3, 4, 5, "Approach R10", "R10", "sim"}),
                                       build_capabilities(masks), build_ack(msg::CAPABILITIES, 0),
                                       build_ack(msg::PROTOBUF_REQUEST, 0)};
    uint16_t id = 1;
    for (const auto& m : device_messages())
        frames.push_back(build_frame(msg::PROTOBUF_MESSAGE, build_protobuf_fragment(msg::PROTOBUF_MESSAGE, id++, m)));
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    Seeds seeds{fs::path(argv[1])};

    // History lines and a file of them, with a damaged line and a torn end.
    std::string file;
    auto shots = engine::demo_range();
    for (auto& s : engine::sample_shots(engine::SAMPLE_ROWS)) shots.push_back(std::move(s));
    shots[3].misread = history::Misread::Spin;
    shots[3].excluded = true;
    shots[5].club_gspro = "DR";
    for (size_t i = 0; i < shots.size(); ++i) {
        const std::string line = history::to_json(shots[i]);
        if (i % 9 == 0) seeds.add("history", line);
        if (i % 15 == 0) seeds.add("json", line);
        file += line + (i == 7 ? "\r\n{\"time\": 1}\n" : "\n");
    }
    seeds.add("history", file);
    seeds.add("history", file.substr(0, file.size() / 2));

    // Settings: the defaults, and a file with keys of its own and every part set.
    const auto defaults = settings::Settings::defaults().to_text();
    if (defaults) {
        seeds.add("settings", *defaults);
        seeds.add("json", *defaults);
    }
    settings::Settings s = settings::Settings::defaults();
    s.ui_scale = 1.25f;
    s.window_size = settings::Pair{1200, 564};
    s.launcher_path = "/Applications/CrossOver/GSPro.app";
    s.device = "E4:51:2A:7C:19:0B";
    s.tee_distance = 2.5f;
    if (auto text = s.to_text()) {
        std::string with_own = *text;
        with_own.insert(1, "\n  \"kept\": {\"a\": [1, 2.5, null, true]},");
        seeds.add("settings", with_own);
    }

    // The simulator's messages and replies; the replies cut into pieces (first byte: 3 sizes).
    const std::string replies = std::string(R"({"Code":200,"Message":"Shot received successfully"})") +
                                R"( {"Code":201,"Message":"GSPro Player Information","Player":{"Handed":"RH","Club":"DR"}})" +
                                "\n" + R"({"Code":501,"Message":"Failed"}{"Code":200,"Message":"Heartbeat received"})";
    seeds.add("replies", std::string("\x03\x07\x13\x01", 4) + replies);
    seeds.add("replies", std::string("\x00", 1) + replies);
    seeds.add("json", replies.substr(0, replies.find(" ")));
    const GsBall ball{.Speed = 120.4, .SpinAxis = -2.5, .TotalSpin = 7000, .BackSpin = 6993, .SideSpin = -305,
                      .HLA = 0, .VLA = 14.3};
    const GsClub club{.Speed = 85.3, .SpeedAtImpact = 85.3, .AngleOfAttack = -3.1, .FaceToTarget = 0.4, .Path = 1.2};
    seeds.add("json", gspro::OpenConnectMessage::shot(1001, ball, club).serialize());
    seeds.add("json", gspro::heartbeat_json(true));

    // Protobuf messages, and the frames that carry them, as one stream cut into pieces.
    for (const auto& m : device_messages()) seeds.add("proto", m);
    corvane::Bytes stream{0x02, 18, 6};
    for (const auto& f : device_frames()) {
        const corvane::Bytes wrapped = corvane::gfdi::wrap_cobs(f);
        stream.insert(stream.end(), wrapped.begin(), wrapped.end());
    }
    seeds.add("frames", stream);

    // The device's side of a handshake and a shot: notifications of at most 20 bytes, each behind
    // its length byte; the first is the registration answer.
    const uint8_t handle = 0x22;
    corvane::Bytes notes;
    const auto note = [&notes](const corvane::Bytes& n) {
        notes.push_back(static_cast<uint8_t>(n.size()));
        notes.insert(notes.end(), n.begin(), n.end());
    };
    note(corvane::multilink::build_registration_answer(0, handle));
    for (const auto& f : device_frames()) {
        const corvane::Bytes wrapped = corvane::gfdi::wrap_cobs(f);
        for (size_t at = 0; at < wrapped.size(); at += 19) {
            corvane::Bytes n{handle};
            n.insert(n.end(), wrapped.begin() + static_cast<std::ptrdiff_t>(at),
                     wrapped.begin() + static_cast<std::ptrdiff_t>(std::min(wrapped.size(), at + 19)));
            note(n);
        }
    }
    seeds.add("client", notes);
    return 0;
}
