// The 3D flight tile with a long history: the CPU time of one frame of one flight tile (the ImGui
// pass, no GPU) for each camera at 1,000, 10,000, 50,000 and 100,000 shots, in Shots and in Mean
// mode, with the vertices it hands the renderer; the frame after a click changed the selection; the
// frame in which the shown list changed and the first that draws its scene; a frame of a camera
// change; a list's scene as the worker makes it; the cold fill of the path cache from the flight
// store; the memory a long list's flights and scene keep; and the main thread's CPU time of a
// whole frame of the Ball flight page's three tiles in the program's frame loop with a real
// (software) OpenGL renderer.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <numeric>
#include <thread>

#include "core/clock/clock.h"
#include "core/num/num.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/explorer/flight3d.h"
#include "core/ui/host/host.h"
#include "core/ui/style/style.h"
#include "explorer_support.h"
#include "imgui.h"
#include "support/xvfb.h"

using namespace kestrin;
using namespace kestrin::ui::explorer;

namespace {

// The scope of n shots with every flight flown, made once per size and kept for the process.
std::shared_ptr<const Scope> scope_of(size_t n) {
    static std::map<size_t, std::shared_ptr<const Scope>> made;
    static FlightStore store;
    auto& scope = made[n];
    if (!scope) {
        std::vector<history::ShotRecord> shots;
        shots.reserve(n);
        for (size_t i = 0; i < n; ++i) shots.push_back(bench::make_record(static_cast<uint32_t>(i)));
        scope = make_scope(std::move(shots), store);
    }
    return scope;
}

std::shared_ptr<const ShotList> list_of(size_t n, bool gspro) {
    std::vector<size_t> all(n);
    std::iota(all.begin(), all.end(), size_t{0});
    return make_list(scope_of(n), all, gspro);
}

// Frames advance animations at 60 per second, as the program draws them.
struct Headless : bench::Headless {
    Headless() : bench::Headless(1.0f / 60) {}
};

// One flight tile of a page (a 2 × 2 tile of the shots page is about 470 × 330 points).
struct Tile {
    settings::Tile tile;
    TileStates states;
    std::set<ShotKey> selected;
    std::shared_ptr<const ShotList> list;

    Tile(Camera camera, bool averages, size_t n) {
        tile.kind = "flight";
        flight3d::Config::set(tile, flight3d::Config{camera, averages});
        list = list_of(n, true);
        // Three selected shots, as a player picks a few to compare.
        for (size_t i : {n / 3, n / 2, n - 2}) selected.insert(ShotKey::of(*list->shots[i]));
    }
    TileView view() {
        TileView v;
        v.list = list;
        v.tile_key = {0, 1};
        v.states = &states;
        v.selected = &selected;
        return v;
    }
    void frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(20, 70));
        ImGui::SetNextWindowSize(ImVec2(470, 330));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("tile", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::PopStyleVar();
        TileView v = view();
        flight3d::Flight3d().body(tile, v);
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    // Waits until the list's scene is made (on the worker for a long list).
    void wait_for_scene() {
        while (true) {
            auto scene = states.of_type<flight3d::SceneMaker>()->scene(view());
            if (scene && scene->list == list) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

// What the last frame handed the renderer: its vertices, and the bytes of its vertices and indices
// (what the tile keeps of its tracks where it draws them without a frame loop's picture).
void count_vertices(benchmark::State& st) {
    const ImDrawData* data = ImGui::GetDrawData();
    st.counters["vertices"] = data->TotalVtxCount;
    st.counters["vertex_bytes"] = static_cast<double>(data->TotalVtxCount * sizeof(ImDrawVert) +
                                                      data->TotalIdxCount * sizeof(ImDrawIdx));
}

void BM_FlightFrame(benchmark::State& st) {
    const auto camera = static_cast<Camera>(st.range(0));
    const size_t n = static_cast<size_t>(st.range(1));
    const bool averages = st.range(2) != 0;
    Headless ui;
    Tile t(camera, averages, n);
    t.wait_for_scene();
    t.frame();  // the first frame measures the scene
    for (auto _ : st) t.frame();
    count_vertices(st);
}
BENCHMARK(BM_FlightFrame)
    ->ArgNames({"camera", "shots", "mean"})
    ->ArgsProduct({{0, 1, 2}, {1000, 10000, 50000, 100000}, {0}})
    ->ArgsProduct({{0}, {50000}, {1}})
    ->Unit(benchmark::kMillisecond);

// The frame after a click on a track: the selection changed, so the tile's tracks are stroked
// again from the shapes kept for the projection (a frame loop then draws them once into the
// tile's picture).
void BM_FlightFrameSelectionChange(benchmark::State& st) {
    const auto camera = static_cast<Camera>(st.range(0));
    const size_t n = static_cast<size_t>(st.range(1));
    Headless ui;
    Tile t(camera, false, n);
    t.wait_for_scene();
    t.frame();
    const ShotKey clicked = ShotKey::of(*t.list->shots[n / 4]);
    for (auto _ : st) {
        st.PauseTiming();
        if (!t.selected.erase(clicked)) t.selected.insert(clicked);
        st.ResumeTiming();
        t.frame();
    }
    count_vertices(st);
}
BENCHMARK(BM_FlightFrameSelectionChange)
    ->ArgNames({"camera", "shots"})
    ->ArgsProduct({{0, 1}, {50000, 100000}})
    ->Unit(benchmark::kMillisecond);

// The frame in which the shown list changed: a short list's scene (paths, extents, colours, fit
// points, means) is made in it; a long list's is asked of the worker while the last one is drawn.
// CPU time is the frame's thread only.
void BM_FlightFrameNewList(benchmark::State& st) {
    const size_t n = static_cast<size_t>(st.range(0));
    Headless ui;
    Tile t(Camera::Tee, false, n);
    t.wait_for_scene();
    t.frame();
    for (auto _ : st) {
        st.PauseTiming();
        t.wait_for_scene();  // the worker idle again
        t.frame();           // and its scene drawn once
        t.list = list_of(n, true);
        st.ResumeTiming();
        t.frame();
    }
}
BENCHMARK(BM_FlightFrameNewList)->Arg(500)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The first frame that draws a new list's scene: the selection, the fresh shot and the fit are
// measured again for it.
void BM_FlightFrameNewScene(benchmark::State& st) {
    const size_t n = static_cast<size_t>(st.range(0));
    Headless ui;
    Tile t(Camera::Tee, false, n);
    t.wait_for_scene();
    t.frame();
    for (auto _ : st) {
        st.PauseTiming();
        t.list = list_of(n, true);
        t.wait_for_scene();
        st.ResumeTiming();
        t.frame();
    }
}
BENCHMARK(BM_FlightFrameNewScene)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// A frame while the camera changes: the pose moves, so the fit is measured again every frame.
void BM_FlightFrameCameraChange(benchmark::State& st) {
    const size_t n = static_cast<size_t>(st.range(0));
    Headless ui;
    Tile t(Camera::Tee, false, n);
    t.wait_for_scene();
    t.frame();
    bool side = false;
    for (auto _ : st) {
        st.PauseTiming();
        side = !side;
        flight3d::Config::set(t.tile, flight3d::Config{side ? Camera::Side : Camera::Tee, false});
        st.ResumeTiming();
        t.frame();
    }
}
BENCHMARK(BM_FlightFrameCameraChange)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// A list's scene as the worker makes it, the paths already in the cache.
void BM_SceneMake(benchmark::State& st) {
    const size_t n = static_cast<size_t>(st.range(0));
    const auto list = list_of(n, true);
    flight3d::PathCache cache;
    const auto scene = flight3d::make_scene(cache, list, true);
    for (auto _ : st) benchmark::DoNotOptimize(flight3d::make_scene(cache, list, true));
    // What the fit points of the tee and side cameras hold.
    st.counters["fit_points"] = static_cast<double>(scene->fit_near.points.size());
    st.counters["fit_cells"] = static_cast<double>(scene->fit_near.cells.size());
    st.counters["fit_blocks"] = static_cast<double>(scene->fit_near.blocks.size());
}
BENCHMARK(BM_SceneMake)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The path cache filled from nothing: every shot's path taken from the flight store (no flying).
void BM_PathCacheColdFill(benchmark::State& st) {
    const size_t n = static_cast<size_t>(st.range(0));
    const auto list = list_of(n, false);
    TileView view;
    view.list = list;
    std::vector<FlightStore::Entry> flights(list->shots.size());
    for (size_t i = 0; i < flights.size(); ++i) flights[i] = view.flight_entry(i);
    for (auto _ : st) {
        flight3d::PathCache cache;
        benchmark::DoNotOptimize(flight3d::flight_paths(cache, view.shots(), flights, view.summaries(), false));
    }
}
BENCHMARK(BM_PathCacheColdFill)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The bytes in use as malloc counts them, in its arenas and in blocks of their own.
double heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

// What a long history's flights cost, in bytes per shot: the flights its scope holds (the store's
// runs, their sampled paths and the store's entries), its shown list, the flight tiles' scene of
// the list (paths, reshaped paths, fit points, means), and what is still held once the list is
// no longer shown and no tile draws its scene. The records are not counted.
void BM_FlightMemory(benchmark::State& st) {
    const size_t n = static_cast<size_t>(st.range(0));
    std::vector<history::ShotRecord> records;
    records.reserve(n);
    for (size_t i = 0; i < n; ++i) records.push_back(bench::make_record(static_cast<uint32_t>(i)));
    const auto shots = std::make_shared<const std::vector<history::ShotRecord>>(std::move(records));
    std::vector<size_t> all(n);
    std::iota(all.begin(), all.end(), size_t{0});
    for (auto _ : st) {
        FlightStore store;
        flight3d::SceneMaker maker(SIZE_MAX);  // made at once, as the worker would
        const double base = heap_in_use();
        auto scope = std::make_shared<Scope>();
        scope->shots = shots;
        scope->flights.reserve(n);
        for (const auto& shot : *shots) scope->flights.push_back(store.get(shot));
        const double flights = heap_in_use();
        TileView view;
        view.list = make_list(std::move(scope), all, true);
        const double list = heap_in_use();
        auto scene = maker.scene(view);
        const double with_scene = heap_in_use();
        scene.reset();
        view.list.reset();
        const double after = heap_in_use();
        const double k = static_cast<double>(n);
        st.counters["flights_B_per_shot"] = (flights - base) / k;
        st.counters["list_B_per_shot"] = (list - flights) / k;
        st.counters["scene_B_per_shot"] = (with_scene - list) / k;
        st.counters["kept_B_per_shot"] = (after - base) / k;
    }
}
BENCHMARK(BM_FlightMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The Ball flight page's three tiles (tee, side, above, as the page lays them out in a 1000 × 470
// window) over one list, drawn by the program's frame loop on a virtual display, where Mesa's
// software renderer does the vertex work of a draw on the thread that draws. Each iteration is a
// change and the frames of the loop until the window shows its result: the tiles' ImGui pass, the
// window's draw and the buffer swap of each, and, where the host draws the track pictures on a
// thread of its own, the frames that show the last picture while the new one is made (the loop
// sleeps between them until that thread wakes it, as in the program); "frames" counts them, and
// "first_frame_cpu_ms" is the main thread's CPU of an iteration's first frame (the one that
// makes the change), "worst_frame_cpu_ms" that of the costliest single frame measured. Its
// CPU time is the main thread's (the benchmark's thread timer reads CLOCK_THREAD_CPUTIME_ID), its
// wall time includes waiting for the renderer's rasterising threads and the picture thread. What
// changes before each iteration: nothing; with three shots selected, a fourth one that differs from
// one iteration to the next (a click on one track after another); or one shot selected and let go
// of in turns.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

class FlightPageInWindow final : public ui::host::App {
public:
    enum Change { NOTHING = 0, ANOTHER_SHOT = 1, SAME_SHOT = 2 };

    FlightPageInWindow(benchmark::State& st, size_t n, Change change)
        : st_(st), change_(change), list_(list_of(n, true)) {
        const std::array<Camera, 3> cameras = {Camera::Tee, Camera::Side, Camera::Above};
        for (size_t i = 0; i < tiles_.size(); ++i) {
            tiles_[i].kind = "flight";
            flight3d::Config::set(tiles_[i], flight3d::Config{cameras[i], false});
        }
        // Drawn shots among the newest, the first one clicked first.
        for (size_t k = 0; k < 500; ++k) clickable_.push_back(ShotKey::of(*list_->shots[n - 600 + k]));
        if (change == SAME_SHOT) selected_.insert(clickable_[0]);
        else
            for (size_t i : {n / 3, n / 2, n - 2}) selected_.insert(ShotKey::of(*list_->shots[i]));
    }

    void logic(ui::host::Host& host) override {
        if (!measuring_) {
            // Until the worker's scene is drawn and a few frames after.
            auto scene = states_.of_type<flight3d::SceneMaker>()->scene(view(0));
            if (!scene || scene->list != list_ || host.main().unfinished() || ++settled_ < 4) return;
            measuring_ = true;
            frame_began_ = thread_cpu_ms();
        }
        // The main thread's CPU for the frame before (from its logic to this one's).
        const double now = thread_cpu_ms();
        worst_frame_ = std::max(worst_frame_, now - frame_began_);
        if (changed_) first_frames_ += now - frame_began_;
        changed_ = false;
        frame_began_ = now;
        // The change's result is not shown yet: the same iteration goes on.
        if (host.main().unfinished()) {
            ++frames_;
            return;
        }
        if (frames_ > 0) {
            st_.counters["frames"] = benchmark::Counter(static_cast<double>(frames_), benchmark::Counter::kAvgIterations);
            st_.counters["worst_frame_cpu_ms"] = worst_frame_;
            st_.counters["first_frame_cpu_ms"] = benchmark::Counter(first_frames_, benchmark::Counter::kAvgIterations);
        }
        if (!st_.KeepRunning()) {
            host.main().close();
            return;
        }
        ++frames_;
        changed_ = true;
        if (change_ == SAME_SHOT && !selected_.erase(clickable_[0])) selected_.insert(clickable_[0]);
        if (change_ == ANOTHER_SHOT) {
            if (clicked_ > 0) selected_.erase(clickable_[(clicked_ - 1) % clickable_.size()]);
            selected_.insert(clickable_[clicked_++ % clickable_.size()]);
        }
    }

    void ui(ui::host::Window& window) override {
        static constexpr std::array<std::array<float, 4>, 3> RECTS = {
            {{18, 100, 312, 340}, {338, 100, 476, 340}, {822, 100, 160, 340}}};
        for (size_t i = 0; i < tiles_.size(); ++i) {
            ImGui::SetNextWindowPos(ImVec2(RECTS[i][0], RECTS[i][1]));
            ImGui::SetNextWindowSize(ImVec2(RECTS[i][2], RECTS[i][3]));
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
            ImGui::Begin(fmt::format("tile{}", i).c_str(), nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::PopStyleVar();
            TileView v = view(i);
            flight3d::Flight3d().body(tiles_[i], v);
            ImGui::End();
        }
        // The next frame at once, unless this one waits for a worker's result: the worker wakes the
        // loop then.
        if (!window.unfinished()) ui::host::want_frame();
    }

private:
    TileView view(size_t i) {
        TileView v;
        v.list = list_;
        v.tile_key = {0, i + 1};
        v.states = &states_;
        v.selected = &selected_;
        return v;
    }

    benchmark::State& st_;
    Change change_;
    std::shared_ptr<const ShotList> list_;
    std::array<settings::Tile, 3> tiles_;
    TileStates states_;
    std::set<ShotKey> selected_;
    std::vector<ShotKey> clickable_;
    size_t clicked_ = 0;
    bool measuring_ = false;
    int settled_ = 0;
    int64_t frames_ = 0;  // measured frames
    double frame_began_ = 0, worst_frame_ = 0, first_frames_ = 0;  // main-thread CPU, ms
    bool changed_ = false;  // the frame being drawn is the first of an iteration
};

void BM_FlightPageFrameInWindow(benchmark::State& st) {
    const size_t n = static_cast<size_t>(st.range(0));
    const auto change = static_cast<FlightPageInWindow::Change>(st.range(1));
    scope_of(n);  // flown before the window opens
    test_support::VirtualDisplay display;
    if (!display.running()) {
        st.SkipWithError("Xvfb could not be started");
        return;
    }
    ui::host::WindowOptions options;
    options.title = "Kestrin Connect";
    options.width = 1000;
    options.height = 470;
    options.transparent = false;
    // No pointer comes into the window: it stays outside the tiles.
    const auto ran = ui::host::run(options, ui::style::setup_style(),
                                   [&](ui::host::Host&) { return std::make_unique<FlightPageInWindow>(st, n, change); });
    if (!ran) st.SkipWithError(ran.error().c_str());
}
BENCHMARK(BM_FlightPageFrameInWindow)
    ->ArgNames({"shots", "change"})
    ->ArgsProduct({{10000, 100000}, {0, 1, 2}})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

}  // namespace
