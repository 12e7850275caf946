// Reading and writing one history line, the hot path when the history file is loaded.
#include "core/json/json.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The adjacent raw literals join into one line with no newline in it. The parse and write
// benchmarks share it.
const std::string SHOT_LINE =
    R"({"time":"2026-03-21T14:03:07+01:00","shot_number":17,"club_code":"7I","club_gspro":null,)"
    R"("delivered":true,"ball":{"Speed":118.4,"SpinAxis":-2.3,"TotalSpin":6512.0,"BackSpin":6507.0,)"
    R"("SideSpin":-261.0,"HLA":1.2,"VLA":16.8},"club":{"Speed":86.1,"SpeedAtImpact":85.9,)"
    R"("AngleOfAttack":-3.4,"FaceToTarget":0.6,"Path":1.9},"tempo":null,"excluded":false,"gspro":null,"misread":null})";

void BM_ParseShotLine(benchmark::State& state) {
    for (auto _ : state) {
        auto v = kestrin::json::parse(SHOT_LINE);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SHOT_LINE.size()));
}
BENCHMARK(BM_ParseShotLine);

void BM_WriteShotLine(benchmark::State& state) {
    // Parsed once before the loop, so only writing is timed. The dereference relies on SHOT_LINE
    // being valid JSON.
    const auto v = *kestrin::json::parse(SHOT_LINE);
    for (auto _ : state) {
        auto text = kestrin::json::write(v);
        benchmark::DoNotOptimize(text);
    }
    // Counts the length of SHOT_LINE per iteration, not that of the text written.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SHOT_LINE.size()));
}
BENCHMARK(BM_WriteShotLine);

// Writes the same fields and values as SHOT_LINE, straight from literals with no parsed value in
// between. They are repeated by hand, so a change to SHOT_LINE must be made here too or the two
// write benchmarks stop being comparable.
void BM_WriteShotLineStreaming(benchmark::State& state) {
    std::string out;
    for (auto _ : state) {
        // Clearing keeps the string's capacity, so later iterations append into memory already
        // allocated.
        out.clear();
        kestrin::json::Writer w(out);
        w.begin_object().key("time").string("2026-03-21T14:03:07+01:00").key("shot_number").number(17)
            .key("club_code").string("7I").key("club_gspro").null().key("delivered").boolean(true)
            .key("ball").begin_object().key("Speed").number_f64(118.4).key("SpinAxis").number_f64(-2.3)
            .key("TotalSpin").number_f64(6512.0).key("BackSpin").number_f64(6507.0)
            .key("SideSpin").number_f64(-261.0).key("HLA").number_f64(1.2).key("VLA").number_f64(16.8)
            .end_object()
            .key("club").begin_object().key("Speed").number_f64(86.1).key("SpeedAtImpact").number_f64(85.9)
            .key("AngleOfAttack").number_f64(-3.4).key("FaceToTarget").number_f64(0.6).key("Path").number_f64(1.9)
            .end_object()
            .key("tempo").null().key("excluded").boolean(false).key("gspro").null().key("misread").null()
            .end_object();
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_WriteShotLineStreaming);

}  // namespace

// A simulator reply that arrives in 100-byte pieces, as a slow or hostile peer sends it: the
// stream reader goes on where the last piece ended, so the cost per byte stays the same however
// large the unfinished reply grows (1 KiB to 1 MiB).
void BM_ReplyInPieces(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    std::string reply = R"({"Code":200,"Message":")";
    // The opening takes 23 bytes and the closing quote and brace 2, so a size of 1024 gets 999
    // letters and the reply is exactly 1024 bytes. A size below 25 would wrap the unsigned
    // subtraction.
    reply.append(size - reply.size() - 2, 'a');
    reply += "\"}";
    for (auto _ : state) {
        // A new reader for each reply, so no state carries over between iterations.
        kestrin::json::StreamReader reader;
        size_t values = 0;
        // substr shortens the last piece: 1024 bytes go in as ten pieces of 100 and one of 24. The
        // string and object close only in that last piece.
        for (size_t at = 0; at < reply.size(); at += 100)
            values += reader.feed(std::string_view(reply).substr(at, 100)).values.size();
        benchmark::DoNotOptimize(values);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
// Steps of 32 give three sizes: 1024, 32768 and 1048576 bytes. Compare their byte rates: a falling
// rate means that the cost per byte grows with the reply.
BENCHMARK(BM_ReplyInPieces)->RangeMultiplier(32)->Range(1 << 10, 1 << 20)->Unit(benchmark::kMillisecond);
