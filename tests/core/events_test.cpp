/*
 * Exercises the event bus through its public calls: a test subscribes, publishes, then empties
 * each receiver with drain and compares what arrived. The order of those calls matters, because an
 * event reaches just the receivers that exist when it is published. Events are variants, so they
 * are told apart by index, or by std::get, which throws when the type is not the expected one.
 */
#include "core/events/events.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/events.h"

using namespace kestrin;

namespace {

using test_support::drain;

history::ShotRecord sample_record(uint32_t number) {
    history::ShotRecord r;
    r.time = "2026-10-21T17:00:00+02:00";
    r.shot_number = number;
    r.club_code = "I7";
    r.ball.Speed = 120.5;
    return r;
}

}  // namespace

TEST(EventBus, PublishingWithoutSubscribersDoesNothing) {
    events::publish(events::GsproWhere{1});
    auto rx = events::subscribe();
    EXPECT_TRUE(drain(rx).empty());
}

TEST(EventBus, EverySubscriberGetsItsOwnCopyInPublicationOrder) {
    auto a = events::subscribe();
    auto b = events::subscribe();
    events::publish(events::ShotRecorded{sample_record(7), true});
    events::publish(events::R10Status{"Ready", 2});
    events::publish(events::SimResult{GsproResult{150, 160, -3, 25, 40, 12.5}, events::ShotId{"t", 7}});

    auto ea = drain(a);
    auto eb = drain(b);
    ASSERT_EQ(ea.size(), 3u);
    EXPECT_EQ(ea, eb);
    // These indexes pin the order of the alternatives in the event type: ShotRecorded is 0,
    // SimResult 2, R10Status 3. Reordering the variant fails here even if delivery still works.
    EXPECT_EQ(ea[0].index(), 0u);
    EXPECT_EQ(ea[1].index(), 3u);
    EXPECT_EQ(ea[2].index(), 2u);

    // A deep copy: changing one subscriber's record leaves the other's alone.
    auto& ra = std::get<events::ShotRecorded>(ea[0]);
    auto& rb = std::get<events::ShotRecorded>(eb[0]);
    EXPECT_TRUE(ra.test);
    ra.record->club_code = "PW";
    EXPECT_EQ(rb.record->club_code, "I7");
    EXPECT_NE(&*ra.record, &*rb.record);
}

TEST(EventBus, DroppedSubscriberIsRemovedAndOthersKeepReceiving) {
    auto first = events::subscribe();
    std::optional<channel::Receiver<events::Event>> gone = events::subscribe();
    auto last = events::subscribe();
    // The optional allows the receiver to be destroyed mid-test. It was subscribed between the
    // other two, so a removal that skips or loses a neighbour shows up as a missing event in first
    // or last.
    gone.reset();

    events::publish(events::R10DeviceError{"Device error"});
    events::publish(events::R10BatteryLow{12});

    for (auto* rx : {&first, &last}) {
        auto got = drain(*rx);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(std::get<events::R10DeviceError>(got[0]).text, "Device error");
        EXPECT_EQ(std::get<events::R10BatteryLow>(got[1]).percent, 12);
    }
}

TEST(EventBus, LateSubscriberMissesEarlierEvents) {
    auto early = events::subscribe();
    events::publish(events::GsproWhere{0});
    auto late = events::subscribe();
    events::publish(events::GsproWhere{2});

    auto got_early = drain(early);
    auto got_late = drain(late);
    ASSERT_EQ(got_early.size(), 2u);
    ASSERT_EQ(got_late.size(), 1u);
    EXPECT_EQ(std::get<events::GsproWhere>(got_late[0]).location, 2);
}

TEST(EventBus, UnreadEventsWaitInTheSubscribersChannel) {
    auto slow = events::subscribe();
    // Nothing is read until all 200 events are out, so publishing may neither wait for the reader
    // nor drop events. The count fits in uint8_t, which gives each event its own code.
    for (uint8_t i = 0; i < 200; ++i) events::publish(events::GsproStatus{"Connected", i});
    EXPECT_EQ(slow.size(), 200u);
    auto got = drain(slow);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(std::get<events::GsproStatus>(got[i]).code, i);
}
