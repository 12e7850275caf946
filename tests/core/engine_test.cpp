// The engine as a whole: engine::start with a temporary HOME, the simulated Bluetooth central, a
// simulator stand-in on loopback and GSPro's results database as a real SQLite file.
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/clock/clock.h"
#include "core/engine/engine.h"
#include "core/files/files.h"
#include "core/history/history.h"
#include "core/state/state.h"
#include "core/thread/thread.h"
#include "corvane/ble/ble.h"
#include "corvane/ble/sim/launch_monitor.h"
#include "corvane/ble/sim/sim.h"
#include "support/log_mark.h"
#include "support/loopback.h"
#include "support/temp_home.h"

using namespace kestrin;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A temporary HOME for one test, restored afterwards, with history writes switched back on.
struct EngineHome : test_support::TempHome {
    EngineHome() : TempHome("kestrin-engine") {}
    ~EngineHome() { history::PERSIST.store(true); }
};

// GSPro's results database inside a CrossOver bottle under the temporary HOME.
class ResultsDb {
public:
    explicit ResultsDb(const fs::path& home) {
        const fs::path folder = home / ".cxoffice/GSPro/drive_c/users/crossover/AppData/LocalLow/GSPro/GSPro";
        fs::create_directories(folder);
        EXPECT_EQ(sqlite3_open((folder / "GSPro.db").c_str(), &db_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_, "CREATE TABLE LastShot (ID INTEGER PRIMARY KEY, ShotData TEXT)", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
    }
    ~ResultsDb() { sqlite3_close(db_); }
    void insert(int64_t id, const std::string& shot_data) {
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO LastShot (ID, ShotData) VALUES (?, ?)", -1, &stmt, nullptr),
                  SQLITE_OK);
        sqlite3_bind_int64(stmt, 1, id);
        sqlite3_bind_text(stmt, 2, shot_data.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
    }

private:
    sqlite3* db_ = nullptr;
};

// The simulator's stand-in: accepts one connection on 127.0.0.1, cuts the byte stream into JSON
// objects and answers each (heartbeats as heartbeats, shots as received).
class SimulatorStandIn {
public:
    SimulatorStandIn() { thread_ = std::thread([this] { serve(); }); }
    ~SimulatorStandIn() {
        // Wakes an accept still waiting; the listener closes after the thread has ended.
        shutdown(listener_.fd(), SHUT_RDWR);
        {
            std::lock_guard g(mu_);
            if (conn_fd_ >= 0) shutdown(conn_fd_, SHUT_RDWR);
        }
        thread_.join();
    }
    std::string address() const { return listener_.address(); }
    std::vector<std::string> messages() const {
        std::lock_guard g(mu_);
        return messages_;
    }
    // The messages that are not heartbeats.
    std::vector<std::string> shots() const {
        std::vector<std::string> out;
        for (auto& m : messages())
            if (m.find("\"IsHeartBeat\":true") == std::string::npos) out.push_back(m);
        return out;
    }
    // True once a message has said that the launch monitor is ready: both ends are up.
    bool told_ready() const {
        for (const auto& m : messages())
            if (m.find("\"LaunchMonitorIsReady\":true") != std::string::npos) return true;
        return false;
    }

private:
    void serve() {
        const int fd = accept(listener_.fd(), nullptr, nullptr);
        if (fd < 0) return;
        {
            std::lock_guard g(mu_);
            conn_fd_ = fd;
        }
        std::string buffer;
        char chunk[4096];
        for (;;) {
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n <= 0) break;
            buffer.append(chunk, size_t(n));
            // The link writes compact objects whose texts hold no braces.
            int depth = 0;
            size_t start = 0;
            for (size_t i = 0; i < buffer.size(); ++i) {
                if (buffer[i] == '{') ++depth;
                if (buffer[i] == '}' && --depth == 0) {
                    std::string message = buffer.substr(start, i + 1 - start);
                    start = i + 1;
                    const bool heartbeat = message.find("\"IsHeartBeat\":true") != std::string::npos;
                    {
                        std::lock_guard g(mu_);
                        messages_.push_back(message);
                    }
                    const std::string reply = heartbeat ? R"({"Code":200,"Message":"Heartbeat received"})"
                                                        : R"({"Code":200,"Message":"Ball data received"})";
                    (void)!write(fd, reply.data(), reply.size());
                }
            }
            buffer.erase(0, start);
        }
        close(fd);
    }

    test_support::LoopbackListener listener_;
    int conn_fd_ = -1;
    mutable std::mutex mu_;
    std::vector<std::string> messages_;
    std::thread thread_;
};

std::vector<std::string> lines_of(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Threads of this process with the given name.
int threads_named(std::string_view name) {
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string s;
        std::getline(comm, s);
        if (s == name) ++n;
    }
    return n;
}

// What the engine's threads use, and the group that owns them: declared last, it stops and joins
// every thread (the Bluetooth session's included) before anything they use goes.
struct Harness {
    clock::ManualClock clock;
    std::shared_ptr<std::vector<std::string>> alerts = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<std::mutex> alerts_mu = std::make_shared<std::mutex>();
    std::shared_ptr<corvane::ble::sim::SimCentral> central = std::make_shared<corvane::ble::sim::SimCentral>();
    std::shared_ptr<corvane::ble::sim::SimAdapter> adapter = central->add_adapter();
    std::shared_ptr<corvane::ble::sim::SimPeripheral> r10;
    std::shared_ptr<corvane::ble::sim::LaunchMonitor> device;
    thread::Group threads;

    // One R10 in reach, speaking through the simulated launch monitor.
    void add_r10(const corvane::ble::Uuid& id) {
        r10 = corvane::ble::sim::make_r10(id);
        r10->set_value(corvane::ble::battery_level_uuid(), {80});
        device = corvane::ble::sim::LaunchMonitor::attach(r10);
        adapter->add(r10);
    }

    engine::Options options() {
        engine::Options o;
        o.central = central;
        o.clock = &clock;
        o.alert = [alerts = alerts, mu = alerts_mu](notify::Alert, std::string_view text) {
            std::lock_guard g(*mu);
            alerts->emplace_back(text);
        };
        o.threads = &threads;
        return o;
    }
};

// Moves the clock on while anyone sleeps on it and no call to the launch monitor is under way,
// until `done` holds; false after `limit` of simulated time. The engine's threads wait on this
// clock only, so nothing waits in real time. A call's answer comes on a thread of its own that a
// loaded machine may run late; the Bluetooth watchdog must see it in time, as a real link's.
bool drive(Harness& h, const std::function<bool()>& done, clock::Duration limit = 120s) {
    const auto end = h.clock.now() + limit;
    const auto calling = [&] {
        const auto names = h.threads.running();
        return std::find(names.begin(), names.end(), "ble-call") != names.end();
    };
    // Manual time runs at most ten times faster than real time, so a peer that answers over a
    // real socket (the stand-in's acknowledgement) is never outrun on a loaded machine.
    while (!done()) {
        if (h.clock.now() >= end) return false;
        if (h.clock.sleepers() > 0 && !calling()) {
            h.clock.advance(10ms);
            std::this_thread::sleep_for(1ms);
        } else {
            std::this_thread::yield();
        }
    }
    return true;
}

const corvane::ble::Uuid kR10 = *corvane::ble::Uuid::parse("e2e00000-0000-4000-8000-0000000000aa");

// The engine's settings for the R10 kR10 and the simulator stand-in.
EngineConfig r10_config(const SimulatorStandIn& gspro) {
    EngineConfig config;
    config.gspro_addr = gspro.address();
    config.device = kR10.str();
    return config;
}

// A swing as the launch monitor measures it: 60 m/s, 12.34° up, 3000 rpm on a 3.44° axis.
corvane::proto::Metrics swing(uint32_t id) {
    corvane::proto::Metrics m;
    m.shot_id = id;
    m.ball_metrics = corvane::proto::BallMetrics{.launch_angle = 12.34f,
                                                 .launch_direction = -1.25f,
                                                 .ball_speed = 60.0f,
                                                 .spin_axis = 3.44f,
                                                 .total_spin = 3000.0f};
    m.club_metrics = corvane::proto::ClubMetrics{45.0f, 1.26f, -2.26f, -4.04f};
    m.swing_metrics = corvane::proto::SwingMetrics{.back_swing_start_time = 1000,
                                                   .down_swing_start_time = 1810,
                                                   .impact_time = 2080};
    return m;
}

}  // namespace

TEST(EngineStart, ShotReachesSimulatorHistoryAndGetsItsResult) {
    EngineHome home;
    ResultsDb db(home.path());
    db.insert(1, R"({"BallSpeed":90.0,"VLA":20.0,"Carry":100.0,"TotalDistance":110.0})");  // before the run: never handled
    SimulatorStandIn gspro;
    Harness h;
    h.add_r10(kR10);
    const test_support::LogMark mark("engine shot");

    LinkSender link = engine::start(r10_config(gspro), h.options());
    EXPECT_TRUE(history::PERSIST.load());

    // Both ends up: the launch monitor armed, the simulator greeted with a ready heartbeat.
    ASSERT_TRUE(drive(h, [&] { return gspro.told_ready(); }));
    // The results watcher has read the database once (it first polls after a second), so the row
    // added later is a new result.
    const auto started = h.clock.now();
    ASSERT_TRUE(drive(h, [&] { return h.clock.now() - started >= 2s; }));
    h.device->emit_shot(swing(501));
    LinkMessage::Shot shot;
    shot.ball = GsBall{134.2, -3.4, 3000, 2995, -180, -1.3, 12.3};
    shot.club = GsClub{100.7, 100.7, -4.0, 1.3, -2.3};
    shot.tempo = Tempo{0.81, 0.27};

    const auto file = home.data() / "shots.jsonl";
    ASSERT_TRUE(drive(h, [&] { return fs::exists(file) && !lines_of(file).empty(); }));
    const auto lines = lines_of(file);
    ASSERT_EQ(lines.size(), 1u);
    const auto record = history::parse_line(lines[0]);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->delivered);
    EXPECT_EQ(record->ball, shot.ball);
    EXPECT_EQ(record->club, shot.club);
    EXPECT_EQ(record->tempo, shot.tempo);
    EXPECT_FALSE(record->gspro);

    // The simulator received exactly these bytes, numbered as recorded.
    ASSERT_TRUE(drive(h, [&] { return !gspro.shots().empty(); }));
    const auto shots = gspro.shots();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0], "{\"DeviceID\":\"PellimorConnect\",\"Units\":\"Yards\",\"ShotNumber\":" +
                            std::to_string(record->shot_number) +
                            ",\"APIversion\":\"1\",\"BallData\":{\"Speed\":134.2,\"SpinAxis\":-3.4,\"TotalSpin\":3000.0,"
                            "\"BackSpin\":2995.0,\"SideSpin\":-180.0,\"HLA\":-1.3,\"VLA\":12.3},\"ClubData\":{\"Speed\":"
                            "100.7,\"SpeedAtImpact\":100.7,\"AngleOfAttack\":-4.0,\"FaceToTarget\":1.3,\"Path\":-2.3},"
                            "\"ShotDataOptions\":{\"ContainsBallData\":true,\"ContainsClubData\":true,"
                            "\"LaunchMonitorIsReady\":true,\"LaunchMonitorBallDetected\":true,\"IsHeartBeat\":false}}");

    // The swing's line, then the link's, each once.
    const auto logged = mark.lines();
    const auto count = [&](std::string_view text) {
        return std::count_if(logged.begin(), logged.end(), [&](const std::string& l) { return l.ends_with(text); });
    };
    const auto first = [&](std::string_view text) {
        return std::find_if(logged.begin(), logged.end(), [&](const std::string& l) { return l.ends_with(text); });
    };
    const std::string swing_line = "[R10]   " + engine::shot_log_line(501, shot);
    const std::string sending_line =
        "[GSPro] Sending shot to GSPro (ShotNumber " + std::to_string(record->shot_number) + ") \u2026";
    EXPECT_EQ(count(swing_line), 1);
    EXPECT_EQ(count(sending_line), 1);
    EXPECT_LT(first(swing_line), first(sending_line));

    // GSPro stores its own result: the watcher matches it to the shot and the history line gets it.
    db.insert(2, R"({"BallSpeed":134.2,"VLA":12.3,"Carry":200.0,"TotalDistance":220.0,"PeakHeight":30.0,)"
                 R"("Offline":-5.0,"Decent":40.0,"DistanceToPin":null})");
    ASSERT_TRUE(drive(h, [&] {
        const auto l = lines_of(file);
        return l.size() == 1 && l[0].find("\"gspro\":{") != std::string::npos;
    }));
    const auto with_result = history::parse_line(lines_of(file)[0]);
    ASSERT_TRUE(with_result && with_result->gspro);
    EXPECT_NEAR(with_result->gspro->carry, 200 * 0.9144, 1e-9);
    EXPECT_NEAR(with_result->gspro->total, 220 * 0.9144, 1e-9);
    EXPECT_EQ(with_result->shot_number, record->shot_number);
    EXPECT_EQ(with_result->time, record->time);
}

TEST(EngineStart, DemoSendsItsShotAndWritesNoHistory) {
    EngineHome home;
    SimulatorStandIn gspro;
    Harness h;
    const int db_watchers = threads_named("gspro-db");
    const int log_watchers = threads_named("gspro-log");

    EngineConfig config;
    config.gspro_addr = gspro.address();
    config.demo = true;
    LinkSender link = engine::start(config, h.options());
    EXPECT_FALSE(history::PERSIST.load());

    ASSERT_TRUE(drive(h, [&] { return gspro.shots().size() == 1; }));
    EXPECT_NE(gspro.shots()[0].find("\"ContainsBallData\":true"), std::string::npos);
    // The shot is in the session like a real one, but nothing reaches the history file.
    ASSERT_TRUE(drive(h, [&] { return state::lock()->session.size() == 9; }));
    EXPECT_FALSE(fs::exists(home.data() / "shots.jsonl"));
    EXPECT_EQ(threads_named("gspro-db"), db_watchers);
    EXPECT_EQ(threads_named("gspro-log"), log_watchers);
    EXPECT_EQ(state::lock()->device, "E4:51:2A:7C:19:0B");
    state::lock()->session.clear();
}

TEST(EngineStart, StoppingItsGroupEndsAndJoinsEveryThread) {
    EngineHome home;
    SimulatorStandIn gspro;
    Harness h;
    h.add_r10(kR10);

    LinkSender link = engine::start(r10_config(gspro), h.options());
    // Every thread is busy: the launch monitor armed over its Bluetooth session, the simulator
    // greeted, the watchers polling.
    ASSERT_TRUE(drive(h, [&] { return gspro.told_ready(); }));
    const auto running = h.threads.running();
    for (const char* name : {"gspro-db", "gspro-log", "gspro", "r10", "ble-session"})
        EXPECT_NE(std::find(running.begin(), running.end(), name), running.end()) << name;

    // One signal ends them all, without the clock moving on, and each is joined.
    EXPECT_EQ(h.threads.stop(), std::vector<std::string>{});
    EXPECT_EQ(h.threads.running(), std::vector<std::string>{});
    for (const char* name : {"gspro-db", "gspro-log", "gspro", "r10"}) EXPECT_EQ(threads_named(name), 0) << name;
}
