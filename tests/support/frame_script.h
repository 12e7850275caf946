#pragma once
// Input injected into the program's own frame loop (host::Host::input_script), one step per frame:
// the pointer and its left button, typed characters and keys, and waits for the application to
// reach a state. A step that never comes true ends the run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/settings.h"
#include "core/ui/host/host.h"
#include "core/ui/kit/kit.h"
#include "core/ui/style/style.h"
#include "core/ui/ui.h"
#include "imgui.h"

namespace kestrin::test_support {

struct FrameScript {
    using Step = std::function<bool(ui::App&)>;
    using Where = std::function<ImVec2(ui::App&)>;

    ImVec2 pointer{-1, -1};
    bool down = false;
    std::vector<Step> steps;
    size_t at = 0;
    int frames = 0;
    bool timed_out = false;
    // A step gives up after 600 frames. A script whose steps wait for worker threads rather than
    // for frames gives each step this much real time instead: the frame rate says nothing of how
    // soon a worker is done.
    std::optional<std::chrono::steady_clock::duration> patience;
    std::chrono::steady_clock::time_point step_began = std::chrono::steady_clock::now();

    // Waits (whole frames) until `ready` holds.
    void wait_for(Step ready) { steps.push_back(std::move(ready)); }
    void frames_idle(int n) {
        auto left = std::make_shared<int>(n);
        steps.push_back([left](ui::App&) { return --*left <= 0; });
    }
    void move(Where where, bool button) {
        steps.push_back([this, where, button](ui::App& app) {
            pointer = where(app);
            down = button;
            return true;
        });
    }
    // Hover, press, release: one frame each.
    void click(Where where) {
        move(where, false);
        move(where, true);
        move(where, false);
    }
    // Presses the left button at `from`, moves in a few frames to `to` and lets go there.
    void drag(Where from, Where to) {
        move(from, false);
        move(from, true);
        move([from](ui::App& app) { return ImVec2(from(app).x + 12, from(app).y + 6); }, true);
        move(to, true);
        frames_idle(2);
        move(to, false);
    }
    // Hands `see` the draw data of each of the next `frames` frames, one a step (a step runs before
    // its frame, while the frame before it is still there to read).
    void see_drawn(int frames, std::function<void(const ImDrawData&)> see) {
        for (int k = 0; k < frames; ++k)
            steps.push_back([see](ui::App&) {
                const ImDrawData* drawn = ImGui::GetDrawData();
                if (drawn) see(*drawn);
                return drawn != nullptr;
            });
    }
    // Types the characters, one a frame.
    void type(const std::string& text) {
        for (char c : text)
            steps.push_back([c](ui::App&) {
                ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
                return true;
            });
    }

    // Presses a key for one frame, with Ctrl held when asked, and lets go in the next (the key as
    // the GLFW back-end maps it).
    void key(ImGuiKey key, bool ctrl = false) {
        const auto press = [key](bool down, bool with_ctrl) {
            return [key, down, with_ctrl](ui::App&) {
                ImGuiIO& io = ImGui::GetIO();
                io.KeysDown[io.KeyMap[key]] = down;
                io.KeyCtrl = with_ctrl;
                return true;
            };
        };
        steps.push_back(press(true, ctrl));
        steps.push_back(press(false, false));
    }

    // The centre of the node the current window reported with this role and label, once it is
    // there; waits for it otherwise.
    void click_node(std::string role, std::string label) {
        auto found = std::make_shared<ImVec2>();
        wait_for([found, role, label](ui::App&) {
            for (const auto& n : ui::kit::access_nodes())
                if (n.role == role && n.label == label) {
                    *found = ImVec2((n.min.x + n.max.x) / 2, (n.min.y + n.max.y) / 2);
                    return true;
                }
            return false;
        });
        click([found](ui::App&) { return *found; });
    }

    // To be called from the host's input script.
    void frame(ui::host::Window& window, ui::App& app) {
        if (window.id() != ui::host::MAIN_VIEWPORT) return;
        ImGuiIO& io = ImGui::GetIO();
        if (at < steps.size() && steps[at](app)) {
            ++at;
            frames = 0;
            step_began = std::chrono::steady_clock::now();
        }
        io.MousePos = pointer;
        io.MouseDown[0] = down;
        ++frames;
        if (patience ? std::chrono::steady_clock::now() - step_began > *patience : frames > 600) timed_out = true;
        if (at == steps.size() || timed_out) window.close();
    }
};

// For `prepare` below: the program's screenshot automation on, its capture of the main window
// due at the very first frame and written to `png`. The automation itself decides which frame it
// takes; a script waits for `screenshot_written`.
inline void screenshot_due_at_once(ui::App& app, const std::filesystem::path& png) {
    app.screenshots.main_path = png;
    app.screenshots.automated_run = true;
    app.screenshots.started = app.clock->now() - ui::SCREENSHOT_AFTER;
}
// The automation has written the main window's picture (or given it up).
inline bool screenshot_written(const ui::App& app) { return !app.screenshots.main_path; }

// Runs the program's main window over `loaded` with the page `page` open, its input driven by
// `script`, until the script is done; `prepare` may change the application before the first frame.
// `sections` are the pages a module adds, as the program entry hands them over.
// A window that could not open, or a step that never came true, fails the test.
inline void run_main_window(const settings::Settings& loaded, const char* page, FrameScript& script,
                            const std::function<void(ui::App&, ui::host::Host&)>& prepare = {},
                            ui::PageList sections = {}) {
    auto ran = ui::host::run(ui::main_window_options(loaded), ui::style::setup_style(), [&](ui::host::Host& h) {
        auto app = ui::create_app(h, LinkSender{}, loaded, std::move(sections));
        app->current = ui::start_page(app->pages, page);
        if (prepare) prepare(*app, h);
        ui::App* raw = app.get();
        h.input_script = [&script, raw](ui::host::Window& w) { script.frame(w, *raw); };
        return app;
    });
    // The kit forgets the style's fonts, which went with the window: a later context of a test
    // that installs no style draws with its own default font instead of freed ones.
    ui::kit::use_style({});
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_FALSE(script.timed_out) << "stuck at step " << script.at;
}

}  // namespace kestrin::test_support
