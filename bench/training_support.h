#pragma once
// What the training benchmarks share: a HOME of their own, a hub holding 100,000 history shots of
// fourteen clubs, and a session runner whose sessions ask 30 shots of each of those clubs.
#include <chrono>
#include <cstdint>
#include <expected>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "premium/session/runner.h"
#include "support/temp_home.h"

namespace kestrin::bench {

inline constexpr const char* TRAINING_CLUBS[] = {"DR", "W3", "W5", "H4", "I5", "I6", "I7",
                                                 "I8", "I9", "PW", "GW", "SW", "LW", "H3"};

// A shot of `club` numbered `i`, its ball figures varied by the number.
inline history::ShotRecord training_shot(uint32_t i, const char* club) {
    history::ShotRecord r;
    r.time = "2026-10-19T18:00:00+02:00";
    r.shot_number = i;
    r.club_code = club;
    r.ball = GsBall{.Speed = 80.0 + (i % 60), .SpinAxis = -2.0 + (i % 5), .TotalSpin = 4000 + 30.0 * (i % 100),
                    .HLA = 1, .VLA = 12 + (i % 20) * 0.5};
    return r;
}

// The hub settles every shot at once here (sessions count the shots that settle after they start);
// the runner excludes nothing.
struct TrainingSetup {
    test_support::TempHome home;
    premium::hub::HubState hub{false, std::chrono::seconds(6)};
    premium::session::runner::Runner runner = premium::session::runner::Runner::restore(
        std::vector<premium::session::Record>{},
        [](std::string_view, uint32_t) { return std::expected<void, std::string>{}; });
    uint32_t next = 1;
    std::vector<std::string> codes{std::begin(TRAINING_CLUBS), std::end(TRAINING_CLUBS)};

    explicit TrainingSetup(std::string_view home_prefix) : home(home_prefix) {
        std::vector<history::ShotRecord> history;
        for (uint32_t i = 0; i < 100000; ++i) history.push_back(training_shot(next++, TRAINING_CLUBS[i % 14]));
        hub.load(std::move(history));
    }
    // The next shot of `club` reaches the hub.
    void shot(const char* club) { hub.apply(events::ShotRecorded{training_shot(next++, club), false}, {}); }
    // Starts a session of all fourteen clubs × 30 shots and plays the first `clubs` of them in full.
    void play_session(int clubs) {
        using premium::session::runner::Command;
        runner.execute(Command::start(codes, 30), *hub.snapshot, 2, {});
        for (int c = 0; c < clubs; ++c)
            for (int i = 0; i < 30; ++i) shot(TRAINING_CLUBS[c]);
        runner.advance(*hub.snapshot, 2, {});
    }
};

}  // namespace kestrin::bench
