#pragma once
// An ImGui context without a window, for driving widgets frame by frame by hand (the tests) or
// timing a frame's CPU work (the benchmarks).
#include "core/ui/kit/kit.h"
#include "core/ui/style/style.h"
#include "core/ui/ui.h"
#include "imgui.h"

namespace kestrin::test_support {

// The app's theme and fonts at scale 1 in a fresh current context with a 1000 × 470 display; a
// frame advances animations by `delta` seconds (60 frames a second unless asked otherwise). The
// context goes with the object.
class HeadlessUi {
public:
    explicit HeadlessUi(float delta = 1.0f / 60) {
        context_ = ImGui::CreateContext(&atlas_);
        ImGui::SetCurrentContext(context_);
        toolkit_ = ui::style::setup_style();
        toolkit_.build_fonts(atlas_, 1.0f);
        if (!atlas_.IsBuilt()) atlas_.Build();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        atlas_.GetTexDataAsRGBA32(&pixels, &w, &h);
        // The theme every window of the program draws with, as the host sets it.
        toolkit_.build_style(ImGui::GetStyle(), 1.0f);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1000, 470);
        io.DeltaTime = delta;
        // As the program's OpenGL 3 renderer: a window's draw list may pass 65,536 vertices.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    }
    // The style forgets its fonts, which go with this atlas: a later context of a test that
    // installs no style draws with its own default font instead of freed ones.
    ~HeadlessUi() {
        ImGui::DestroyContext(context_);
        toolkit_.release_fonts();
    }
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    ImFontAtlas& atlas() { return atlas_; }
    // Bakes the faces and sizes asked for since the last bake, as the host does between frames.
    void rebake() {
        if (!toolkit_.fonts_stale()) return;
        atlas_.Clear();
        toolkit_.build_fonts(atlas_, 1.0f);
        if (!atlas_.IsBuilt()) atlas_.Build();
    }
    // The font texture as RGBA.
    const unsigned char* texture(int& width, int& height) {
        unsigned char* pixels = nullptr;
        atlas_.GetTexDataAsRGBA32(&pixels, &width, &height);
        return pixels;
    }

private:
    ImFontAtlas atlas_;  // outlives the context that uses it
    ui::host::Toolkit toolkit_;
    ImGuiContext* context_ = nullptr;
};

// Starts a frame with the pointer at `mouse` and the left button as given; the next window is
// placed to fill the display.
inline void begin_frame(ImVec2 mouse, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
}

// One frame of the main window's shell (title bar, tabs and the current page) over the whole
// display, as the host draws it, with the pointer at `mouse` and the left button as given.
inline void shell_frame(ui::App& app, ImVec2 mouse = {-1, -1}, bool down = false) {
    begin_frame(mouse, down);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::PopStyleVar();
    app.draw_shell();
    ImGui::End();
    ImGui::Render();
}

}  // namespace kestrin::test_support
