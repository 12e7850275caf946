// The play page's actions against real peers: a simulator stand-in on 127.0.0.1, launcher
// folders in a temporary folder, the simulator link on the link channel.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/gspro/gspro.h"
#include "core/history/history.h"
#include "core/json/json.h"
#include "core/state/state.h"
#include "core/ui/play/play.h"
#include "support/log_mark.h"
#include "support/loopback.h"
#include "support/temp_home.h"

using namespace kestrin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A TCP server on 127.0.0.1 that keeps every JSON message it receives and acknowledges each.
class SimStandIn {
public:
    // The thread starts in the constructor's body, when mu_ and messages_ already exist. They are
    // declared after thread_, so starting it in an initializer would let serve() run before they
    // are built.
    SimStandIn() { thread_ = std::thread([this] { serve(); }); }
    // The join comes before the close because conn_ belongs to the serving thread while it runs.
    // The 5 ms poll timeout lets an idle loop see stop_ soon.
    ~SimStandIn() {
        stop_ = true;
        thread_.join();
        if (conn_ >= 0) ::close(conn_);
    }
    std::string address() const { return listener_.address(); }
    std::vector<std::string> messages() const {
        std::lock_guard g(mu_);
        return messages_;
    }

private:
    void serve() {
        std::string pending;
        while (!stop_) {
            // conn_ is -1 while no client is connected; the poll then covers the listener alone. A
            // timeout or an error goes round again and rereads stop_.
            pollfd fds[2] = {{listener_.fd(), POLLIN, 0}, {conn_, POLLIN, 0}};
            if (::poll(fds, conn_ >= 0 ? 2 : 1, 5) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                // A new client replaces the old one. Half a message left from the old connection
                // is dropped, or it would be joined to the new client's first bytes. The continue
                // keeps this round from using poll results for the descriptor just closed.
                if (conn_ >= 0) ::close(conn_);
                conn_ = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
                pending.clear();
                continue;
            }
            char buf[65536];
            const ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
            if (n <= 0) {
                ::close(conn_);
                conn_ = -1;
                continue;
            }
            pending.append(buf, static_cast<size_t>(n));
            // TCP keeps no message borders, so one read can hold several messages or part of one.
            // Complete values are taken off the front; an unfinished rest stays in pending for the
            // next read.
            for (;;) {
                auto r = json::read_next(pending);
                if (r.status != json::StreamRead::Status::Value) break;
                {
                    std::lock_guard g(mu_);
                    messages_.push_back(pending.substr(0, r.consumed));
                }
                pending.erase(0, r.consumed);
                // MSG_NOSIGNAL makes a send to a client that has left return an error instead of
                // raising SIGPIPE, which would end the test process.
                const std::string_view ack = R"({"Code":200,"Message":"Shot received successfully"})";
                (void)::send(conn_, ack.data(), ack.size(), MSG_NOSIGNAL);
            }
        }
    }

    test_support::LoopbackListener listener_;
    int conn_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mu_;
    std::vector<std::string> messages_;
};

// An address on 127.0.0.1 where nothing listens.
std::string closed_address() {
    return test_support::LoopbackListener(test_support::LoopbackListener::Start::BoundOnly).address();
}

// pgrep exits with 1 when no process matches and 0 when one does, so the default answer says GSPro
// is not running. open() starts nothing and just notes the folder.
struct FakeSystem final : launcher::System {
    std::expected<process::Exit, std::string> pgrep_answer = process::Exit{.code = 1};
    std::vector<fs::path> opened;
    std::expected<process::Exit, std::string> pgrep(const std::string&) override { return pgrep_answer; }
    std::expected<process::Exit, std::string> open(const fs::path& bundle) override {
        opened.push_back(bundle);
        return process::Exit{};
    }
};

// The log lines written since the mark, without their time of day.
class LogSince {
public:
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        // The first 9 characters hold the time of day. Shorter lines are kept whole, since substr
        // throws when its start lies beyond the end.
        for (const auto& line : mark_.lines()) out.push_back(line.size() > 9 ? line.substr(9) : line);
        return out;
    }

private:
    // The mark is set when the object is made, so a LogSince must be created before the action
    // whose lines are wanted.
    test_support::LogMark mark_{"play actions test"};
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// GSPro start

TEST(PlayStartGspro, OutcomesByWhatRunsAndWhichLauncher) {
    const test_support::TempDir tmp("kestrin-play");
    const fs::path app = tmp.path() / "GSPro Launcher.app";
    fs::create_directories(app / "Contents" / "MacOS");
    SimStandIn running;

    struct Case {
        std::string name;
        std::string address;
        bool process_runs;
        fs::path launcher;
        std::vector<std::string> log;
        bool opened;
    };
    // Either sign of a running simulator is enough: the first case has a listener but no process,
    // the second a process but no listener. The Starting line is logged before the launcher path
    // is refused, so the refused paths show it too, with no open() call.
    const std::vector<Case> cases = {
        {"answers on its address", running.address(), false, app,
         {"GSPro is already running – not starting it again."}, false},
        {"its process runs", closed_address(), true, app, {"GSPro is already running – not starting it again."}, false},
        {"chosen launcher folder", closed_address(), false, app,
         {fmt::format("Starting GSPro: {}", app.string()), "GSPro launcher opened – click »Play« there."}, true},
        // Only an absolute path to an existing application folder is ever started.
        {"relative path", closed_address(), false, "GSPro.app",
         {"Starting GSPro: GSPro.app", "Could not start GSPro: Launcher path is not absolute: GSPro.app"}, false},
        {"missing folder", closed_address(), false, tmp.path() / "Gone.app",
         {fmt::format("Starting GSPro: {}", (tmp.path() / "Gone.app").string()),
          fmt::format("Could not start GSPro: Launcher not found: {}", (tmp.path() / "Gone.app").string())},
         false},
        {"not an application folder", closed_address(), false, tmp.path(),
         {fmt::format("Starting GSPro: {}", tmp.path().string()),
          fmt::format("Could not start GSPro: Launcher is not an application folder: {}", tmp.path().string())},
         false},
    };
    for (const auto& c : cases) {
        FakeSystem system;
        if (c.process_runs) system.pgrep_answer = process::Exit{.code = 0};
        LogSince log;
        ui::start_gspro(c.launcher, c.address, system);
        EXPECT_EQ(log.lines(), c.log) << c.name;
        EXPECT_EQ(system.opened, c.opened ? std::vector<fs::path>{c.launcher} : std::vector<fs::path>{}) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Test shot

TEST(PlayTestShot, MessageCarriesBallAndClubWithoutTempoAndIsMarkedTest) {
    const ui::MadeUpShot s{GsBall{.Speed = 120.4, .TotalSpin = 7000}, GsClub{.Speed = 86.0}};
    const LinkMessage m = ui::test_shot_message(s);
    const auto* shot = std::get_if<LinkMessage::Shot>(&m.msg);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->ball, s.ball);
    EXPECT_EQ(shot->club, s.club);
    EXPECT_FALSE(shot->tempo);
    EXPECT_TRUE(shot->test);
}

TEST(PlayTestShot, WithTheLinkGoneTheShotIsDroppedSilently) {
    clock::ManualClock clk;
    // The receiver is moved into a block of its own and destroyed there, so the send meets a
    // closed channel.
    auto [tx, rx] = link_channel();
    { auto gone = std::move(rx); }
    LogSince log;
    std::thread worker([&, link = tx] { ui::test_shot_thread(link, [] { return ui::MadeUpShot{}; }, clk); });
    while (clk.sleepers() < 1) std::this_thread::yield();
    // The clock moves once the thread is asleep on it, so the full 3 s count towards its wait.
    clk.advance(3s);
    worker.join();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Test shot: 0.0 mph, VLA 0.0°, HLA 0.0°, spin 0"}));
}

// The click's thread sends on the link channel; the simulator link delivers the shot to the
// stand-in as a test shot: the state's last shot, but not a session shot.
TEST(PlayTestShot, ReachesTheSimulatorThroughTheLinkChannel) {
    history::PERSIST = false;
    SimStandIn sim;
    clock::ManualClock clk;
    recorder::Services services;
    services.clock = &clk;
    services.alert = [](notify::Alert, std::string_view) {};
    gspro::Link link(sim.address(), false, 1000, services);
    auto [tx, rx] = link_channel();
    std::atomic<bool> link_done{false};
    std::thread link_thread([&, rx = std::move(rx)]() mutable {
        link.run(std::move(rx));
        link_done = true;
    });
    const size_t session_before = state::session_shots().first.size();
    // The state is the process's: a shot of an earlier test must not pass for this one.
    state::lock()->last_shot.reset();

    const ui::MadeUpShot made{GsBall{.Speed = 121.3, .SpinAxis = 1.5, .TotalSpin = 6950, .BackSpin = 6947,
                                     .SideSpin = 182, .HLA = 0.8, .VLA = 16.2},
                              GsClub{.Speed = 87.1, .SpeedAtImpact = 87.1, .AngleOfAttack = -3.4, .FaceToTarget = 0.6,
                                     .Path = 1.1}};
    const clock::Instant clicked = clk.now();
    // The thread gets its own copy of the sender; tx stays here and is dropped further down to end
    // the link.
    std::thread shot_thread([&, clone = tx] { ui::test_shot_thread(clone, [&] { return made; }, clk); });

    // The link was built with 1000 and its first shot carries 1001. The whole text is compared, so
    // a different number, ball or club counts as not arrived.
    const std::string want = gspro::OpenConnectMessage::shot(1001, made.ball, made.club).serialize();
    auto arrived = [&] {
        for (const auto& m : sim.messages())
            if (m == want) return true;
        return false;
    };
    // Moves the shared manual clock while a thread waits on it; real time only guards a hang.
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    std::optional<clock::Instant> first_seen;
    while (!(first_seen && state::lock()->last_shot) && std::chrono::steady_clock::now() < give_up) {
        if (!first_seen && arrived()) first_seen = clk.now();
        if (clk.sleepers() > 0) clk.advance(20ms);
        std::this_thread::sleep_for(200us);
    }
    ASSERT_TRUE(first_seen);
    // At least 3 s, not exactly: the clock goes on in 20 ms steps while the message travels.
    EXPECT_GE(*first_seen - clicked, 3s);
    ASSERT_TRUE(arrived());
    const auto last = state::lock()->last_shot;
    ASSERT_TRUE(last);
    EXPECT_EQ(last->ball, made.ball);
    EXPECT_EQ(last->club, made.club);
    EXPECT_FALSE(last->tempo);
    EXPECT_EQ(state::session_shots().first.size(), session_before);

    shot_thread.join();
    // The last sender goes away here, after the thread with the other copy has ended, and the
    // link's run() can return.
    tx = LinkSender();
    // The link may still be asleep on the manual clock, so joining it without moving the clock
    // could wait for ever.
    while (!link_done) {
        if (clk.sleepers() > 0) clk.advance(20ms);
        std::this_thread::sleep_for(200us);
    }
    link_thread.join();
    history::PERSIST = true;
}
