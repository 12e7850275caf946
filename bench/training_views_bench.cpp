// The training views over 100,000 history shots: the result a finished session shows (its report
// against the session before and all shots, built by the session thread once per shown session),
// and what the page and the gapping-session overlay compute every frame from the runner's view
// while a session of 14 clubs × 30 shots runs.
#include <benchmark/benchmark.h>

#include "premium/session/overlay.h"
#include "premium/session/runner.h"
#include "premium/training/training.h"
#include "training_support.h"

using namespace kestrin;
using namespace premium::session;

namespace {

// Two finished sessions of 14 clubs × 30 shots over 100,000 history shots; a third one runs when
// asked, half way: seven clubs done, the eighth asked.
struct Setup : bench::TrainingSetup {
    explicit Setup(bool running) : TrainingSetup("kestrin-training-bench") {
        for (int s = 0; s < 2; ++s) {
            play_session(14);
            runner.execute(runner::Command::of(runner::Command::Kind::Finish), *hub.snapshot, 2, {});
        }
        if (running) play_session(7);
    }
};

// Showing a finished session: its report over the hub's 100,000 shots, built once.
void BM_ReportOfAShownSession(benchmark::State& state) {
    Setup s(false);
    const uint32_t shown = s.runner.finished()->front().number;
    const uint32_t other = s.runner.finished()->back().number;
    for (auto _ : state) {
        s.runner.execute(runner::Command::of(runner::Command::Kind::Show, shown), *s.hub.snapshot, 2, {});
        s.runner.refresh_report(*s.hub.snapshot);
        s.runner.execute(runner::Command::of(runner::Command::Kind::Show, other), *s.hub.snapshot, 2, {});
        s.runner.refresh_report(*s.hub.snapshot);
    }
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_ReportOfAShownSession)->Unit(benchmark::kMillisecond);

// One frame's computing while a session runs: the overlay's figure and the panels' texts.
void BM_FrameOfARunningSession(benchmark::State& state) {
    Setup s(true);
    const runner::View view = s.runner.view(*s.hub.snapshot);
    const auto unit = premium::units::Distance::metres();
    for (auto _ : state) {
        benchmark::DoNotOptimize(overlay::view(view, unit));
        benchmark::DoNotOptimize(premium::training::running_title(*view.session));
        for (const ClubRow& row : view.session->rows)
            benchmark::DoNotOptimize(premium::training::club_row_look(row, view.session->n, false));
        for (const runner::LastShot& shot : view.session->last_shots)
            benchmark::DoNotOptimize(premium::training::last_shot_look(shot, unit));
    }
}
BENCHMARK(BM_FrameOfARunningSession)->Unit(benchmark::kMicrosecond);

}  // namespace
