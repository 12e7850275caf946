// The bag tile's costs: the proposal memo (propose and addable over every hub shot, once per hub
// version), what a visible tile pays per frame for its gapping (key and cache hit) over a
// 100,000-shot hub with a 14-club bag, and a burst of 20 keystrokes in the editor (how many writes
// of bag.json it gives, counted as they land).
#include "premium/bag/tile/tile.h"

#include <benchmark/benchmark.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "core/timetext/timetext.h"
#include "premium/files/files.h"
#include "support/temp_home.h"

using namespace kestrin;
using namespace std::chrono_literals;
namespace tile = premium::bag::tile;

namespace {

const char* const CLUBS[] = {"DR", "W3", "W5", "H4", "I5", "I6", "I7", "I8", "I9", "PW", "GW", "SW", "LW", "PT"};

std::vector<history::ShotRecord> records(size_t n) {
    std::vector<history::ShotRecord> out;
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        history::ShotRecord r;
        r.time = timetext::format_utc(1735689600 + static_cast<std::time_t>(i) * 600, "%Y-%m-%dT%H:%M:%S+00:00");
        r.shot_number = i + 1;
        r.club_code = CLUBS[i % 14];
        r.ball = GsBall{.Speed = 80.0 + 5 * (i % 12), .SpinAxis = -3.0 + (i % 7), .TotalSpin = 9000 - 500.0 * (i % 12),
                        .HLA = -1.5 + (i % 4), .VLA = 25.0 - (i % 12)};
        r.gspro = GsproResult{100.0 + 10 * (i % 12), 110.0 + 10 * (i % 12), 2, 25, 45, std::nullopt};
        out.push_back(std::move(r));
    }
    return out;
}

premium::hub::Hub hub_of(size_t n) {
    premium::hub::HubState state(false, 6s);
    state.load(records(n));
    return premium::hub::Hub(std::move(state));
}

premium::bag::Bag bag14() {
    premium::bag::Bag b;
    for (const char* c : CLUBS) b.clubs.push_back({c, std::string("note for ") + c});
    return b;
}

}  // namespace

// The proposal memo's computation on a new hub version (the gapping worker's cost once per
// version): propose and addable over all shots.
void BM_ProposalOverAllShots(benchmark::State& state) {
    const auto hub = hub_of(static_cast<size_t>(state.range(0)));
    const auto snapshot = hub.snapshot();
    for (auto _ : state) {
        tile::Proposal p = tile::make_proposal(*snapshot);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_ProposalOverAllShots)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One frame of one visible tile once the result is there: the options read, the key made (a copy of
// the 14-club bag) and the cache hit, which takes a hub snapshot.
void BM_GappingPerFrame(benchmark::State& state) {
    const auto hub = hub_of(100000);
    auto [tx, rx] = channel::unbounded<tile::GappingJob>();
    tile::GappingService service(hub, tx);
    auto shared = service.shared();
    settings::Tile config;
    config.kind = "bag";
    config.extra["period"] = json::Value::string("all");
    const auto bag = bag14();
    const premium::session::runner::FinishedList finished = std::make_shared<const std::vector<premium::session::Finished>>();
    const std::time_t now = 1735689600 + 100000 * 600;
    {
        // The worker's answer, stored as it would be.
        const tile::GappingKey key = tile::gapping_key(tile::view_settings(config), true, now, bag, finished);
        service.gapping({}, key, now);
        auto job = rx.try_recv();
        auto result = std::make_shared<const tile::Gapped>(tile::compute_gapping(job->snapshot->shots, job->key, now));
        std::lock_guard lock(shared->mutex);
        shared->state.store(job->snapshot->version, job->key, result);
    }
    for (auto _ : state) {
        const tile::GappingKey key = tile::gapping_key(tile::view_settings(config), true, now, bag, finished);
        auto result = service.gapping({}, key, now);
        if (!result) state.SkipWithError("missed the cache");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_GappingPerFrame)->Unit(benchmark::kMicrosecond);

// What the interface pays per frame for the proposal once the worker has answered: a hub
// snapshot and a copy of the memo (proposed clubs and addable codes).
void BM_ProposalPerFrame(benchmark::State& state) {
    const auto hub = hub_of(100000);
    auto [tx, rx] = channel::unbounded<tile::GappingJob>();
    tile::GappingService service(hub, tx);
    auto bag = std::make_shared<tile::SharedBag>();
    service.proposal({}, bag);
    tile::store_proposal(*bag, hub.snapshot()->version, tile::make_proposal(*hub.snapshot()));
    for (auto _ : state) {
        auto p = service.proposal({}, bag);
        if (!p) state.SkipWithError("no proposal");
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_ProposalPerFrame)->Unit(benchmark::kMicrosecond);

// The worker's computation for a 14-club bag over all 100,000 shots, flights remembered.
void BM_GappingComputeRemembered(benchmark::State& state) {
    const auto hub = hub_of(100000);
    tile::GappingKey key;
    key.period = premium::gapping::Period{premium::gapping::Period::Kind::All};
    key.bag = bag14();
    const std::time_t now = 1735689600 + 100000 * 600;
    premium::gapping::Memo memo;
    tile::compute_gapping(hub.snapshot()->shots, key, now, &memo);
    for (auto _ : state) benchmark::DoNotOptimize(tile::compute_gapping(hub.snapshot()->shots, key, now, &memo));
}
BENCHMARK(BM_GappingComputeRemembered)->Unit(benchmark::kMillisecond);

// 20 keystrokes typed into a description as fast as frames come, then the end of the program:
// the counter "writes" is how many times bag.json was replaced (the newest bag always last).
void BM_KeystrokeBurst(benchmark::State& state) {
    const test_support::TempHome home("kestrin-bag-bench");
    const auto dir = *premium::files::premium_dir();
    std::filesystem::create_directories(dir);
    double writes = 0;
    int64_t bursts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(dir / "bag.json");
        const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd, dir.c_str(), IN_MOVED_TO);
        kestrin::thread::Group group;  // stopped as the program's end stops its workers
        tile::BagStore store(group);
        while (true) {
            std::lock_guard lock(store.shared()->mutex);
            if (store.shared()->state.loaded) break;
        }
        store.add_club("I7");
        while (!std::filesystem::exists(dir / "bag.json")) std::this_thread::sleep_for(1ms);
        alignas(inotify_event) char buf[8192];
        while (::read(fd, buf, sizeof buf) > 0) {
        }
        state.ResumeTiming();
        std::string typed;
        for (int k = 0; k < 20; ++k) {
            typed += static_cast<char>('a' + k);
            store.set_description("I7", typed);
            std::this_thread::sleep_for(1ms);  // a fast typist at a high frame rate
        }
        group.stop();
        state.PauseTiming();
        const auto last = premium::files::load_json<premium::bag::Bag>(premium::bag::MODULE);
        if (!last || last->clubs.size() != 1 || last->clubs[0].description != typed)
            state.SkipWithError("bag.json does not hold the newest bag");
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                if (e->len && std::string_view(e->name) == "bag.json") ++writes;
                p += sizeof(inotify_event) + e->len;
            }
        ::close(fd);
        ++bursts;
        state.ResumeTiming();
    }
    state.counters["writes"] = writes / static_cast<double>(bursts);
}
BENCHMARK(BM_KeystrokeBurst)->Unit(benchmark::kMillisecond)->Iterations(10);
