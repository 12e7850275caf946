#pragma once
// Pointer input for the program's own frame loop: a script of steps, each run once per frame of
// the main window until it answers true, with the pointer and the left button as the script holds
// them. Install it as the host's input script; the window closes when the script ends.
#include <functional>
#include <memory>
#include <vector>

#include "core/ui/ui.h"
#include "imgui.h"

namespace kestrin::test_support {

struct FrameScript {
    ImVec2 pointer{-1, -1};
    bool down = false;
    using Step = std::function<bool(ui::App&)>;
    std::vector<Step> steps;
    size_t at = 0;
    int frames = 0;
    bool timed_out = false;

    // Waits (whole frames) until `ready` holds.
    void wait_for(std::function<bool(ui::App&)> ready) { steps.push_back(std::move(ready)); }
    void frames_idle(int n) {
        auto left = std::make_shared<int>(n);
        steps.push_back([left](ui::App&) { return --*left <= 0; });
    }
    void move(std::function<ImVec2(ui::App&)> where, bool button) {
        steps.push_back([this, where, button](ui::App& app) {
            pointer = where(app);
            down = button;
            return true;
        });
    }
    // Hover, press, release: one frame each.
    void click(std::function<ImVec2(ui::App&)> where) {
        move(where, false);
        move(where, true);
        move(where, false);
    }

    void frame(ui::host::Window& window, ui::App& app) {
        if (window.id() != ui::host::MAIN_VIEWPORT) return;
        ImGuiIO& io = ImGui::GetIO();
        if (at < steps.size() && steps[at](app)) {
            ++at;
            frames = 0;
        }
        io.MousePos = pointer;
        io.MouseDown[0] = down;
        // A step that never comes true ends the run rather than the test's patience.
        if (++frames > 600) timed_out = true;
        if (at == steps.size() || timed_out) window.close();
    }
};

}  // namespace kestrin::test_support
