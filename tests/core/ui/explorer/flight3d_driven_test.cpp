// The 3D flight tile in the program's own frame loop on a virtual display, with the screenshot
// automation on: the picture of a list longer than a frame makes the scene of holds the flights,
// however soon after start the capture falls due.
#include <gtest/gtest.h>

#include <vector>

#include "core/ui/explorer/flight3d.h"
#include "long_list_shot.h"
#include "tile_fixture.h"

using namespace kestrin;

namespace {

TEST(FlightTileDriven, TheScreenshotOfALongListWaitsForTheWorkersScene) {
    // More drives in this session than a frame makes the scene of: the worker makes it.
    std::vector<history::ShotRecord> shots;
    for (uint32_t n = 1; n <= ui::explorer::flight3d::SCENE_IN_FRAME + 100; ++n)
        shots.push_back(test_support::tile_shot(n, "DR", 120 + n % 40));
    settings::Tile t;
    t.kind = "flight";
    t.size = settings::TileSize::W2H2;
    t.extra["camera"] = json::Value::string("side");

    // The capture is due at the first frame, which can only draw the tile without its scene.
    test_support::LongListShot shot;
    ASSERT_NO_FATAL_FAILURE(test_support::shoot_long_list("Ball flight", {t}, std::move(shots), "flight-long-list.png", shot));
    EXPECT_GT(shot.amber_in(shot.tiles[0]), 200) << "the flights are missing from " << shot.png;
}

}  // namespace
