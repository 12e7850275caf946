// The program's frame loop under a virtual display: while none of its windows is shown its logic
// goes on without input, so a tile overlay that stepped aside while GSPro showed its menu comes
// back when GSPro is on the range again; overlay windows draw only while they are shown, and one
// being moved by hand only as often as when it is not.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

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

// Xlib's macros (None, Status) after everything else.
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include "support/other_client.h"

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
    std::atomic<int> overlay_frames{0};  // frames drawn by overlay windows
    std::atomic<bool> tile_open{false};
    // The X windows of the status overlay and the first tile overlay, once open.
    std::atomic<unsigned long> status_window{0}, tile_window{0};
    std::atomic<bool> done{false};
};

// The application, counting the frames of its logic and of its overlay windows, and ending the
// run when told.
struct Counted final : host::App {
    std::unique_ptr<ui::App> app;
    std::shared_ptr<Seen> seen;
    void logic(host::Host& h) override {
        app->logic(h);
        const host::Window* tile = h.find(overlay::viewport_id(OverlayWindow::tile(0)));
        const host::Window* status = h.find(overlay::viewport_id(OverlayWindow::status()));
        seen->tile_open = tile != nullptr;
        seen->tile_window = tile ? glfwGetX11Window(tile->glfw()) : 0;
        seen->status_window = status ? glfwGetX11Window(status->glfw()) : 0;
        ++seen->frames;
        if (seen->done) h.main().close();
    }
    void ui(host::Window& w) override {
        if (w.id() != host::MAIN_VIEWPORT) ++seen->overlay_frames;
        app->ui(w);
    }
    std::array<float, 4> clear_color() const override { return app->clear_color(); }
};

// Runs the program's windows over `loaded` with the frame loop's own pacing (no input script)
// while `play` runs on a thread of its own; the run ends when it returns.
void run_with(const settings::Settings& loaded, const std::shared_ptr<Seen>& seen,
              std::function<void(App&)> prepare, std::function<void()> play) {
    auto ran = host::run(main_window_options(loaded), style::setup_style(), [&](host::Host& h) {
        auto counted = std::make_unique<Counted>();
        counted->app = create_app(h, LinkSender{}, loaded, {});
        counted->seen = seen;
        if (prepare) prepare(*counted->app);
        thread::current().spawn("player", [seen, play](std::stop_token) {
            play();
            seen->done = true;
            host::wake();
        });
        return counted;
    });
    ui::kit::use_style({});
    ASSERT_TRUE(ran) << ran.error();
}

// The overlay windows' frames while the test waits `span` of real time.
int overlay_frames_during(const Seen& seen, std::chrono::milliseconds span) {
    const int before = seen.overlay_frames;
    std::this_thread::sleep_for(span);
    return seen.overlay_frames - before;
}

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

// Another program in front and GSPro nowhere: a window manager runs, so the overlays leave the
// screen, and they draw nothing until GSPro comes to the front and they are shown again.
TEST(FrameLoop, OverlaysThatAreHiddenDrawNothingUntilTheyAreShownAgain) {
    test_support::TempHome home{"kestrin-frame-loop-hidden"};
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::OtherClient other;
    ASSERT_NE(other.d, nullptr);
    other.own_window_manager();
    other.open("Notes", 100, 100);
    other.activate("Notes");
    XSync(other.d, False);

    settings::Settings loaded;
    loaded.tile_overlays = {settings::TileOverlay{.pos = settings::OverlayPos::Right, .width = 300}};
    auto seen = std::make_shared<Seen>();
    bool hidden = false, shown_again = false;
    int frames_while_hidden = -1;
    run_with(loaded, seen, {}, [&] {
        const auto overlays_show = [&](bool want) {
            return [&, want] {
                const unsigned long status = seen->status_window, tile = seen->tile_window;
                return status != 0 && tile != 0 && other.shows(status) == want && other.shows(tile) == want;
            };
        };
        hidden = test_support::eventually(overlays_show(false), 20s);
        if (!hidden) return;
        frames_while_hidden = overlay_frames_during(*seen, 1500ms);
        other.open("GSPro", 700, 400);
        other.activate("GSPro");
        XSync(other.d, False);
        const int before = seen->overlay_frames;
        shown_again = test_support::eventually(
            [&] { return overlays_show(true)() && seen->overlay_frames >= before + 2; }, 20s);
    });
    ASSERT_TRUE(hidden) << "the overlays never left the screen";
    EXPECT_EQ(frames_while_hidden, 0) << "hidden overlays were drawn";
    EXPECT_TRUE(shown_again) << "the overlays did not come back over GSPro";
}

// "Move on screen" left on with the pointer still: the overlay being moved draws no more often
// than an overlay at rest (the shell's quarter-second pace), not as fast as frames can be drawn.
TEST(FrameLoop, AnOverlayBeingMovedDrawsOnlyWhenSomethingHappens) {
    test_support::TempHome home{"kestrin-frame-loop-moving"};
    struct Case {
        const char* name;
        OverlayWindow moved;
    };
    const Case cases[] = {{"the status overlay", OverlayWindow::status()}, {"a tile overlay", OverlayWindow::tile(0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A display of its own each: one that its last client left may be resetting.
        test_support::VirtualDisplay display;
        ASSERT_TRUE(display.running()) << "Xvfb could not be started";
        settings::Settings loaded;
        loaded.tile_overlays = {settings::TileOverlay{.pos = settings::OverlayPos::Right, .width = 300}};
        auto seen = std::make_shared<Seen>();
        bool drawn = false;
        int frames = -1;
        run_with(
            loaded, seen, [&](App& app) { app.moving = overlay::Moving::of(c.moved); },
            [&] {
                drawn = test_support::eventually([&] { return seen->tile_open && seen->overlay_frames >= 4; }, 20s);
                if (drawn) frames = overlay_frames_during(*seen, 1500ms);
            });
        ASSERT_TRUE(drawn) << "the overlays never drew";
        // Two windows at four frames a second, with room for a frame or two that events bring.
        EXPECT_LE(frames, 20) << "frames of the overlays in 1.5 s";
    }
}

}  // namespace
}  // namespace kestrin::ui
