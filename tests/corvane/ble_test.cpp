/*
 * Drives the Bluetooth transport against simulated peripherals, from scan and connect through
 * reads and writes to the ways a session ends. A session works on its own thread and takes its
 * time from a manual clock, so a test first waits until the awaited sleep or query has begun and
 * only then moves the clock. Results are awaited by polling, and order is shown by sending a
 * marker notification behind the event in question: once the marker can be read, what came before
 * it has been dealt with. The log capture is checked as closely as the return values.
 */
#include "corvane/ble/ble.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <future>

#include "core/clock/clock.h"
#include "corvane/ble/sim/sim.h"
#include "diag_capture.h"

using namespace std::chrono_literals;
using namespace corvane::ble;
using corvane::ble::sim::Behaviour;
using corvane::ble::sim::SimAdapter;
using corvane::ble::sim::SimCentral;
using corvane::ble::sim::SimPeripheral;
using corvane::client::IoError;
using kestrin::clock::ManualClock;
using testing_support::DiagCapture;
using testing_support::eventually;

namespace {

// For well-formed literals only: the parse result is dereferenced without a test.
Uuid uuid(const char* text) { return *Uuid::parse(text); }

const Uuid kR10 = uuid("c0ffee00-1234-4abc-8def-00112233aabb");

// Name and maker are set independently, so a device can have either, both or neither. It always
// gets the characteristics of an R10, so a search can turn it down only for what it advertises.
std::shared_ptr<SimPeripheral> device(const Uuid& id, std::optional<std::string> name, bool garmin) {
    AdvertisedProperties adv;
    adv.local_name = std::move(name);
    if (garmin) adv.manufacturer_data[GARMIN_COMPANY_ID] = {0x10};
    return std::make_shared<SimPeripheral>(id, adv, sim::r10_characteristics());
}

// Holds the clock, the log capture and the simulated radio that the sessions use. Peripherals go
// in through add, because TearDown ends sessions only for those in its list.
class BleTest : public ::testing::Test {
public:
    void SetUp() override { r10->set_value(battery_level_uuid(), {87}); }

    void TearDown() override {
        // Every session must be over before the clock it reads goes away. A session may still be
        // starting, so the disconnect report is repeated until every one has ended.
        bool over = eventually([&] {
            for (auto& p : peripherals_) adapter->emit({AdapterEvent::Kind::PeripheralDisconnected, p->id()});
            // Lets waits that only the clock can end run out, such as the one for a hanging
            // disconnect.
            clock.advance(1s);
            for (auto& p : peripherals_) {
                auto subs = p->subscriptions();
                bool started = std::find(subs.begin(), subs.end(), gfdi_notify_uuid()) != subs.end();
                // Open streams alone would miss a session that has subscribed but not yet asked
                // for its notification stream, so that state counts as still running.
                if (p->open_streams() || (started && p->notification_requests() == 0)) return false;
            }
            return adapter->open_streams() == 0;
        });
        EXPECT_TRUE(over);
    }

    // With seen_before_scan false, a connect by identifier finds the peripheral only after a scan.
    // The list takes its copy first, since p is moved into the adapter afterwards.
    void add(std::shared_ptr<SimPeripheral> p, bool seen_before_scan = true) {
        peripherals_.push_back(p);
        adapter->add(std::move(p), seen_before_scan);
    }

    // Runs `auto_connect` while moving the clock over its scan.
    std::expected<BleTransport, BleError> auto_connect() {
        auto f = std::async(std::launch::async, [&] { return BleTransport::auto_connect(central, clock); });
        // The clock may move only once the scan sleeps on it; an earlier advance would be spent
        // before the scan began and get() would wait on. A finished call also ends this wait,
        // since a search can fail without sleeping.
        EXPECT_TRUE(eventually([&] { return clock.sleepers() > 0 || f.wait_for(0s) == std::future_status::ready; }));
        clock.advance(AUTO_SCAN_TIME);
        return f.get();
    }

    // Connects to the R10 and waits for the first watchdog tick to be over: moving the clock on
    // while that tick still waits for the link's answer would time the answer out. The session
    // does one thing at a time, so a notification sent once the tick has asked is forwarded only
    // after the tick has its answer. The clock has not moved since the start, so the notification
    // leaves the silence the watchdog measures as it was.
    BleTransport connect_r10() {
        // Added as already seen, so the connect needs no scan and can run on this thread without
        // anyone moving the clock.
        add(r10);
        auto t = BleTransport::connect(central, r10->id().str(), clock);
        EXPECT_TRUE(t.has_value()) << t.error().text();
        EXPECT_TRUE(eventually([&] { return r10->connected_queries() >= 1; }));
        r10->notify(gfdi_notify_uuid(), {0xF0});
        // Reading the marker also takes it out of the queue, so a test starts with nothing
        // waiting.
        EXPECT_TRUE(eventually([&] {
            Bytes buf(4);
            auto n = t->read(buf);
            return n && *n == 1 && buf[0] == 0xF0;
        }));
        return std::move(*t);
    }

    ManualClock clock;
    DiagCapture diag;
    std::shared_ptr<SimCentral> central = std::make_shared<SimCentral>();
    std::shared_ptr<SimAdapter> adapter = central->add_adapter();
    std::shared_ptr<SimPeripheral> r10 = sim::make_r10(kR10);

private:
    std::vector<std::shared_ptr<SimPeripheral>> peripherals_;
};

// The buffer is cut to the bytes read, so comparing the result checks the length too. Errors pass
// through unchanged, which lets callers tell an empty queue from an ended session.
std::expected<Bytes, IoError> read_one(BleTransport& t, size_t size = 512) {
    Bytes buf(size);
    auto n = t.read(buf);
    if (!n) return std::unexpected(n.error());
    buf.resize(*n);
    return buf;
}

// True only for the error of an ended session; an empty queue on a live one gives WouldBlock and
// so false. A waiting notification is consumed and also gives false, so polling this drains the
// queue first.
bool session_gone(BleTransport& t) {
    auto r = read_one(t);
    return !r && r.error().kind == IoError::Kind::BrokenPipe && r.error().message == "BLE background thread exited";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Texts

TEST(BleTexts, ErrorTexts) {
    struct Case {
        BleError error;
        std::string text;
    } cases[] = {
        {{BleError::Kind::NoAdapter, {}}, "no BLE adapter found"},
        {{BleError::Kind::NoR10Found, {}}, "no Garmin R10 found \u2014 pair at OS level first"},
        {{BleError::Kind::CharacteristicNotFound, "6A4E2820"},
         "characteristic 6A4E2820 not found \u2014 is the R10 connected and paired?"},
        {{BleError::Kind::Runtime, "Resource temporarily unavailable"}, "runtime error: Resource temporarily unavailable"},
        {{BleError::Kind::Io, "closed"}, "I/O error: closed"},
        {{BleError::Kind::Library, "adapter powered off"}, "Bluetooth: adapter powered off"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

TEST(BleTexts, ScanAndSkipLinesNeverShowOtherDevicesNames) {
    const std::string id = "c0ffee00-1234-4abc-8def-00112233aabb";
    EXPECT_EQ(scan_line(id, "Approach R10"), "  " + id + "  \"Approach R10\"");
    // Only the exact spelling is shown: another letter case or one trailing space is enough to
    // hide the name. An empty name gives no scan line at all, while the skip line treats an empty
    // and an absent name alike.
    EXPECT_EQ(scan_line(id, "Anna's iPhone"), "  " + id + "  <device>");
    EXPECT_EQ(scan_line(id, "approach r10"), "  " + id + "  <device>");
    EXPECT_EQ(scan_line(id, "Approach R10 "), "  " + id + "  <device>");
    EXPECT_EQ(scan_line(id, ""), std::nullopt);

    EXPECT_EQ(garmin_skip_line(std::nullopt), "  skipping Garmin device (no name) \u2013 not an R10");
    EXPECT_EQ(garmin_skip_line(""), "  skipping Garmin device (no name) \u2013 not an R10");
    EXPECT_EQ(garmin_skip_line("Forerunner 265"), "  skipping Garmin device (<device>) \u2013 not an R10");
    EXPECT_EQ(garmin_skip_line("Approach R10"), "  skipping Garmin device (\"Approach R10\") \u2013 not an R10");
}

TEST(BleTexts, UuidForms) {
    EXPECT_EQ(battery_level_uuid().str(), "00002a19-0000-1000-8000-00805f9b34fb");
    EXPECT_EQ(gfdi_notify_uuid(), uuid("6A4E2810-667B-11E3-949A-0800200C9A66"));
    // The last group is one digit short here; in the next text the length is right but an x stands
    // where the first hyphen belongs.
    EXPECT_EQ(Uuid::parse("6a4e2810-667b-11e3-949a-0800200c9a6"), std::nullopt);
    EXPECT_EQ(Uuid::parse("6a4e2810x667b-11e3-949a-0800200c9a66"), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Finding and connecting

TEST_F(BleTest, AutoConnectTakesTheR10AndSkipsOtherDevicesOfTheMaker) {
    const Uuid phone = uuid("00000000-0000-4000-8000-000000000001");
    const Uuid watch = uuid("00000000-0000-4000-8000-000000000002");
    const Uuid nameless = uuid("00000000-0000-4000-8000-000000000003");
    const Uuid lower = uuid("00000000-0000-4000-8000-000000000004");
    add(device(phone, "Anna's iPhone", false));
    add(device(watch, "Forerunner 265", true));
    add(device(nameless, std::nullopt, true));
    add(device(lower, "approach r10", false));
    add(r10);
    auto second = sim::make_r10(uuid("00000000-0000-4000-8000-000000000005"));
    add(second);

    auto t = auto_connect();
    ASSERT_TRUE(t.has_value()) << t.error().text();
    EXPECT_EQ(t->identifier(), kR10.str());
    EXPECT_EQ(t->battery_level()->load(), 87);
    EXPECT_EQ(second->connects(), 0);
    // The phone and the lower-case device carry no Garmin data, so they are listed without a skip
    // line. The nameless one has no line of its own but is still skipped as Garmin. The second R10
    // is counted among the 6, yet the log ends at the first match, before its turn.
    EXPECT_EQ(diag.lines(), (std::vector<std::string>{
                                "starting BLE scan (10s) \u2026",
                                "scan found 6 peripherals",
                                "  " + phone.str() + "  <device>",
                                "  " + watch.str() + "  <device>",
                                "  skipping Garmin device (<device>) \u2013 not an R10",
                                "  skipping Garmin device (no name) \u2013 not an R10",
                                "  " + lower.str() + "  <device>",
                                "  " + kR10.str() + "  \"Approach R10\"",
                                "\u2192 matched R10, connecting \u2026",
                            }));
}

TEST_F(BleTest, AutoConnectWithNothingAround) {
    auto t = auto_connect();
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error().kind, BleError::Kind::NoR10Found);
    EXPECT_TRUE(diag.contains("scan found 0 peripherals"));
}

TEST_F(BleTest, NoAdapter) {
    auto bare = std::make_shared<SimCentral>();
    // Called on this thread: with no adapter the call returns before it waits on the clock, which
    // nobody would move here.
    auto t = BleTransport::auto_connect(bare, clock);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error().text(), "no BLE adapter found");
    EXPECT_EQ(platform_central()->adapters()->size(), 0u);
}

TEST_F(BleTest, FailedConnectEndsTheSearchWithoutTryingTheNextR10) {
    r10->set_connect_behaviour(Behaviour::fail("connection refused"));
    auto second = sim::make_r10(uuid("00000000-0000-4000-8000-000000000005"));
    add(r10);
    add(second);
    auto t = auto_connect();
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error().kind, BleError::Kind::Library);
    EXPECT_EQ(t.error().text(), "Bluetooth: connection refused");
    EXPECT_EQ(second->connects(), 0);
}

TEST_F(BleTest, ConnectByStoredIdentifierIgnoresLetterCaseAndScansWhenNotSeen) {
    add(r10, /*seen_before_scan=*/false);
    std::string upper = kR10.str();
    // toupper is undefined for negative values, hence the cast to unsigned char first.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto f = std::async(std::launch::async, [&] { return BleTransport::connect(central, upper, clock); });
    // A sleeper shows that the call has gone over to scanning, since the identifier was not known
    // beforehand.
    ASSERT_TRUE(eventually([&] { return clock.sleepers() > 0; }));
    clock.advance(KNOWN_SCAN_TIME);
    auto t = f.get();
    ASSERT_TRUE(t.has_value()) << t.error().text();
    EXPECT_EQ(t->identifier(), kR10.str());
    EXPECT_EQ(adapter->scans(), 1);
    // Unlike the automatic search, the scan for a stored identifier writes nothing to the log.
    EXPECT_TRUE(diag.lines().empty());
}

TEST_F(BleTest, ConnectToAnIdentifierNeverSeen) {
    add(r10);
    // The known R10 does not match, so the call falls back to a scan and can report the failure
    // only after the scan time has passed.
    auto f = std::async(std::launch::async,
                        [&] { return BleTransport::connect(central, "00000000-0000-4000-8000-0000000000ff", clock); });
    ASSERT_TRUE(eventually([&] { return clock.sleepers() > 0; }));
    clock.advance(KNOWN_SCAN_TIME);
    auto t = f.get();
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error().kind, BleError::Kind::NoR10Found);
    EXPECT_EQ(r10->connects(), 0);
}

TEST_F(BleTest, MissingCharacteristicIsNamed) {
    const Uuid service = uuid("6a4e2800-667b-11e3-949a-0800200c9a66");
    const Characteristic notify{gfdi_notify_uuid(), service, kNotify};
    const Characteristic write{gfdi_write_uuid(), service, kWriteWithoutResponse};
    struct Case {
        std::vector<Characteristic> chars;
        // With both characteristics absent, the notify one is the one named.
        std::string missing;
    } cases[] = {{{write}, "6A4E2810"}, {{notify}, "6A4E2820"}, {{}, "6A4E2810"}};
    int n = 0;
    for (const auto& c : cases) {
        Uuid id = uuid("00000000-0000-4000-8000-000000000010");
        // The cases share one adapter, so each needs an identifier of its own; otherwise the
        // connect could find the peripheral of an earlier case.
        id.bytes[15] = static_cast<uint8_t>(n++);
        AdvertisedProperties adv;
        adv.local_name = std::string(R10_NAME);
        auto p = std::make_shared<SimPeripheral>(id, adv, c.chars);
        add(p);
        auto t = BleTransport::connect(central, id.str(), clock);
        ASSERT_FALSE(t.has_value());
        EXPECT_EQ(t.error().kind, BleError::Kind::CharacteristicNotFound);
        EXPECT_EQ(t.error().detail, c.missing);
        EXPECT_EQ(p->disconnects(), 0);
    }
}

TEST_F(BleTest, BatteryReadingAtSetUp) {
    // A level above 100 is clamped, so 150 becomes 100, while 0 is kept as a real reading. 255
    // means that no level is known: the value is empty, the read fails, or the characteristic is
    // not there, as in the last case, where the stored 50 is never seen. None of these makes the
    // connect fail.
    struct Case {
        std::optional<Bytes> value;  // nothing: the read fails
        bool with_battery;
        uint8_t level;
    } cases[] = {
        {Bytes{150}, true, 100}, {Bytes{0}, true, 0}, {Bytes{}, true, 255},
        {std::nullopt, true, 255}, {Bytes{50}, false, 255},
    };
    int n = 0;
    for (const auto& c : cases) {
        Uuid id = kR10;
        id.bytes[0] = static_cast<uint8_t>(0x10 + n++);
        AdvertisedProperties adv;
        adv.local_name = std::string(R10_NAME);
        auto p = std::make_shared<SimPeripheral>(id, adv, sim::r10_characteristics(c.with_battery));
        if (c.value) p->set_value(battery_level_uuid(), *c.value);
        else p->set_read_behaviour(battery_level_uuid(), Behaviour::fail("read not permitted"));
        add(p);
        auto t = BleTransport::connect(central, id.str(), clock);
        ASSERT_TRUE(t.has_value()) << t.error().text();
        EXPECT_EQ(t->battery_level()->load(), c.level) << n;
    }
}

// ---------------------------------------------------------------------------------------------
// Transport operations

TEST_F(BleTest, ReadsCutLongNotificationsAndSayWhenNothingWaits) {
    auto t = connect_r10();
    // Nothing waits on a live session, so the error is WouldBlock and not the broken pipe of an
    // ended one.
    auto empty = read_one(t);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().kind, IoError::Kind::WouldBlock);

    Bytes twenty(20);
    for (size_t i = 0; i < twenty.size(); ++i) twenty[i] = static_cast<uint8_t>(i + 1);
    // The first read has room for 4 of these 20 bytes. The other 16 are discarded with it, not
    // kept for the next read, which must return the 0xAA of the second notification.
    r10->notify(gfdi_notify_uuid(), twenty);
    r10->notify(gfdi_notify_uuid(), {0xAA});
    ASSERT_TRUE(eventually([&] {
        Bytes buf(4);
        auto n = t.read(buf);
        if (!n) return false;
        EXPECT_EQ(*n, 4u);
        EXPECT_EQ(buf, (Bytes{1, 2, 3, 4}));
        return true;
    }));
    Bytes next;
    ASSERT_TRUE(eventually([&] {
        auto r = read_one(t);
        if (r) next = *r;
        return r.has_value();
    }));
    EXPECT_EQ(next, Bytes{0xAA});
}

// The pause between empty reads ends the moment a notification is handed over, so a shot is read
// at once rather than after the pause.
TEST_F(BleTest, APauseBetweenReadsEndsWhenANotificationArrives) {
    auto t = connect_r10();
    t.wait_readable(1ms);  // nothing comes: the pause runs out
    EXPECT_FALSE(read_one(t).has_value());
    // A wait far longer than any test ends with the notification (a missed wake-up would hang
    // here until the test's time limit).
    auto waiting = std::async(std::launch::async, [&] { t.wait_readable(std::chrono::hours(1)); });
    // This may land before or after the other thread has begun to wait; get() returns only if the
    // wait ends in both orders.
    r10->notify(gfdi_notify_uuid(), {0x22, 0x01});
    waiting.get();
    const auto note = read_one(t);
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(*note, (Bytes{0x22, 0x01}));
}

TEST_F(BleTest, WritesGoToTheirCharacteristicsInOrder) {
    auto t = connect_r10();
    ASSERT_TRUE(t.write_register(Bytes{0, 0, 1}).has_value());
    ASSERT_TRUE(t.write(Bytes{0x22, 0x00, 0x02}).has_value());
    ASSERT_TRUE(eventually([&] { return r10->writes().size() == 2; }));
    auto w = r10->writes();
    // Register writes go to the notify characteristic and ask for a response; plain writes go to
    // the write characteristic without one.
    EXPECT_EQ(w[0].uuid, gfdi_notify_uuid());
    EXPECT_EQ(w[0].type, WriteType::WithResponse);
    EXPECT_EQ(w[0].value, (Bytes{0, 0, 1}));
    EXPECT_EQ(w[1].uuid, gfdi_write_uuid());
    EXPECT_EQ(w[1].type, WriteType::WithoutResponse);
    EXPECT_EQ(w[1].value, (Bytes{0x22, 0x00, 0x02}));
}

TEST_F(BleTest, AFullWriteQueueMakesTheWriterWait) {
    auto t = connect_r10();
    // A slow radio: each write waits until the test lets it go. Shared, since the session thread
    // may still be leaving the last write when the test ends.
    struct Radio {
        std::mutex mu;
        std::condition_variable cv;
        bool slow = true;
        std::atomic<size_t> taken{0};
    };
    auto radio = std::make_shared<Radio>();
    r10->on_write([radio](const sim::ReceivedWrite&) {
        // Counted before the wait, so a count of 1 means that the first write has left the queue
        // and is stuck in the radio.
        ++radio->taken;
        std::unique_lock g(radio->mu);
        radio->cv.wait(g, [&] { return !radio->slow; });
    });
    std::atomic<size_t> written{0};
    std::thread writer([&] {
        for (size_t i = 0; i < WRITE_QUEUE_CAPACITY + 2; ++i) {
            EXPECT_TRUE(t.write(Bytes{static_cast<uint8_t>(i)}).has_value());
            ++written;
        }
    });
    // One write is in the radio, 32 wait in the queue; the 34th waits for room.
    ASSERT_TRUE(eventually([&] { return radio->taken == 1 && written == WRITE_QUEUE_CAPACITY + 1; }));
    // Gives a writer that did not block the time to count its 34th write, which the next line
    // would then catch.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(written, WRITE_QUEUE_CAPACITY + 1);
    {
        // Changed under the mutex so that a write between testing the flag and going to sleep
        // cannot miss the wake-up. The join below comes after it, because the writer cannot finish
        // while the radio is held.
        std::lock_guard g(radio->mu);
        radio->slow = false;
    }
    radio->cv.notify_all();
    writer.join();
    EXPECT_EQ(written, WRITE_QUEUE_CAPACITY + 2);
    ASSERT_TRUE(eventually([&] { return r10->writes().size() == WRITE_QUEUE_CAPACITY + 2; }));
}

TEST_F(BleTest, AnUnreadNotificationQueueIsCappedAndTheDropIsLogged) {
    auto t = connect_r10();
    const size_t extra = 5;
    // Nothing reads during this loop, so the queue fills to its limit and the last 5 notifications
    // find no room.
    for (size_t i = 0; i < NOTIFICATION_QUEUE_LIMIT + extra; ++i) r10->notify(gfdi_notify_uuid(), {0x01});
    // The session takes notifications in order, so once this battery reading is stored every
    // earlier one has been queued or dropped; reading before that would make room for the last few.
    r10->notify(battery_level_uuid(), {42});
    // A battery reading is stored as a level and not queued for the client, so it gets through
    // although the queue is full.
    ASSERT_TRUE(eventually([&] { return t.battery_level()->load() == 42; }));
    EXPECT_TRUE(diag.contains(
        fmt::format("notification queue full ({}) \u2013 dropping notifications", NOTIFICATION_QUEUE_LIMIT)));
    size_t got = 0;
    while (read_one(t)) ++got;
    // Sent once the queue is empty, so it must fit and arrive itself; the number of dropped
    // notifications is then expected in the log.
    r10->notify(gfdi_notify_uuid(), {0x02});
    ASSERT_TRUE(eventually([&] { return diag.contains("notification queue drained \u2013 5 notifications were dropped"); }));
    Bytes last;
    ASSERT_TRUE(eventually([&] {
        auto r = read_one(t);
        if (r) last = *r;
        return r.has_value();
    }));
    EXPECT_EQ(last, Bytes{0x02});
    EXPECT_EQ(got, NOTIFICATION_QUEUE_LIMIT);
}

// ---------------------------------------------------------------------------------------------
// Session and watchdog

TEST_F(BleTest, EachEndOfTheSessionIsLogged) {
    struct Case {
        const char* what;
        // Takes the fixture as an argument, since r10 is replaced for each case and the action
        // must reach the current one.
        std::function<void(BleTest&, BleTransport&)> provoke;
        std::string line;
    };
    const Case cases[] = {
        {"disconnect reported",
         [](BleTest& f, BleTransport&) {
             f.adapter->emit({AdapterEvent::Kind::PeripheralDisconnected, f.r10->id()});
         },
         "R10 disconnected (reported by macOS)"},
        {"link answers no",
         [](BleTest& f, BleTransport&) {
             // The link is asked only on a watchdog tick, so the new answer takes effect when the
             // clock moves on by one period.
             f.r10->set_connected_behaviour(Behaviour::answer(), false);
             f.clock.advance(WATCHDOG_PERIOD);
         },
         "watchdog: link reports disconnected"},
        {"link query fails",
         [](BleTest& f, BleTransport&) {
             f.r10->set_connected_behaviour(Behaviour::fail("not connected"));
             f.clock.advance(WATCHDOG_PERIOD);
         },
         "watchdog: link reports disconnected"},
        {"link query hangs",
         [](BleTest& f, BleTransport&) {
             f.r10->set_connected_behaviour(Behaviour::hang());
             f.clock.advance(WATCHDOG_PERIOD);
             // The first query was the one connect_r10 waited for. The second must be pending
             // before the clock moves again; otherwise its limit would be counted from after the
             // advance and would not run out.
             ASSERT_TRUE(eventually([&] { return f.r10->connected_queries() == 2; }));
             f.clock.advance(QUERY_LIMIT);
         },
         "watchdog: connection state query timed out"},
        {"reconnected later",
         [](BleTest& f, BleTransport&) {
             // Late enough for a connect report to count as a reconnect and not as an echo of the
             // session's own connect.
             f.clock.advance(3500ms);
             f.adapter->emit({AdapterEvent::Kind::PeripheralConnected, f.r10->id()});
         },
         "R10 reconnected by macOS \u2013 restarting the session"},
        {"notification stream ends",
         [](BleTest& f, BleTransport&) { f.r10->end_notifications(); },
         "notification stream ended"},
        {"write fails",
         [](BleTest& f, BleTransport& t) {
             f.r10->set_write_behaviour(Behaviour::fail("GATT write rejected"));
             ASSERT_TRUE(t.write(Bytes{0x22, 0x01}).has_value());
         },
         "write failed: GATT write rejected"},
        {"transport gone",
         [](BleTest& f, BleTransport& t) {
             { BleTransport gone = std::move(t); }
             // Gives the session something to hand over, which it cannot do once the transport is
             // destroyed.
             f.r10->notify(gfdi_notify_uuid(), {0x22, 0x00});
         },
         "session closed by the app"},
    };
    uint8_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Uuid id = kR10;
        id.bytes[15] = n++;
        // The previous case's peripheral stays in the adapter and in TearDown's list; only the
        // fixture's pointer moves on to the new one.
        r10 = sim::make_r10(id);
        r10->set_value(battery_level_uuid(), {87});
        auto t = connect_r10();
        c.provoke(*this, t);
        ASSERT_TRUE(eventually([&] { return diag.contains(c.line); }));
        // The session asks for exactly one disconnect however it ended, even when the peripheral
        // had already been reported as disconnected.
        EXPECT_TRUE(eventually([&] { return r10->disconnects() == 1 && r10->open_streams() == 0; }));
        // Holds for the transport that was moved from in the last case too: its reads and writes
        // report the ended thread.
        EXPECT_TRUE(session_gone(t));
        auto w = t.write(Bytes{1});
        ASSERT_FALSE(w.has_value());
        EXPECT_EQ(w.error().message, "BLE background thread exited");
        // One end gives one line: the closing of streams and the disconnect that follow must not
        // be logged as further causes.
        EXPECT_EQ(diag.lines().size(), 1u) << diag.lines().back();
        // A new capture lets the next case count its lines from zero. The session is over by now,
        // as the waits above have shown.
        diag = DiagCapture();
    }
}

TEST_F(BleTest, ConnectReportsSoonAfterTheStartAndOtherPeripheralsEventsAreIgnored) {
    auto t = connect_r10();
    // After 2 seconds a connect report still belongs to the start and is ignored; after 3.5
    // seconds, as in the test before, it restarts the session.
    clock.advance(2s);
    adapter->emit({AdapterEvent::Kind::PeripheralConnected, kR10});
    adapter->emit({AdapterEvent::Kind::PeripheralDisconnected, uuid("00000000-0000-4000-8000-000000000001")});
    // Once the session has taken both events, a notification sent after them is forwarded only
    // when it is done with them, so the log is read after they were weighed.
    ASSERT_TRUE(eventually([&] { return adapter->unread_events() == 0; }));
    r10->notify(gfdi_notify_uuid(), {0x22});
    ASSERT_TRUE(eventually([&] { return read_one(t).has_value(); }));
    EXPECT_TRUE(diag.lines().empty());
}

TEST_F(BleTest, SilentR10IsProbedEachTickAndItsBatteryFollowed) {
    auto t = connect_r10();
    EXPECT_EQ(t.battery_level()->load(), 87);
    r10->set_value(battery_level_uuid(), {86});
    // Nothing has arrived for a whole period, so the tick reads the battery. That one read both
    // proves the link and refreshes the level, from 87 to 86 here; the next gives 230, stored as
    // 100.
    clock.advance(WATCHDOG_PERIOD);
    ASSERT_TRUE(eventually([&] { return t.battery_level()->load() == 86; }));
    r10->set_value(battery_level_uuid(), {230});
    clock.advance(WATCHDOG_PERIOD);
    ASSERT_TRUE(eventually([&] { return t.battery_level()->load() == 100; }));
    EXPECT_EQ(r10->reads(battery_level_uuid()), 3);  // set-up, then one per silent tick
    EXPECT_TRUE(diag.lines().empty());
    EXPECT_FALSE(session_gone(t));
}

TEST_F(BleTest, BatteryNotificationsAreClampedAndEveryNotificationCountsAsLife) {
    auto t = connect_r10();
    r10->notify(battery_level_uuid(), {200});
    ASSERT_TRUE(eventually([&] { return t.battery_level()->load() == 100; }));
    // Neither the empty battery value nor the notification from an unknown characteristic may
    // reach the client. The GFDI notification is sent behind them, so once it is read both have
    // been handled. The level stays at 100: an empty value does not turn it back to 255.
    r10->notify(battery_level_uuid(), {});
    r10->notify(uuid("00000000-0000-4000-8000-00000000beef"), {0x01});
    r10->notify(gfdi_notify_uuid(), {0x22});
    ASSERT_TRUE(eventually([&] { return read_one(t).has_value(); }));
    EXPECT_EQ(t.battery_level()->load(), 100);
    // Nothing but the GFDI notification reached the client.
    EXPECT_FALSE(read_one(t).has_value());
}

// A device sending as fast as it can while the client reads: every notification reaches the
// client once and in order, and a battery reading sent before a notification is stored by the
// time that notification can be read. Fewer notifications than the queue holds, so none may be
// dropped however the threads interleave.
TEST_F(BleTest, NotificationsAndBatteryReadingsSentWithoutPauseArriveWholeAndInOrder) {
    auto t = connect_r10();
    constexpr int kNotes = 600;
    // The level sent last before notification i, given one reading per ten notifications: 0 for
    // the first ten, 59 for number 599.
    const auto level_before = [](int i) { return static_cast<uint8_t>(i / 10); };
    auto device = std::async(std::launch::async, [&] {
        for (int i = 0; i < kNotes; ++i) {
            if (i % 10 == 0) r10->notify(battery_level_uuid(), {level_before(i)});
            // The index is sent as two bytes, high byte first, so 300 goes out as 1 and 44; the
            // reader puts it together again to check the order.
            r10->notify(gfdi_notify_uuid(), {static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i & 0xFF)});
        }
    });
    int next = 0;
    bool in_order = true, battery_kept_up = true;
    const bool all = eventually([&] {
        while (auto note = read_one(t)) {
            // Read after the notification, since only then must its reading have been stored. The
            // sender may already be further on, so the level can be ahead and is compared with >=.
            const uint8_t level = t.battery_level()->load();
            in_order = in_order && note->size() == 2 && ((*note)[0] << 8 | (*note)[1]) == next;
            battery_kept_up = battery_kept_up && level >= level_before(next);
            ++next;
        }
        return next >= kNotes;
    });
    device.get();
    EXPECT_TRUE(all) << next << " of " << kNotes << " notifications arrived";
    EXPECT_TRUE(in_order);
    EXPECT_TRUE(battery_kept_up);
    EXPECT_EQ(t.battery_level()->load(), level_before(kNotes - 1));
    for (const auto& line : diag.lines()) EXPECT_EQ(line.find("dropping"), std::string::npos) << line;
    EXPECT_FALSE(read_one(t).has_value());
}

TEST_F(BleTest, SecondFailedProbeInARowEndsTheSessionAndDataInBetweenResetsTheCount) {
    auto t = connect_r10();
    r10->set_read_behaviour(battery_level_uuid(), Behaviour::fail("read timed out by stack"));
    clock.advance(WATCHDOG_PERIOD);
    const std::string first = "watchdog: battery probe failed (1/2): read timed out by stack";
    ASSERT_TRUE(eventually([&] { return diag.contains(first); }));
    r10->notify(gfdi_notify_uuid(), {0x22});
    // Waits until the session has taken the notification; if the clock moved first, the next tick
    // could still find silence and count a second failure in a row.
    ASSERT_TRUE(eventually([&] { return read_one(t).has_value(); }));
    clock.advance(WATCHDOG_PERIOD);
    ASSERT_TRUE(eventually([&] { return diag.lines().size() == 2; }));
    // The same 1/2 line again, not 2/2: the data in between has set the count back.
    EXPECT_EQ(diag.lines()[1], first);
    r10->set_read_behaviour(battery_level_uuid(), Behaviour::hang());
    clock.advance(WATCHDOG_PERIOD);
    // Reads so far are one at set-up and two failed probes, so the fourth is the hanging one. It
    // must have started before the clock moves past its limit.
    ASSERT_TRUE(eventually([&] { return r10->reads(battery_level_uuid()) == 4; }));
    clock.advance(PROBE_LIMIT);
    ASSERT_TRUE(eventually([&] { return diag.lines().size() == 3; }));
    EXPECT_EQ(diag.lines()[2], "watchdog: battery probe failed (2/2): no answer within 3s");
    EXPECT_TRUE(eventually([&] { return session_gone(t); }));
}

TEST_F(BleTest, AHangingDisconnectIsAbandoned) {
    auto t = connect_r10();
    r10->set_disconnect_behaviour(Behaviour::hang());
    adapter->emit({AdapterEvent::Kind::PeripheralDisconnected, kR10});
    ASSERT_TRUE(eventually([&] { return r10->disconnects() == 1; }));
    // The client sees the end at once, without waiting for the disconnect: the attempt has been
    // counted, but it hangs until the clock passes its limit.
    EXPECT_TRUE(session_gone(t));
    EXPECT_EQ(r10->open_streams(), 1);  // still waiting for the disconnect
    clock.advance(DISCONNECT_LIMIT);
    EXPECT_TRUE(eventually([&] { return r10->open_streams() == 0 && adapter->open_streams() == 0; }));
}

TEST_F(BleTest, SessionThatCannotGetItsStreamsEndsQuietly) {
    // The session asks for its streams after the connect has returned, so the connect succeeds and
    // the failure shows only in later reads.
    r10->set_notifications_behaviour(Behaviour::fail("no notifications"));
    add(r10);
    auto t = BleTransport::connect(central, kR10.str(), clock);
    ASSERT_TRUE(t.has_value());
    EXPECT_TRUE(eventually([&] { return session_gone(*t); }));
    // A session that never got going neither disconnects the peripheral nor logs an end.
    EXPECT_EQ(r10->disconnects(), 0);
    EXPECT_TRUE(diag.lines().empty());
}
