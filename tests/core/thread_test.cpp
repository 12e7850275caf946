// Worker threads and their orderly end: one stop signal per group, a bounded wait, every thread
// joined, and sleeps on the clock that end with the group.
#include "core/thread/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "core/clock/clock.h"

namespace {

using namespace kestrin;
using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// Parks until the stop signal comes.
void park(const std::stop_token& stop) {
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock lock(mu);
    // The predicate never holds and nothing can notify the local variable, so only a stop request
    // ends this wait. One made before the call ends it at once, so a late caller does not hang.
    cv.wait(lock, stop, [] { return false; });
}

TEST(ThreadGroup, OneSignalEndsEveryThreadAndEachIsJoined) {
    thread::Group group;
    // Declared after the group and so destroyed before it: the threads that hold this reference
    // must be joined by stop() before the test returns.
    std::atomic<int> ended{0};
    for (const char* name : {"first", "second", "third"})
        group.spawn(name, [&ended](std::stop_token stop) {
            park(stop);
            ++ended;
        });
    EXPECT_EQ(group.running(), (Names{"first", "second", "third"}));
    EXPECT_EQ(group.stop(), Names{});
    // Each thread counts only after its park() returns, so 3 here shows that stop() waited for the
    // bodies to finish.
    EXPECT_EQ(ended.load(), 3);
    EXPECT_EQ(group.running(), Names{});
}

TEST(ThreadGroup, AThreadThatDoesNotStopInTimeIsNamedAndWaitedForLater) {
    thread::Group group;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    group.spawn("deaf", [released] { released.wait(); });  // takes no notice of the stop
    // However long the wait, the thread cannot return before it is released.
    EXPECT_EQ(group.stop(1ms), Names{"deaf"});
    // A thread that outlasts the wait stays listed, which lets the second stop() join it once it
    // is released.
    EXPECT_EQ(group.running(), Names{"deaf"});
    release.set_value();
    EXPECT_EQ(group.stop(), Names{});
}

TEST(ThreadGroup, ThreadsStartedInsideBelongToTheGroupAndSeeItsStop) {
    thread::Group group;
    std::atomic<bool> inner_stopped{false};
    std::promise<bool> outer_sees_group;
    group.spawn("outer", [&](std::stop_token stop) {
        outer_sees_group.set_value(&thread::current() == &group && thread::this_stop() == stop);
        // The outer thread returns right after this spawn, so the inner one may refer only to
        // locals of the test, not of the outer body.
        thread::current().spawn("inner", [&inner_stopped] {
            park(thread::this_stop());
            inner_stopped = true;
        });
    });
    // This waits for the promise, not for the inner spawn. The stop below may come before or after
    // that spawn, and park() returns in both cases.
    EXPECT_TRUE(outer_sees_group.get_future().get());
    // On the main thread, threads belong to the process.
    EXPECT_EQ(&thread::current(), &thread::process());
    EXPECT_EQ(group.stop(), Names{});
    EXPECT_TRUE(inner_stopped.load());
}

TEST(ThreadGroup, AScopeLendsItsGroupToTheCallingThreadAndGivesTheOneBeforeBack) {
    thread::Group run, inner;
    {
        const thread::Scope scope(run);
        thread::current().spawn("scoped", [](std::stop_token stop) { park(stop); });
        {
            const thread::Scope nested(inner);
            EXPECT_EQ(thread::this_stop(), inner.token());
        }
        EXPECT_EQ(&thread::current(), &run);
    }
    EXPECT_EQ(&thread::current(), &thread::process());
    // Leaving the scope neither stopped nor joined the thread; it only changed which group the
    // calling thread uses.
    EXPECT_EQ(run.running(), Names{"scoped"});
    EXPECT_EQ(run.stop(), Names{});
}

TEST(ThreadGroup, AThreadStartedWhileStoppingSeesTheStopAtOnce) {
    thread::Group group;
    std::atomic<bool> late_stopped{false};
    group.spawn("first", [&](std::stop_token stop) {
        // Holding the spawn back until the stop has been requested makes the late thread's answer
        // certain instead of a race.
        park(stop);
        // The group is stopping: what starts now still belongs to it and is waited for.
        thread::current().spawn("late", [&late_stopped](std::stop_token late) {
            late_stopped = late.stop_requested();
        });
    });
    EXPECT_EQ(group.stop(), Names{});
    EXPECT_TRUE(late_stopped.load());
}

TEST(ClockSleep, SleepsEndWhenTheSleepersGroupStops) {
    clock::ManualClock manual;
    struct Case {
        const char* name;
        const clock::Clock* clock;
    };
    const Case cases[] = {{"system", &clock::system()}, {"manual", &manual}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        thread::Group group;
        std::promise<bool> came;
        std::promise<void> asleep;
        group.spawn("sleeper", [&] {
            // Set just before the sleep, so the stop may arrive before or during it; both must
            // give false.
            asleep.set_value();
            came.set_value(c.clock->sleep_for(1h));
        });
        asleep.get_future().wait();
        EXPECT_EQ(group.stop(), Names{});
        // Read after stop(): nobody moves the manual clock, so without the stop its sleeper would
        // never answer.
        EXPECT_FALSE(came.get_future().get());
    }
}

TEST(ClockSleep, AGivenTokenEndsTheSleepAndADeadlineThatCameIsTrue) {
    clock::ManualClock manual;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(manual.sleep_for(1h, stop.get_token()));
    EXPECT_FALSE(clock::system().sleep_for(1h, stop.get_token()));
    // A deadline equal to now counts as reached, and an empty token can never request a stop.
    EXPECT_TRUE(manual.sleep_until(manual.now(), std::stop_token{}));
    EXPECT_TRUE(clock::system().sleep_for(0s));
}

}  // namespace
