// The shell's cost: one ImGui pass of the main window (CPU only, no GPU), and the time from the
// toolkit's start to the first frame drawn.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/ui/style/style.h"
#include "core/ui/ui.h"
#include "imgui.h"

using namespace kestrin;
namespace host = kestrin::ui::host;

namespace {

// One frame of the shell in a context of its own, fonts baked on the CPU.
void BM_ShellFrame(benchmark::State& state) {
    ImFontAtlas atlas;
    ImGuiContext* context = ImGui::CreateContext(&atlas);
    ImGui::SetCurrentContext(context);
    const host::Toolkit toolkit = ui::style::setup_style();
    toolkit.build_fonts(atlas, 1.0f);
    atlas.Build();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
    toolkit.build_style(ImGui::GetStyle(), 1.0f);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1000, 470);
    io.DeltaTime = 0.25f;
    ui::App app;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::PopStyleVar();
        app.draw_shell();
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_ShellFrame);

// Opens the main window, draws one frame and closes: start of the toolkit to the first frame.
struct FirstFrame final : host::App {
    void logic(host::Host&) override {}
    void ui(host::Window& window) override {
        ImGui::Begin("central");
        ImGui::End();
        window.close();
    }
};

void BM_StartToFirstFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    settings::Settings defaults;
    for (auto _ : state) {
        auto ran = host::run(ui::main_window_options(defaults), ui::style::setup_style(),
                             [](host::Host&) { return std::make_unique<FirstFrame>(); });
        if (!ran) {
            state.SkipWithError(ran.error().c_str());
            return;
        }
    }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
