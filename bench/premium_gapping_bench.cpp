// Gapping costs over 10,000 and 100,000 hub shots: every period once the per-shot flights and
// dates are remembered (a new hub version), and the first computation that flies every shot.
#include "premium/gapping/gapping.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

#include "core/timetext/timetext.h"

using namespace kestrin;

namespace {

premium::hub::Shots shots(size_t n) {
    premium::hub::Shots out;
    static const char* clubs[] = {"DR", "W3", "H4", "I5", "I6", "I7", "I8", "I9", "PW", "GW", "SW", "LW"};
    for (uint32_t i = 0; i < n; ++i) {
        history::ShotRecord r;
        // Spread over two years, a few dozen shots a day.
        const std::time_t t = 1735689600 + static_cast<std::time_t>(i) * (2 * 365 * 86400 / static_cast<std::time_t>(n));
        r.time = timetext::format_utc(t, "%Y-%m-%dT%H:%M:%S+00:00");
        r.shot_number = i + 1;
        r.club_code = clubs[i % 12];
        r.ball = GsBall{.Speed = 80.0 + 5 * (i % 12) + (i % 7), .SpinAxis = -3.0 + (i % 7), .TotalSpin = 9000 - 500.0 * (i % 12),
                        .HLA = -1.5 + (i % 4), .VLA = 25.0 - (i % 12)};
        if (i % 4 == 0) r.gspro = GsproResult{100.0 + 10 * (i % 12), 110.0 + 10 * (i % 12), 2, 25, 45, std::nullopt};
        out.push_back({std::move(r), true});
    }
    return out;
}

premium::bag::Bag bag() {
    premium::bag::Bag b;
    for (const char* c : {"DR", "W3", "H4", "I5", "I6", "I7", "I8", "I9", "PW", "GW", "SW", "LW"}) b.add(c);
    return b;
}

const premium::gapping::Period PERIODS[] = {
    premium::gapping::Period{premium::gapping::Period::Kind::Last4Weeks},
    premium::gapping::Period{premium::gapping::Period::Kind::Season},
    premium::gapping::Period{premium::gapping::Period::Kind::Year},
    premium::gapping::Period{premium::gapping::Period::Kind::All},
};

// All four periods over the whole list, with the flights remembered from an earlier version.
void BM_GappingAllPeriodsRemembered(benchmark::State& state) {
    const auto list = shots(static_cast<size_t>(state.range(0)));
    const auto b = bag();
    const std::time_t now = 1735689600 + 2 * 365 * 86400;
    premium::gapping::Memo memo;
    for (const auto& p : PERIODS) premium::gapping::of(list, b, p, true, now, memo);
    for (auto _ : state)
        for (const auto& p : PERIODS) benchmark::DoNotOptimize(premium::gapping::of(list, b, p, true, now, memo));
}
BENCHMARK(BM_GappingAllPeriodsRemembered)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The first computation: every shot flown once.
void BM_GappingFirst(benchmark::State& state) {
    const auto list = shots(static_cast<size_t>(state.range(0)));
    const auto b = bag();
    const std::time_t now = 1735689600 + 2 * 365 * 86400;
    for (auto _ : state) {
        premium::gapping::Memo memo;
        benchmark::DoNotOptimize(premium::gapping::of(list, b, PERIODS[3], true, now, memo));
    }
}
BENCHMARK(BM_GappingFirst)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
