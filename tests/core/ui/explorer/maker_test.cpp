// The worker that makes the tiles' slow results: what a tile asked for last wins.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "core/ui/explorer/maker.h"
#include "support/eventually.h"

namespace kestrin::ui::explorer {
namespace {

using test_support::eventually;

// Results that are ten times their job. The worker holds each job until the test opens the gate;
// the jobs it made are recorded in order.
struct Gated {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::vector<int> begun, made;  // by the worker
    int in_frame = 0;              // made in the frame

    Maker<int, int>::Make make() {
        return [this](const int& job, bool frame) {
            std::unique_lock lock(mutex);
            if (frame) {
                ++in_frame;
            } else {
                begun.push_back(job);
                // A test that never opens the gate fails on its own waits; the worker goes on.
                opened.wait_for(lock, std::chrono::seconds(30), [&] { return open; });
                made.push_back(job);
            }
            return std::make_shared<const int>(job * 10);
        };
    }
    void let_go() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    std::vector<int> made_so_far() {
        std::lock_guard lock(mutex);
        return made;
    }
    bool began(int job) {
        std::lock_guard lock(mutex);
        return std::find(begun.begin(), begun.end(), job) != begun.end();
    }
};

constexpr TileKey TILE{0, 1}, OTHER{0, 2};

TEST(Maker, ATilesNewestAskWinsAndAnOlderResultNeverReplacesANewerOne) {
    Gated gated;
    Maker<int, int> maker({"test-maker", "{}", 4}, gated.make());
    // The worker takes 1 and waits at the gate; 2 waits behind it until the tile asks for 3.
    EXPECT_EQ(maker.get(1, false, TILE), nullptr);
    ASSERT_TRUE(eventually([&] { return gated.began(1); }));
    EXPECT_EQ(maker.get(2, false, TILE), nullptr);
    EXPECT_EQ(maker.get(3, false, TILE), nullptr);
    // Another tile's ask stays.
    EXPECT_EQ(maker.get(7, false, OTHER), nullptr);
    gated.let_go();
    std::shared_ptr<const int> three, seven;
    ASSERT_TRUE(eventually([&] { return (three = maker.get(3, false, TILE)) && (seven = maker.get(7, false, OTHER)); }));
    EXPECT_EQ(*three, 30);
    EXPECT_EQ(*seven, 70);
    EXPECT_EQ(gated.made_so_far(), (std::vector<int>{1, 3, 7}));
    EXPECT_EQ(maker.get(3, false, TILE), three);  // made once

    // A tile asks the worker for 4, then (its list now short) makes 5 in the frame while 4 is
    // being made: 4 arriving later must not take 5's place.
    {
        std::lock_guard lock(gated.mutex);
        gated.open = false;
    }
    EXPECT_EQ(maker.get(4, false, TILE), nullptr);
    ASSERT_TRUE(eventually([&] { return gated.began(4); }));
    const auto five = maker.get(5, true, TILE);
    ASSERT_TRUE(five);
    EXPECT_EQ(*five, 50);
    gated.let_go();
    // Until the worker has kept 4 (made is only its first half), 5 could not be taken yet.
    ASSERT_TRUE(eventually([&] { return maker.idle(); }));
    EXPECT_EQ(gated.made_so_far().size(), 4u);
    EXPECT_EQ(maker.get(5, false, TILE), five);
    EXPECT_EQ(gated.in_frame, 1);
}

TEST(Maker, WhatTilesNoLongerDrawnAskedForIsLetGo) {
    constexpr TileKey THIRD{1, 0};
    Gated gated;
    Maker<int, int> maker({"test-maker", "{}", 4}, gated.make());
    // TILE's result is made and kept; OTHER's is being made and THIRD's waits behind it when
    // only TILE stays drawn.
    gated.let_go();
    std::shared_ptr<const int> one;
    EXPECT_EQ(maker.get(1, false, TILE), nullptr);
    ASSERT_TRUE(eventually([&] { return (one = maker.get(1, false, TILE)) != nullptr; }));
    {
        std::lock_guard lock(gated.mutex);
        gated.open = false;
    }
    EXPECT_EQ(maker.get(2, false, OTHER), nullptr);
    ASSERT_TRUE(eventually([&] { return gated.began(2); }));
    EXPECT_EQ(maker.get(3, false, THIRD), nullptr);
    const std::array drawn{TILE};
    maker.keep_askers(drawn);
    gated.let_go();
    ASSERT_TRUE(eventually([&] { return maker.idle(); }));
    EXPECT_EQ(gated.made_so_far(), (std::vector<int>{1, 2}));  // 3 was never made
    EXPECT_EQ(maker.get(1, false, TILE), one);
    // Nothing kept 2: asked again, it is made again.
    ASSERT_TRUE(maker.get(2, true, OTHER));
    EXPECT_EQ(gated.in_frame, 1);

    // No tile drawn: the last result goes too.
    const std::weak_ptr<const int> kept = one;
    one.reset();
    maker.keep_askers({});
    EXPECT_TRUE(kept.expired());
}

}  // namespace
}  // namespace kestrin::ui::explorer
