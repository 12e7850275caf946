// History file and CSV export costs: loading 10,000, 100,000 and 1,000,000 records beside a
// single-threaded simdjson DOM parse of the same lines (with the time per record and the peak
// memory of each load against the file's size), appending to a small and to a 40 MB file (which
// must cost the same), and each CSV layout over 100,000 records.
//
// HOME is pointed at a temporary folder. With KESTRIN_HISTORY_BENCH_DIR set, that folder is used
// instead and the generated files are kept, so scripts/bench-history-load can time Python on the
// very same files.
#include "core/history/csv.h"
#include "core/history/history.h"
#include "core/num/num.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ctime>
#include <malloc.h>
#include <string>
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

// The file of `n` records, written once per run line by line (so that writing it leaves no mark
// on the peak memory of a load); the history file is a link to it.
fs::path history_of(size_t n) {
    const fs::path file = home().path / ("shots-" + std::to_string(n) + ".jsonl");
    if (!fs::exists(file)) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        std::string batch;
        for (size_t i = 0; i < n; ++i) {
            batch += history::to_json(make_record(static_cast<uint32_t>(i)));
            batch += '\n';
            if (batch.size() > (1u << 20)) out << batch, batch.clear();
        }
        out << batch;
    }
    const auto path = *history::file_path();
    fs::create_directories(path.parent_path());
    fs::remove(path);
    fs::create_symlink(file, path);
    return file;
}

// Writes whole records until the file holds at least `bytes` bytes.
void write_history_of_size(size_t bytes) {
    home();
    std::string content;
    for (uint32_t i = 0; content.size() < bytes; ++i) content += history::to_json(make_record(i)) + "\n";
    auto path = *history::file_path();
    fs::create_directories(path.parent_path());
    fs::remove(path);  // a link left by a load benchmark, whose file must stay as it is
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The process's resident memory now and its peak since the last reset, from /proc.
struct Rss {
    double now_mb = 0;
    double peak_mb = 0;
};

Rss rss() {
    Rss out;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) out.now_mb = std::stod(line.substr(6)) / 1024.0;
        if (line.starts_with("VmHWM:")) out.peak_mb = std::stod(line.substr(6)) / 1024.0;
    }
    return out;
}

// Processor time of the whole process, every thread included.
double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Starts a new peak at the current resident memory, with the heap's free memory handed back first.
void reset_peak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_LoadAll(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const double file_mb = static_cast<double>(fs::file_size(history_of(n))) / (1024.0 * 1024.0);
    double peak_mb = 0;
    double cpu_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reset_peak();
        const double before = rss().now_mb;
        const double cpu_before = process_cpu_ms();
        state.ResumeTiming();
        auto records = history::load_all();
        state.PauseTiming();
        cpu_ms += process_cpu_ms() - cpu_before;
        peak_mb = std::max(peak_mb, rss().peak_mb - before);
        if (records.size() != n) state.SkipWithError("records lost");
        benchmark::DoNotOptimize(records.data());
        records = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * static_cast<int64_t>(file_mb * 1024 * 1024)));
    state.counters["ns_per_record"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The work of all threads together, for a machine that is busy with other things.
    state.counters["cpu_ms_all_threads"] = cpu_ms / static_cast<double>(state.iterations());
    state.counters["file_MB"] = file_mb;
    state.counters["peak_MB"] = peak_mb;
    state.counters["peak_per_file"] = peak_mb / file_mb;
}
BENCHMARK(BM_LoadAll)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under any load that returns records: a list of `n` default records built in memory
// the process has not used yet. Where first writes to fresh pages are dear (some virtual
// machines trap every one), this alone takes much of a load's time.
void BM_FreshList(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        reset_peak();
        state.ResumeTiming();
        std::vector<history::ShotRecord> records(n);
        benchmark::DoNotOptimize(records.data());
        state.PauseTiming();
        records = {};
        state.ResumeTiming();
    }
    state.counters["ns_per_record"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FreshList)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: simdjson's DOM parser on every line of the same file, on one thread, the file
// read beforehand. Only the parse is timed; no record is built.
void BM_SimdjsonDom(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    simdjson::padded_string bytes;
    if (auto error = simdjson::padded_string::load(history_of(n).string()).get(bytes)) {
        state.SkipWithError(simdjson::error_message(error));
        return;
    }
    simdjson::dom::parser parser;
    for (auto _ : state) {
        size_t parsed = 0;
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            const char* line_end = nl ? nl : end;
            if (line_end > p) {
                // The rest of the file, and the padding after it, stand behind every line.
                simdjson::dom::element doc;
                if (parser.parse(p, static_cast<size_t>(line_end - p), false).get(doc) == simdjson::SUCCESS) ++parsed;
                benchmark::DoNotOptimize(doc);
            }
            p = nl ? nl + 1 : end;
        }
        if (parsed != n) state.SkipWithError("lines lost");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["ns_per_record"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SimdjsonDom)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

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
