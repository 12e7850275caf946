// The dispersion and correlation tiles in the program's own frame loop on a virtual display, with
// the screenshot automation on: the picture of a list longer than a frame lays out holds the dots,
// however soon after start the capture falls due.
#include <gtest/gtest.h>

#include <vector>

#include "core/ui/explorer/chart.h"
#include "long_list_shot.h"
#include "tile_fixture.h"

using namespace kestrin;

namespace {

TEST(ChartTilesDriven, TheScreenshotOfALongListWaitsForTheWorkersCharts) {
    // More drives in this session than a frame lays out: the worker does.
    std::vector<history::ShotRecord> shots;
    for (uint32_t n = 1; n <= ui::explorer::CHART_IN_FRAME + 100; ++n) {
        history::ShotRecord shot = test_support::tile_shot(n, "DR", 120 + n % 40);
        shot.ball.HLA = -4.0 + (n % 17) * 0.5;
        shots.push_back(std::move(shot));
    }
    settings::Tile dispersion, correlation;
    dispersion.kind = "dispersion";
    dispersion.size = settings::TileSize::W2H2;
    correlation.kind = "scatter";
    correlation.size = settings::TileSize::W2H2;
    correlation.extra["x"] = json::Value::string("carry");
    correlation.extra["y"] = json::Value::string("side");

    // The capture is due at the first frame, which can only draw the tiles without their dots.
    test_support::LongListShot shot;
    ASSERT_NO_FATAL_FAILURE(
        test_support::shoot_long_list("Charts", {dispersion, correlation}, std::move(shots), "charts-long-list.png", shot));
    for (const auto& tile : shot.tiles)
        EXPECT_GT(shot.amber_in(tile), 200) << "the dots are missing from the tile at x " << tile.first.x << " in " << shot.png;
}

}  // namespace
