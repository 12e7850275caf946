#include "core/gspro/gspro.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/events/events.h"
#include "core/history/history.h"
#include "core/state/state.h"
#include "support/events.h"
#include "support/eventually.h"
#include "support/log_mark.h"
#include "support/loopback.h"

using namespace kestrin;
using namespace std::chrono_literals;

namespace {

// ---- The simulator stand-in ---------------------------------------------------------------------

// A TCP server on 127.0.0.1 that records every message it receives (cut as JSON values) and
// answers each with the bytes `reply` gives for it, and the time on `clock` of each connection it
// accepts. It can be bound before it listens, so that connecting fails until the test lets it
// listen.
class FakeSim {
public:
    static constexpr std::string_view CLOSE = "<close>";

    explicit FakeSim(const clock::Clock& clock, bool listen_now = true)
        : clock_(clock), listener_(test_support::LoopbackListener::Start::BoundOnly) {
        if (listen_now) listen();
    }
    ~FakeSim() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (conn_ >= 0) ::close(conn_);
    }

    std::string address() const { return listener_.address(); }

    void listen() {
        listener_.listen(4);
        {
            std::lock_guard g(mu_);
            listening_ = true;
        }
        thread_ = std::thread([this] { serve(); });
    }

    // Answer for each message; the default acknowledges shots and heartbeats with Code 200.
    void set_reply(std::function<std::string(const std::string&)> reply) {
        std::lock_guard g(mu_);
        reply_ = std::move(reply);
    }
    std::vector<std::string> messages() const {
        std::lock_guard g(mu_);
        return messages_;
    }
    std::string raw() const {
        std::lock_guard g(mu_);
        return raw_;
    }
    int connections() const {
        std::lock_guard g(mu_);
        return connections_;
    }
    std::vector<clock::Instant> accepted_at() const {
        std::lock_guard g(mu_);
        return accepted_at_;
    }
    bool peer_closed() const {
        std::lock_guard g(mu_);
        return peer_closed_;
    }
    // Sends bytes to the connected link now.
    void send(std::string_view bytes) {
        std::lock_guard g(mu_);
        write(bytes);
    }
    void disconnect() {
        std::lock_guard g(mu_);
        if (conn_ >= 0) ::close(conn_);
        conn_ = -1;
    }

    // Nothing left to do: no connection waiting to be accepted, no unread byte, no reply being
    // made. On loopback a sent byte is readable at once, so a quiet stand-in has answered all.
    bool quiet() const {
        std::lock_guard g(mu_);
        if (busy_) return false;
        pollfd fds[2] = {{conn_, POLLIN, 0}, {listening_ ? listener_.fd() : -1, POLLIN, 0}};
        return ::poll(fds, 2, 0) == 0;
    }

private:
    void write(std::string_view bytes) {
        while (conn_ >= 0 && !bytes.empty()) {
            const ssize_t n = ::send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }

    void serve() {
        while (!stop_) {
            int conn;
            {
                std::lock_guard g(mu_);
                conn = conn_;
            }
            pollfd fds[2] = {{listener_.fd(), POLLIN, 0}, {conn, POLLIN, 0}};
            if (::poll(fds, conn >= 0 ? 2 : 1, 5) <= 0) continue;
            std::lock_guard g(mu_);
            busy_ = true;
            if (fds[0].revents & POLLIN) {
                if (conn_ >= 0) ::close(conn_);
                conn_ = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
                ++connections_;
                accepted_at_.push_back(clock_.now());
                pending_.clear();
            } else if (conn_ == conn && conn >= 0 && fds[1].revents) {
                char buf[65536];
                const ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
                if (n <= 0) {
                    peer_closed_ = true;
                    ::close(conn_);
                    conn_ = -1;
                } else {
                    raw_.append(buf, static_cast<size_t>(n));
                    pending_.append(buf, static_cast<size_t>(n));
                    answer();
                }
            }
            busy_ = false;
        }
    }

    void answer() {
        for (;;) {
            auto r = json::read_next(pending_);
            if (r.status != json::StreamRead::Status::Value) return;
            std::string message = pending_.substr(0, r.consumed);
            pending_.erase(0, r.consumed);
            messages_.push_back(message);
            const std::string reply = reply_(message);
            if (reply == CLOSE) {
                ::close(conn_);
                conn_ = -1;
                return;
            }
            write(reply);
        }
    }

    static std::string default_reply(const std::string& message) {
        return message.find("\"IsHeartBeat\":true") != std::string::npos
                   ? R"({"Code":200,"Message":"Heartbeat received"})"
                   : R"({"Code":200,"Message":"Shot received successfully"})";
    }

    const clock::Clock& clock_;
    test_support::LoopbackListener listener_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mu_;
    int conn_ = -1;
    std::vector<clock::Instant> accepted_at_;
    bool busy_ = false;
    bool listening_ = false;
    bool peer_closed_ = false;
    int connections_ = 0;
    std::string raw_, pending_;
    std::vector<std::string> messages_;
    std::function<std::string(const std::string&)> reply_ = default_reply;
};

// ---- Fixture --------------------------------------------------------------------------------------

const GsBall BALL{.Speed = 120.4, .SpinAxis = -2.5, .TotalSpin = 7000, .BackSpin = 6993, .SideSpin = -305,
                  .HLA = 0, .VLA = 14.3};
const GsClub CLUB{.Speed = 85.3, .SpeedAtImpact = 85.3, .AngleOfAttack = -3.1, .FaceToTarget = 0.4, .Path = 1.2};

std::string shot_json(uint32_t n, bool with_club = true) {
    return gspro::OpenConnectMessage::shot(n, BALL, with_club ? std::optional(CLUB) : std::nullopt).serialize();
}

LinkMessage shot_message(bool test = false) { return LinkMessage{LinkMessage::Shot{BALL, CLUB, std::nullopt, test}}; }

class GsproLink : public ::testing::Test {
protected:
    void SetUp() override {
        history::PERSIST = false;  // the recorder writes no history file here
        services_.clock = &clock_;
        services_.alert = [this](notify::Alert kind, std::string_view text) {
            std::lock_guard g(mu_);
            alerts_.push_back({kind, std::string(text)});
        };
        events_ = events::subscribe();
        log_mark_.emplace("gspro link test");
    }
    void TearDown() override {
        end_link();
        history::PERSIST = true;
    }

    // Drops the test's sender, so the link's thread ends, and joins it.
    void end_link() {
        sender_ = LinkSender();
        if (runner_.joinable()) {
            pump([&] { return done_.load(); });
            runner_.join();
        }
    }

    // The stand-in and the link live until the link's thread has ended.
    FakeSim& make_sim(bool listen_now = true) {
        sims_.push_back(std::make_unique<FakeSim>(clock_, listen_now));
        sim_ = sims_.back().get();
        return *sim_;
    }
    gspro::Link& make_link(const std::string& address, uint32_t counter = 1000) {
        links_.push_back(std::make_unique<gspro::Link>(address, false, counter, services_));
        return *links_.back();
    }

    // Runs the link's thread loop on its own thread until the test drops the sender (or stops it).
    void start(gspro::Link& link, std::stop_token stop = {}) {
        auto [tx, rx] = link_channel();
        sender_ = std::move(tx);
        runner_ = std::thread([&link, rx = std::move(rx), stop, this]() mutable {
            link.run(std::move(rx), stop);
            done_ = true;
        });
    }

    // Moves the manual clock in small steps whenever the link waits on it and the stand-in has
    // answered everything, until `done` holds. Real time only guards against a hang: each step
    // waits up to 10 ms for the link, so the ten seconds of a held shot take five at least, and
    // several times that on a loaded machine.
    template <class Pred>
    bool pump(Pred done, clock::Duration step = 20ms) {
        const auto give_up = std::chrono::steady_clock::now() + 120s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            if (clock_.sleepers() > 0 && (!sim_ || sim_->quiet())) {
                clock_.advance(step);
                // Let the link see this step before the next one.
                const auto react = std::chrono::steady_clock::now() + 10ms;
                while (clock_.sleepers() > 0 && std::chrono::steady_clock::now() < react) std::this_thread::yield();
            } else {
                std::this_thread::sleep_for(50us);
            }
        }
        return true;
    }

    // Runs one operation of the link on a worker thread while pumping the clock.
    template <class F>
    auto on_link(F f) {
        auto result = std::async(std::launch::async, f);
        EXPECT_TRUE(pump([&] { return result.wait_for(0s) == std::future_status::ready; }));
        return result.get();
    }

    std::vector<events::ShotRecorded> recorded() {
        for (auto& r : test_support::drain_of<events::ShotRecorded>(events_)) recorded_.push_back(std::move(r));
        return recorded_;
    }

    // Lines this test logged through log::gspro, without time and tag.
    std::vector<std::string> logged() const {
        std::vector<std::string> out;
        for (const auto& line : log_mark_->lines()) {
            const size_t tag = line.find("[GSPro] ");
            if (tag != std::string::npos) out.push_back(line.substr(tag + 8));
        }
        return out;
    }
    bool was_logged(std::string_view line) const {
        for (const auto& l : logged())
            if (l == line) return true;
        return false;
    }
    size_t count_logged(std::string_view line) const {
        size_t n = 0;
        for (const auto& l : logged()) n += l == line;
        return n;
    }
    size_t alert_count(notify::Alert kind) {
        std::lock_guard g(mu_);
        size_t n = 0;
        for (const auto& a : alerts_) n += a.first == kind;
        return n;
    }
    static std::pair<uint8_t, std::string> status() {
        auto s = state::lock();
        return {s->gspro_code, s->gspro_status};
    }

    clock::ManualClock clock_;
    recorder::Services services_;
    std::vector<std::unique_ptr<FakeSim>> sims_;
    std::vector<std::unique_ptr<gspro::Link>> links_;
    FakeSim* sim_ = nullptr;  // the one the pump waits for
    std::mutex mu_;
    std::vector<std::pair<notify::Alert, std::string>> alerts_;
    channel::Receiver<events::Event> events_;
    std::vector<events::ShotRecorded> recorded_;
    std::optional<test_support::LogMark> log_mark_;
    LinkSender sender_;
    std::thread runner_;
    std::atomic<bool> done_{false};
};

}  // namespace

// ---- Wire format --------------------------------------------------------------------------------

TEST(GsproWire, ShotAndHeartbeatBytes) {
    EXPECT_EQ(shot_json(1001),
              R"({"DeviceID":"PellimorConnect","Units":"Yards","ShotNumber":1001,"APIversion":"1",)"
              R"("BallData":{"Speed":120.4,"SpinAxis":-2.5,"TotalSpin":7000.0,"BackSpin":6993.0,"SideSpin":-305.0,"HLA":0.0,"VLA":14.3},)"
              R"("ClubData":{"Speed":85.3,"SpeedAtImpact":85.3,"AngleOfAttack":-3.1,"FaceToTarget":0.4,"Path":1.2},)"
              R"("ShotDataOptions":{"ContainsBallData":true,"ContainsClubData":true,"LaunchMonitorIsReady":true,)"
              R"("LaunchMonitorBallDetected":true,"IsHeartBeat":false}})");

    GsBall odd = BALL;
    odd.HLA = std::numeric_limits<double>::quiet_NaN();
    const std::string no_club = gspro::OpenConnectMessage::shot(4294967295u, odd, std::nullopt).serialize();
    EXPECT_NE(no_club.find(R"("ShotNumber":4294967295,)"), std::string::npos);
    EXPECT_NE(no_club.find(R"("HLA":null,)"), std::string::npos);
    EXPECT_EQ(no_club.find("\"ClubData\":"), std::string::npos);
    EXPECT_NE(no_club.find(R"("ContainsClubData":false,)"), std::string::npos);

    EXPECT_EQ(gspro::heartbeat_json(false),
              R"({"DeviceID":"PellimorConnect","Units":"Yards","ShotNumber":0,"APIversion":"1",)"
              R"("ShotDataOptions":{"ContainsBallData":false,"ContainsClubData":false,"LaunchMonitorIsReady":false,)"
              R"("LaunchMonitorBallDetected":false,"IsHeartBeat":true}})");
    EXPECT_EQ(gspro::heartbeat_json(true),
              R"({"DeviceID":"PellimorConnect","Units":"Yards","ShotNumber":0,"APIversion":"1",)"
              R"("ShotDataOptions":{"ContainsBallData":false,"ContainsClubData":false,"LaunchMonitorIsReady":true,)"
              R"("LaunchMonitorBallDetected":true,"IsHeartBeat":true}})");
}

TEST(GsproWire, DrainCutsCompleteValuesAndKeepsTheUnfinishedOne) {
    struct Case {
        const char* name;
        std::string buffer;
        size_t values;
        std::string left;
    };
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    const std::vector<Case> cases = {
        {"one value", R"({"Code":200})", 1, ""},
        {"two back to back", R"({"Code":200}{"Code":201})", 2, ""},
        {"white space between and after", " {\"Code\":200}\n {\"Code\":201} \r\n", 2, ""},
        {"value cut inside a text", R"({"Code":200}  {"Code":201,"Mess)", 1, R"({"Code":201,"Mess)"},
        {"number at the end may go on", R"({"Code":200}12)", 1, "12"},
        {"syntax error drops the buffer", R"({"Code":200}{"Code":}{"Code":201})", 1, ""},
        {"nesting beyond the limit is an error", deep, 0, ""},
        {"only white space", "  \n", 0, ""},
    };
    for (const auto& c : cases) {
        std::string buffer = c.buffer;
        EXPECT_EQ(gspro::drain_json_values(buffer).size(), c.values) << c.name;
        EXPECT_EQ(buffer, c.left) << c.name;
    }
}

TEST(GsproWire, ReplyCodeAndMessage) {
    struct Case {
        const char* json;
        int64_t code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {R"({"Code":200,"Message":"ok"})", 200, "ok"},
        {R"({"Code":"200","Message":5})", 0, ""},
        {R"({"Code":200.0})", 0, ""},
        {R"({"Code":99999999999999999999})", 0, ""},
        {R"({"Code":-7})", -7, ""},
        {R"([200])", 0, ""},
    };
    for (const auto& c : cases) {
        const auto v = json::parse(c.json).value();
        EXPECT_EQ(gspro::reply_code(v), c.code) << c.json;
        EXPECT_EQ(gspro::reply_message(v), c.message) << c.json;
    }
}

TEST(GsproWire, PlayerClubIsCleanedAndCapped) {
    EXPECT_EQ(gspro::clean_club("DR"), "DR");
    EXPECT_EQ(gspro::clean_club("I7\n\x1b[31m\x7f"), "I7[31m");
    EXPECT_EQ(gspro::clean_club("P\xc2\x85W"), "PW");
    EXPECT_EQ(gspro::clean_club(std::string(40, 'X')), std::string(16, 'X'));
    // 15 ASCII bytes and a two-byte letter: the letter would end past byte 16 and is left out.
    EXPECT_EQ(gspro::clean_club(std::string(15, 'a') + "\xc3\xa9"), std::string(15, 'a'));
}

TEST(GsproWire, ShotCounterStartsAtSecondsSince2025) {
    using std::chrono::seconds;
    using std::chrono::system_clock;
    const system_clock::time_point y2025{seconds(1735689600)};
    EXPECT_EQ(gspro::shot_counter_start(y2025 + seconds(5)), 5u);
    EXPECT_EQ(gspro::shot_counter_start(y2025 - seconds(1)), 0u);
    EXPECT_EQ(gspro::shot_counter_start(y2025 + seconds((int64_t{1} << 32) + 5)), 1u);
}

// ---- Connection, shots and acknowledgements ---------------------------------------------------

TEST_F(GsproLink, ConnectsSendsExactBytesAndRecordsTheAcknowledgedShot) {
    FakeSim& sim = make_sim();
    gspro::Link& link = make_link(sim.address(), 1000);
    start(link);
    ASSERT_TRUE(pump([&] { return sim.messages().size() == 1; }));
    EXPECT_EQ(status(), (std::pair<uint8_t, std::string>{1, fmt::format("Connected ({})", sim.address())}));
    EXPECT_TRUE(was_logged(fmt::format("\u2705 Connected to GSPro OpenConnect ({})", sim.address())));

    sender_.send(shot_message());
    ASSERT_TRUE(pump([&] { return recorded().size() == 1; }));

    // Not ready yet: the shot is preceded by a ready heartbeat; a real shot leaves the link ready.
    EXPECT_EQ(sim.raw(), gspro::heartbeat_json(false) + gspro::heartbeat_json(true) + shot_json(1001));
    const auto r = recorded().at(0);
    EXPECT_FALSE(r.test);
    EXPECT_TRUE(r.record->delivered);
    EXPECT_EQ(r.record->shot_number, 1001u);
    EXPECT_TRUE(was_logged("Sending shot to GSPro (ShotNumber 1001) \u2026"));
    EXPECT_TRUE(was_logged("GSPro acknowledged the shot (Shot received successfully)"));
    EXPECT_FALSE(was_logged("No direct reply from GSPro to the shot."));

    sender_ = LinkSender();
    ASSERT_TRUE(pump([&] { return done_.load() && sim.peer_closed(); }));
}

// A shot's log lines are no part of its way: they come once its bytes are out, in the order of
// the steps (the launch monitor's line for the swing, then the link's). The write waits out the
// spacing after the last one on the test's clock, which stands still meanwhile.
TEST_F(GsproLink, ShotLinesComeOnceTheBytesAreOut) {
    FakeSim& sim = make_sim();
    gspro::Link& link = make_link(sim.address(), 1000);
    on_link([&] { link.ensure_connected(); });
    on_link([&] { link.handle(LinkMessage{LinkMessage::Ready{true}}); });
    ASSERT_EQ(sim.messages().size(), 2u);

    LinkMessage swing = shot_message();
    auto& shot = std::get<LinkMessage::Shot>(swing.msg);
    shot.device_shot = 41;
    const std::string swing_line = "[R10]   " + engine::shot_log_line(41, shot);
    const std::string sending_line = "[GSPro] Sending shot to GSPro (ShotNumber 1001) \u2026";
    const auto position = [&](std::string_view text) {
        const auto lines = log_mark_->lines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].ends_with(text)) return std::optional<size_t>(i);
        return std::optional<size_t>();
    };

    auto handled = std::async(std::launch::async, [&] { link.handle(swing); });
    ASSERT_TRUE(test_support::eventually([&] { return clock_.sleepers() > 0; }));
    EXPECT_EQ(sim.messages().size(), 2u);
    EXPECT_FALSE(position(swing_line));
    EXPECT_FALSE(position(sending_line));

    ASSERT_TRUE(pump([&] { return handled.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(sim.messages().back(), shot_json(1001));
    const auto swing_at = position(swing_line);
    ASSERT_TRUE(swing_at);
    EXPECT_EQ(position(sending_line), *swing_at + 1);
    EXPECT_TRUE(was_logged("GSPro acknowledged the shot (Shot received successfully)"));
}

TEST_F(GsproLink, TestShotMakesTheSimulatorReadyForItselfOnly) {
    FakeSim& sim = make_sim();
    gspro::Link& link = make_link(sim.address(), 7);
    start(link);
    sender_.send(shot_message(/*test=*/true));
    ASSERT_TRUE(pump([&] { return sim.messages().size() == 4; }));
    EXPECT_EQ(sim.messages(), (std::vector<std::string>{gspro::heartbeat_json(false), gspro::heartbeat_json(true),
                                                         shot_json(8), gspro::heartbeat_json(false)}));
    ASSERT_TRUE(pump([&] { return recorded().size() == 1; }));
    EXPECT_TRUE(recorded().at(0).test);
    EXPECT_FALSE(link.ready());
}

TEST_F(GsproLink, UnansweredShotsWarnOnceAndAnyReplyRestoresTheStatus) {
    FakeSim& sim = make_sim();
    sim.set_reply([](const std::string& m) {
        return m.find("\"IsHeartBeat\":true") != std::string::npos ? R"({"Code":200,"Message":"HeartBeat ok"})" : "";
    });
    gspro::Link& link = make_link(sim.address());
    on_link([&] { link.ensure_connected(); });
    on_link([&] { link.handle(LinkMessage{LinkMessage::Ready{true}}); });

    on_link([&] { link.handle(shot_message()); });
    EXPECT_EQ(count_logged("No direct reply from GSPro to the shot."), 1u);
    EXPECT_EQ(alert_count(notify::Alert::GsproLost), 0u);
    EXPECT_EQ(status().first, 1);

    const std::string warning =
        "\u26A0\uFE0F  GSPro Connect doesn't answer \u2013 press Reset GSPro Connect in GSPro's settings.";
    const std::pair<uint8_t, std::string> no_answer{
        0, "GSPro Connect doesn't answer \u2013 press Reset GSPro Connect in GSPro's settings"};
    on_link([&] { link.handle(shot_message()); });
    on_link([&] { link.handle(shot_message()); });
    EXPECT_EQ(count_logged("No direct reply from GSPro to the shot."), 3u);
    EXPECT_EQ(count_logged(warning), 1u);
    EXPECT_EQ(alert_count(notify::Alert::GsproLost), 1u);
    EXPECT_EQ(status(), no_answer);
    EXPECT_TRUE(link.connected());
    for (const auto& r : recorded()) EXPECT_TRUE(r.record->delivered);

    sim.send(R"({"Code":200,"Message":"late"})");
    on_link([&] { return link.read_responses(); });
    EXPECT_TRUE(was_logged("GSPro Connect answers again."));
    EXPECT_EQ(status(), (std::pair<uint8_t, std::string>{1, fmt::format("Connected ({})", sim.address())}));
}

TEST_F(GsproLink, RepliesThatEndTheWaitWithoutAcknowledging) {
    struct Case {
        const char* name;
        std::string reply;
        std::string log;
    };
    const std::vector<Case> cases = {
        {"heartbeat in any case", R"({"Code":200,"Message":"hEaRtBeAt received"})", ""},
        {"code as text", R"({"Code":"200","Message":"Shot received"})", ""},
        {"code as a real", R"({"Code":200.0,"Message":"Shot received"})", ""},
        {"server error, controls escaped", "{\"Code\":501,\"Message\":\"bad\\nshot\"}",
         "\u26A0\uFE0F  GSPro reported error 501: bad\\nshot"},
    };
    for (const auto& c : cases) {
        FakeSim& sim = make_sim();
        sim.set_reply([&](const std::string& m) {
            return m.find("\"IsHeartBeat\":true") != std::string::npos ? std::string(R"({"Code":200})") : c.reply;
        });
        gspro::Link& link = make_link(sim.address());
        on_link([&] { link.ensure_connected(); });
        const auto sent_at = clock_.now();
        on_link([&] { link.send_shot(BALL, CLUB, std::nullopt, false); });
        // The reply ended the wait long before 1.5 s (one more heartbeat-spacing round at most).
        EXPECT_LT(clock_.now() - sent_at, 1s) << c.name;
        EXPECT_TRUE(was_logged("No direct reply from GSPro to the shot.")) << c.name;
        if (!c.log.empty()) {
            EXPECT_TRUE(was_logged(c.log)) << c.name;
        }
        log_mark_->again();
    }
}

TEST_F(GsproLink, PlayerInformationSetsTheClubAndIsNotAReply) {
    FakeSim& sim = make_sim();
    gspro::Link& link = make_link(sim.address());
    on_link([&] { link.ensure_connected(); });

    sim.send(R"({"Code":201,"Message":"Player","Player":{"Club":"W3\u0007"}})");
    EXPECT_EQ(on_link([&] { return link.read_responses(); }), 0u);
    EXPECT_TRUE(was_logged("Player: ?, club: W3"));
    {
        auto s = state::lock();
        EXPECT_EQ(s->player_club, "W3");
        EXPECT_EQ(s->handed, "?");
    }
    sim.send(R"({"Code":201,"Message":"no player"})");
    EXPECT_EQ(on_link([&] { return link.read_responses(); }), 0u);
    state::set_player(std::nullopt, std::nullopt);
}

TEST_F(GsproLink, SplitConcatenatedAndBrokenReplies) {
    FakeSim& sim = make_sim();
    gspro::Link& link = make_link(sim.address());
    on_link([&] { link.ensure_connected(); });
    const std::string player = R"({"Code":201,"Player":{"Handed":"LH","Club":"PW"}})";

    // Split across two reads: handled once complete.
    sim.send(player.substr(0, 20));
    EXPECT_EQ(on_link([&] { return link.read_responses(); }), 0u);
    EXPECT_FALSE(was_logged("Player: LH, club: PW"));
    sim.send(player.substr(20));
    on_link([&] { return link.read_responses(); });
    EXPECT_TRUE(was_logged("Player: LH, club: PW"));

    // Two replies in one read: both handled, in order.
    sim.send(R"({"Code":200}{"Code":501,"Message":"x"})");
    EXPECT_EQ(on_link([&] { return link.read_responses(); }), 2u);

    // A syntax error drops the buffer; the complete reply before it still counts.
    sim.send(R"({"Code":502,"Message":"first"}{"Code":,"Message":"second"})");
    EXPECT_EQ(on_link([&] { return link.read_responses(); }), 1u);
    EXPECT_TRUE(was_logged("\u26A0\uFE0F  GSPro reported error 502: first"));
    sim.send(R"({"Code":503,"Message":"after"})");
    EXPECT_EQ(on_link([&] { return link.read_responses(); }), 1u);
    EXPECT_TRUE(was_logged("\u26A0\uFE0F  GSPro reported error 503: after"));
    state::set_player(std::nullopt, std::nullopt);
}

TEST_F(GsproLink, OversizedUnfinishedReplyIsDroppedAndReadingGoesOn) {
    FakeSim& sim = make_sim();
    gspro::Link& link = make_link(sim.address());
    on_link([&] { link.ensure_connected(); });

    const std::string flood = R"({"Code":500,"Message":")" + std::string(gspro::MAX_RECEIVE_BUFFER + 10, 'a');
    auto sending = std::async(std::launch::async, [&] { sim.send(flood); });
    const std::string dropped = fmt::format(
        "\u26A0\uFE0F  GSPro sent more than {} bytes without completing a reply \u2013 discarded.",
        gspro::MAX_RECEIVE_BUFFER);
    for (int i = 0; i < 10'000 && !was_logged(dropped); ++i) on_link([&] { return link.read_responses(); });
    sending.get();
    EXPECT_TRUE(was_logged(dropped));
    // The rest of the flood is still unfinished text; it never grows past the limit either.
    for (int i = 0; i < 100; ++i) on_link([&] { return link.read_responses(); });
    sim.send(R"("}{"Code":504,"Message":"fine"})");
    on_link([&] { return link.read_responses(); });
    EXPECT_TRUE(link.connected());
}

// ---- Losing and finding the simulator -------------------------------------------------------------

TEST_F(GsproLink, PeerCloseIsReportedAndTheLinkReconnectsAfterThreeSeconds) {
    FakeSim& sim = make_sim();
    gspro::Link& link = make_link(sim.address());
    start(link);
    ASSERT_TRUE(pump([&] { return sim.connections() == 1 && sim.messages().size() == 1; }));

    sim.disconnect();
    // The alert is the last thing the link does about the loss: the log line and status come first.
    ASSERT_TRUE(pump([&] {
        return was_logged("GSPro closed the connection \u2013 reconnecting \u2026") &&
               alert_count(notify::Alert::GsproLost) == 1u;
    }));
    EXPECT_EQ(status(), (std::pair<uint8_t, std::string>{0, "GSPro disconnected \u2013 reconnecting \u2026"}));
    EXPECT_EQ(alert_count(notify::Alert::GsproLost), 1u);

    // Connecting is tried at most every 3 s, so the new connection comes 3 s after the first one
    // was made, however soon after it the peer closed. The stand-in takes a connection with the
    // clock where the link left it, but for one step of the pump that may land between the
    // link's reading the clock and the connection's arrival.
    ASSERT_TRUE(pump([&] { return sim.connections() == 2; }));
    const auto accepted = sim.accepted_at();
    ASSERT_EQ(accepted.size(), 2u);
    EXPECT_GE(accepted[1] - accepted[0], gspro::RECONNECT_EVERY - 20ms);
    ASSERT_TRUE(pump([&] { return sim.messages().size() == 2; }));
    EXPECT_EQ(sim.messages().back(), gspro::heartbeat_json(false));
}

TEST_F(GsproLink, HeldShotIsSentWhenTheSimulatorComesBack) {
    FakeSim& sim = make_sim(/*listen_now=*/false);
    gspro::Link& link = make_link(sim.address(), 50);
    start(link);
    ASSERT_TRUE(pump([&] {
        return was_logged(fmt::format(
            "Waiting for GSPro OpenConnect at {} (Connection refused). Is GSPro running with its Connect window open?",
            sim.address()));
    }));
    EXPECT_EQ(status(), (std::pair<uint8_t, std::string>{0, "Waiting for GSPro (Connect window open?)"}));

    sender_.send(shot_message());
    ASSERT_TRUE(pump([&] { return was_logged("GSPro not connected \u2013 holding the shot for 10 s \u2026"); }));
    const auto held_at = clock_.now();
    ASSERT_TRUE(pump([&] { return clock_.now() - held_at >= 6s; }));
    sim.listen();
    ASSERT_TRUE(pump([&] { return recorded().size() == 1; }));

    const auto r = recorded().at(0);
    EXPECT_TRUE(r.record->delivered);
    EXPECT_EQ(r.record->shot_number, 51u);
    EXPECT_EQ(sim.messages().back(), shot_json(51));
    bool late_logged = false;
    for (int s = 6; s <= 9; ++s)
        late_logged |= was_logged(fmt::format("GSPro is back \u2013 sending the held shot ({} s late).", s));
    EXPECT_TRUE(late_logged);
    EXPECT_EQ(count_logged(fmt::format(
                  "Waiting for GSPro OpenConnect at {} (Connection refused). Is GSPro running with its Connect "
                  "window open?",
                  sim.address())),
              1u);
}

TEST_F(GsproLink, HeldShotIsDroppedAfterTenSecondsAndANewerOneReplacesIt) {
    FakeSim& sim = make_sim(/*listen_now=*/false);
    gspro::Link& link = make_link(sim.address(), 50);
    start(link);

    sender_.send(shot_message());
    // The link's state is its thread's: the test reads the log and the records, never `holding()`
    // while the thread runs.
    ASSERT_TRUE(pump([&] { return was_logged("GSPro not connected \u2013 holding the shot for 10 s \u2026"); }));
    // Two seconds on, so that a hold timed from the older shot would end the newer one too soon.
    // The newer shot is held from a moment no earlier than `replaced_at`; read once the link has
    // taken it, the clock may already have moved on past that moment.
    const auto first_held = clock_.now();
    ASSERT_TRUE(pump([&] { return clock_.now() - first_held >= 2s; }));
    const auto replaced_at = clock_.now();
    sender_.send(shot_message());  // a newer shot: the older one is recorded as not delivered
    ASSERT_TRUE(pump([&] { return recorded().size() == 1; }));
    EXPECT_TRUE(was_logged("\u26A0\uFE0F  Shot dropped \u2013 a newer one came while GSPro wasn't connected."));

    ASSERT_TRUE(pump([&] { return recorded().size() == 2; }));
    EXPECT_GE(clock_.now() - replaced_at, 10s);
    EXPECT_TRUE(was_logged("\u26A0\uFE0F  Shot dropped \u2013 GSPro didn't come back within 10 s."));
    for (const auto& r : recorded()) {
        EXPECT_FALSE(r.record->delivered);
        EXPECT_EQ(r.record->shot_number, 0u);
        EXPECT_FALSE(r.test);
    }
    end_link();
    EXPECT_FALSE(link.holding());
    EXPECT_EQ(recorded().size(), 2u);
}

TEST_F(GsproLink, StoppingStillRecordsTheShotsOnTheirWay) {
    FakeSim& sim = make_sim(/*listen_now=*/false);
    gspro::Link& link = make_link(sim.address(), 50);
    std::stop_source stop;
    start(link, stop.get_token());
    sender_.send(shot_message());
    ASSERT_TRUE(pump([&] { return was_logged("GSPro not connected \u2013 holding the shot for 10 s \u2026"); }));
    // The second shot may still be on the channel when the stop comes: it is handled all the same,
    // and the one held at the end is recorded as not delivered.
    sender_.send(shot_message());
    stop.request_stop();
    ASSERT_TRUE(pump([&] { return done_.load(); }));
    const auto shots = recorded();
    ASSERT_EQ(shots.size(), 2u);
    for (const auto& r : shots) {
        EXPECT_FALSE(r.record->delivered);
        EXPECT_EQ(r.record->shot_number, 0u);
    }
}

TEST_F(GsproLink, TestShotWhileDisconnectedIsRecordedAndNeverHeld) {
    FakeSim& sim = make_sim(/*listen_now=*/false);
    gspro::Link& link = make_link(sim.address());
    on_link([&] { link.handle(shot_message(/*test=*/true)); });
    EXPECT_FALSE(link.holding());
    EXPECT_TRUE(was_logged("\u26A0\uFE0F  Test shot dropped \u2013 not connected to GSPro."));
    ASSERT_EQ(recorded().size(), 1u);
    EXPECT_TRUE(recorded().at(0).test);
    EXPECT_FALSE(recorded().at(0).record->delivered);
    EXPECT_EQ(recorded().at(0).record->shot_number, 0u);
}

TEST_F(GsproLink, HeartbeatEveryTenSecondsWhileIdle) {
    FakeSim& sim = make_sim();
    gspro::Link& link = make_link(sim.address());
    start(link);
    ASSERT_TRUE(pump([&] { return sim.messages().size() == 1; }));
    const auto connected_at = clock_.now();
    ASSERT_TRUE(pump([&] { return clock_.now() - connected_at >= 25s; }, 100ms));
    EXPECT_EQ(sim.messages(), std::vector<std::string>(3, gspro::heartbeat_json(false)));

    sender_.send(LinkMessage{LinkMessage::Ready{true}});
    ASSERT_TRUE(pump([&] { return sim.messages().size() == 4; }));
    EXPECT_EQ(sim.messages().back(), gspro::heartbeat_json(true));
}

TEST_F(GsproLink, InvalidAddressIsLoggedAtEachAttempt) {
    gspro::Link& link = make_link("no-port-here");
    on_link([&] { link.ensure_connected(); });
    clock_.advance(3s);
    on_link([&] { link.ensure_connected(); });
    EXPECT_EQ(count_logged("Invalid address no-port-here: invalid socket address"), 2u);
    EXPECT_FALSE(link.connected());
}

TEST_F(GsproLink, DebugLogsEveryMessageInAndOut) {
    FakeSim& sim = make_sim();
    gspro::DEBUG = true;
    gspro::Link& link = make_link(sim.address());
    on_link([&] { link.ensure_connected(); });
    sim.send("{\"Message\":\"a\\u001bb\",\"Code\":201}");
    on_link([&] { return link.read_responses(); });
    gspro::DEBUG = false;
    EXPECT_TRUE(was_logged("OUT " + gspro::heartbeat_json(false)));
    EXPECT_TRUE(was_logged(R"(IN  {"Code":200,"Message":"Heartbeat received"})"));
    EXPECT_TRUE(was_logged(R"(IN  {"Code":201,"Message":"a\u001bb"})"));
}
