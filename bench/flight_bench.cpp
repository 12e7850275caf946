// Cost of one ball flight: the explorer flies every shot it draws, the club statistics every
// shot they count.
#include "core/flight/flight.h"

#include <benchmark/benchmark.h>

#include "support/ball.h"

using namespace kestrin;

namespace {

using test_support::ball;

void fly(benchmark::State& state, GsBall b) {
    std::size_t points = 0;
    for (auto _ : state) {
        flight::Flight f = flight::fly(b);
        points = f.points.size();
        benchmark::DoNotOptimize(f);
    }
    state.counters["points"] = static_cast<double>(points);
}

}  // namespace

BENCHMARK_CAPTURE(fly, driver, ball(150, 11, 1, -3, 2700));
BENCHMARK_CAPTURE(fly, wedge, ball(95, 24, 0, 2, 8500));
