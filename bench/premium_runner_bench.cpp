// One pass of the session runner over 100,000 history shots with a running session of 14 clubs
// × 30 shots: an idle pass (nothing new: the view compares equal, nothing is stored or asked)
// and a pass that takes one new shot.
#include "premium/session/runner.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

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

struct Setup {
    std::string home;
    premium::hub::HubState hub{false, 6s};
    runner::Runner runner = runner::Runner::restore(std::vector<Record>{}, [](std::string_view, uint32_t) {
        return std::expected<void, std::string>{};
    });
    uint32_t next = 1;

    Setup() {
        char tmpl[] = "/tmp/kestrin-runner-bench-XXXXXX";
        home = ::mkdtemp(tmpl);
        ::setenv("HOME", home.c_str(), 1);
        std::vector<history::ShotRecord> history;
        for (uint32_t i = 0; i < 100000; ++i) history.push_back(make(next++, CLUBS[i % 14]));
        hub.load(std::move(history));
        std::vector<std::string> codes(std::begin(CLUBS), std::end(CLUBS));
        runner.execute(runner::Command::start(codes, 30), *hub.snapshot, 2);
        for (int c = 0; c < 14; ++c)
            for (int i = 0; i < 30; ++i) hub.apply(events::ShotRecorded{make(next++, CLUBS[c]), false}, {});
        runner.advance(*hub.snapshot, 2);
    }
    ~Setup() { std::filesystem::remove_all(home); }
};

void BM_RunnerIdlePass(benchmark::State& state) {
    Setup s;
    runner::View stored = s.runner.view(*s.hub.snapshot);
    for (auto _ : state) {
        s.runner.advance(*s.hub.snapshot, 2);
        s.runner.refresh_report(*s.hub.snapshot);
        runner::View v = s.runner.view(*s.hub.snapshot);
        if (!(v == stored)) state.SkipWithError("an idle pass changed the view");
    }
}
BENCHMARK(BM_RunnerIdlePass)->Unit(benchmark::kMillisecond);

void BM_RunnerPassWithANewShot(benchmark::State& state) {
    Setup s;
    for (auto _ : state) {
        s.hub.apply(events::ShotRecorded{make(s.next++, "I7"), false}, {});
        s.runner.advance(*s.hub.snapshot, 2);
        s.runner.refresh_report(*s.hub.snapshot);
        benchmark::DoNotOptimize(s.runner.view(*s.hub.snapshot));
    }
}
BENCHMARK(BM_RunnerPassWithANewShot)->Unit(benchmark::kMillisecond);

}  // namespace
