/*
 * Checks an unbounded channel from both ends: a send reports whether the receiver still exists,
 * and a receive hands out what is queued before it reports the disconnect. An end is closed by
 * moving it into a local of an inner block, which dies at the closing brace.
 */
#include "core/channel/channel.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kestrin;

TEST(Channel, SendersLearnWhenReceiverIsGone) {
    auto [tx, rx] = channel::unbounded<int>();
    EXPECT_TRUE(tx.send(1));
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.send(2));
}

TEST(Channel, ReceiverSeesDisconnectAfterDrainingQueue) {
    auto [tx, rx] = channel::unbounded<int>();
    tx.send(7);
    { auto moved = std::move(tx); }
    channel::RecvStatus st;
    EXPECT_EQ(rx.try_recv(&st), 7);
    EXPECT_EQ(st, channel::RecvStatus::Value);
    EXPECT_EQ(rx.try_recv(&st), std::nullopt);
    EXPECT_EQ(st, channel::RecvStatus::Disconnected);
}

TEST(Channel, ManySendersKeepPerSenderOrder) {
    auto [tx, rx] = channel::unbounded<std::pair<int, int>>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([tx = tx, t] {
            for (int i = 0; i < 1000; ++i) tx.send({t, i});
        });
    for (auto& th : threads) th.join();
    { auto moved = std::move(tx); }
    // Threads may interleave, so order holds only per sender: next[t] is the value due from thread
    // t.
    int next[4] = {};
    while (auto v = rx.recv()) {
        EXPECT_EQ(v->second, next[v->first]);
        ++next[v->first];
    }
    for (int n : next) EXPECT_EQ(n, 1000);
}

TEST(Channel, RecvUntilTimesOutOnManualClock) {
    clock::ManualClock clk;
    auto [tx, rx] = channel::unbounded<int>();
    std::thread t([&clk] {
        while (clk.sleepers() == 0) std::this_thread::yield();
        // Advancing earlier would also push back the deadline taken from clk.now().
        clk.advance(std::chrono::seconds(2));
    });
    channel::RecvStatus st;
    EXPECT_EQ(rx.recv_until(clk, clk.now() + std::chrono::seconds(1), &st), std::nullopt);
    EXPECT_EQ(st, channel::RecvStatus::Timeout);
    t.join();
}
