// What a frame knows of its window comes from the window system's events rather than questions to
// the display server: a size another program gives the window, the pointer it moves (also back
// into the window where it left it) and the window's minimizing are seen at the frames after
// them, under a virtual display.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "core/thread/thread.h"
#include "core/ui/host/host.h"
#include "imgui.h"
#include "support/eventually.h"
#include "support/xvfb.h"

// Xlib's macros (None, Status) after the test framework's names.
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kestrin::ui::host {
namespace {

using namespace std::chrono_literals;
using test_support::eventually;

// What the frames saw, shared with the thread that plays another program.
struct Seen {
    std::mutex mutex;
    unsigned long window = 0;  // the main window's X id
    std::array<int, 2> size{};
    ImVec2 display{};
    ImVec2 pointer{};
    bool shown = true;
    int frames = 0;
    std::chrono::milliseconds again{5};  // how soon the logic asks for the next frame
    std::atomic<bool> done{false};

    template <class F>
    auto now(F f) {
        std::lock_guard lock(mutex);
        return f(*this);
    }
};

// Draws a frame every few milliseconds and writes down what each frame knew.
struct Recording final : App {
    std::shared_ptr<Seen> seen;
    void logic(Host& h) override {
        {
            std::lock_guard lock(seen->mutex);
            seen->shown = h.main().shown();
        }
        h.again_after(seen->again);
        if (seen->done) h.main().close();
    }
    void ui(Window& w) override {
        std::lock_guard lock(seen->mutex);
        seen->size = w.size();
        seen->display = ImGui::GetIO().DisplaySize;
        seen->pointer = ImGui::GetIO().MousePos;
        ++seen->frames;
    }
};

// A main window of 400 × 300 pixels.
WindowOptions window_titled(const char* title) {
    WindowOptions options;
    options.title = title;
    options.width = 400;
    options.height = 300;
    return options;
}

void set_wm_state(Display* d, unsigned long w, long state) {
    const Atom wm_state = XInternAtom(d, "WM_STATE", False);
    const long value[] = {state, 0};
    XChangeProperty(d, w, wm_state, wm_state, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(value), 2);
    XSync(d, False);
}

TEST(WindowEvents, ASizeThePointerAndMinimizingAreSeenByTheNextFrames) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    auto seen = std::make_shared<Seen>();
    std::atomic<bool> driven{false};
    std::vector<std::string> failures;

    auto ran = run(window_titled("events"), Toolkit{}, [&](Host& h) {
        seen->window = glfwGetX11Window(h.main().glfw());
        thread::current().spawn("other-program", [seen, &driven, &failures](std::stop_token) {
            Display* other = XOpenDisplay(nullptr);
            const auto check = [&](const char* what, auto done) {
                if (!eventually([&] { return seen->now(done); })) failures.emplace_back(what);
            };
            if (!other) failures.emplace_back("no connection of the other program");
            else {
                check("a first frame", [](Seen& s) { return s.frames > 0; });
                XResizeWindow(other, seen->window, 640, 480);
                XSync(other, False);
                check("the new size", [](Seen& s) {
                    return s.size == std::array<int, 2>{640, 480} && s.display.x == 640 && s.display.y == 480;
                });
                struct Place {
                    int x, y;
                };
                for (const Place p : {Place{123, 45}, Place{300, 200}}) {
                    XWarpPointer(other, 0, seen->window, 0, 0, 0, 0, p.x, p.y);
                    XSync(other, False);
                    check("the pointer", [p](Seen& s) { return s.pointer.x == p.x && s.pointer.y == p.y; });
                }
                // Out of the window and back in where it left (as when another window was in front
                // meanwhile): GLFW reports no position equal to the last one it reported.
                XWarpPointer(other, 0, DefaultRootWindow(other), 0, 0, 0, 0, 1500, 900);
                XSync(other, False);
                check("the pointer gone", [](Seen& s) { return s.pointer.x < -1e30f; });
                XWarpPointer(other, 0, seen->window, 0, 0, 0, 0, 300, 200);
                XSync(other, False);
                check("the pointer back where it left", [](Seen& s) { return s.pointer.x == 300 && s.pointer.y == 200; });
                // Where no window manager runs, the test plays its part: the window's state.
                set_wm_state(other, seen->window, IconicState);
                check("minimized", [](Seen& s) { return !s.shown; });
                set_wm_state(other, seen->window, NormalState);
                check("shown again", [](Seen& s) { return s.shown; });
                XCloseDisplay(other);
            }
            driven = true;
            seen->done = true;
        });
        auto app = std::make_unique<Recording>();
        app->seen = seen;
        return app;
    });
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(driven);
    for (const auto& what : failures) ADD_FAILURE() << "never seen: " << what;
}

// Frames asked for sooner than the display refreshes, or a pointer moving every millisecond (as
// while an overlay is dragged), are drawn at the display's rate (60 a second where it tells none),
// not as fast as frames can be made.
TEST(WindowEvents, FramesComeNoFasterThanTheDisplayRefreshes) {
    struct Case {
        const char* name;
        std::chrono::milliseconds again;
        bool pointer_moves;
    };
    const Case cases[] = {{"a frame asked for every 5 ms", 5ms, false}, {"the pointer moving", 1000ms, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A display of its own each: one that its last client left may be resetting.
        test_support::VirtualDisplay display;
        ASSERT_TRUE(display.running()) << "Xvfb could not be started";
        auto seen = std::make_shared<Seen>();
        seen->again = c.again;
        int frames = -1;
        auto ran = run(window_titled("rate"), Toolkit{}, [&](Host& h) {
            seen->window = glfwGetX11Window(h.main().glfw());
            thread::current().spawn("other-program", [seen, &frames, c](std::stop_token) {
                Display* other = XOpenDisplay(nullptr);
                if (other && eventually([&] { return seen->now([](Seen& s) { return s.frames > 0; }); })) {
                    const int before = seen->now([](Seen& s) { return s.frames; });
                    const auto until = std::chrono::steady_clock::now() + 1s;
                    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
                        if (c.pointer_moves) {
                            XWarpPointer(other, 0, seen->window, 0, 0, 0, 0, 100 + i % 2, 100);
                            XFlush(other);
                        }
                        std::this_thread::sleep_for(1ms);
                    }
                    frames = seen->now([](Seen& s) { return s.frames; }) - before;
                }
                if (other) XCloseDisplay(other);
                seen->done = true;
            });
            auto app = std::make_unique<Recording>();
            app->seen = seen;
            return app;
        });
        ASSERT_TRUE(ran) << ran.error();
        ASSERT_GE(frames, 0) << "no frame was drawn";
        // 60 a second, with room for the second's edges and a frame that input brings early.
        EXPECT_LE(frames, 75) << "frames in a second";
        EXPECT_GE(frames, c.pointer_moves ? 10 : 20) << "the frames stopped";
    }
}

}  // namespace
}  // namespace kestrin::ui::host
