// What the shots page holds for each shot of a long history: the heap in use while "All time" is
// shown (a page of charts, then a page of numbers visited) and after going back to "This session",
// in bytes per stored shot beyond what the page held before, the flights the page flies for them
// included. Also what giving freed memory back to the system costs.
//
// HOME is pointed at a temporary folder holding the history file; it is removed at exit.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/history/history.h"
#include "core/state/state.h"
#include "core/ui/explorer/chart.h"
#include "core/ui/explorer/explorer.h"
#include "explorer_support.h"
#include "imgui.h"

using namespace kestrin;
using namespace kestrin::ui::explorer;
namespace fs = std::filesystem;

namespace {

using kestrin::bench::write_history;

// Bytes the allocator has handed out and not had back.
double heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

// The shots page with a page of charts and a page of numbers, drawn frame by frame.
struct Page : bench::ShotsPageFrames {
    explicit Page(std::shared_ptr<FlightStore> store) {
        using settings::Tile, settings::TileSize;
        saved.explorer.pages = {
            settings::ExplorerPage{"Charts", {Tile{.kind = "table", .size = TileSize::W2H2},
                                              Tile{.kind = "dispersion", .size = TileSize::W1H2},
                                              Tile{.kind = "scatter", .size = TileSize::W1H2}}},
            settings::ExplorerPage{"Numbers", {Tile{.kind = "table", .size = TileSize::W4H2}}},
        };
        working = saved;
        state.summary_cache = std::move(store);
    }
    // Frames until the loader and the charts' worker have nothing left.
    void settle() {
        for (int i = 0; i < 1000; ++i) {
            frame();
            page.loader().wait_idle();
            frame();
            if (state.tile_states.of_type<ChartMaker>()->idle() && !page.loader().busy()) break;
        }
        frame();
    }
};

// Arg: stored shots. Counters: bytes per shot held with "All time" shown, and left after going
// back to "This session".
void BM_AllTimeBytesPerShot(benchmark::State& st) {
    const size_t n = static_cast<size_t>(st.range(0));
    write_history(n);
    state::start_demo();
    bench::Headless ui;
    auto store = std::make_shared<FlightStore>();
    double held = 0, left = 0;
    for (auto _ : st) {
        Page p(store);
        p.settle();
        malloc_trim(0);
        const double before = heap_in_use();
        p.page.scope = 1;
        p.settle();
        p.state.current_page = 1;
        p.settle();
        p.state.current_page = 0;
        p.settle();
        held = heap_in_use() - before;
        p.page.scope = 0;
        p.settle();
        left = heap_in_use() - before;
    }
    st.counters["held_bytes_per_shot"] = held / static_cast<double>(n);
    st.counters["left_bytes_per_shot"] = left / static_cast<double>(n);
}
BENCHMARK(BM_AllTimeBytesPerShot)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

// What giving the memory back costs the loader's thread after "All time" is let go: malloc_trim
// right after a history of n shots, read as the loader reads it, was freed.
void BM_TrimAfterRelease(benchmark::State& st) {
    const size_t n = static_cast<size_t>(st.range(0));
    write_history(n);
    for (auto _ : st) {
        st.PauseTiming();
        {
            auto records = history::load_all();
            benchmark::DoNotOptimize(records.data());
        }
        st.ResumeTiming();
        malloc_trim(0);
    }
}
BENCHMARK(BM_TrimAfterRelease)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
