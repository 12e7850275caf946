// The dispersion and correlation tiles in the program's own frame loop on a virtual display, with
// the screenshot automation on: the picture of a list longer than a frame lays out holds the dots,
// however soon after start the capture falls due.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "core/state/state.h"
#include "core/ui/explorer/chart.h"
#include "core/ui/ui.h"
#include "support/frame_script.h"
#include "support/picture.h"
#include "support/temp_home.h"
#include "support/xvfb.h"
#include "tile_fixture.h"

using namespace kestrin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The driver's amber (the only club's colour): strong red, little blue. The dispersion's grass and
// the correlation's background are neither.
bool amber(const test_support::Colour& c) { return c[0] > 170 && c[0] - c[2] > 90; }

TEST(ChartTilesDriven, TheScreenshotOfALongListWaitsForTheWorkersCharts) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::TempHome home{"kestrin-chart-shot"};
    i18n::set(i18n::Language("en"));

    // More drives in this session than a frame lays out: the worker does.
    std::vector<history::ShotRecord> shots;
    for (uint32_t n = 1; n <= ui::explorer::CHART_IN_FRAME + 100; ++n) {
        history::ShotRecord shot = test_support::tile_shot(n, "DR", 120 + n % 40);
        shot.ball.HLA = -4.0 + (n % 17) * 0.5;
        shots.push_back(std::move(shot));
    }
    std::vector<history::ShotRecord> before = std::exchange(state::lock()->session, shots);

    settings::Settings loaded;
    loaded.ui_scale = 1.0f;
    loaded.window_size = settings::Pair{1000, 470};
    settings::Tile dispersion, correlation;
    dispersion.kind = "dispersion";
    dispersion.size = settings::TileSize::W2H2;
    correlation.kind = "scatter";
    correlation.size = settings::TileSize::W2H2;
    correlation.extra["x"] = json::Value::string("carry");
    correlation.extra["y"] = json::Value::string("side");
    loaded.explorer.pages = {settings::ExplorerPage{"Charts", {dispersion, correlation}}};
    ASSERT_TRUE(loaded.save());

    // The capture is due at the first frame, which can only draw the tiles without their dots.
    // Kept beside the test binary to be looked at.
    const fs::path png = fs::current_path() / "screenshots" / "charts-long-list.png";
    fs::create_directories(png.parent_path());
    fs::remove(png);
    std::vector<std::pair<ImVec2, ImVec2>> tiles;
    test_support::FrameScript script;
    script.patience = 60s;
    script.wait_for([&](ui::App& app) {
        if (app.explorer.tile_rects.size() == 2) tiles = app.explorer.tile_rects;
        return !app.screenshots.main_path;  // written (or given up)
    });
    ASSERT_NO_FATAL_FAILURE(test_support::run_main_window(loaded, "shots", script, [&](ui::App& app, ui::host::Host&) {
        app.screenshots.main_path = png;
        app.screenshots.automated_run = true;
        app.screenshots.started = app.clock->now() - ui::SCREENSHOT_AFTER;
    }));
    state::lock()->session = std::move(before);

    const test_support::Picture pic = test_support::load_picture(png);
    ASSERT_EQ(pic.width, 1000) << png;
    ASSERT_EQ(tiles.size(), 2u);
    for (const auto& [min, max] : tiles) {
        int dots = 0;
        for (int y = static_cast<int>(min.y); y < static_cast<int>(max.y); ++y)
            for (int x = static_cast<int>(min.x); x < static_cast<int>(max.x); ++x) dots += amber(pic.at(x, y));
        EXPECT_GT(dots, 200) << "the dots are missing from the tile at x " << min.x << " in " << png;
    }
}

}  // namespace
