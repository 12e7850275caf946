// One pass of the session runner over 100,000 history shots with a running session of 14 clubs
// × 30 shots: an idle pass (nothing new: the view compares equal, nothing is stored or asked)
// and a pass that takes one new shot.
#include "premium/session/runner.h"

#include <benchmark/benchmark.h>

#include "training_support.h"

using namespace kestrin;
using namespace premium::session;

namespace {

// A session of 14 clubs × 30 shots, played in full, over 100,000 history shots.
struct Setup : bench::TrainingSetup {
    Setup() : TrainingSetup("kestrin-runner-bench") { play_session(14); }
};

void BM_RunnerIdlePass(benchmark::State& state) {
    Setup s;
    runner::View stored = s.runner.view(*s.hub.snapshot);
    for (auto _ : state) {
        s.runner.advance(*s.hub.snapshot, 2, {});
        s.runner.refresh_report(*s.hub.snapshot);
        runner::View v = s.runner.view(*s.hub.snapshot);
        if (!(v == stored)) state.SkipWithError("an idle pass changed the view");
    }
}
BENCHMARK(BM_RunnerIdlePass)->Unit(benchmark::kMillisecond);

void BM_RunnerPassWithANewShot(benchmark::State& state) {
    Setup s;
    for (auto _ : state) {
        s.shot("I7");
        s.runner.advance(*s.hub.snapshot, 2, {});
        s.runner.refresh_report(*s.hub.snapshot);
        benchmark::DoNotOptimize(s.runner.view(*s.hub.snapshot));
    }
}
BENCHMARK(BM_RunnerPassWithANewShot)->Unit(benchmark::kMillisecond);

}  // namespace
