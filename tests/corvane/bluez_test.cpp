// The BlueZ central against a stand-in BlueZ on a private bus, with the simulated launch monitor
// behind the device's characteristics: the choice of central at start, the search, the set-up
// of a connection and its failures, and whole sessions through the engine with the ways a link
// ends.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bluez_standin.h"
#include "core/clock/clock.h"
#include "core/engine/engine.h"
#include "core/state/state.h"
#include "core/thread/thread.h"
#include "corvane/ble/ble.h"
#include "corvane/ble/bluez/bluez.h"
#include "corvane/ble/sim/launch_monitor.h"
#include "corvane/ble/sim/sim.h"
#include "corvane/gfdi.h"
#include "corvane/proto.h"
#include "diag_capture.h"
#include "support/log_mark.h"

using namespace std::chrono_literals;
using corvane::ble::BleTransport;
using corvane::ble::Characteristic;
using corvane::ble::Uuid;
using corvane::ble::sim::LaunchMonitor;
using corvane::ble::sim::SimPeripheral;
using testing_support::DiagCapture;
using testing_support::eventually;
using testing_support::PrivateBus;
using testing_support::StandIn;

namespace {

const std::string kR10Address = "F1:E2:D3:C4:B5:10";
const std::string kR10Id = "00000000-0000-0000-0000-f1e2d3c4b510";
const corvane::Bytes kGarmin{0x01, 0x02};

// `call_limit` bounds every call but Connect; connecting and resolving the services get 5 s.
corvane::ble::bluez::Options options_for(const PrivateBus& bus, std::chrono::milliseconds call_limit = 5s) {
    return {bus.address(), call_limit, 5s, 5s};
}

std::vector<Characteristic> without(const Uuid& gone) {
    auto list = corvane::ble::sim::r10_characteristics();
    std::erase_if(list, [&](const Characteristic& c) { return c.uuid == gone; });
    return list;
}

// A private bus with the stand-in BlueZ on it and one adapter, hci0. The searches and sessions
// run in the rig's group, as do the threads they start (the connection's session, its calls): on
// the way out the group stops and joins them while the clock they wait on still lives; then BlueZ
// stops and the rig waits until no client is left on the bus.
struct Rig {
    PrivateBus bus;
    std::optional<StandIn> bluez;
    std::shared_ptr<SimPeripheral> r10;
    std::shared_ptr<LaunchMonitor> device;
    kestrin::clock::ManualClock clock;
    kestrin::thread::Group threads;

    explicit Rig(bool powered = true) {
        bluez.emplace(bus.address());
        bluez->add_adapter("hci0", powered);
    }
    ~Rig() {
        EXPECT_TRUE(threads.stop().empty());
        bluez.reset();
        if (!bus_stopped) {
            EXPECT_TRUE(eventually([&] { return bus.clients() == 0; }));
        }
    }

    // An R10 with the given characteristics, speaking through a simulated launch monitor.
    void add_r10(std::vector<Characteristic> chars = corvane::ble::sim::r10_characteristics(), bool before_scan = true) {
        r10 = std::make_shared<SimPeripheral>(Uuid{}, std::nullopt, std::move(chars));
        r10->set_value(corvane::ble::battery_level_uuid(), {90});
        device = LaunchMonitor::attach(r10);
        bluez->add_device("hci0", {kR10Address, "Approach R10", {{corvane::ble::GARMIN_COMPANY_ID, kGarmin}}, r10, before_scan});
    }
    void add_other(const std::string& address, std::optional<std::string> name, bool garmin, bool before_scan) {
        std::map<uint16_t, corvane::Bytes> maker;
        if (garmin) maker[corvane::ble::GARMIN_COMPANY_ID] = kGarmin;
        else maker[0x004c] = {0x10};
        auto sim = std::make_shared<SimPeripheral>(Uuid{}, std::nullopt, std::vector<Characteristic>{});
        bluez->add_device("hci0", {address, std::move(name), std::move(maker), sim, before_scan});
    }

    std::shared_ptr<corvane::ble::Central> central(std::chrono::milliseconds limit = 5s) {
        auto c = corvane::ble::bluez::open(options_for(bus, limit));
        EXPECT_TRUE(c) << c.error().message;
        return c ? *c : nullptr;
    }

    void stop_bus() {
        bus_stopped = true;
        bus.stop();
    }
    bool bus_stopped = false;
};

// Runs a search on another thread; once it waits for its scan, moves the clock past the scan.
// The clock moves no further, so the watchdog of a session that starts sees its queries answered.
template <class F>
auto search(Rig& rig, F run, kestrin::clock::Duration scan) {
    std::optional<decltype(run())> result;
    std::atomic<bool> done{false};
    std::thread t([&] {
        const kestrin::thread::Scope scope(rig.threads);
        result.emplace(run());
        done = true;
    });
    EXPECT_TRUE(eventually([&] { return done || rig.clock.sleepers() > 0; }));
    if (!done) rig.clock.advance(scan);
    EXPECT_TRUE(eventually([&] { return done.load(); }));
    t.join();
    return std::move(*result);
}

}  // namespace

// ---- Identifiers and the choice at start -------------------------------------------------------

TEST(BluezDeviceId, AddressInTheLastTwelveDigits) {
    struct Case {
        const char* address;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"F1:E2:D3:C4:B5:A6", "00000000-0000-0000-0000-f1e2d3c4b5a6"},
        {"f1:e2:d3:c4:b5:a6", "00000000-0000-0000-0000-f1e2d3c4b5a6"},
        {"00:00:00:00:00:00", "00000000-0000-0000-0000-000000000000"},
        {"F1-E2-D3-C4-B5-A6", std::nullopt},
        {"F1:E2:D3:C4:B5", std::nullopt},
        {"F1:E2:D3:C4:B5:A6:", std::nullopt},
        {"G1:E2:D3:C4:B5:A6", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        auto id = corvane::ble::bluez::device_id(c.address);
        EXPECT_EQ(id ? std::optional(id->str()) : std::nullopt, c.want);
    }
}

TEST(BluezChoice, BlueZWhenItAnswersElseNoAdapter) {
    struct Case {
        const char* what;
        bool bluez_running;
        bool powered;
        bool bus_exists;
        const char* line_start;
    };
    const Case cases[] = {
        {"no bus", false, false, false, "no BlueZ (no D-Bus bus ("},
        {"a bus without BlueZ", false, false, true, "no BlueZ (BlueZ is not on the bus ("},
        {"BlueZ with its adapter switched off", true, false, true, "using BlueZ"},
        {"BlueZ with a powered adapter", true, true, true, "using BlueZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiagCapture diag;
        PrivateBus bus;
        std::optional<StandIn> bluez;
        if (c.bluez_running) {
            bluez.emplace(bus.address());
            bluez->add_adapter("hci0", c.powered);
        }
        auto options = options_for(bus);
        if (!c.bus_exists) options.bus_address = "unix:path=/nonexistent/kestrin/bus";
        auto central = corvane::ble::bluez::choose_central(options);
        ASSERT_TRUE(central);
        ASSERT_FALSE(diag.lines().empty());
        EXPECT_TRUE(diag.lines()[0].starts_with(c.line_start)) << diag.lines()[0];
        if (std::string_view(c.line_start) == "using BlueZ") {
            EXPECT_EQ(diag.lines()[0], c.line_start);
        }

        EXPECT_EQ(central->adapters().value().size(), c.powered ? 1u : 0u);
        if (!c.powered) {
            // The search ends with the missing adapter at once, before any scan.
            kestrin::clock::ManualClock clock;
            auto transport = BleTransport::connect(central, kR10Id, clock);
            ASSERT_FALSE(transport);
            EXPECT_EQ(transport.error().text(), "no BLE adapter found");
        }
        central.reset();
        bluez.reset();
        EXPECT_TRUE(eventually([&] { return bus.clients() == 0; }));
    }
}

// ---- The search and the set-up of a connection --------------------------------------------------

TEST(BluezSearch, ScanFindsTheR10ByNameAndSkipsOtherGarminDevices) {
    DiagCapture diag;
    Rig rig;
    rig.add_other(testing_support::address_of(0x01), "Kitchen speaker", false, true);
    rig.add_other(testing_support::address_of(0x02), "Forerunner 955", true, false);
    rig.add_other(testing_support::address_of(0x03), std::nullopt, true, false);
    rig.add_r10(corvane::ble::sim::r10_characteristics(), false);
    auto central = rig.central();

    auto result = search(rig, [&] { return BleTransport::auto_connect(central, rig.clock); }, corvane::ble::AUTO_SCAN_TIME);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->identifier(), kR10Id);

    // Discovery ran for LE only and was stopped again; the devices that came with it were listed.
    EXPECT_EQ(rig.bluez->discovery_transport("hci0"), "le");
    EXPECT_FALSE(rig.bluez->discovering("hci0"));
    const std::string id1 = "00000000-0000-0000-0000-f1e2d3c4b501";
    const std::string id2 = "00000000-0000-0000-0000-f1e2d3c4b502";
    const std::string id3 = "00000000-0000-0000-0000-f1e2d3c4b503";
    EXPECT_EQ(diag.lines(), (std::vector<std::string>{
                                "starting BLE scan (10s) …",
                                "scan found 4 peripherals",
                                "  " + id1 + "  <device>",
                                "  " + id2 + "  <device>",
                                "  skipping Garmin device (<device>) – not an R10",
                                "  skipping Garmin device (no name) – not an R10",
                                "  " + kR10Id + "  \"Approach R10\"",
                                "→ matched R10, connecting …",
                            }));
    // Connected, subscribed, and the battery read on the way.
    EXPECT_EQ(rig.bluez->calls("Connect"), 1);
    EXPECT_EQ(rig.bluez->calls("StartNotify"), 2);
    EXPECT_EQ(result->battery_level()->load(), 90);
}

TEST(BluezSearch, SetUpFailuresEndWithTheirError) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> arrange;
        std::string want;  // the error's text, or its start for a time-out
        bool starts_with = false;
        // Of each D-Bus call but Connect. A short one also bounds every call that is answered,
        // so it leaves room for a loaded machine.
        std::chrono::milliseconds limit = 5s;
    };
    const Case cases[] = {
        {"a connect that fails",
         [](Rig& r) {
             r.add_r10();
             r.bluez->fail("Connect", "org.bluez.Error.Failed", "le-connection-abort-by-local");
         },
         "Bluetooth: org.bluez.Error.Failed: le-connection-abort-by-local"},
        {"a missing write characteristic",
         [](Rig& r) { r.add_r10(without(corvane::ble::gfdi_write_uuid())); },
         "characteristic 6A4E2820 not found — is the R10 connected and paired?"},
        {"a missing notify characteristic",
         [](Rig& r) { r.add_r10(without(corvane::ble::gfdi_notify_uuid())); },
         "characteristic 6A4E2810 not found — is the R10 connected and paired?"},
        {"a subscription BlueZ never answers",
         [](Rig& r) {
             r.add_r10();
             r.bluez->hang("StartNotify");
         },
         "Bluetooth: org.freedesktop.DBus.Error.NoReply", true, 1s},
        {"an adapter switched off",
         [](Rig& r) {
             r.add_r10();
             r.bluez->set_powered("hci0", false);
         },
         "no BLE adapter found"},
        {"an R10 that never shows up", [](Rig&) {}, "no Garmin R10 found — pair at OS level first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        c.arrange(rig);
        auto central = rig.central(c.limit);
        auto transport =
            search(rig, [&] { return BleTransport::connect(central, kR10Id, rig.clock); }, corvane::ble::KNOWN_SCAN_TIME);
        ASSERT_FALSE(transport);
        const std::string text = transport.error().text();
        if (c.starts_with) EXPECT_TRUE(text.starts_with(c.want)) << text;
        else EXPECT_EQ(text, c.want);
    }
}

// ---- Whole sessions through the engine --------------------------------------------------------

namespace {

// How many log lines after the mark hold `text`.
size_t logged(const kestrin::test_support::LogMark& mark, std::string_view text) {
    size_t n = 0;
    for (const auto& line : mark.lines()) n += line.find(text) != std::string::npos;
    return n;
}

corvane::proto::Metrics swing(uint32_t id) {
    corvane::proto::Metrics m;
    m.shot_id = id;
    corvane::proto::BallMetrics b;
    b.ball_speed = 60.0f;
    b.launch_angle = 12.34f;
    b.launch_direction = -1.25f;
    b.spin_axis = 3.44f;
    b.total_spin = 3000.0f;
    m.ball_metrics = b;
    return m;
}

// Waits until no write of the client is waiting or under way: the device has the acknowledgement
// of every message it sent, and a battery notification sent after that has reached the engine
// (the session takes it only once the write under way has its answer).
bool settle(Rig& rig) {
    const bool acked = eventually([&] {
        size_t n = 0;
        for (const auto& a : rig.device->acks()) n += a.message == corvane::gfdi::msg::PROTOBUF_MESSAGE;
        return n == rig.device->protobuf_sent();
    });
    rig.device->emit_battery(77);
    return acked && eventually([] { return kestrin::state::lock()->battery == 77; });
}

// run_r10_session on its own thread over the BlueZ central, with the R10 configured by its
// identifier.
class Engine {
public:
    Engine(Rig& rig, std::shared_ptr<corvane::ble::Central> central) : rig_(rig) {
        kestrin::state::set_r10_status(0, "Searching for R10 …");
        kestrin::EngineConfig config;
        config.device = kR10Id;
        kestrin::engine::Options options;
        options.central = std::move(central);
        options.clock = &rig.clock;
        options.stop = stop_.get_token();
        options.alert = [this](kestrin::notify::Alert kind, std::string_view) {
            if (kind == kestrin::notify::Alert::R10Lost) ++lost_alerts;
        };
        auto [tx, rx] = kestrin::link_channel();
        link_ = std::move(rx);
        thread_ = std::thread([this, config, tx = std::move(tx), options] {
            const kestrin::thread::Scope scope(rig_.threads);
            kestrin::engine::run_r10_session(config, tx, options);
            ended_ = true;
        });
    }
    ~Engine() {
        stop_.request_stop();
        EXPECT_TRUE(eventually([&] {
            rig_.clock.advance(1s);
            return ended_.load();
        }));
        thread_.join();
        auto g = kestrin::state::lock();
        g->device.reset();
        g->battery.reset();
    }

    std::vector<kestrin::LinkMessage> messages() {
        while (auto m = link_.try_recv()) received_.push_back(std::move(*m));
        return received_;
    }
    std::vector<bool> readies() {
        std::vector<bool> out;
        for (const auto& m : messages())
            if (auto* r = std::get_if<kestrin::LinkMessage::Ready>(&m.msg)) out.push_back(r->armed);
        return out;
    }
    std::vector<kestrin::LinkMessage::Shot> shots() {
        std::vector<kestrin::LinkMessage::Shot> out;
        for (const auto& m : messages())
            if (auto* s = std::get_if<kestrin::LinkMessage::Shot>(&m.msg)) out.push_back(*s);
        return out;
    }

    std::atomic<int> lost_alerts{0};

private:
    Rig& rig_;
    std::stop_source stop_;
    kestrin::LinkReceiver link_;
    std::vector<kestrin::LinkMessage> received_;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

}  // namespace

TEST(BluezSession, HandshakeAndShotsReachTheEngine) {
    DiagCapture diag;
    Rig rig;
    rig.add_r10();
    Engine engine(rig, rig.central());
    ASSERT_TRUE(eventually([&] { return engine.readies() == std::vector<bool>{true}; }));
    EXPECT_TRUE(rig.device->registered());
    EXPECT_EQ(rig.device->bad_frames(), 0u);
    {
        auto g = kestrin::state::lock();
        EXPECT_EQ(g->device, kR10Id);
        EXPECT_EQ(g->battery, 90);
        EXPECT_EQ(g->r10_status, "Ready – hit away");
    }

    rig.device->emit_shot(swing(7));
    ASSERT_TRUE(eventually([&] { return engine.shots().size() == 1; }));
    EXPECT_EQ(engine.shots()[0].ball, (kestrin::GsBall{134.2, -3.4, 3000, 2995, -180, -1.3, 12.3}));
    // The device saw its shot acknowledged; the battery follows its notifications.
    ASSERT_TRUE(eventually([&] { return !rig.device->acks().empty(); }));
    rig.device->emit_battery(64);
    ASSERT_TRUE(eventually([] { return kestrin::state::lock()->battery == 64; }));
    // Register writes went with response, data writes without.
    EXPECT_GE(rig.bluez->calls("WriteValue"), 2);
    for (const auto& w : rig.r10->writes())
        EXPECT_EQ(w.type, w.uuid == corvane::ble::gfdi_notify_uuid() ? corvane::ble::WriteType::WithResponse
                                                                     : corvane::ble::WriteType::WithoutResponse);
    EXPECT_TRUE(diag.lines().empty()) << diag.lines()[0];
}

TEST(BluezSession, LinkLossesEndTheSessionAndTheEngineTriesAgain) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> lose;
        const char* next_search;  // how the search after the pause ends
    };
    const Case cases[] = {
        {"the device goes away", [](Rig& r) { r.bluez->remove_device(kR10Address); },
         "No R10 connected: no Garmin R10 found — pair at OS level first"},
        {"the adapter goes away", [](Rig& r) { r.bluez->remove_adapter("hci0"); },
         "No R10 connected: no BLE adapter found"},
        {"the adapter is switched off", [](Rig& r) { r.bluez->set_powered("hci0", false); },
         "No R10 connected: no BLE adapter found"},
        {"BlueZ stops", [](Rig& r) { r.bluez.reset(); },
         "No R10 connected: Bluetooth: org.freedesktop.DBus.Error.ServiceUnknown"},
        {"the bus goes away", [](Rig& r) { r.stop_bus(); },
         "No R10 connected: Bluetooth: the D-Bus connection is lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiagCapture diag;
        const kestrin::test_support::LogMark mark("bluez link loss");
        Rig rig;
        rig.add_r10();
        Engine engine(rig, rig.central());
        ASSERT_TRUE(eventually([&] { return engine.readies() == std::vector<bool>{true}; }));
        ASSERT_TRUE(settle(rig));

        c.lose(rig);
        ASSERT_TRUE(eventually([&] {
            return kestrin::state::lock()->r10_status == "Connection lost – reconnecting …" && engine.lost_alerts == 1;
        }));
        EXPECT_EQ(diag.lines(), std::vector<std::string>{"R10 disconnected (reported by macOS)"});
        EXPECT_EQ(logged(mark, "Bluetooth error: transport error: BLE background thread exited"), 1u);
        EXPECT_EQ(engine.readies(), (std::vector<bool>{true, false}));
        EXPECT_FALSE(kestrin::state::lock()->device);

        // After the pause the engine searches again, and the search ends with what is left.
        EXPECT_TRUE(eventually([&] {
            rig.clock.advance(1s);
            return logged(mark, c.next_search) > 0;
        }));
    }
}
