#pragma once
// What the explorer's benchmarks share: a history like a real one, written where the program
// reads it, a headless ImGui context with the application's style, and the shots page drawn frame
// by frame.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/engine/engine.h"
#include "core/history/history.h"
#include "core/history/record.h"
#include "core/num/num.h"
#include "core/settings/settings.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/pages/platform.h"
#include "imgui.h"
#include "support/headless_ui.h"

namespace kestrin::bench {

// A mix like a real history: twelve clubs, most shots with club data, some with results.
inline history::ShotRecord make_record(uint32_t i) {
    history::ShotRecord r;
    const uint32_t s = i % 86400;
    r.time = fmt::format("2026-{:02}-{:02}T{:02}:{:02}:{:02}+02:00", 1 + i / 86400 % 12, 1 + i / 2000 % 28, s / 3600,
                         s / 60 % 60, s % 60);
    r.shot_number = 1000000 + i;
    static const char* clubs[] = {"DR", "W3", "H4", "I5", "I6", "I7", "I8", "I9", "PW", "GW", "SW", "LW"};
    r.club_code = clubs[i % 12];
    r.delivered = true;
    const double f = (i % 97) / 97.0;
    using numtext::round1;
    r.ball = GsBall{.Speed = round1(75 + 80 * f), .SpinAxis = round1(-4.2 + 8.1 * f), .TotalSpin = std::round(2400 + 6000 * f),
                    .BackSpin = std::round(2390 + 5990 * f), .SideSpin = std::round(-420 + 800 * f),
                    .HLA = round1(-3.1 + 6 * f), .VLA = round1(9.8 + 20 * f)};
    if (i % 5 != 0)
        r.club = GsClub{.Speed = round1(60 + 50 * f), .SpeedAtImpact = round1(60 + 50 * f), .AngleOfAttack = round1(-4 + 6 * f),
                        .FaceToTarget = round1(-2.5 + 5 * f), .Path = round1(-3 + 6 * f)};
    if (i % 4 == 0) r.gspro = GsproResult{150.2 * f, 160.7 * f, -5 + 10 * f, 20 + 10 * f, 38 + 10 * f, std::nullopt};
    if (i % 50 == 0) r.excluded = true;
    return r;
}

// The tests' headless ImGui context (1000 × 470, the application's style, fonts baked on the CPU),
// advancing animations by `delta` seconds a frame: four frames a second unless asked otherwise.
struct Headless : test_support::HeadlessUi {
    explicit Headless(float delta = 0.25f) : HeadlessUi(delta) {}
};

// HOME pointed at a temporary folder for the process, removed at exit; the history is kept on disk.
struct BenchHome {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kestrin-explorer-bench-" + std::to_string(::getpid()));
    BenchHome() {
        std::filesystem::create_directories(path);
        setenv("HOME", path.c_str(), 1);
        history::PERSIST = true;
    }
    ~BenchHome() { std::filesystem::remove_all(path); }
};

// A history of n records made by make_record, written as the history file.
inline void write_history(size_t n) {
    static BenchHome home;
    std::string bytes;
    for (size_t i = 0; i < n; ++i) bytes += history::to_json(make_record(static_cast<uint32_t>(i))) + "\n";
    const auto path = *history::file_path();
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The shots page in its own state, drawn one frame at a time like the shell's body.
struct ShotsPageFrames {
    settings::Settings saved, working;
    LinkSender link;
    ui::explorer::ExplorerState state;
    ui::explorer::ShotsPage page{std::make_unique<ui::platform::RecordingSaver>()};

    void frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(18, 66));
        ImGui::SetNextWindowSize(ImVec2(964, 390));
        ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
        ui::page::PageContext context{.saved = saved, .settings = working, .link = link, .explorer = &state};
        page.ui(context);
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
};

}  // namespace kestrin::bench
