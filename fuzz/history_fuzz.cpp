// History lines and files through the history's public interface: a line that reads is written
// and read back to the same record; the whole file reads every line a single-line read accepts,
// in order, whatever surrounds it; a rewrite of a shot finds it again.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/files/files.h"
#include "core/history/history.h"
#include "core/history/record.h"
#include "fuzz/fuzz.h"

using namespace kestrin;

namespace {

std::filesystem::path g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A data folder of the run's own, in the temporary folder the caller chose.
    std::string folder = (std::filesystem::temp_directory_path() / "kestrin-fuzz-history-XXXXXX").native();
    if (!::mkdtemp(folder.data())) return 1;
    ::setenv("HOME", folder.c_str(), 1);
    g_file = *history::file_path();
    std::filesystem::create_directories(g_file.parent_path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = fuzz::text(fuzz::bytes(data, size));

    // Each line on its own.
    std::vector<history::ShotRecord> accepted;
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto r = history::parse_line(line)) {
            const std::string written = history::to_json(*r);
            auto again = history::parse_line(written);
            fuzz::check(again.has_value(), "a written record reads");
            fuzz::check(history::to_json(*again) == written, "a record reads back to the same line");
            accepted.push_back(std::move(*r));
        }
        start = end + 1;
    }

    // The whole file: the lines read on their own come out in order, each written as before.
    if (!files::replace(g_file, bytes)) return 0;
    const std::vector<history::ShotRecord> loaded = history::load_all();
    size_t k = 0;
    for (const auto& r : loaded) {
        fuzz::check(history::parse_line(history::to_json(r)).has_value(), "a loaded record writes and reads");
        if (k < accepted.size() && history::to_json(r) == history::to_json(accepted[k])) ++k;
    }
    fuzz::check(k == accepted.size(), "the file reads every line that reads on its own");

    // Storing a result with the first shot rewrites its line; the shot is still there, with it.
    if (!loaded.empty()) {
        const history::ShotRecord& first = loaded.front();
        auto r = history::set_gspro(first.time, first.shot_number, GsproResult{.carry = 123.5});
        fuzz::check(r.has_value(), "a rewrite of a present shot succeeds");
        bool found = false;
        for (const auto& again : history::load_all())
            found |= again.same_shot(first.time, first.shot_number) && again.gspro && again.gspro->carry == 123.5;
        fuzz::check(found, "the rewritten shot reads with its result");
    }
    return 0;
}
