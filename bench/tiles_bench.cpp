// The explorer's 2D tiles over a long list of shots: the CPU time of one frame of a single tile
// (the ImGui pass, no GPU) at 1,000, 10,000 and 50,000 shots — the shots table, the averages
// table, the details, the dispersion and the correlation chart, with the pointer over the tile so
// the charts search their nearest dot — the charts' frame over shots hit from a few spots only,
// and the frame in which the averages table meets a new list and computes its club statistics
// again; and the charts' layout on their worker.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <random>
#include <thread>

#include "core/ui/explorer/explorer.h"
#include "core/ui/explorer/tile_bodies.h"
#include "explorer_support.h"
#include "imgui.h"

using namespace kestrin;
using namespace kestrin::ui::explorer;

namespace {

// Shots spread like a real history: every ball a little different, so no two dots coincide.
std::vector<history::ShotRecord> history_of(size_t n) {
    std::mt19937 random(7);
    std::normal_distribution<double> jitter(0, 1);
    std::vector<history::ShotRecord> shots;
    shots.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        history::ShotRecord r = bench::make_record(i);
        r.ball.Speed += 3 * jitter(random);
        r.ball.HLA += 1.5 * jitter(random);
        r.ball.SpinAxis += 2 * jitter(random);
        r.ball.VLA += jitter(random);
        shots.push_back(std::move(r));
    }
    return shots;
}

// Shots hit from a few spots: the balls of the first `spots` shots over and over, each with the
// club of its own turn, so every spot has dots of every club on top of each other.
std::vector<history::ShotRecord> spots_history(size_t n, size_t spots) {
    std::vector<history::ShotRecord> shots = history_of(spots);
    shots.reserve(n);
    for (uint32_t i = static_cast<uint32_t>(spots); i < n; ++i) {
        history::ShotRecord r = bench::make_record(i);
        r.ball = shots[i % spots].ball;
        r.club = shots[i % spots].club;
        r.gspro = shots[i % spots].gspro;
        shots.push_back(std::move(r));
    }
    return shots;
}

// The shown list of n shots (every flight computed), kept between benchmark runs of one size;
// with `spots`, hit from that many spots only.
struct Shown {
    FlightStore store;
    std::shared_ptr<const ShotList> list;
    std::set<ShotKey> selected;
    TileStates states;

    explicit Shown(size_t n, size_t spots = 0) {
        auto scope = make_scope(spots ? spots_history(n, spots) : history_of(n), store);
        std::vector<size_t> all(n);
        std::iota(all.begin(), all.end(), size_t{0});
        list = make_list(scope, all, true);
        for (size_t i = 0; i < n; i += n / 10) selected.insert(ShotKey::of(*list->shots[i]));
    }
    TileView view() {
        TileView v;
        v.list = list;
        v.tile_key = TileKey{0, 1};
        v.states = &states;
        v.selected = &selected;
        v.focus = list->shots.back();
        v.metric = false;
        v.meters = false;
        v.gspro_results = true;
        return v;
    }
};

Shown& shown(size_t n, size_t spots = 0) {
    static std::map<std::pair<size_t, size_t>, std::unique_ptr<Shown>> lists;
    auto& s = lists[{n, spots}];
    if (!s) s = std::make_unique<Shown>(n, spots);
    return *s;
}

// A 2 × 2 tile's body on a 1000 × 470 window: about 480 × 380 points.
const ImVec2 BODY_MIN(20, 60), BODY_MAX(500, 440);

void frame(settings::Tile& tile, TileView view) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2((BODY_MIN.x + BODY_MAX.x) / 2, (BODY_MIN.y + BODY_MAX.y) / 2);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    tile_body(BODY_MIN, BODY_MAX, tile, view);
    ImGui::End();
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
}

// A frame once the worker has laid out what the frames asked for: a long list's chart is made
// there.
void settle(settings::Tile& tile, TileView view) {
    frame(tile, view);
    while (!view.states->of_type<ChartMaker>()->idle()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    frame(tile, view);
}

settings::Tile tile_of(int kind) {
    switch (kind) {
        case 0: return {.kind = "table"};
        case 1: return {.kind = "table", .extra = {{"averages", json::Value::boolean(true)}}};
        case 2: return {.kind = "details"};
        case 3: return {.kind = "dispersion"};
        default: return {.kind = "scatter", .extra = {{"x", json::Value::string("carry")}, {"y", json::Value::string("side")}}};
    }
}
constexpr const char* KIND_NAMES[] = {"table", "averages", "details", "dispersion", "correlation"};

void BM_TileFrame(benchmark::State& st) {
    const int kind = static_cast<int>(st.range(0));
    const size_t n = static_cast<size_t>(st.range(1));
    Shown& s = shown(n);
    bench::Headless ui;
    settings::Tile tile = tile_of(kind);
    frame(tile, s.view());  // the first frame computes what is kept and asks for what is baked
    ui.rebake();
    settle(tile, s.view());
    for (auto _ : st) frame(tile, s.view());
    st.SetLabel(KIND_NAMES[kind]);
    st.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
}
BENCHMARK(BM_TileFrame)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1000, 10000, 50000}})
    ->ArgNames({"kind", "shots"})
    ->Unit(benchmark::kMicrosecond);

// A chart's frame over shots hit from 60 spots only, each spot with dots of every club on top of
// each other.
void BM_ChartFrameFewSpots(benchmark::State& st) {
    const int kind = static_cast<int>(st.range(0));
    const size_t n = static_cast<size_t>(st.range(1));
    Shown& s = shown(n, 60);
    bench::Headless ui;
    settings::Tile tile = tile_of(kind);
    frame(tile, s.view());
    ui.rebake();
    settle(tile, s.view());
    for (auto _ : st) frame(tile, s.view());
    st.SetLabel(KIND_NAMES[kind]);
    st.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
}
BENCHMARK(BM_ChartFrameFewSpots)
    ->ArgsProduct({{3, 4}, {10000, 50000}})
    ->ArgNames({"kind", "shots"})
    ->Unit(benchmark::kMicrosecond);

// Each measured frame draws a new version of the same shots, made outside the timing.
void frames_after_new_lists(benchmark::State& st, Shown& s, settings::Tile& tile) {
    std::vector<size_t> all(s.list->shots.size());
    std::iota(all.begin(), all.end(), size_t{0});
    for (auto _ : st) {
        st.PauseTiming();
        s.list = make_list(s.list->scope, all, true);  // a new version
        st.ResumeTiming();
        frame(tile, s.view());
    }
}

// The averages frame after the list changed (a new shot, a filter): the club statistics of all
// shots are computed again, once.
void BM_AveragesNewList(benchmark::State& st) {
    const size_t n = static_cast<size_t>(st.range(0));
    Shown& s = shown(n);
    bench::Headless ui;
    settings::Tile tile = tile_of(1);
    frames_after_new_lists(st, s, tile);
}
BENCHMARK(BM_AveragesNewList)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// A chart's frame after the list changed (a new shot, a filter): the tile makes the chart's values
// of the new list and asks for its layout; at these sizes the worker lays it out and the frame
// paints the last chart it has. A changed selection or rectangle costs the same.
void BM_ChartNewList(benchmark::State& st) {
    const int kind = static_cast<int>(st.range(0));
    const size_t n = static_cast<size_t>(st.range(1));
    Shown& s = shown(n);
    bench::Headless ui;
    settings::Tile tile = tile_of(kind);
    frame(tile, s.view());
    ui.rebake();
    settle(tile, s.view());
    frames_after_new_lists(st, s, tile);
    st.SetLabel(KIND_NAMES[kind]);
    st.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
}
BENCHMARK(BM_ChartNewList)
    ->ArgsProduct({{3, 4}, {1000, 10000, 50000}})
    ->ArgNames({"kind", "shots"})
    ->Unit(benchmark::kMicrosecond);

// The worker's part after a new list: a chart laid out (dots, club groups with their ellipses)
// and its painting planned (order, covered dots, mark places) for the tile's rectangle, with marks.
void BM_ChartLayout(benchmark::State& st) {
    const int kind = static_cast<int>(st.range(0));
    const size_t n = static_cast<size_t>(st.range(1));
    Shown& s = shown(n);
    const TileView view = s.view();
    auto job = std::make_shared<ChartJob>();
    if (kind == 3)
        job->source = dispersion::landings(view, false);
    else
        job->source = scatter::pairs(view, Metric::Carry, Metric::Side);
    job->selected = std::make_shared<const std::set<ShotKey>>(s.selected);
    job->rect = chart_rect(ImVec2(28, 90), ImVec2(492, 432));
    job->clip_min = job->rect.min;
    job->clip_max = job->rect.max;
    job->z = 1;
    job->marks = true;
    size_t painted = 0;
    for (auto _ : st) painted = make_chart(job)->layer.plan.painted.size();
    st.SetLabel(KIND_NAMES[kind]);
    st.counters["painted"] = static_cast<double>(painted);
}
BENCHMARK(BM_ChartLayout)
    ->ArgsProduct({{3, 4}, {1000, 10000, 50000}})
    ->ArgNames({"kind", "shots"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
