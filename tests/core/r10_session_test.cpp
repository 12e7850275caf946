// The launch-monitor session: converting swings into simulator units, and the session itself
// against the simulated launch monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/engine/engine.h"
#include "corvane/proto.h"
#include "corvane/ble/ble.h"
#include "corvane/ble/sim/launch_monitor.h"
#include "corvane/ble/sim/sim.h"
#include "corvane/gfdi.h"
#include "core/events/events.h"
#include "core/state/state.h"
#include "core/thread/thread.h"
#include "support/events.h"
#include "support/eventually.h"
#include "support/log_mark.h"
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace kestrin;
using kestrin::test_support::drain_of;

// ---- Conversion ---------------------------------------------------------------------------------

TEST(ShotConversion, BallTable) {
    struct Case {
        float speed, vla, hla, axis, spin;
        GsBall want;
    };
    const Case cases[] = {
        // 60 m/s is 134.2 mph; a positive device axis becomes a negative one with negative side spin.
        {60.0f, 12.34f, -1.25f, 3.44f, 3000.0f, {134.2, -3.4, 3000, 2995, -180, -1.3, 12.3}},
        {40.0f, 20.25f, 0.05f, -10.0f, 6000.4f, {89.5, 10.0, 6000, 5909, 1042, 0.1, 20.3}},
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, {0, 0, 0, 0, 0, 0, 0}},
        // Halves round away from zero; 2500.5 rpm rounds up.
        {1.0f, -0.25f, 0.0f, -0.25f, 2500.5f, {2.2, 0.3, 2501, 2500, 11, 0, -0.3}},
    };
    for (const Case& c : cases) {
        const GsBall got = engine::convert_ball(c.speed, c.vla, c.hla, c.axis, c.spin);
        SCOPED_TRACE(c.speed);
        EXPECT_DOUBLE_EQ(got.Speed, c.want.Speed);
        EXPECT_DOUBLE_EQ(got.SpinAxis, c.want.SpinAxis);
        EXPECT_DOUBLE_EQ(got.TotalSpin, c.want.TotalSpin);
        EXPECT_DOUBLE_EQ(got.BackSpin, c.want.BackSpin);
        EXPECT_DOUBLE_EQ(got.SideSpin, c.want.SideSpin);
        EXPECT_DOUBLE_EQ(got.HLA, c.want.HLA);
        EXPECT_DOUBLE_EQ(got.VLA, c.want.VLA);
    }
}

TEST(ShotConversion, ClubOnlyWithClubHeadSpeed) {
    const auto club = engine::convert_club(45.0f, 1.26f, -2.25f, -4.04f);
    ASSERT_TRUE(club);
    EXPECT_DOUBLE_EQ(club->Speed, 100.7);
    EXPECT_DOUBLE_EQ(club->SpeedAtImpact, 100.7);
    EXPECT_DOUBLE_EQ(club->FaceToTarget, 1.3);
    EXPECT_DOUBLE_EQ(club->Path, -2.3);  // signs as the device gives them
    EXPECT_DOUBLE_EQ(club->AngleOfAttack, -4.0);
    // No club head speed drops the club data even when face, path and attack angle came.
    EXPECT_FALSE(engine::convert_club(0.0f, 1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(engine::convert_club(-1.0f, 1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(engine::convert_club(std::numeric_limits<float>::quiet_NaN(), 1.0f, 2.0f, 3.0f));
}

TEST(ShotConversion, TempoWithinItsLimits) {
    struct Case {
        uint32_t back_start, down_start, impact;
        std::optional<Tempo> want;
    };
    const Case cases[] = {
        {1000, 1810, 2080, Tempo{0.81, 0.27}},
        {1000, 1300, 1400, Tempo{0.3, 0.1}},  // both lower limits are kept
        {0, 3000, 4000, Tempo{3.0, 1.0}},     // both upper limits are kept
        {1000, 1250, 1500, std::nullopt},     // 250 ms backswing
        {0, 3001, 3300, std::nullopt},        // backswing too long
        {1000, 1800, 1899, std::nullopt},     // downswing too short
        {0, 800, 1801, std::nullopt},         // downswing too long
        {2000, 1000, 1300, std::nullopt},     // out of order
        {0, 800, 700, std::nullopt},          // impact before the downswing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.down_start);
        const auto got = engine::convert_tempo(c.back_start, c.down_start, c.impact);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(got->backswing, c.want->backswing);
            EXPECT_DOUBLE_EQ(got->downswing, c.want->downswing);
        }
    }
}

TEST(ShotConversion, LogLine) {
    LinkMessage::Shot shot;
    shot.ball = GsBall{134.2, -3.4, 3000, 2995, -180, -1.3, 12.3};
    EXPECT_EQ(engine::shot_log_line(7, shot),
              "⛳ Shot #7: ball 134.2 mph | VLA 12.3° | HLA -1.3° | spin 3000 rpm, axis -3.4°");
    shot.club = GsClub{100.7, 100.7, -4.0, 1.3, -2.4};
    shot.tempo = Tempo{0.81, 0.27};
    EXPECT_EQ(engine::shot_log_line(8, shot),
              "⛳ Shot #8: ball 134.2 mph | VLA 12.3° | HLA -1.3° | spin 3000 rpm, axis -3.4°"
              " | club 100.7 mph, face 1.3°, path -2.4°, AoA -4.0°"
              " | tempo 3.0:1 (0.81 s / 0.27 s)");
}

TEST(ShotConversion, SwingsWithoutBallDataOrSpeedAreNotSent) {
    corvane::proto::ShotValues swing;
    swing.shot_id = 12;
    EXPECT_EQ(engine::convert_shot(swing, false).error(), "Swing #12 without ball data – not sent");

    swing.ball.emplace();
    for (float speed : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        swing.ball->ball_speed = speed;
        EXPECT_EQ(engine::convert_shot(swing, false).error(), "Swing #12 without ball speed – not sent");
    }
    // Sending without ball speed is a configuration choice.
    swing.ball->ball_speed = 0.0f;
    EXPECT_TRUE(engine::convert_shot(swing, true).has_value());
}

// A figure that is not a finite number is never sent, so never stored: a ball speed as no ball
// speed (also where swings without one are sent), another ball figure as no ball data, a club
// figure as no club data.
TEST(ShotConversion, FiguresThatAreNotFiniteAreRejected) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const auto swing = [] {
        corvane::proto::ShotValues s;
        s.shot_id = 12;
        s.ball = corvane::proto::ShotValues::Ball{.launch_angle = 12, .launch_direction = 1, .ball_speed = 60,
                                                  .spin_axis = 3, .total_spin = 3000};
        s.club = corvane::proto::ShotValues::Club{45, 1, -2, -4};
        return s;
    };
    struct Case {
        const char* what;
        void (*spoil)(corvane::proto::ShotValues&, float);
        const char* error;  // none: sent without club data
    };
    const Case cases[] = {
        {"ball speed", [](auto& s, float v) { s.ball->ball_speed = v; }, "Swing #12 without ball speed – not sent"},
        {"launch angle", [](auto& s, float v) { s.ball->launch_angle = v; }, "Swing #12 without ball data – not sent"},
        {"launch direction", [](auto& s, float v) { s.ball->launch_direction = v; }, "Swing #12 without ball data – not sent"},
        {"spin axis", [](auto& s, float v) { s.ball->spin_axis = v; }, "Swing #12 without ball data – not sent"},
        {"total spin", [](auto& s, float v) { s.ball->total_spin = v; }, "Swing #12 without ball data – not sent"},
        {"club head speed", [](auto& s, float v) { s.club->club_head_speed = v; }, nullptr},
        {"face", [](auto& s, float v) { s.club->face = v; }, nullptr},
        {"path", [](auto& s, float v) { s.club->path = v; }, nullptr},
        {"attack angle", [](auto& s, float v) { s.club->attack_angle = v; }, nullptr},
    };
    for (const Case& c : cases)
        for (float v : {inf, -inf, nan})
            for (bool without_speed : {false, true}) {
                SCOPED_TRACE(::testing::Message() << c.what << " " << v << (without_speed ? " (sent without speed)" : ""));
                auto s = swing();
                c.spoil(s, v);
                const auto shot = engine::convert_shot(s, without_speed);
                if (c.error) {
                    ASSERT_FALSE(shot);
                    EXPECT_EQ(shot.error(), c.error);
                } else {
                    ASSERT_TRUE(shot);
                    EXPECT_FALSE(shot->club);
                    EXPECT_EQ(shot->ball.Speed, 134.2);
                }
            }
}

TEST(ShotConversion, WholeSwing) {
    corvane::proto::ShotValues swing;
    swing.shot_id = 3;
    swing.ball = corvane::proto::ShotValues::Ball{.launch_angle = 12.34f,
                                                  .launch_direction = -1.25f,
                                                  .ball_speed = 60.0f,
                                                  .spin_axis = 3.44f,
                                                  .total_spin = 3000.0f,
                                                  .back_spin = 1.0f,  // the device's split is not used
                                                  .side_spin = 1.0f};
    swing.club = corvane::proto::ShotValues::Club{45.0f, 1.26f, -2.25f, -4.04f};
    swing.swing = corvane::proto::ShotValues::Swing{1000, 1810, 2080, 3000};
    const auto shot = engine::convert_shot(swing, false);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->ball, (GsBall{134.2, -3.4, 3000, 2995, -180, -1.3, 12.3}));
    EXPECT_EQ(shot->club, (GsClub{100.7, 100.7, -4.0, 1.3, -2.3}));
    EXPECT_EQ(shot->tempo, (Tempo{0.81, 0.27}));
    EXPECT_FALSE(shot->test);

    // A club group without head speed and a swing too short for a tempo leave both out.
    swing.club->club_head_speed = 0.0f;
    swing.swing = corvane::proto::ShotValues::Swing{1000, 1250, 1500, 0};
    const auto bare = engine::convert_shot(swing, false);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->club);
    EXPECT_FALSE(bare->tempo);
}

TEST(DeviceErrors, TextsByCode) {
    using Tilt = corvane::proto::DeviceErrorInfo::Tilt;
    struct Case {
        uint8_t code;
        std::optional<Tilt> tilt;
        const char* want;
    };
    const Case cases[] = {
        {0, std::nullopt, "Unknown device error"},
        {0, Tilt{4.5f, 1.0f}, "Unknown device error"},
        {1, std::nullopt, "R10 overheating"},
        {2, std::nullopt, "Radar saturated (too close to wall/net?)"},
        {3, std::nullopt, "R10 is tilted – please level it"},
        {3, Tilt{4.56f, -2.04f}, "R10 is tilted – please level it (Roll 4.6°, Pitch -2.0°)"},
    };
    for (const Case& c : cases) {
        corvane::proto::DeviceErrorInfo e;
        e.code = c.code;
        e.raw_code = c.code;
        e.tilt = c.tilt;
        EXPECT_EQ(engine::device_error_text(e), c.want);
    }
}

// ---- The session against the simulated launch monitor -------------------------------------------

namespace {

using namespace std::chrono_literals;
using corvane::ble::sim::LaunchMonitor;

const corvane::ble::Uuid kR10 = *corvane::ble::Uuid::parse("5a1e0000-0000-4000-8000-00000000a10a");

using test_support::eventually;

// The running test's mark in the shared log: each test counts only the lines logged since it
// began, whatever earlier tests of this process logged.
std::optional<test_support::LogMark>& test_mark() {
    static std::optional<test_support::LogMark> mark;
    return mark;
}

size_t log_count(std::string_view message) {
    size_t n = 0;
    for (const auto& line : test_mark()->lines())
        if (line.ends_with(message)) ++n;
    return n;
}

// run_r10_session on its own thread over a simulated central with one R10 that speaks through a
// simulated launch monitor. Everything timed runs on `clock`.
class R10SessionTest : public ::testing::Test {
public:
    void SetUp() override {
        test_mark().emplace("r10 session test");
        state::set_r10_status(0, "Searching for R10 …");
    }

    void start(EngineConfig config, LaunchMonitor::Options lm = {}, bool silent = false) {
        r10 = corvane::ble::sim::make_r10(kR10);
        r10->set_value(corvane::ble::battery_level_uuid(), {90});
        device = LaunchMonitor::attach(r10, lm);
        device->set_silent(silent);
        adapter->add(r10);
        engine::Options options;
        options.central = central;
        options.clock = &clock;
        options.stop = stop.get_token();
        options.alert = [this](notify::Alert kind, std::string_view text) {
            std::lock_guard g(mu);
            alerts.emplace_back(kind, std::string(text));
        };
        auto [tx, rx] = link_channel();
        link = std::move(rx);
        session = std::thread([this, config, tx = std::move(tx), options] {
            engine::run_r10_session(config, tx, options);
            ended = true;
        });
    }
    void start_connected(EngineConfig config = with_device(), LaunchMonitor::Options lm = {}) {
        start(std::move(config), lm);
        ASSERT_TRUE(eventually([&] { return !readies().empty(); }));
    }
    static EngineConfig with_device() {
        EngineConfig c;
        c.device = kR10.str();
        return c;
    }

    void TearDown() override {
        stop.request_stop();
        // Wake the session from a retry pause and end the Bluetooth session loop.
        EXPECT_TRUE(eventually([&] {
            adapter->emit({corvane::ble::AdapterEvent::Kind::PeripheralDisconnected, kR10});
            clock.advance(1s);
            return ended.load() && (!r10 || (r10->open_streams() == 0 && adapter->open_streams() == 0));
        }));
        if (session.joinable()) session.join();
        auto g = state::lock();
        g->device.reset();
        g->battery.reset();
    }

    // Link messages received so far.
    std::vector<LinkMessage> messages() {
        while (auto m = link.try_recv()) received.push_back(std::move(*m));
        return received;
    }
    std::vector<bool> readies() {
        std::vector<bool> out;
        for (const auto& m : messages())
            if (auto* r = std::get_if<LinkMessage::Ready>(&m.msg)) out.push_back(r->armed);
        return out;
    }
    // Moves the clock on in small steps, each once the Bluetooth session waits on the clock with
    // no call to the device under way, so its watchdog sees its queries answered in time, as a
    // real link would answer them, however late a loaded machine runs the threads that make them.
    // No call running alone is not enough: between two calls of one watchdog tick (and before
    // the first) the session runs without one, and a step then would pass the second's limit.
    void walk(clock::Duration d) {
        for (auto done = clock::Duration::zero(); done < d; done += 100ms) {
            const auto give_up = std::chrono::steady_clock::now() + 10s;  // a hang, not slowness
            while (!(clock.sleepers() > 0 && !device_call_running()) && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(1ms);
            clock.advance(100ms);
        }
    }
    // The session's thread belongs to no group, so its calls run on the process's.
    static bool device_call_running() {
        const auto names = thread::process().running();
        return std::find(names.begin(), names.end(), "ble-call") != names.end();
    }
    std::vector<std::pair<notify::Alert, std::string>> alerts_seen() {
        std::lock_guard g(mu);
        return alerts;
    }

    clock::ManualClock clock;
    std::stop_source stop;
    std::shared_ptr<corvane::ble::sim::SimCentral> central = std::make_shared<corvane::ble::sim::SimCentral>();
    std::shared_ptr<corvane::ble::sim::SimAdapter> adapter = central->add_adapter();
    std::shared_ptr<corvane::ble::sim::SimPeripheral> r10;
    std::shared_ptr<LaunchMonitor> device;
    LinkReceiver link;
    std::vector<LinkMessage> received;
    std::mutex mu;
    std::vector<std::pair<notify::Alert, std::string>> alerts;
    std::atomic<bool> ended{false};
    std::thread session;
    channel::Receiver<events::Event> bus = events::subscribe();
};

corvane::proto::Metrics metrics(uint32_t id, float speed) {
    corvane::proto::Metrics m;
    m.shot_id = id;
    corvane::proto::BallMetrics b;
    b.ball_speed = speed;
    b.launch_angle = 12.34f;
    b.launch_direction = -1.25f;
    b.spin_axis = 3.44f;
    b.total_spin = 3000.0f;
    m.ball_metrics = b;
    corvane::proto::ClubMetrics c;
    c.club_head_speed = 45.0f;
    c.club_angle_face = 1.26f;
    c.club_angle_path = -2.25f;
    c.attack_angle = -4.04f;
    m.club_metrics = c;
    corvane::proto::SwingMetrics s;
    s.back_swing_start_time = 1000;
    s.down_swing_start_time = 1810;
    s.impact_time = 2080;
    m.swing_metrics = s;
    return m;
}

}  // namespace

TEST_F(R10SessionTest, ReadyStandbyAndShotsReachTheLink) {
    const size_t ready_logs = log_count("🟢 Ready – hit away");
    start_connected();
    EXPECT_EQ(state::lock()->device, kR10.str());
    EXPECT_EQ(state::lock()->r10_status, "Ready – hit away");
    ASSERT_TRUE(eventually([&] { return readies() == std::vector<bool>{true}; }));
    EXPECT_EQ(log_count("🟢 Ready – hit away"), ready_logs + 1);

    // Standby: not armed until the wake-up the client sends is answered, then ready again.
    device->emit_state(0);
    ASSERT_TRUE(eventually([&] { return readies() == std::vector<bool>{true, false, true}; }));
    EXPECT_EQ(log_count("🟢 Ready – hit away"), ready_logs + 2);  // the state change cleared the mark

    // A repeated ready sends Ready again but logs nothing new.
    device->emit_protobuf(corvane::proto::encode_wake_up_response(1));
    ASSERT_TRUE(eventually([&] { return readies().size() == 4; }));
    EXPECT_EQ(log_count("🟢 Ready – hit away"), ready_logs + 2);

    device->emit_state(3);
    ASSERT_TRUE(eventually([] { return state::lock()->r10_status == "Measuring shot …"; }));
    EXPECT_EQ(state::lock()->r10_code, 2);

    device->emit_shot(metrics(41, 60.0f));
    ASSERT_TRUE(eventually([&] {
        const auto m = messages();
        return std::holds_alternative<LinkMessage::Shot>(m.back().msg);
    }));
    const auto received_so_far = messages();
    const auto& shot = std::get<LinkMessage::Shot>(received_so_far.back().msg);
    EXPECT_EQ(shot.ball, (GsBall{134.2, -3.4, 3000, 2995, -180, -1.3, 12.3}));
    EXPECT_EQ(shot.club, (GsClub{100.7, 100.7, -4.0, 1.3, -2.3}));
    EXPECT_EQ(shot.tempo, (Tempo{0.81, 0.27}));
    EXPECT_FALSE(shot.test);
    // The swing's line is the link's to write once the bytes are out: it goes with the shot.
    EXPECT_EQ(shot.device_shot, 41u);
    EXPECT_EQ(engine::shot_log_line(*shot.device_shot, shot),
              "⛳ Shot #41: ball 134.2 mph | VLA 12.3° | HLA -1.3° | spin 3000 rpm, axis -3.4° | club 100.7 "
              "mph, face 1.3°, path -2.3°, AoA -4.0° | tempo 3.0:1 (0.81 s / 0.27 s)");

    // A swing without ball speed never reaches the link.
    device->emit_shot(metrics(42, 0.0f));
    ASSERT_TRUE(eventually([] { return log_count("Swing #42 without ball speed – not sent") == 1; }));
    device->emit_state(5);
    ASSERT_TRUE(eventually([] { return state::lock()->r10_status == "Device error"; }));
    EXPECT_EQ(readies().back(), false);
    size_t shots = 0;
    for (const auto& m : messages()) shots += std::holds_alternative<LinkMessage::Shot>(m.msg);
    EXPECT_EQ(shots, 1u);
}

TEST_F(R10SessionTest, BatteryLoggedInStepsAndLowAlertedOncePerFall) {
    const size_t logged80 = log_count("Battery: 80 %"), logged75 = log_count("Battery: 75 %");
    const size_t logged78 = log_count("Battery: 78 %"), logged76 = log_count("Battery: 76 %");
    start_connected();
    const auto level = [&](uint8_t percent) {
        device->emit_battery(percent);
        ASSERT_TRUE(eventually([&] { return state::lock()->battery == percent; })) << int(percent);
    };
    EXPECT_EQ(state::lock()->battery, 90);
    for (uint8_t p : {80, 78, 76, 75}) level(p);
    EXPECT_EQ(log_count("Battery: 80 %"), logged80 + 1);
    EXPECT_EQ(log_count("Battery: 78 %") + log_count("Battery: 76 %"), logged78 + logged76);
    EXPECT_EQ(log_count("Battery: 75 %"), logged75 + 1);

    drain_of<events::R10BatteryLow>(bus);
    for (uint8_t p : {17, 15, 14, 20, 15}) level(p);
    const auto lows = drain_of<events::R10BatteryLow>(bus);
    ASSERT_EQ(lows.size(), 2u);
    EXPECT_EQ(lows[0].percent, 15);
    const auto alerts = alerts_seen();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], std::pair(notify::Alert::BatteryLow, std::string("R10 battery low (15 %)")));
}

TEST_F(R10SessionTest, DeviceErrorsShowTheirText) {
    const size_t code_lines = log_count("R10 error code 7, Roll 4.5°, Pitch 0.0°");
    const size_t error_lines = log_count("⚠️  Unknown device error [Fatal]");
    start_connected();
    drain_of<events::R10DeviceError>(bus);
    corvane::proto::Error unknown;
    unknown.code = 7;
    unknown.severity = 2;
    unknown.device_tilt = corvane::proto::Tilt{4.5f, std::nullopt};
    device->emit_error(unknown);
    ASSERT_TRUE(eventually([] { return state::lock()->r10_status == "Unknown device error"; }));
    EXPECT_EQ(state::lock()->r10_code, 1);
    EXPECT_EQ(log_count("R10 error code 7, Roll 4.5°, Pitch 0.0°"), code_lines + 1);
    EXPECT_EQ(log_count("⚠️  Unknown device error [Fatal]"), error_lines + 1);

    corvane::proto::Error tilted;
    tilted.code = 3;
    tilted.device_tilt = corvane::proto::Tilt{-2.26f, 1.0f};
    device->emit_error(tilted);
    const std::string text = "R10 is tilted – please level it (Roll -2.3°, Pitch 1.0°)";
    ASSERT_TRUE(eventually([&] { return state::lock()->r10_status == text; }));
    EXPECT_EQ(log_count("⚠️  " + text + " [Warning]"), 1u);

    const auto published = drain_of<events::R10DeviceError>(bus);
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[1].text, text);
    const auto alerts = alerts_seen();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], std::pair(notify::Alert::DeviceError, std::string("Unknown device error")));
}

TEST_F(R10SessionTest, TeeDistanceSentOnFirstReadyOnly) {
    EngineConfig config = with_device();
    config.tee_distance = 2.5f;
    start_connected(config);
    const auto requests = [&] {
        size_t n = 0;
        for (const auto& f : device->frames())
            if (f.message_id == corvane::gfdi::msg::PROTOBUF_REQUEST) {
                auto frag = corvane::gfdi::parse_frag_header(f.payload);
                if (frag && frag->data == corvane::proto::build_shot_config_request(2.5f)) ++n;
            }
        return n;
    };
    ASSERT_TRUE(eventually([&] { return requests() == 1; }));
    device->emit_protobuf(corvane::proto::encode_shot_config_response(true));
    ASSERT_TRUE(eventually([] { return log_count("Tee distance set (2.50 m)") > 0; }));
    device->emit_state(0);  // standby and ready again: no second request
    ASSERT_TRUE(eventually([&] { return readies().size() == 3; }));
    device->emit_protobuf(corvane::proto::encode_shot_config_response(false));
    ASSERT_TRUE(eventually([] { return log_count("⚠️  R10 rejected the tee distance (harmless)") > 0; }));
    EXPECT_EQ(requests(), 1u);
}

TEST_F(R10SessionTest, LostConnectionClearsDeviceAndBatteryThenReconnects) {
    // The client's whole error text, its kind included.
    const std::string error_line = "Bluetooth error: transport error: BLE background thread exited";
    const size_t errors = log_count(error_line);
    const size_t retry_lines = log_count("Lost connection to R10 – retrying in 5 s …");
    start_connected();
    ASSERT_TRUE(eventually([&] { return readies() == std::vector<bool>{true}; }));
    adapter->emit({corvane::ble::AdapterEvent::Kind::PeripheralDisconnected, kR10});
    // The retry line is the last the session writes before its pause.
    ASSERT_TRUE(eventually([&] { return log_count("Lost connection to R10 – retrying in 5 s …") > retry_lines; }));
    EXPECT_EQ(state::lock()->r10_status, "Connection lost – reconnecting …");
    {
        auto g = state::lock();
        EXPECT_EQ(g->r10_code, 0);
        EXPECT_FALSE(g->device);
        EXPECT_FALSE(g->battery);
    }
    EXPECT_EQ(readies(), (std::vector<bool>{true, false}));
    EXPECT_EQ(log_count(error_line), errors + 1);
    const auto alerts = alerts_seen();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], std::pair(notify::Alert::R10Lost, std::string("R10 connection lost")));

    // After the pause it connects again. The clock stands still from the moment it asks the R10
    // to connect: the new session's first watchdog query starts before the connection is logged,
    // and moving on 3 s while it waits for its answer would time it out.
    const size_t connects = log_count("Bluetooth connected (" + kR10.str() + ")");
    const int asked = r10->connects();
    ASSERT_TRUE(eventually([&] {
        if (r10->connects() > asked) return true;
        clock.advance(100ms);
        return false;
    }));
    ASSERT_TRUE(eventually([&] { return log_count("Bluetooth connected (" + kR10.str() + ")") > connects; }));
    ASSERT_TRUE(eventually([&] { return readies().size() == 3; }));
    EXPECT_EQ(state::lock()->device, kR10.str());
}

TEST_F(R10SessionTest, NoHandshakeWarnsOnceAfterThirtySeconds) {
    state::lock()->battery.reset();
    start(with_device(), {}, /*silent=*/true);
    // The deadline is armed as polling begins, just before the first poll shows the battery level
    // read at set-up; the clock must not move before that.
    ASSERT_TRUE(eventually([&] { return !r10->writes().empty() && state::lock()->battery == 90; }));
    EXPECT_EQ(state::lock()->r10_status, "Connected, handshake in progress …");
    const size_t before = log_count("No handshake from R10 after 30 s. Confirm the macOS pairing dialog or restart the R10.");
    walk(30s);
    EXPECT_EQ(state::lock()->r10_status, "Connected, handshake in progress …");
    clock.advance(1ms);
    ASSERT_TRUE(eventually([] { return state::lock()->r10_status == "No handshake – confirm pairing dialog?"; }));
    walk(10s);
    EXPECT_EQ(log_count("No handshake from R10 after 30 s. Confirm the macOS pairing dialog or restart the R10."),
              before + 1);
    EXPECT_EQ(state::lock()->r10_code, 1);
}

TEST_F(R10SessionTest, UnknownDeviceIsNotFoundAndRetried) {
    EngineConfig config;
    config.device = "00000000-0000-4000-8000-000000000000";
    const size_t not_connected = log_count("No R10 connected: no Garmin R10 found — pair at OS level first");
    const size_t retries = log_count("Retrying in 5 s …");
    start(config);
    // The fallback scan runs on the clock; the retry line is the last before the pause.
    ASSERT_TRUE(eventually([&] {
        clock.advance(100ms);
        return log_count("Retrying in 5 s …") > retries;
    }));
    EXPECT_EQ(state::lock()->r10_status, "Not found – R10 on? iPhone Bluetooth off?");
    EXPECT_EQ(state::lock()->r10_code, 0);
    EXPECT_GT(log_count("No R10 connected: no Garmin R10 found — pair at OS level first"), not_connected);
    EXPECT_TRUE(readies().empty());
}
