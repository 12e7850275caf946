// The shots explorer with a long history in "All time": the CPU time of one shots-page frame (the
// ImGui pass, no GPU) at 1,000, 10,000 and 50,000 shots on the first page (table, dispersion and
// 3D flight tiles), and at 50,000 with some of them selected and one picked; the interface
// thread's share of switching to "All time" and the time until the 50,000 shots are shown with
// every flight filled; and excluding 100 selected shots of 50,000.
//
// HOME is pointed at a temporary folder holding the history file; it is removed at exit.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/history/history.h"
#include "core/num/num.h"
#include "core/state/state.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/style/style.h"
#include "explorer_support.h"
#include "imgui.h"

using namespace kestrin;
using namespace kestrin::ui::explorer;
namespace fs = std::filesystem;

namespace {

using kestrin::bench::make_record;
using Headless = kestrin::bench::Headless;

using kestrin::bench::write_history;

// The shots page drawn frame by frame.
struct Page : kestrin::bench::ShotsPageFrames {
    // Frames until "All time" holds every stored shot with its flight.
    void settle(size_t n) {
        for (;;) {
            frame();
            page.loader().wait_idle();
            frame();
            const auto& list = state.shown.list;
            if (list && list->shots.size() == n && list->scope->complete) return;
        }
    }
};

void BM_ShotsPageFrame(benchmark::State& st) {
    const size_t n = static_cast<size_t>(st.range(0));
    write_history(n);
    state::start_demo();
    Headless ui;
    Page p;
    p.page.scope = 1;
    p.settle(n);
    for (auto _ : st) p.frame();
    st.counters["shots"] = static_cast<double>(p.state.shown.list->shots.size());
}
BENCHMARK(BM_ShotsPageFrame)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The same frame with ten shots selected and the first of them picked, as after clicks on dots:
// the selection's buttons and the tiles' focus follow the selection and the pick.
void BM_ShotsPageFrameSelected(benchmark::State& st) {
    const size_t n = static_cast<size_t>(st.range(0));
    write_history(n);
    state::start_demo();
    Headless ui;
    Page p;
    p.page.scope = 1;
    p.settle(n);
    const auto& shots = p.state.shown.list->shots;
    for (size_t i = 0; i < shots.size(); i += shots.size() / 10) p.state.selected.insert(ShotKey::of(*shots[i]));
    p.state.picked = ShotKey::of(*shots.front());
    p.frame();
    for (auto _ : st) p.frame();
    st.counters["selected"] = static_cast<double>(p.state.selected.size());
}
BENCHMARK(BM_ShotsPageFrameSelected)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The interface thread's part of switching to "All time": the frame that asks for the history.
// Every iteration starts from a new page, so the history is read again each time.
void BM_AllTimeSwitchFrame(benchmark::State& st) {
    const size_t n = static_cast<size_t>(st.range(0));
    write_history(n);
    state::start_demo();
    Headless ui;
    for (auto _ : st) {
        st.PauseTiming();
        auto p = std::make_unique<Page>();
        p->frame();  // this session
        p->page.scope = 1;
        st.ResumeTiming();
        p->frame();
        st.PauseTiming();
        p.reset();  // waits for the loader it started
        st.ResumeTiming();
    }
}
BENCHMARK(BM_AllTimeSwitchFrame)->Arg(50000)->Unit(benchmark::kMicrosecond)->Iterations(5);

// From the switch until every shot is shown with its flight: the worker's reading and flying,
// first with an empty flight store, then with the flights already stored (a reload: the page
// that loaded them still holds them, for the store keeps a flight only while a list holds it).
void BM_AllTimeShown(benchmark::State& st) {
    const size_t n = static_cast<size_t>(st.range(0));
    const bool warm = st.range(1) != 0;
    write_history(n);
    state::start_demo();
    Headless ui;
    auto store = std::make_shared<FlightStore>();
    std::unique_ptr<Page> loaded;
    if (warm) {
        loaded = std::make_unique<Page>();
        loaded->state.summary_cache = store;
        loaded->page.scope = 1;
        loaded->settle(n);
    }
    for (auto _ : st) {
        st.PauseTiming();
        auto p = std::make_unique<Page>();
        if (warm) p->state.summary_cache = store;
        p->frame();
        p->page.scope = 1;
        st.ResumeTiming();
        p->settle(n);
        st.PauseTiming();
        p.reset();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_AllTimeShown)->Args({50000, 0})->Args({50000, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

// Excluding 100 selected shots of 50,000: one rewrite of the history file on the loader's thread.
void BM_Exclude100Of50k(benchmark::State& st) {
    const size_t n = 50000;
    write_history(n);
    HistoryLoader loader(std::make_shared<FlightStore>(), [](std::stop_token) { return std::vector<history::ShotRecord>{}; });
    std::vector<ShotKey> keys;
    for (uint32_t i = 0; i < 100; ++i) keys.push_back(ShotKey::of(make_record(i * 499 + 7)));
    bool exclude = true;
    for (auto _ : st) {
        loader.change(keys, history::ShotChange{history::ShotChange::Exclude{exclude}});
        loader.wait_idle();
        exclude = !exclude;
    }
    if (auto failure = loader.take_failure()) st.SkipWithError(failure->c_str());
}
BENCHMARK(BM_Exclude100Of50k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
