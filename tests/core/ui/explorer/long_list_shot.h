#pragma once
// Tiles whose worker makes what a long list shows, in the program's own frame loop on a virtual
// display, with the screenshot automation's capture due at the very first frame: the picture must
// hold the worker's result however soon after start the capture falls due.
#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "core/state/state.h"
#include "core/ui/ui.h"
#include "support/frame_script.h"
#include "support/picture.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

namespace kestrin::test_support {

using namespace std::chrono_literals;

// The driver's amber (the only club's colour in these lists): strong red, little blue. Grass,
// chart backgrounds, sky, haze and ground are neither.
inline bool amber(const Colour& c) { return c[0] > 170 && c[0] - c[2] > 90; }

struct LongListShot {
    std::filesystem::path png;                      // kept beside the test binary to be looked at
    std::vector<std::pair<ImVec2, ImVec2>> tiles;   // the tiles' rectangles, as the page laid them out
    Picture picture;

    // The driver's amber pixels inside a tile.
    int amber_in(const std::pair<ImVec2, ImVec2>& tile) const {
        int n = 0;
        for (int y = static_cast<int>(tile.first.y); y < static_cast<int>(tile.second.y); ++y)
            for (int x = static_cast<int>(tile.first.x); x < static_cast<int>(tile.second.x); ++x) n += amber(picture.at(x, y));
        return n;
    }
};

// Opens the shots page, in English at scale 1 in a window of 1000 × 470, with one page `page`
// holding `tiles` over `shots` as this session (the previous session is put back after), in a
// temporary HOME, and captures it to screenshots/`file` in the working folder. Fails the test
// when no display, no window or no picture of 1000 points' width comes of it.
inline void shoot_long_list(std::string_view page, std::vector<settings::Tile> tiles,
                            std::vector<history::ShotRecord> shots, std::string_view file, LongListShot& out) {
    VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    TempHome home{"kestrin-long-list-shot"};
    i18n::set(i18n::Language("en"));

    settings::Settings loaded;
    loaded.ui_scale = 1.0f;
    loaded.window_size = settings::Pair{1000, 470};
    loaded.explorer.pages = {settings::ExplorerPage{std::string(page), std::move(tiles)}};
    ASSERT_TRUE(loaded.save());

    out.png = std::filesystem::current_path() / "screenshots" / file;
    std::filesystem::create_directories(out.png.parent_path());
    std::filesystem::remove(out.png);
    const size_t count = loaded.explorer.pages[0].tiles.size();
    FrameScript script;
    script.patience = 60s;
    script.wait_for([&](ui::App& app) {
        if (app.explorer.tile_rects.size() == count) out.tiles = app.explorer.tile_rects;
        return screenshot_written(app);
    });
    std::vector<history::ShotRecord> before = std::exchange(state::lock()->session, std::move(shots));
    run_main_window(loaded, "shots", script,
                    [&](ui::App& app, ui::host::Host&) { screenshot_due_at_once(app, out.png); });
    state::lock()->session = std::move(before);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    out.picture = load_picture(out.png);
    ASSERT_EQ(out.picture.width, 1000) << out.png;
    ASSERT_EQ(out.tiles.size(), count);
}

}  // namespace kestrin::test_support
