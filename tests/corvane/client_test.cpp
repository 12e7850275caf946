/*
 * Runs the client against a simulated launch monitor over the real BLE transport, with a clock
 * that moves when a test advances it. SetUp calls start(), which wires the simulated peripheral to
 * the transport and writes the registration request; handshake() then takes the five opening
 * events. Tests follow with drain(), which polls until the client falls quiet, so that later
 * counts start from a settled state. After that they make the device emit something and poll for
 * the result. The transport works on a background thread, so results are awaited through
 * eventually() rather than read at once.
 */
#include "corvane/client/client.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/clock/clock.h"
#include "corvane/ble/ble.h"
#include "corvane/ble/sim/launch_monitor.h"
#include "corvane/ble/sim/sim.h"
#include "corvane/multilink.h"
#include "diag_capture.h"

using namespace std::chrono_literals;
using namespace corvane;
using client::Client;
using client::Event;
using client::HandshakeState;
using kestrin::clock::ManualClock;
using testing_support::DiagCapture;
using testing_support::eventually;

namespace {

const ble::Uuid kId = *ble::Uuid::parse("c0ffee00-1234-4abc-8def-00112233aabb");

// A swing as the device measures it; no id when `id` is empty.
proto::Metrics shot(std::optional<uint32_t> id, float speed) {
    // Total spin 3000 at an axis of 10 degrees is what the spin checks rest on: 3000 * cos(10°) =
    // 2954.4 back spin and 3000 * sin(10°) = 520.9 side spin.
    proto::Metrics m;
    m.shot_id = id;
    proto::BallMetrics ball;
    ball.ball_speed = speed;
    ball.launch_angle = 12.5f;
    ball.total_spin = 3000.0f;
    ball.spin_axis = 10.0f;
    m.ball_metrics = ball;
    return m;
}

// The client over a real BLE transport whose peripheral is a simulated launch monitor.
class ClientTest : public ::testing::Test {
public:
    void SetUp() override { start({}); }

    // Can run a second time in one test, after TearDown(), if given another id: central, adapter
    // and clock stay, while peripheral, device and client are replaced.
    void start(ble::sim::LaunchMonitor::Options options, ble::Uuid id = kId) {
        // TearDown() disconnects whatever id is stored here, so it has to follow the peripheral in
        // use.
        this->id = id;
        peripheral = ble::sim::make_r10(id);
        peripheral->set_value(ble::battery_level_uuid(), {90});
        device = ble::sim::LaunchMonitor::attach(peripheral, options);
        // The peripheral must be complete and on the adapter before connect() looks for its id.
        adapter->add(peripheral);
        auto t = ble::BleTransport::connect(central, id.str(), clock);
        ASSERT_TRUE(t.has_value()) << t.error().text();
        client = std::make_unique<Client>(std::make_unique<ble::BleTransport>(std::move(*t)), clock);
        // The fixture sends the registration itself; the handshake then proceeds from the device's
        // answer as the client is polled.
        ASSERT_TRUE(client->transport().write_register(multilink::REGISTRATION_REQUEST).has_value());
    }

    void TearDown() override {
        // The client owns the transport, so dropping it first lets the transport's background work
        // end.
        client.reset();
        bool over = eventually([&] {
            // The disconnect is emitted and the clock moved on every round, because a single event
            // could come before the background thread listens for it. Zero open streams could also
            // mean that the thread has not got that far yet; the notification request count rules
            // that out.
            adapter->emit({ble::AdapterEvent::Kind::PeripheralDisconnected, id});
            clock.advance(1s);
            return peripheral->notification_requests() > 0 && peripheral->open_streams() == 0 &&
                   adapter->open_streams() == 0;
        });
        EXPECT_TRUE(over);
    }

    // Polls until `want` events have come (or nothing more comes), returning the events.
    std::vector<Event> poll_events(size_t want) {
        std::vector<Event> got;
        // The outcome of the wait is ignored: on a timeout the list is just shorter, so callers
        // must assert its size before they index it.
        eventually([&] {
            auto r = client->poll();
            if (!r) {
                // An error does not end the wait. It is kept in `errors`, where a test has to look
                // for it.
                errors.push_back(r.error());
                return false;
            }
            if (*r) got.push_back(std::move(**r));
            return got.size() >= want;
        });
        return got;
    }

    // Polls until the client has no more work for a while.
    void drain() {
        // Counts empty polls in a row. An event or an error sets it back to 0, and 20 of them with
        // a 1 ms sleep each give the background thread about 20 ms to deliver something more.
        int quiet = 0;
        eventually([&] {
            auto r = client->poll();
            if (!r) errors.push_back(r.error());
            quiet = (r && !*r) ? quiet + 1 : 0;
            // Events met here are kept in `events`, apart from those poll_events() returns, so a
            // test can check that nothing unexpected came.
            if (r && *r) events.push_back(std::move(**r));
            if (quiet > 0) std::this_thread::sleep_for(1ms);
            return quiet >= 20;
        });
    }

    // The order is part of the contract: registered, handshake complete, subscribe result, wake-up
    // result, ready. A failed ASSERT here leaves this helper but not the calling test.
    void handshake() {
        auto got = poll_events(5);
        ASSERT_EQ(got.size(), 5u);
        EXPECT_EQ(std::get<Event::Registered>(got[0].kind).handle, 0x22);
        EXPECT_TRUE(std::holds_alternative<Event::HandshakeComplete>(got[1].kind));
        EXPECT_TRUE(std::get<Event::SubscribeResult>(got[2].kind).accepted);
        EXPECT_EQ(std::get<Event::WakeUpResult>(got[3].kind).status, 1);
        EXPECT_TRUE(std::holds_alternative<Event::Ready>(got[4].kind));
        EXPECT_EQ(client->handshake(), HandshakeState::Running);
        EXPECT_TRUE(errors.empty());
    }

    // Leaves out the registration request, which goes to the notify characteristic.
    std::vector<Bytes> data_writes() const {
        std::vector<Bytes> out;
        for (const auto& w : peripheral->writes())
            if (w.uuid == ble::gfdi_write_uuid()) out.push_back(w.value);
        return out;
    }

    // The subscribe request travels under the same message id, so the wake-ups are told apart by
    // comparing the protobuf bytes behind the fragment header.
    size_t wake_ups_sent() const {
        size_t n = 0;
        for (const auto& f : device->frames())
            if (f.message_id == gfdi::msg::PROTOBUF_REQUEST) {
                auto frag = gfdi::parse_frag_header(f.payload);
                if (frag && frag->data == proto::build_wake_up_request()) ++n;
            }
        return n;
    }

    ManualClock clock;
    // Its constructor clears earlier lines, so a test can compare the whole list.
    DiagCapture diag;
    ble::Uuid id = kId;
    std::shared_ptr<ble::sim::SimCentral> central = std::make_shared<ble::sim::SimCentral>();
    std::shared_ptr<ble::sim::SimAdapter> adapter = central->add_adapter();
    std::shared_ptr<ble::sim::SimPeripheral> peripheral;
    std::shared_ptr<ble::sim::LaunchMonitor> device;
    std::unique_ptr<Client> client;
    std::vector<Event> events;
    std::vector<error::Error> errors;
};

}  // namespace

TEST_F(ClientTest, HandshakeFromRegistrationToReadyWithTheExactWrites) {
    handshake();
    // Lets the closing acknowledgements go out before the writes are examined.
    drain();

    // Registration request on the notify characteristic, with response.
    auto writes = peripheral->writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0].uuid, ble::gfdi_notify_uuid());
    EXPECT_EQ(writes[0].type, ble::WriteType::WithResponse);
    EXPECT_EQ(writes[0].value, Bytes(multilink::REGISTRATION_REQUEST.begin(), multilink::REGISTRATION_REQUEST.end()));

    // Every data write: at most 20 bytes, behind the handle, without response.
    auto data = data_writes();
    for (const auto& w : writes) {
        if (w.uuid == ble::gfdi_write_uuid()) {
            EXPECT_EQ(w.type, ble::WriteType::WithoutResponse);
        }
    }
    for (const auto& d : data) {
        EXPECT_LE(d.size(), 20u);
        EXPECT_EQ(d[0], 0x22);
    }
    // The stream the client wrote is exactly its frames, wrapped, in handshake order.
    Bytes stream, expected;
    // Dropping the handle byte from each write and joining the rest removes the chunk borders, so
    // whole frames can be compared.
    for (const auto& d : data) stream.insert(stream.end(), d.begin() + 1, d.end());
    // The requests are numbered 1 and 2 in sending order. The two equal acknowledgements at the
    // end answer two protobuf messages from the device.
    for (const Bytes& frame : {gfdi::build_device_info_response(), gfdi::build_ack(gfdi::msg::CAPABILITIES, 0),
                               gfdi::build_host_capabilities(),
                               gfdi::build_protobuf_request(1, proto::build_subscribe_request()),
                               gfdi::build_protobuf_request(2, proto::build_wake_up_request()),
                               gfdi::build_ack(gfdi::msg::PROTOBUF_MESSAGE, 0),
                               gfdi::build_ack(gfdi::msg::PROTOBUF_MESSAGE, 0)}) {
        Bytes w = gfdi::wrap_cobs(frame);
        expected.insert(expected.end(), w.begin(), w.end());
    }
    EXPECT_EQ(stream, expected);
    EXPECT_EQ(device->bad_frames(), 0u);

    // The 29-byte subscribe request (32 wrapped) went out as 20 + 14 bytes.
    const Bytes subscribe = gfdi::wrap_cobs(gfdi::build_protobuf_request(1, proto::build_subscribe_request()));
    ASSERT_EQ(subscribe.size(), 32u);
    Bytes first{0x22}, second{0x22};
    // One of the 20 bytes is the handle, which leaves 19 for the stream; the other 13 follow
    // behind a handle of their own.
    first.insert(first.end(), subscribe.begin(), subscribe.begin() + 19);
    second.insert(second.end(), subscribe.begin() + 19, subscribe.end());
    const std::vector<Bytes> pair{first, second};
    // Searching for the pair also proves that no other write came between the halves.
    auto at = std::search(data.begin(), data.end(), pair.begin(), pair.end());
    EXPECT_NE(at, data.end());
    // The acknowledgement of 5050 (12 bytes wrapped) as one write of 13.
    Bytes ack{0x22};
    const Bytes ack_wrapped = gfdi::wrap_cobs(gfdi::build_ack(gfdi::msg::CAPABILITIES, 0));
    ack.insert(ack.end(), ack_wrapped.begin(), ack_wrapped.end());
    EXPECT_EQ(ack.size(), 13u);
    EXPECT_NE(std::find(data.begin(), data.end(), ack), data.end());
}

TEST_F(ClientTest, ShotsAreReportedOnceAndEveryOneIsAcknowledged) {
    handshake();
    drain();
    // The handshake has already caused acknowledgements, so later checks count from here.
    const size_t acks_before = device->acks().size();

    device->emit_shot(shot(7, 60.5f));
    auto got = poll_events(1);
    ASSERT_EQ(got.size(), 1u);
    const auto& values = std::get<Event::Shot>(got[0].kind).values;
    EXPECT_EQ(values.shot_id, 7u);
    ASSERT_TRUE(values.ball.has_value());
    EXPECT_FLOAT_EQ(values.ball->ball_speed, 60.5f);
    EXPECT_NEAR(values.ball->back_spin, 2954.4, 0.1);
    EXPECT_NEAR(values.ball->side_spin, 520.9, 0.1);

    // The same id again within 60 s: acknowledged, not reported.
    clock.advance(59s);
    device->emit_shot(shot(7, 60.5f));
    drain();
    EXPECT_TRUE(events.empty());
    // Two more: one for the first shot and one for the repeat.
    EXPECT_TRUE(eventually([&] { return device->acks().size() == acks_before + 2; }));

    // 60 s after the first it counts as a new shot.
    clock.advance(1s);
    device->emit_shot(shot(7, 61.0f));
    got = poll_events(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FLOAT_EQ(std::get<Event::Shot>(got[0].kind).values.ball->ball_speed, 61.0f);
}

TEST_F(ClientTest, ShotsWithoutAnIdAreNeverDroppedAsRepeats) {
    handshake();
    drain();
    device->emit_shot(shot(std::nullopt, 50.0f));
    // No time passes between the two, so an id-based filter that treated a missing id as a value
    // would swallow this one.
    device->emit_shot(shot(std::nullopt, 52.0f));
    auto got = poll_events(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FLOAT_EQ(std::get<Event::Shot>(got[0].kind).values.ball->ball_speed, 50.0f);
    EXPECT_FLOAT_EQ(std::get<Event::Shot>(got[1].kind).values.ball->ball_speed, 52.0f);
}

TEST_F(ClientTest, AnErroredDeviceIsWokenOnceTenSecondsLater) {
    handshake();
    drain();
    device->emit_state(5);
    auto got = poll_events(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::get<Event::StateChanged>(got[0].kind).state, 5);
    // Taken after the error state was reported; the handshake's own wake-up is already included.
    const size_t before = wake_ups_sent();

    // A tenth of a second short of the limit; drain() gives the client polls in which it could act
    // too early.
    clock.advance(9900ms);
    drain();
    EXPECT_EQ(wake_ups_sent(), before);
    EXPECT_FALSE(diag.contains(std::string(client::REARM_LINE)));

    clock.advance(100ms);
    drain();
    EXPECT_TRUE(eventually([&] { return wake_ups_sent() == before + 1; }));
    // Comparing the whole list shows that the line was written exactly once.
    EXPECT_EQ(diag.lines(), std::vector<std::string>{std::string(client::REARM_LINE)});
    clock.advance(30s);
    drain();
    EXPECT_EQ(wake_ups_sent(), before + 1);
}

TEST_F(ClientTest, RepeatedStateIsAcknowledgedWithoutEventAndStandbyWakesTheDevice) {
    handshake();
    drain();
    const size_t acks_before = device->acks().size();
    const size_t wakes_before = wake_ups_sent();
    device->emit_state(2);  // already ready
    device->emit_state(0);  // standby
    // If the repeated state 2 produced an event, it would arrive first and fail the check for
    // state 0.
    auto got = poll_events(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::get<Event::StateChanged>(got[0].kind).state, 0);
    drain();
    // At least two, since the device's answer to the wake-up may have been acknowledged by now as
    // well.
    EXPECT_TRUE(eventually([&] { return device->acks().size() >= acks_before + 2; }));
    EXPECT_EQ(wake_ups_sent(), wakes_before + 1);
    // The device answers that wake-up: result, then ready on the next call.
    drain();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(std::get<Event::WakeUpResult>(events[0].kind).status, 1);
    EXPECT_TRUE(std::holds_alternative<Event::Ready>(events[1].kind));
}

TEST_F(ClientTest, RefusedRegistrationLeavesTheClientUnregistered) {
    // SetUp() has already connected a device that accepts registration. It is taken down first,
    // and the new one gets a different id on the same adapter.
    TearDown();
    ble::Uuid other = kId;
    other.bytes[15] ^= 0xff;
    start({.registration_status = 3}, other);
    eventually([&] {
        auto r = client->poll();
        if (!r) errors.push_back(r.error());
        return !errors.empty();
    });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message(), "MultiLink registration failed: status 3");
    EXPECT_EQ(client->handshake(), HandshakeState::Unregistered);
}

TEST_F(ClientTest, LostConnectionIsATransportError) {
    handshake();
    adapter->emit({ble::AdapterEvent::Kind::PeripheralDisconnected, kId});
    // Events still waiting are thrown away here; the loop ends at the first error.
    eventually([&] {
        auto r = client->poll();
        if (!r) errors.push_back(r.error());
        return !errors.empty();
    });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message(), "transport error: BLE background thread exited");
}

TEST_F(ClientTest, StateWithErrorReportsTheChangeFirstAndTheErrorOnTheNextCall) {
    handshake();
    drain();
    proto::Error tilted;
    tilted.code = 3;
    tilted.severity = 2;
    device->emit_state(3, tilted);
    // One device message yields two events, and each poll hands out at most one, so the error has
    // to wait for the following call.
    auto got = poll_events(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::get<Event::StateChanged>(got[0].kind).state, 3);
    EXPECT_EQ(std::get<Event::DeviceError>(got[1].kind).error.code, 3);
    // The same state again with an error: the error at once.
    device->emit_state(3, tilted);
    got = poll_events(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::get<Event::DeviceError>(got[0].kind).error.severity, 2);
}
