// The shell's cost: one ImGui pass of the main window (CPU only, no GPU), and the time from the
// toolkit's start to the first frame drawn.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/ui/style/style.h"
#include "core/ui/ui.h"
#include "explorer_support.h"
#include "imgui.h"

using namespace kestrin;
namespace host = kestrin::ui::host;

namespace {

// One frame of the shell in a context of its own, fonts baked on the CPU.
void BM_ShellFrame(benchmark::State& state) {
    bench::Headless headless;
    ui::App app;
    for (auto _ : state) {
        test_support::shell_frame(app);
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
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
