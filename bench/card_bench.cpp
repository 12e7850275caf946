// Gapping card costs: the layout of a full card (14 clubs with descriptions, gap and overlap notes),
// its raster, the PNG and PDF encodings, and whole exports on the export thread's code path over a
// hub of 100,000 shots, with the export's peak memory (the process's peak resident set, reset
// before each export, less the resident set before it).
#include "premium/card/draw.h"
#include "premium/card/export.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>

using namespace premium;
namespace fs = std::filesystem;

namespace {

gapping::Date day(int y, unsigned m, unsigned d) {
    return gapping::Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
}

std::string english(std::string_view s) { return std::string(s); }
std::string code_name(std::string_view code) { return std::string(code); }

struct Input {
    bag::Bag bag;
    std::vector<gapping::Row> rows;
    std::vector<gapping::gaps::Mark> marks;
    card::PeriodRecord period{gapping::Period{gapping::Period::Kind::Last4Weeks}, day(2026, 4, 4), day(2026, 3, 9)};

    Input() {
        const char* codes[] = {"DR", "W3", "W5", "H4", "I5", "I6", "I7", "I8", "I9", "PW", "GW", "SW", "LW", "PT"};
        double carry = 230;
        for (const char* code : codes) {
            bag.clubs.push_back({code, "Stiff shaft, two degrees upright, new grips"});
            gapping::Stats st;
            st.carry = {carry, carry - 9, carry + 8};
            st.total = {carry + 12, carry + 6, carry + 18};
            st.side = {-3.4, -9, 6};
            rows.push_back({code, 14, true, std::string_view(code) == "PT" ? std::nullopt : std::optional(st)});
            carry -= 13;
        }
        marks = {{"DR", "W3", 21, false, false}, {"I6", "I7", 3, true, false}, {"SW", "LW", 2, true, true}};
    }
    card::Card card() const {
        return card::Card::of(rows, marks, bag, period, units::Distance::yards(), english, code_name);
    }
};

const Input& input() {
    static const Input in;
    return in;
}

// The resident set and its peak, in bytes, from /proc/self/status.
long status_kb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string_view(key).size());
    return 0;
}
// Gives freed memory back first, so memory kept from earlier runs does not hide this one's.
void reset_peak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_CardLayout(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(input().card());
}
BENCHMARK(BM_CardLayout)->Unit(benchmark::kMillisecond);

void BM_CardRaster(benchmark::State& state) {
    const card::Card c = input().card();
    for (auto _ : state) benchmark::DoNotOptimize(card::draw::image(c));
}
BENCHMARK(BM_CardRaster)->Unit(benchmark::kMillisecond);

void BM_CardPng(benchmark::State& state) {
    const card::draw::Image img = card::draw::image(input().card());
    std::size_t size = 0;
    for (auto _ : state) size = card::draw::png(img)->size();
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_CardPng)->Unit(benchmark::kMillisecond);

void BM_CardPdf(benchmark::State& state) {
    const card::draw::Image img = card::draw::image(input().card());
    std::size_t size = 0;
    for (auto _ : state) size = card::draw::pdf(img, false).size();
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_CardPdf)->Unit(benchmark::kMillisecond);

// A whole export as the thread runs it: the days of 100,000 hub shots, layout, raster, encoding
// and the file.
void BM_CardExport(benchmark::State& state) {
    const auto format = static_cast<card::CardFormat>(state.range(0));
    auto snapshot = std::make_shared<hub::Snapshot>();
    for (uint32_t i = 0; i < 100000; ++i) {
        kestrin::history::ShotRecord r;
        r.time = "2026-03-" + std::to_string(10 + i % 18) + "T12:00:00+00:00";
        r.shot_number = i;
        r.club_code = input().bag.clubs[i % 13].code;
        snapshot->shots.push_back(hub::Shot(std::move(r), true));
    }
    const fs::path dir = fs::temp_directory_path() / ("kestrin-card-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    card::ExportJob job;
    job.rows = std::make_shared<const std::vector<gapping::Row>>(input().rows);
    job.marks = std::make_shared<const std::vector<gapping::gaps::Mark>>(input().marks);
    job.bag = input().bag;
    job.period = gapping::Period{gapping::Period::Kind::All};
    job.today = day(2026, 4, 4);
    job.snapshot = snapshot;
    job.unit = units::Distance::yards();
    job.format = format;
    job.path = dir / (format == card::CardFormat::Png ? "card.png" : "card.pdf");
    job.translate = english;
    job.club_name = code_name;
    long peak = 0;
    for (auto _ : state) {
        card::ExportSlot slot;
        reset_peak();
        const long before = status_kb("VmRSS:");
        card::run_export(job, slot);
        peak = std::max(peak, status_kb("VmHWM:") - before);
        if (!slot.take_copy() || !slot.take_copy()->starts_with("Saved to")) state.SkipWithError("export failed");
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
    fs::remove_all(dir);
}
BENCHMARK(BM_CardExport)
    ->Arg(static_cast<int>(card::CardFormat::Png))
    ->Arg(static_cast<int>(card::CardFormat::PdfA4))
    ->Unit(benchmark::kMillisecond);

}  // namespace
