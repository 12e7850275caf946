// History file and CSV export costs: loading 10,000 and 100,000 records (with the memory the
// list holds and the process's peak), appending to a small and to a 40 MB file (which must cost
// the same), and each CSV layout over 100,000 records.
//
// HOME is pointed at a temporary folder. With KESTRIN_HISTORY_BENCH_DIR set, that folder is used
// instead and the generated files are kept, so scripts/bench-history-python can time Python on
// the very same file.
#include "core/history/csv.h"
#include "core/history/history.h"
#include "core/num/num.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace kestrin;
namespace fs = std::filesystem;

namespace {

// A mix like a real history: most shots with club data, some with tempo, results and edits.
history::ShotRecord make_record(uint32_t i) {
    history::ShotRecord r;
    r.time = "2026-10-21T14:" + std::string(i % 60 < 10 ? "0" : "") + std::to_string(i % 60) + ":07+02:00";
    r.shot_number = 1000000 + i;
    static const char* clubs[] = {"DR", "W3", "H4", "I5", "I6", "I7", "I8", "I9", "PW", "GW", "SW", "LW"};
    r.club_code = clubs[i % 12];
    r.delivered = i % 17 != 0;
    const double f = (i % 97) / 97.0;
    // The recorder rounds speeds and angles to 0.1 and spins to whole rpm.
    using numtext::round1;
    r.ball = GsBall{.Speed = round1(95.3 + 60 * f), .SpinAxis = round1(-4.2 + 8.1 * f),
                    .TotalSpin = std::round(2400 + 6000 * f), .BackSpin = std::round(2390.5 + 5990 * f),
                    .SideSpin = std::round(-420 + 800 * f), .HLA = round1(-3.1 + 6 * f), .VLA = round1(9.8 + 20 * f)};
    if (i % 5 != 0)
        r.club = GsClub{.Speed = round1(70 + 40 * f), .SpeedAtImpact = round1(69.5 + 40 * f),
                        .AngleOfAttack = round1(-4 + 6 * f), .FaceToTarget = round1(-2.5 + 5 * f),
                        .Path = round1(-3 + 6 * f)};
    if (i % 3 == 0) r.tempo = Tempo{.backswing = 0.7 + 0.3 * f, .downswing = 0.25 + 0.1 * f};
    if (i % 4 == 0) r.gspro = GsproResult{150.2 * f, 160.7 * f, -5 + 10 * f, 20 + 10 * f, 38 + 10 * f, std::nullopt};
    if (i % 50 == 0) r.excluded = true;
    if (i % 61 == 0) r.misread = history::Misread::Spin;
    return r;
}

std::vector<history::ShotRecord> make_records(size_t n) {
    std::vector<history::ShotRecord> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(make_record(static_cast<uint32_t>(i)));
    return out;
}

// The benchmark's HOME; removed at exit unless the caller chose it.
struct BenchHome {
    fs::path path;
    bool keep = false;
    BenchHome() {
        if (const char* d = std::getenv("KESTRIN_HISTORY_BENCH_DIR")) {
            path = d;
            keep = true;
        } else {
            path = fs::temp_directory_path() / ("kestrin-history-bench-" + std::to_string(::getpid()));
        }
        fs::create_directories(path);
        setenv("HOME", path.c_str(), 1);
    }
    ~BenchHome() {
        if (!keep) fs::remove_all(path);
    }
};

BenchHome& home() {
    static BenchHome h;
    return h;
}

// Writes `n` records as the history file (and a named copy for the Python comparison).
void write_history(size_t n) {
    home();
    std::string bytes;
    for (size_t i = 0; i < n; ++i) bytes += history::to_json(make_record(static_cast<uint32_t>(i))) + "\n";
    auto path = *history::file_path();
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    std::ofstream(home().path / ("shots-" + std::to_string(n) + ".jsonl"), std::ios::binary | std::ios::trunc)
        << bytes;
}

// Writes whole records until the file holds at least `bytes` bytes.
void write_history_of_size(size_t bytes) {
    home();
    std::string content;
    for (uint32_t i = 0; content.size() < bytes; ++i) content += history::to_json(make_record(i)) + "\n";
    auto path = *history::file_path();
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Bytes handed out by malloc, large mapped blocks included.
size_t heap_in_use() {
    const auto m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

double peak_rss_mb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;  // kilobytes on Linux
}

void BM_LoadAll(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    write_history(n);
    size_t held = 0;
    for (auto _ : state) {
        const size_t before = heap_in_use();
        auto records = history::load_all();
        held = heap_in_use() - before;
        if (records.size() != n) state.SkipWithError("records lost");
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(*history::file_path())));
    state.counters["list_MB"] = static_cast<double>(held) / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_LoadAll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Append(benchmark::State& state) {
    write_history_of_size(static_cast<size_t>(state.range(0)));
    const auto path = *history::file_path();
    const auto size = fs::file_size(path);
    const auto record = make_record(7);
    int64_t since_reset = 0;
    for (auto _ : state) {
        if (!history::append(record)) state.SkipWithError("append failed");
        // Keep the file at its size: cut the appended lines off now and then, outside the timing.
        if (++since_reset == 256) {
            state.PauseTiming();
            fs::resize_file(path, size);
            since_reset = 0;
            state.ResumeTiming();
        }
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(*history::file_path())) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Append)->Arg(10 * 1024)->Arg(40 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

void BM_Export(benchmark::State& state) {
    static const auto records = make_records(100000);
    const auto format = static_cast<history::ExportFormat>(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        auto text = history::export_text(format, records);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records.size()));
    state.counters["text_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Export)
    ->Arg(static_cast<int>(history::ExportFormat::KestrinConnect))
    ->Arg(static_cast<int>(history::ExportFormat::GarminGolf))
    ->Arg(static_cast<int>(history::ExportFormat::AwesomeGolf))
    ->ArgName("format")
    ->Unit(benchmark::kMillisecond);

}  // namespace
