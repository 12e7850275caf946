// The 3D flight tile in the program's own frame loop on a virtual display, with the screenshot
// automation on: the picture of a list longer than a frame makes the scene of holds the flights,
// however soon after start the capture falls due; frames with nothing changing hand the renderer
// the tiles' tracks as one picture, not their vertices, and still show them; and the picture of
// "All time" holds the history's shots, not only the session's, though the history is still loading
// when it falls due; and a tile that shows again the pictures it drew for an earlier selection shows
// what a tile drawing that selection for the first time shows.
#include <gtest/gtest.h>

#include <cfloat>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "core/ui/explorer/explorer.h"
#include "core/ui/explorer/flight3d.h"
#include "core/ui/host/host.h"
#include "core/ui/style/style.h"
#include "long_list_shot.h"
#include "tile_fixture.h"

using namespace kestrin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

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

TEST(FlightTileDriven, FramesWithNothingChangingShowTheTracksWithoutTheirVertices) {
    // More drives than the tile draws line for line, on two cameras: thousands of tracks a tile.
    std::vector<history::ShotRecord> shots;
    for (uint32_t n = 1; n <= ui::explorer::flight3d::TRACK_CAP + 500; ++n)
        shots.push_back(test_support::tile_shot(n, "DR", 120 + n % 40));
    std::vector<settings::Tile> tiles;
    for (const char* camera : {"tee", "side"}) {
        settings::Tile t;
        t.kind = "flight";
        t.size = settings::TileSize::W2H2;
        t.extra["camera"] = json::Value::string(camera);
        tiles.push_back(std::move(t));
    }
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::TempHome home{"kestrin-flight-idle"};
    i18n::set(i18n::Language("en"));
    settings::Settings loaded;
    loaded.ui_scale = 1.0f;
    loaded.window_size = settings::Pair{1000, 470};
    loaded.explorer.pages = {settings::ExplorerPage{"Ball flight", tiles}};
    ASSERT_TRUE(loaded.save());

    const fs::path png = fs::current_path() / "screenshots" / "flight-idle.png";
    fs::create_directories(png.parent_path());
    fs::remove(png);
    std::vector<std::pair<ImVec2, ImVec2>> rects;
    std::vector<int> vertices;  // what the renderer was handed in each frame with nothing changing
    ui::host::Host* host = nullptr;
    test_support::FrameScript script;
    script.patience = 60s;
    // Until a frame shows the worker's scenes (the frame before this one was finished).
    script.frames_idle(2);
    script.wait_for([&](ui::App& app) {
        if (app.explorer.tile_rects.size() == tiles.size()) rects = app.explorer.tile_rects;
        return rects.size() == tiles.size() && !host->main().unfinished();
    });
    for (int i = 0; i < 3; ++i)
        script.wait_for([&](ui::App&) {
            // The main window's last frame, before this one begins.
            vertices.push_back(ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : -1);
            return true;
        });
    script.wait_for([&](ui::App& app) {
        test_support::screenshot_due_at_once(app, png);
        return true;
    });
    script.wait_for([](ui::App& app) { return test_support::screenshot_written(app); });
    std::vector<history::ShotRecord> before = std::exchange(state::lock()->session, std::move(shots));
    ASSERT_NO_FATAL_FAILURE(
        test_support::run_main_window(loaded, "shots", script, [&](ui::App&, ui::host::Host& h) { host = &h; }));
    state::lock()->session = std::move(before);

    // The page itself (tabs, filter chips, the tiles' range and controls) takes a few thousand;
    // every track's line, shadow, ring and roll would take hundreds of thousands.
    for (int v : vertices) EXPECT_LT(v, 30000);
    ASSERT_EQ(vertices.size(), 3u);
    const test_support::Picture pic = test_support::load_picture(png);
    ASSERT_EQ(pic.width, 1000) << png;
    ASSERT_EQ(rects.size(), tiles.size());
    for (const auto& tile : rects) {
        int flights = 0;
        for (int y = static_cast<int>(tile.first.y); y < static_cast<int>(tile.second.y); ++y)
            for (int x = static_cast<int>(tile.first.x); x < static_cast<int>(tile.second.x); ++x)
                flights += test_support::amber(pic.at(x, y));
        EXPECT_GT(flights, 200) << "the flights are missing from " << png;
    }
}

TEST(FlightTileDriven, TheScreenshotOfAllTimeWaitsForTheHistoryLoad) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::TempHome home{"kestrin-all-time-shot"};
    i18n::set(i18n::Language("en"));

    // No shot this session; the history's drives come from a read the test holds back until the
    // capture has long been due: until then the page can only show the empty session.
    std::vector<history::ShotRecord> before = std::exchange(state::lock()->session, {});
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    auto release = [&] {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    };
    ui::explorer::HistoryLoader::Source held_back = [&](std::stop_token) {
        std::unique_lock lock(mutex);
        // Bounded only so that a failed run still ends.
        changed.wait_for(lock, 30s, [&] { return released; });
        std::vector<history::ShotRecord> shots;
        for (uint32_t n = 1; n <= 60; ++n) shots.push_back(test_support::tile_shot(n, "DR", 120 + n % 40));
        return shots;
    };

    settings::Settings loaded;
    loaded.ui_scale = 1.0f;
    loaded.window_size = settings::Pair{1000, 470};
    settings::Tile t;
    t.kind = "flight";
    t.size = settings::TileSize::W2H2;
    t.extra["camera"] = json::Value::string("side");
    loaded.explorer.pages = {settings::ExplorerPage{"Ball flight", {t}}};
    ASSERT_TRUE(loaded.save());

    const fs::path png = fs::current_path() / "screenshots" / "all-time-loading.png";
    fs::create_directories(png.parent_path());
    fs::remove(png);
    std::pair<ImVec2, ImVec2> tile;
    test_support::FrameScript script;
    script.patience = 60s;
    script.frames_idle(10);
    script.wait_for([&](ui::App&) {
        release();
        return true;
    });
    script.wait_for([&](ui::App& app) {
        if (app.explorer.tile_rects.size() == 1) tile = app.explorer.tile_rects[0];
        return test_support::screenshot_written(app);
    });
    ASSERT_NO_FATAL_FAILURE(test_support::run_main_window(loaded, "shots", script, [&](ui::App& app, ui::host::Host&) {
        for (auto& page : app.pages)
            if (page->id() == "shots") {
                auto shots = std::make_unique<ui::explorer::ShotsPage>(std::make_unique<ui::platform::ZenitySaver>(),
                                                                       &clock::system(), held_back);
                shots->scope = 1;
                page = std::move(shots);
            }
        test_support::screenshot_due_at_once(app, png);
    }));
    release();
    state::lock()->session = std::move(before);

    const test_support::Picture pic = test_support::load_picture(png);
    ASSERT_EQ(pic.width, 1000) << png;
    int flights = 0;
    for (int y = static_cast<int>(tile.first.y); y < static_cast<int>(tile.second.y); ++y)
        for (int x = static_cast<int>(tile.first.x); x < static_cast<int>(tile.second.x); ++x) flights += test_support::amber(pic.at(x, y));
    EXPECT_GT(flights, 200) << "the history's flights are missing from " << png;
}

// One flight tile in the program's frame loop, its pictures drawn by the real renderer: each step
// shows a selection twice, first on the tile that has drawn the earlier steps, then on a tile drawn
// for the first time, and captures both frames. A few frames before the steps bake the fonts.
struct SelectionSteps final : ui::host::App {
    static constexpr size_t WARM = 3;
    test_support::TileViewFixture fixture;
    ui::explorer::TileView base;
    settings::Tile tile;
    ui::explorer::TileStates kept;
    std::unique_ptr<ui::explorer::TileStates> fresh = std::make_unique<ui::explorer::TileStates>();
    std::vector<std::set<ui::explorer::ShotKey>> steps;
    size_t frame = 0;
    std::vector<ui::host::Image>* shots = nullptr;  // two per step: kept, then fresh

    // The frame's index among the steps' frames, none while warming up.
    std::optional<size_t> step_frame() const { return frame >= WARM ? std::optional(frame - WARM) : std::nullopt; }
    void logic(ui::host::Host& host) override {
        for (auto& shot : host.main().take_screenshots()) shots->push_back(std::move(shot.image));
        const auto at = step_frame();
        if (!at) {
            fixture.selected = steps.back();
            for (const auto& step : steps) fixture.selected.insert(step.begin(), step.end());
            return;
        }
        if (*at == 2 * steps.size()) {
            host.main().close();
            return;
        }
        fixture.selected = steps[*at / 2];
        if (*at % 2) fresh = std::make_unique<ui::explorer::TileStates>();
        host.main().screenshot();
    }
    void ui(ui::host::Window&) override {
        const auto at = step_frame();
        if (at && *at == 2 * steps.size()) return;
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        ImGui::SetNextWindowPos(ImVec2(20, 40));
        ImGui::SetNextWindowSize(ImVec2(470, 330));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("tile", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::PopStyleVar();
        ui::explorer::TileView view = base;
        view.states = at && *at % 2 == 0 ? &kept : fresh.get();
        ui::explorer::flight3d::Flight3d().body(tile, view);
        ImGui::End();
        ++frame;
    }
};

TEST(FlightTileDriven, APictureKeptForAnEarlierSelectionShowsWhatAFreshTileShows) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    i18n::set(i18n::Language("en"));
    std::vector<ui::host::Image> shots;
    ui::host::WindowOptions options;
    options.title = "flight selection steps";
    options.width = 510;
    options.height = 390;
    options.transparent = false;
    size_t steps = 0;
    auto ran = ui::host::run(options, ui::style::setup_style(), [&](ui::host::Host& h) {
        auto app = std::make_unique<SelectionSteps>();
        app->shots = &shots;
        std::vector<history::ShotRecord> records;
        for (uint32_t n = 1; n <= 60; ++n) records.push_back(test_support::tile_shot(n, n % 3 ? "I7" : "DR", 80 + 2.0 * n));
        app->base = app->fixture.view(records);
        app->base.selected = &app->fixture.selected;
        app->tile.kind = "flight";
        ui::explorer::flight3d::Config::set(app->tile, ui::explorer::flight3d::Config{ui::explorer::Camera::Tee, false});
        const auto key = [&](size_t i) { return ui::explorer::ShotKey::of(*app->base.shots()[i]); };
        // A shot selected and let go of, selected again, another one instead, both, the first alone.
        app->steps = {{}, {key(20)}, {}, {key(20)}, {key(41)}, {key(20), key(41)}, {key(20)}, {}};
        steps = app->steps.size();
        // Frames follow each other without input.
        h.input_script = [](ui::host::Window&) {};
        return app;
    });
    ui::kit::use_style({});
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_EQ(shots.size(), 2 * steps);
    for (size_t i = 0; i < steps; ++i) {
        SCOPED_TRACE(fmt::format("step {}", i));
        const ui::host::Image &kept = shots[2 * i], &fresh = shots[2 * i + 1];
        ASSERT_EQ(kept.width, fresh.width);
        ASSERT_EQ(kept.height, fresh.height);
        size_t differ = 0;
        for (size_t b = 0; b < kept.rgba.size(); ++b) differ += kept.rgba[b] != fresh.rgba[b];
        EXPECT_EQ(differ, 0u) << "the tile showed a picture of another selection";
    }
    // The steps differ from each other: a selection shows.
    EXPECT_NE(shots[0].rgba, shots[2].rgba);
}

}  // namespace
