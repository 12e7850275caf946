#include "corvane/diag/diag.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace corvane {

namespace {
// Set once and never replaced, so readers need no lock once they see it.
std::atomic<const DiagSink*> g_sink{nullptr};
std::mutex g_install;
}  // namespace

void diag(std::string_view line) {
    if (const DiagSink* sink = g_sink.load(std::memory_order_acquire)) {
        (*sink)(line);
        return;
    }
    std::string out(line);
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stderr);
}

bool set_diag_sink(DiagSink sink) {
    std::lock_guard g(g_install);
    if (g_sink.load(std::memory_order_acquire) || !sink) return false;
    // Lives for the whole process: lines may come from any thread until the very end.
    g_sink.store(new DiagSink(std::move(sink)), std::memory_order_release);
    return true;
}

}  // namespace corvane
