// What the training threads read at start, from files in a HOME of their own: the session journal
// as the session thread takes it up (read and restored) with 100,000 records, in long sessions or
// in 50,000 short ones, or with 20 MB of damaged lines; and the bag as the bag worker reads it, at
// the size limit.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "premium/bag/bag.h"
#include "premium/files/files.h"
#include "premium/session/runner.h"
#include "support/temp_home.h"

using namespace kestrin;
using namespace premium::session;

namespace {

std::string journal_path(const test_support::TempHome& home) {
    return (home.data() / "premium" / "gapping-sessions.jsonl").native();
}

// The session thread's start: the journal read, then the runner restored from it.
void restore(benchmark::State& state) {
    for (auto _ : state) {
        runner::Runner r = runner::Runner::restore(premium::files::read_jsonl<Record>(JOURNAL));
        benchmark::DoNotOptimize(r.finished());
    }
}

// 100,000 records: 2,000 finished sessions of 14 clubs, 47 records each, and one left running.
void BM_JournalOf100000Records(benchmark::State& state) {
    test_support::TempHome home("kestrin-journal-bench");
    std::string bytes;
    uint32_t shot = 1;
    size_t records = 0;
    for (int s = 0; records < 100000; ++s) {
        const std::string id = fmt::format("2026-10-19T18:{:02}:{:02}+02:00#{}", s / 60 % 60, s % 60, s);
        bytes += fmt::format(R"({{"kind":"start","session":"{}","n":3,"codes":["DR","W3","W5","H4","I5","I6","I7","I8","I9","PW","GW","SW","LW","H3"]}})", id);
        bytes += '\n';
        ++records;
        for (int m = 0; m < 45 && records < 100000; ++m, ++records)
            bytes += fmt::format(R"({{"kind":"member","session":"{}","time":"2026-10-19T18:00:00+02:00","shot_number":{}}})",
                                 id, shot++) + "\n";
        if (records < 99990) {
            bytes += fmt::format(R"({{"kind":"end","session":"{}"}})", id) + "\n";
            ++records;
        }
    }
    test_support::write_file(journal_path(home), bytes);
    restore(state);
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_JournalOf100000Records)->Unit(benchmark::kMillisecond);

// 100,000 records of 50,000 sessions: every session is started first, then the older half each
// gets a member and ends, so every record names a session started long before it.
void BM_JournalOf50000Sessions(benchmark::State& state) {
    test_support::TempHome home("kestrin-journal-bench");
    constexpr int SESSIONS = 50000;
    const auto id = [](int s) { return fmt::format("2026-10-19T18:{:02}:{:02}+02:00#{}", s / 60 % 60, s % 60, s); };
    std::string bytes;
    for (int s = 0; s < SESSIONS; ++s)
        bytes += fmt::format(R"({{"kind":"start","session":"{}","n":3,"codes":["DR","I7"]}})", id(s)) + "\n";
    for (int s = 0; s < SESSIONS / 2; ++s) {
        bytes += fmt::format(R"({{"kind":"member","session":"{}","time":"2026-10-19T18:00:00+02:00","shot_number":{}}})",
                             id(s), s + 1) + "\n";
        bytes += fmt::format(R"({{"kind":"end","session":"{}"}})", id(s)) + "\n";
    }
    test_support::write_file(journal_path(home), bytes);
    restore(state);
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_JournalOf50000Sessions)->Unit(benchmark::kMillisecond);

// 20 MB of lines that do not read, in the ways a torn or foreign file breaks: records cut short,
// text that is no JSON, a long line that never closes its string.
void BM_JournalOf20MBOfDamagedLines(benchmark::State& state) {
    test_support::TempHome home("kestrin-journal-bench");
    std::string bytes;
    const std::string cut = R"({"kind":"member","session":"2026-10-19T18:00:00+02:00","time":"2026-10-19T1)";
    const std::string foreign = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor";
    while (bytes.size() < 10'000'000) {
        bytes += cut + "\n";
        bytes += foreign + "\n";
        bytes += "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\n";
    }
    bytes += "{\"kind\":\"start\",\"session\":\"" + std::string(10'000'000, 'x') + "\n";
    test_support::write_file(journal_path(home), bytes);
    restore(state);
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_JournalOf20MBOfDamagedLines)->Unit(benchmark::kMillisecond);

// A bag just under the size limit: the bag worker's read and tidy.
void BM_BagAtTheSizeLimit(benchmark::State& state) {
    test_support::TempHome home("kestrin-bag-bench");
    premium::bag::Bag bag;
    const auto club = [](size_t i) { return premium::bag::Club{fmt::format("X{:05}", i), "a description of the club"}; };
    const auto bytes_of = [](const premium::bag::Bag& b) { return json::write(b.to_json(), json::Style::Pretty); };
    bag.clubs = {club(0)};
    const size_t one = bytes_of(bag).size();
    bag.clubs.push_back(club(1));
    const size_t each = bytes_of(bag).size() - one;
    while (bag.clubs.size() < (premium::files::WHOLE_FILE_LIMIT - one) / each + 1) bag.clubs.push_back(club(bag.clubs.size()));
    std::string bytes = bytes_of(bag);
    while (bytes.size() > premium::files::WHOLE_FILE_LIMIT) {
        bag.clubs.pop_back();
        bytes = bytes_of(bag);
    }
    const auto path = home.data() / "premium" / "bag.json";
    for (auto _ : state) {
        state.PauseTiming();
        test_support::write_file(path, bytes);
        state.ResumeTiming();
        auto read = premium::files::load_json<premium::bag::Bag>(premium::bag::MODULE);
        if (!read || read->clubs.empty()) state.SkipWithError("the bag did not read");
        else read->tidy();
        benchmark::DoNotOptimize(read);
    }
    state.counters["clubs"] = static_cast<double>(bag.clubs.size());
}
BENCHMARK(BM_BagAtTheSizeLimit)->Unit(benchmark::kMillisecond);

}  // namespace
