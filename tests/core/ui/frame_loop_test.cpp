// The program's frame loop while none of its windows is shown, under a virtual display: its logic
// goes on without input, so a tile overlay that stepped aside while GSPro showed its menu comes
// back when GSPro is on the range again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "core/gspro_log/gspro_log.h"
#include "core/settings/settings.h"
#include "core/state/state.h"
#include "core/thread/thread.h"
#include "core/ui/host/host.h"
#include "core/ui/kit/kit.h"
#include "core/ui/style/style.h"
#include "core/ui/ui.h"
#include "support/eventually.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

namespace kestrin::ui {
namespace {

using namespace std::chrono_literals;

// Where GSPro is, as its log reader stores it (from a thread of its own, waking nothing).
void set_scene(std::optional<gspro_log::Scene> scene) {
    auto st = state::lock();
    if (scene) st->gspro_where = static_cast<uint8_t>(*scene);
    else st->gspro_where.reset();
}

// What the run and the thread that plays GSPro share; the thread may outlive the application.
struct Seen {
    std::atomic<int> frames{0};
    std::atomic<bool> tile_open{false};
    std::atomic<bool> done{false};
};

// The application, counting the frames of its logic and ending the run when told.
struct Counted final : host::App {
    std::unique_ptr<App> app;
    std::shared_ptr<Seen> seen;
    void logic(host::Host& h) override {
        app->logic(h);
        if (h.find(overlay::viewport_id(OverlayWindow::tile(0)))) seen->tile_open = true;
        ++seen->frames;
        if (seen->done) h.main().close();
    }
    void ui(host::Window& w) override { app->ui(w); }
    std::array<float, 4> clear_color() const override { return app->clear_color(); }
};

TEST(FrameLoop, WithNoWindowShownATileOverlayComesBackAfterGSProsMenu) {
    test_support::TempHome home{"kestrin-frame-loop"};
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    struct SceneReset {
        ~SceneReset() { set_scene(std::nullopt); }
    } scene_reset;
    set_scene(gspro_log::Scene::Menu);

    // The main window away, the status overlay off, one tile overlay: while GSPro shows its menu
    // nothing of the program is on screen.
    settings::Settings loaded;
    loaded.overlay = settings::OverlayPos::Off;
    loaded.tile_overlays = {settings::TileOverlay{.pos = settings::OverlayPos::Right, .width = 300}};
    host::WindowOptions options = main_window_options(loaded);
    options.visible = false;

    auto seen = std::make_shared<Seen>();
    int frames_in_menu = 0, frames_on_range = 0;
    bool came_back = false;
    auto ran = host::run(options, style::setup_style(), [&](host::Host& h) {
        auto counted = std::make_unique<Counted>();
        counted->app = create_app(h, LinkSender{}, loaded, {});
        counted->seen = seen;
        thread::current().spawn("gspro-player", [seen, &frames_in_menu, &frames_on_range, &came_back](std::stop_token) {
            // A few frames in the menu: the tile overlay's window is not opened.
            test_support::eventually([&] { return seen->frames >= 3; }, 10s);
            frames_in_menu = seen->frames;
            set_scene(gspro_log::Scene::Range);
            came_back = test_support::eventually([&] { return seen->tile_open.load(); }, 10s);
            frames_on_range = seen->frames - frames_in_menu;
            seen->done = true;
            host::wake();
        });
        return counted;
    });
    ui::kit::use_style({});
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_GE(frames_in_menu, 3) << "the logic stopped while no window was shown";
    EXPECT_TRUE(came_back) << "the tile overlay did not come back; frames on the range: " << frames_on_range;
}

}  // namespace
}  // namespace kestrin::ui
