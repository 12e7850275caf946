// Shot hub costs at a keen player's history size: loading 100,000 records, applying a new shot
// while a reader holds the current snapshot (which must not copy the list), taking a snapshot,
// and the heap the hub and the shots page's "All time" hold for the stored history.
#include "premium/hub/hub.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/history/history.h"
#include "core/ui/explorer/explorer.h"

using namespace kestrin;
using namespace std::chrono_literals;

namespace {

history::ShotRecord make_record(uint32_t i) {
    history::ShotRecord r;
    // One shot a minute, as the history file holds them.
    const uint32_t day = 1 + (i / 1440) % 28, hour = (i / 60) % 24, minute = i % 60;
    char time[40];
    std::snprintf(time, sizeof time, "2026-%02u-%02uT%02u:%02u:07+02:00", 1 + (i / 40320) % 12, day, hour, minute);
    r.time = time;
    r.shot_number = 1000000 + i;
    static const char* clubs[] = {"DR", "W3", "H4", "I5", "I6", "I7", "I8", "I9", "PW", "GW", "SW", "LW"};
    r.club_code = clubs[i % 12];
    r.delivered = true;
    r.ball = GsBall{.Speed = 95.3 + (i % 60), .SpinAxis = -4.2 + (i % 9), .TotalSpin = 3000 + 40.0 * (i % 100),
                    .BackSpin = 2900, .SideSpin = -300, .HLA = 1.2, .VLA = 12 + (i % 20) * 0.5};
    r.club = GsClub{.Speed = 70.0 + (i % 40)};
    if (i % 3 == 0) r.gspro = GsproResult{150.0 + (i % 50), 160.0 + (i % 50), -3.1, 28, 44, std::nullopt};
    return r;
}

std::vector<history::ShotRecord> records(size_t n) {
    std::vector<history::ShotRecord> out;
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) out.push_back(make_record(i));
    return out;
}

void BM_HubLoad(benchmark::State& state) {
    const auto all = records(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Only the load is timed: the list arrives as the history reader hands it over.
        auto copy = all;
        premium::hub::HubState s(true, 6s);
        const auto start = std::chrono::steady_clock::now();
        s.load(std::move(copy));
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(s.snapshot->version);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_HubLoad)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HubApplyWhileAReaderHoldsTheSnapshot(benchmark::State& state) {
    premium::hub::HubState s(true, 6s);
    s.load(records(static_cast<size_t>(state.range(0))));
    uint32_t next = 5000000;
    const auto now = clock::Instant{} + 1000s;
    for (auto _ : state) {
        std::shared_ptr<const premium::hub::Snapshot> held = s.snapshot;
        auto r = make_record(next % 1000);
        r.shot_number = next++;
        s.apply(events::ShotRecorded{std::move(r), false}, now);
        s.apply(events::SimResult{GsproResult{150, 160, 1, 30, 45, std::nullopt},
                                  events::ShotId{s.snapshot->shots.back().record->time, next - 1}},
                now);
        benchmark::DoNotOptimize(held->version);
    }
}
BENCHMARK(BM_HubApplyWhileAReaderHoldsTheSnapshot)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_HubSnapshot(benchmark::State& state) {
    premium::hub::Hub hub(premium::hub::HubState(true, 6s));
    hub.with_state([&](premium::hub::HubState& s) { s.load(records(static_cast<size_t>(state.range(0)))); });
    for (auto _ : state) benchmark::DoNotOptimize(hub.snapshot());
}
BENCHMARK(BM_HubSnapshot)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Heap bytes per stored shot held by the hub after loading the history as the program does
// ("hub"), and held in addition once the shots page's "All time" has loaded it too ("page").
void BM_StoredHistoryHeap(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    char dir[] = "/tmp/kestrin-hub-bench-XXXXXX";
    if (!::mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", dir, 1);
    {
        const auto path = *history::file_path();
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (uint32_t i = 0; i < n; ++i) out << history::to_json(make_record(i)) << '\n';
    }
    const auto in_use = [] {
        const struct mallinfo2 m = mallinfo2();
        return static_cast<double>(m.uordblks + m.hblkhd);
    };
    double hub = 0, page = 0;
    for (auto _ : state) {
        const double before = in_use();
        premium::hub::HubState s(true, 6s);
        s.load_shared(history::load_shared().records);
        const double with_hub = in_use();
        const auto all_time = ui::explorer::shots_in_scope({}).records;
        const double with_page = in_use();
        benchmark::DoNotOptimize(all_time->size());
        hub = (with_hub - before) / static_cast<double>(n);
        page = (with_page - with_hub) / static_cast<double>(n);
    }
    state.counters["hub"] = hub;
    state.counters["page"] = page;
    std::filesystem::remove_all(dir);
    ::setenv("HOME", old_home.c_str(), 1);
}
BENCHMARK(BM_StoredHistoryHeap)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
