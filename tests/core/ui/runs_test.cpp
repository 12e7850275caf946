// Runs of the windows one after another in one process, each under a virtual display of its own
// that is gone before the next starts: what a run starts ends with it, and the window layer
// belongs to the run (and its display connection) that installed it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "core/settings/settings.h"
#include "core/thread/thread.h"
#include "core/ui/host/host.h"
#include "core/ui/style/style.h"
#include "core/ui/ui.h"
#include "core/ui/window/window.h"
#include "support/frame_script.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

namespace kestrin::ui {
namespace {

// Draws empty frames; `first` runs in the first frame's logic; closes after `frames` frames.
struct Frames final : host::App {
    int frames = 3;
    std::function<void()> first;
    void logic(host::Host& h) override {
        if (first) std::exchange(first, nullptr)();
        if (--frames <= 0) h.main().close();
    }
    void ui(host::Window&) override { host::want_frame(); }
};

TEST(WindowRuns, ThreadsARunStartsEndWithIt) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    // Shared with the worker, which a broken run leaves behind beyond this test.
    struct Seen {
        std::atomic<bool> started{false}, ended{false};
    };
    auto seen = std::make_shared<Seen>();
    host::WindowOptions options;
    options.title = "runs";
    options.width = 320;
    options.height = 200;
    auto ran = host::run(options, {}, [&](host::Host&) {
        auto app = std::make_unique<Frames>();
        // As a page starts a worker from the frame loop: on the calling thread's group.
        app->first = [seen] {
            thread::current().spawn("run-worker", [seen](std::stop_token stop) {
                seen->started = true;
                std::mutex mu;
                std::condition_variable_any cv;
                std::unique_lock lock(mu);
                cv.wait(lock, stop, [] { return false; });
                seen->ended = true;
            });
        };
        return app;
    });
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_TRUE(seen->ended) << "the worker a run started still runs after it";
    for (const auto& name : thread::process().running()) EXPECT_NE(name, "run-worker");
}

TEST(WindowRuns, TheWindowLayerGoesWithItsRunAndTheNextRunUsesItsOwnDisplay) {
    test_support::TempHome home{"kestrin-runs"};
    settings::Settings loaded;
    loaded.ui_scale = 1.0f;
    loaded.window_size = settings::Pair{1000, 470};
    for (const char* round : {"first display", "second display"}) {
        SCOPED_TRACE(round);
        test_support::VirtualDisplay display;  // the one before is stopped already
        ASSERT_TRUE(display.running()) << "Xvfb could not be started";
        std::optional<mac::Room> room;
        std::optional<mac::Point> mouse;
        test_support::FrameScript script;
        script.frames_idle(3);
        script.wait_for([&](ui::App&) {
            room = mac::screen_room();
            mouse = mac::mouse_position();
            return true;
        });
        auto ran = host::run(main_window_options(loaded), style::setup_style(), [&](host::Host& h) {
            auto app = create_app(h, LinkSender{}, loaded, {});
            ui::App* raw = app.get();
            h.input_script = [&script, raw](host::Window& w) { script.frame(w, *raw); };
            return app;
        });
        ASSERT_TRUE(ran) << ran.error();
        ASSERT_FALSE(script.timed_out);
        // The display's whole screen (no window manager keeps a panel), and its pointer.
        EXPECT_EQ(room, (mac::Room{0, 0, 1920, 1080}));
        EXPECT_TRUE(mouse);
        // The run and its display connection are over: the layer answers nothing, rather than
        // asking a connection that is closed.
        EXPECT_FALSE(mac::mouse_position());
        EXPECT_FALSE(mac::screen_room());
    }
}

}  // namespace
}  // namespace kestrin::ui
