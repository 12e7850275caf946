// A shot's way through the program on the real clock: the simulated launch monitor sends a shot
// notification; the engine decodes, converts, sends and records it; a simulator stand-in on
// loopback receives the bytes. Reported over 1,000 shots: the time from the notification to the
// last byte of the shot at the stand-in (p50, p99, max), and the cost of the recorder's history
// append (p50, p99), which comes after the send and so is not part of that time: the stand-in
// checks for every shot that its history line is not written yet when the bytes arrive.
// Beside each shot the run measures the machine's floor for the same way (floor_…: the same
// thread hand-overs and loopback write with no work between them, halfway between two shots), so
// that the figures split into the machine's wake-up cost and the program's own under the same
// load; BM_HandoverFloor measures the floor alone.
//
// The simulator link writes at most every 300 ms and sends a heartbeat every 10 s, so shots are
// sent 350 ms apart and never in the 300 ms after a heartbeat (a shot that does meet one waits
// out the spacing, as the link's rules say). The run takes about seven minutes; for a quicker look
// set KESTRIN_LATENCY_SHOTS to a smaller count (e.g. KESTRIN_LATENCY_SHOTS=100, about 40 s).
#include <linux/futex.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <fcntl.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/engine.h"
#include "core/files/files.h"
#include "core/history/history.h"
#include "core/json/json.h"
#include "core/thread/thread.h"
#include "corvane/ble/ble.h"
#include "corvane/ble/sim/launch_monitor.h"
#include "corvane/ble/sim/sim.h"
#include "support/temp_home.h"

using namespace kestrin;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int SHOTS = 1000;

// The shots of the run: SHOTS, or KESTRIN_LATENCY_SHOTS when set to a positive count.
int shot_count() {
    const char* text = std::getenv("KESTRIN_LATENCY_SHOTS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : SHOTS;
}

size_t lines_in(const fs::path& file) {
    const auto bytes = files::read_all(file);
    return bytes ? static_cast<size_t>(std::count(bytes->begin(), bytes->end(), '\n')) : 0;
}

// The simulator on loopback: takes the link's connection, notes when the last byte of each
// message arrived and answers it at once, as the simulator does.
class StandIn {
public:
    struct Arrival {
        Clock::time_point at;
        bool shot = false;
        bool ready = false;
        size_t history_lines = 0;  // lines in the history file when the shot arrived
    };

    explicit StandIn(fs::path history) : history_(std::move(history)) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_fd_, 4) != 0)
            std::abort();
        socklen_t len = sizeof a;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
        address_ = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
        thread_ = std::thread([this] { serve(); });
    }
    ~StandIn() {
        stop_ = true;
        thread_.join();
        ::close(listen_fd_);
    }
    const std::string& address() const { return address_; }

    // The next message's arrival, waiting up to `limit`.
    std::optional<Arrival> next(Clock::duration limit) {
        std::unique_lock g(mu_);
        if (!cv_.wait_for(g, limit, [&] { return !arrivals_.empty(); })) return std::nullopt;
        Arrival a = arrivals_.front();
        arrivals_.pop_front();
        return a;
    }

private:
    void serve() {
        int conn = -1;
        json::StreamReader reader;
        char buf[4096];
        while (!stop_) {
            pollfd p{conn >= 0 ? conn : listen_fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            if (conn < 0) {
                conn = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
                continue;
            }
            const ssize_t n = ::read(conn, buf, sizeof buf);
            const auto at = Clock::now();
            if (n <= 0) {
                ::close(conn);
                conn = -1;
                continue;
            }
            for (const json::Value& m : reader.feed(std::string_view(buf, static_cast<size_t>(n))).values) {
                const json::Value* options = m.find("ShotDataOptions");
                const json::Value* heartbeat = options ? options->find("IsHeartBeat") : nullptr;
                const json::Value* ready = options ? options->find("LaunchMonitorIsReady") : nullptr;
                Arrival a{at, heartbeat && !heartbeat->as_bool(), ready && ready->as_bool(), 0};
                if (a.shot) a.history_lines = lines_in(history_);
                const std::string reply = a.shot ? R"({"Code":200,"Message":"Shot received successfully"})"
                                                 : R"({"Code":200,"Message":"Heartbeat received"})";
                (void)::write(conn, reply.data(), reply.size());
                {
                    std::lock_guard g(mu_);
                    arrivals_.push_back(a);
                }
                cv_.notify_all();
            }
        }
        if (conn >= 0) ::close(conn);
    }

    fs::path history_;
    int listen_fd_ = -1;
    std::string address_;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Arrival> arrivals_;
    std::thread thread_;
};

corvane::proto::Metrics swing(uint32_t id) {
    corvane::proto::Metrics m;
    m.shot_id = id;
    m.ball_metrics = corvane::proto::BallMetrics{.launch_angle = 12.34f, .launch_direction = -1.25f,
                                                 .ball_speed = 60.0f + static_cast<float>(id % 7), .spin_axis = 3.44f,
                                                 .total_spin = 3000.0f};
    m.club_metrics = corvane::proto::ClubMetrics{45.0f, 1.26f, -2.26f, -4.04f};
    m.swing_metrics = corvane::proto::SwingMetrics{.back_swing_start_time = 1000, .down_swing_start_time = 1810,
                                                   .impact_time = 2080};
    return m;
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// The program's log lines go to standard error; here they would only cost terminal time.
class QuietStderr {
public:
    QuietStderr() : saved_(::dup(2)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, 2);
        ::close(null);
    }
    ~QuietStderr() {
        ::dup2(saved_, 2);
        ::close(saved_);
    }

private:
    int saved_;
};

// ---- The machine's floor ----------------------------------------------------------------------
// The same way with nothing done on it: the same thread hand-overs as a shot's (the device sends
// the shot's frame in as many notifications as the simulated launch monitor cuts it into; the
// Bluetooth session hands each on; the launch-monitor session waits for the whole frame and hands
// it to the simulator link, which writes a shot's worth of bytes to a TCP_NODELAY socket on
// loopback; the stand-in reads them), each hand-over a plain condition variable, with every
// thread asleep in between. What a round costs is the machine's (waking sleeping threads, the
// loopback stack); a shot's time minus it is the program's.

// One hand-over: a queue of send times behind a mutex and a plain condition variable, signalled
// after the lock is released, as the program's channels do. (A condition_variable_any, which
// waits on a stop token directly, costs about twice as much per wake-up on a virtual machine,
// so the floor would be set too high.)
class Handover {
public:
    void put(Clock::time_point t) {
        {
            std::lock_guard g(mu_);
            items_.push_back(t);
        }
        cv_.notify_one();
    }
    std::optional<Clock::time_point> take(std::stop_token stop) {
        // The stop takes the lock before it signals, so it cannot slip in between the test and the wait.
        const std::stop_callback on_stop(stop, [this] {
            { std::lock_guard g(mu_); }
            cv_.notify_all();
        });
        std::unique_lock g(mu_);
        cv_.wait(g, [&] { return !items_.empty() || stop.stop_requested(); });
        if (items_.empty()) return std::nullopt;
        const auto t = items_.front();
        items_.pop_front();
        return t;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Clock::time_point> items_;
};

class Floor {
public:
    Floor() {
        // A connected loopback pair, as the link and the simulator have.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            std::abort();
        out_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(out_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
        const int on = 1;
        (void)::setsockopt(out_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        in_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (in_ < 0) std::abort();

        threads_.spawn("floor-session", [this](std::stop_token stop) {
            while (auto t = to_session_.take(stop)) to_engine_.put(*t);
        });
        threads_.spawn("floor-engine", [this](std::stop_token stop) {
            size_t pieces = 0;
            while (auto t = to_engine_.take(stop))
                if (++pieces % notifications_ == 0) to_link_.put(*t);
        });
        threads_.spawn("floor-link", [this](std::stop_token stop) {
            while (to_link_.take(stop))
                if (::send(out_, message_.data(), message_.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message_.size()))
                    std::abort();
        });
        threads_.spawn("floor-standin", [this](std::stop_token stop) {
            char buf[4096];
            size_t got = 0;
            while (!stop.stop_requested()) {
                pollfd p{in_, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                const ssize_t n = ::read(in_, buf, sizeof buf);
                const auto at = Clock::now();
                if (n <= 0) return;
                got += static_cast<size_t>(n);
                if (got < message_.size()) continue;
                got -= message_.size();
                arrived_.put(at);
            }
        });
    }
    ~Floor() {
        threads_.stop();
        ::close(in_);
        ::close(out_);
        ::close(listener_);
    }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    size_t notifications() const { return notifications_; }

    // One round from the device's first notification to the stand-in's read; when it arrived.
    std::pair<Clock::duration, Clock::time_point> round() {
        const auto sent = Clock::now();
        for (size_t n = 0; n < notifications_; ++n) to_session_.put(sent);
        const auto at = *arrived_.take(std::stop_token{});
        return {at - sent, at};
    }

private:
    // The notifications of one shot: its frame, COBS-wrapped, in pieces behind the handle byte,
    // as the simulated launch monitor sends it.
    static size_t shot_notifications() {
        const corvane::ble::sim::LaunchMonitor::Options device;
        const size_t piece = device.notification_size - 1;
        const auto frame = corvane::gfdi::wrap_cobs(
            corvane::gfdi::build_protobuf_fragment(device.protobuf_message, 1, corvane::proto::encode_shot_alert(swing(5000))));
        return (frame.size() + piece - 1) / piece;
    }

    const size_t notifications_ = shot_notifications();
    const std::string message_ = std::string(455, 'x');  // the size of a shot with club data
    int listener_ = -1, out_ = -1, in_ = -1;
    Handover to_session_, to_engine_, to_link_, arrived_;
    thread::Group threads_;  // declared last: stopped first, while what the threads use still lives
};

// Sets p50, p99 and max of `values` (microseconds) as counters named with `prefix`.
void report(benchmark::State& state, const std::string& prefix, const std::vector<double>& values) {
    state.counters[prefix + "p50_us"] = percentile(values, 0.50);
    state.counters[prefix + "p99_us"] = percentile(values, 0.99);
    state.counters[prefix + "max_us"] = percentile(values, 1.0);
}

void BM_ShotFromNotificationToSimulator(benchmark::State& state) {
    for (auto _ : state) {
        const test_support::TempHome home("kestrin-latency");
        const fs::path history = *history::file_path();
        StandIn gspro(history);

        const auto r10_id = *corvane::ble::Uuid::parse("1a7e0000-0000-4000-8000-0000000000aa");
        auto central = std::make_shared<corvane::ble::sim::SimCentral>();
        auto adapter = central->add_adapter();
        auto r10 = corvane::ble::sim::make_r10(r10_id);
        r10->set_value(corvane::ble::battery_level_uuid(), {80});
        auto device = corvane::ble::sim::LaunchMonitor::attach(r10);
        adapter->add(r10);

        std::vector<double> latency, floor_latency;
        size_t written_before_send = 0;
        bool lost = false;
        Floor floor;
        {
            QuietStderr quiet;
            thread::Group threads;
            EngineConfig config;
            config.gspro_addr = gspro.address();
            config.device = r10_id.str();
            engine::Options options;
            options.central = central;
            options.alert = [](notify::Alert, std::string_view) {};
            options.threads = &threads;
            LinkSender link = engine::start(config, options);

            // Both ends up: the simulator hears that the launch monitor is ready.
            Clock::time_point last_write{}, last_heartbeat{};
            for (;;) {
                auto a = gspro.next(30s);
                if (!a) std::abort();
                last_write = last_heartbeat = a->at;
                if (a->ready) break;
            }
            const auto shots = static_cast<uint32_t>(shot_count());
            for (uint32_t i = 0; i < shots && !lost; ++i) {
                // 350 ms after the last write, and never in the 300 ms after a heartbeat.
                for (;;) {
                    const auto now = Clock::now();
                    if (now < last_write + 350ms) {
                        std::this_thread::sleep_until(last_write + 350ms);
                        continue;
                    }
                    if (now > last_heartbeat + 9500ms) {
                        auto a = gspro.next(2s);
                        if (a) last_write = last_heartbeat = a->at;
                        continue;
                    }
                    break;
                }
                const auto sent = Clock::now();
                device->emit_shot(swing(5000 + i));
                std::optional<StandIn::Arrival> arrival;
                while ((arrival = gspro.next(5s)) && !arrival->shot) last_write = last_heartbeat = arrival->at;
                if (!arrival) {
                    lost = true;
                    break;
                }
                last_write = arrival->at;
                latency.push_back(micros(arrival->at - sent));
                if (arrival->history_lines > i) ++written_before_send;
                // Halfway to the next shot, when the engine has long recorded this one and sleeps
                // again: one round of the floor, so that both see the machine in the same state.
                std::this_thread::sleep_until(arrival->at + 175ms);
                floor_latency.push_back(micros(floor.round().first));
            }
            threads.stop();
        }
        if (lost || latency.empty()) {
            state.SkipWithError("a shot did not reach the simulator");
            return;
        }
        state.counters["shots"] = static_cast<double>(latency.size());
        report(state, "", latency);
        report(state, "floor_", floor_latency);
        state.counters["written_before_send"] = static_cast<double>(written_before_send);
    }
}
BENCHMARK(BM_ShotFromNotificationToSimulator)->Iterations(1)->Unit(benchmark::kSecond);

// The floor alone, its rounds paced as the shots are (350 ms apart: every thread has long slept
// when a round comes) and back to back (1 ms apart: the threads and caches are still warm), which
// shows what waking from a long sleep costs on this machine.
void BM_HandoverFloor(benchmark::State& state) {
    const auto pacing = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        std::vector<double> latency;
        Floor floor;
        auto last = Clock::now();
        for (int i = 0; i < shot_count(); ++i) {
            std::this_thread::sleep_until(last + pacing);
            const auto [took, at] = floor.round();
            last = at;
            latency.push_back(micros(took));
        }
        state.counters["shots"] = static_cast<double>(latency.size());
        state.counters["notifications"] = static_cast<double>(floor.notifications());
        report(state, "", latency);
    }
}
BENCHMARK(BM_HandoverFloor)->Arg(350)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// What waking one sleeping thread costs on this machine, by the way it is woken: the time from
// just before the signal to the woken thread's first step (wake_), and what the signalling call
// itself takes on the signalling thread (signal_). The waiter has slept 20 ms each time, as the
// threads on a shot's way have between shots. Shows which hand-over is the machine's cheapest.
enum Wakeup : int64_t { kCondvarAfterUnlock, kCondvarUnderLock, kCondvarAny, kFutex, kEventfd };

void BM_WakeSleepingThread(benchmark::State& state) {
    std::mutex mu;
    std::condition_variable cv;
    std::condition_variable_any cv_any;
    bool flag = false;
    std::atomic<uint32_t> word{0};
    const int efd = ::eventfd(0, EFD_CLOEXEC);
    std::function<void()> wait, signal;
    switch (static_cast<Wakeup>(state.range(0))) {
        case kCondvarAfterUnlock:
        case kCondvarUnderLock:
            wait = [&] {
                std::unique_lock g(mu);
                cv.wait(g, [&] { return flag; });
                flag = false;
            };
            if (state.range(0) == kCondvarAfterUnlock)
                signal = [&] {
                    {
                        std::lock_guard g(mu);
                        flag = true;
                    }
                    cv.notify_one();
                };
            else
                signal = [&] {
                    std::lock_guard g(mu);
                    flag = true;
                    cv.notify_one();
                };
            break;
        case kCondvarAny:
            wait = [&] {
                std::unique_lock g(mu);
                cv_any.wait(g, [&] { return flag; });
                flag = false;
            };
            signal = [&] {
                {
                    std::lock_guard g(mu);
                    flag = true;
                }
                cv_any.notify_one();
            };
            break;
        case kFutex:
            wait = [&] {
                while (word.exchange(0) == 0) ::syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
            };
            signal = [&] {
                word.store(1);
                ::syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
            };
            break;
        case kEventfd:
            wait = [&] {
                uint64_t v;
                (void)::read(efd, &v, sizeof v);
            };
            signal = [&] {
                const uint64_t v = 1;
                (void)::write(efd, &v, sizeof v);
            };
            break;
    }
    const int rounds = std::min(shot_count(), 300);
    for (auto _ : state) {
        std::atomic<int64_t> woke{0};
        std::vector<double> wake, call;
        {
            thread::Group threads;
            threads.spawn("waiter", [&](std::stop_token) {
                for (int i = 0; i < rounds; ++i) {
                    wait();
                    woke.store(Clock::now().time_since_epoch().count());
                }
            });
            for (int i = 0; i < rounds; ++i) {
                std::this_thread::sleep_for(20ms);
                woke.store(0);
                const auto before = Clock::now();
                signal();
                const auto after = Clock::now();
                int64_t at;
                while ((at = woke.load()) == 0) {}  // the waiter's step is what is timed
                wake.push_back(micros(Clock::duration(at) - before.time_since_epoch()));
                call.push_back(micros(after - before));
            }
        }
        report(state, "wake_", wake);
        report(state, "signal_", call);
    }
    ::close(efd);
}
BENCHMARK(BM_WakeSleepingThread)
    ->ArgName("way")
    ->Arg(kCondvarAfterUnlock)
    ->Arg(kCondvarUnderLock)
    ->Arg(kCondvarAny)
    ->Arg(kFutex)
    ->Arg(kEventfd)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The recorder's history append on its own, 1,000 shots into one file as in the run above.
void BM_HistoryAppendPerShot(benchmark::State& state) {
    for (auto _ : state) {
        const test_support::TempHome home("kestrin-latency");
        history::PERSIST = true;
        std::vector<double> cost;
        for (int i = 0; i < SHOTS; ++i) {
            history::ShotRecord r;
            r.time = "2026-10-21T14:03:07+02:00";
            r.shot_number = 1000000u + static_cast<uint32_t>(i);
            r.club_code = "I7";
            r.delivered = true;
            r.ball = GsBall{134.2, -3.4, 3000, 2995, -180, -1.3, 12.3};
            r.club = GsClub{100.7, 100.7, -4.0, 1.3, -2.3};
            r.tempo = Tempo{0.81, 0.27};
            const auto start = Clock::now();
            if (!history::append(r)) std::abort();
            cost.push_back(micros(Clock::now() - start));
        }
        state.counters["p50_us"] = percentile(cost, 0.50);
        state.counters["p99_us"] = percentile(cost, 0.99);
        state.counters["max_us"] = percentile(cost, 1.0);
    }
}
BENCHMARK(BM_HistoryAppendPerShot)->Iterations(1)->Unit(benchmark::kMillisecond);


}  // namespace
