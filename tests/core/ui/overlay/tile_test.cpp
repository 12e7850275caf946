// Tile overlays: which shots they show, their heading, and the shot that arrived last, followed
// on a manual clock.
#include <gtest/gtest.h>

#include <chrono>

#include "core/clock/clock.h"
#include "core/i18n/i18n.h"
#include "core/ui/overlay/overlay.h"

namespace kestrin::ui::overlay {
namespace {

using namespace std::chrono_literals;

history::ShotRecord shot(uint32_t number, std::optional<std::string> club = "I7") {
    history::ShotRecord r;
    r.time = "2026-10-19T18:10:00+02:00";
    r.shot_number = number;
    r.club_code = std::move(club);
    return r;
}

std::vector<uint32_t> numbers(const std::vector<history::ShotRecord>& shots) {
    std::vector<uint32_t> out;
    for (const auto& s : shots) out.push_back(s.shot_number);
    return out;
}

TEST(TileOverlay, FreshShot) {
    clock::ManualClock clk;
    FreshShot fresh;
    std::vector<history::ShotRecord> session = {shot(1), shot(2)};
    // The shots already there at the first look are not news.
    EXPECT_FALSE(fresh.update(session, clk.now()));

    session.push_back(shot(3));
    clk.advance(1s);
    auto got = fresh.update(session, clk.now());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, (ShotId{"2026-10-19T18:10:00+02:00", 3}));
    EXPECT_EQ(got->second, 0.0);

    clk.advance(14500ms);
    got = fresh.update(session, clk.now());
    ASSERT_TRUE(got);
    EXPECT_DOUBLE_EQ(got->second, 14.5);
    clk.advance(1500ms);  // 16 s old
    EXPECT_FALSE(fresh.update(session, clk.now()));
    EXPECT_FALSE(fresh.fresh);

    // An emptied session forgets the newest shot: the next shot is fresh again, even one with
    // the identity seen before.
    EXPECT_FALSE(fresh.update({}, clk.now()));
    EXPECT_FALSE(fresh.newest);
    got = fresh.update({shot(3)}, clk.now());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first.second, 3u);
}

TEST(TileOverlay, AnEmptySessionAtStartMakesTheFirstShotFresh) {
    clock::ManualClock clk;
    FreshShot fresh;
    EXPECT_FALSE(fresh.update({}, clk.now()));
    EXPECT_TRUE(fresh.update({shot(1)}, clk.now()));
}

TEST(TileOverlay, ShotsShownAndHeading) {
    const std::vector<history::ShotRecord> session = {shot(1, "I7"), shot(2, "DR"), shot(3, std::nullopt),
                                                      shot(4, "i7"), shot(5, "I7")};
    struct Case {
        const char* name;
        std::optional<std::string> club;
        bool club_only;
        std::vector<uint32_t> want;
        std::string heading;
    };
    const Case cases[] = {
        {"all shots", "I7", false, {1, 2, 3, 4, 5}, "DISPERSION"},
        {"no club known in GSPro", std::nullopt, true, {1, 2, 3, 4, 5}, "DISPERSION"},
        {"only the current club, byte for byte", "I7", true, {1, 5}, "DISPERSION · 7-IRON"},
        {"a club without shots", "PW", true, {}, "DISPERSION · PITCHING WEDGE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numbers(shots_shown(session, c.club, c.club_only)), c.want) << c.name;
        EXPECT_EQ(tile_heading("Dispersion", c.club, c.club_only), c.heading) << c.name;
    }
}

}  // namespace
}  // namespace kestrin::ui::overlay
