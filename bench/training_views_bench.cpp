// The training views over 100,000 history shots: the result a finished session shows (its report
// against the session before and all shots, built by the session thread once per shown session),
// and what the page and the gapping-session overlay compute every frame from the runner's view
// while a session of 14 clubs × 30 shots runs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "premium/session/overlay.h"
#include "premium/session/runner.h"
#include "premium/training/training.h"

using namespace kestrin;
using namespace std::chrono_literals;
using namespace premium::session;

namespace {

const char* CLUBS[] = {"DR", "W3", "W5", "H4", "I5", "I6", "I7", "I8", "I9", "PW", "GW", "SW", "LW", "H3"};

history::ShotRecord make(uint32_t i, const char* club) {
    history::ShotRecord r;
    r.time = "2026-10-19T18:00:00+02:00";
    r.shot_number = i;
    r.club_code = club;
    r.ball = GsBall{.Speed = 80.0 + (i % 60), .SpinAxis = -2.0 + (i % 5), .TotalSpin = 4000 + 30.0 * (i % 100),
                    .HLA = 1, .VLA = 12 + (i % 20) * 0.5};
    return r;
}

// 100,000 history shots and two finished sessions of 14 × 30 shots; a third one runs when asked.
// (Sessions count the shots that settle after they start; the hub settles at once here.)
struct Setup {
    std::string home;
    premium::hub::HubState hub{false, 6s};
    runner::Runner runner = runner::Runner::restore(std::vector<Record>{}, [](std::string_view, uint32_t) {
        return std::expected<void, std::string>{};
    });
    uint32_t next = 1;
    std::vector<std::string> codes{std::begin(CLUBS), std::end(CLUBS)};

    explicit Setup(bool running) {
        char tmpl[] = "/tmp/kestrin-training-bench-XXXXXX";
        home = ::mkdtemp(tmpl);
        ::setenv("HOME", home.c_str(), 1);
        std::vector<history::ShotRecord> history;
        for (uint32_t i = 0; i < 100000; ++i) history.push_back(make(next++, CLUBS[i % 14]));
        hub.load(std::move(history));
        for (int s = 0; s < (running ? 3 : 2); ++s) {
            runner.execute(runner::Command::start(codes, 30), *hub.snapshot, 2);
            // The running one is half way: seven clubs done, the eighth asked.
            for (int c = 0; c < (s == 2 ? 7 : 14); ++c)
                for (int i = 0; i < 30; ++i) hub.apply(events::ShotRecorded{make(next++, CLUBS[c]), false}, {});
            runner.advance(*hub.snapshot, 2);
            if (s < 2) runner.execute(runner::Command::of(runner::Command::Kind::Finish), *hub.snapshot, 2);
        }
    }
    ~Setup() { std::filesystem::remove_all(home); }
};

// Showing a finished session: its report over the hub's 100,000 shots, built once.
void BM_ReportOfAShownSession(benchmark::State& state) {
    Setup s(false);
    const uint32_t shown = s.runner.finished()->front().number;
    const uint32_t other = s.runner.finished()->back().number;
    for (auto _ : state) {
        s.runner.execute(runner::Command::of(runner::Command::Kind::Show, shown), *s.hub.snapshot, 2);
        s.runner.refresh_report(*s.hub.snapshot);
        s.runner.execute(runner::Command::of(runner::Command::Kind::Show, other), *s.hub.snapshot, 2);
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
