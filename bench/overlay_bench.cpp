// The overlay windows' cost per frame on the interface thread: the three drivers with the status
// overlay and three tile overlays over a session of shots (tile bodies are the explorer's and not
// counted), and the status window's own content, measured and painted into a draw list.
#include <benchmark/benchmark.h>

#include "core/ui/style/style.h"
#include "core/ui/ui.h"
#include "imgui.h"

using namespace kestrin;
namespace overlay = kestrin::ui::overlay;

namespace {

// An ImGui context with the application's fonts baked on the CPU.
struct Fonts {
    ImFontAtlas atlas;
    ImGuiContext* context = nullptr;
    Fonts() {
        context = ImGui::CreateContext(&atlas);
        ImGui::SetCurrentContext(context);
        const ui::host::Toolkit toolkit = ui::style::setup_style();
        // The sizes the overlay asks for, baked up front as the frame loop would after one frame.
        for (float size : {24.0f, 20.0f, 30.0f, 14.0f, 13.0f, 12.0f, 11.5f, 11.0f}) {
            ui::style::font(ui::style::Face::Cond, size);
            ui::style::font(ui::style::Face::Body, size);
        }
        toolkit.build_fonts(atlas, 1.0f);
        atlas.Build();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(900, 110);
        io.DeltaTime = 0.25f;
    }
    ~Fonts() { ImGui::DestroyContext(context); }
};

state::LastShot last_shot() {
    state::LastShot s;
    s.ball = GsBall{.Speed = 148.2, .SpinAxis = -6.1, .TotalSpin = 6120, .HLA = -1.8, .VLA = 16.4};
    s.club = GsClub{.Speed = 102.3, .AngleOfAttack = -3.2, .Path = 2.1};
    s.tempo = Tempo{0.84, 0.28};
    s.delivered = true;
    return s;
}

std::vector<history::ShotRecord> session(int n) {
    std::vector<history::ShotRecord> out;
    for (int i = 0; i < n; ++i) {
        history::ShotRecord r;
        r.time = "2026-10-19T18:10:00+02:00";
        r.shot_number = static_cast<uint32_t>(i + 1);
        r.club_code = i % 2 ? "I7" : "DR";
        r.ball = last_shot().ball;
        r.club = last_shot().club;
        r.delivered = true;
        out.push_back(r);
    }
    return out;
}

// The program's desk without windows: the screen, the state and the fonts as they are at play.
class BenchDesk final : public overlay::Desk {
public:
    std::vector<history::ShotRecord> shots = session(300);
    std::size_t declared = 0;

    std::optional<overlay::Vec2> monitor_size() override { return overlay::Vec2{1920, 1080}; }
    float zoom() override { return 1; }
    std::optional<overlay::Rect> screen_room() override { return overlay::Rect{{0, 25}, {1920, 1080}}; }
    gspro_log::Scene scene() override { return gspro_log::Scene::Range; }
    state::OverlaySnapshot overlay_snapshot() override {
        state::OverlaySnapshot s;
        s.last_shot = last_shot();
        s.to_pin = 12.4;
        s.r10_code = 2;
        s.r10_status = "R10 ready";
        s.gspro_code = 1;
        s.gspro_status = "Connected";
        s.player_club = "I7";
        s.battery = 82;
        return s;
    }
    std::pair<std::vector<history::ShotRecord>, std::optional<std::string>> session_and_club() override {
        return {shots, "I7"};
    }
    const overlay::Measure& measure() override { return measure_; }
    void declare(overlay::Declared) override { ++declared; }
    void set_passthrough(const std::string&, bool) override {}

private:
    overlay::Measure measure_ = overlay::font_measure();
};

void BM_OverlayDrivers(benchmark::State& state) {
    Fonts fonts;
    ui::App app;
    app.settings.overlay = settings::OverlayPos::TopRight;
    for (auto pos : {settings::OverlayPos::TopRight, settings::OverlayPos::Right, settings::OverlayPos::BottomLeft}) {
        settings::TileOverlay t;
        t.pos = pos;
        app.settings.tile_overlays.push_back(t);
    }
    BenchDesk desk;
    for (auto _ : state) {
        app.overlay_frame.clear();
        overlay::show_status_overlay(app, desk);
        overlay::show_tile_overlays(app, desk);
        overlay::show_extension_overlays(app, desk);
    }
    benchmark::DoNotOptimize(desk.declared);
}
BENCHMARK(BM_OverlayDrivers)->Unit(benchmark::kMicrosecond);

// The status window's content in its own frame: measured again and painted.
void BM_StatusOverlayContent(benchmark::State& state) {
    Fonts fonts;
    BenchDesk desk;
    const overlay::StatusCells cells =
        overlay::status_cells(settings::OverlayStyle{}, true, true, desk.overlay_snapshot());
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::Begin("overlay", nullptr, ImGuiWindowFlags_NoDecoration);
        const overlay::CellLayout layout = overlay::paint_cells(cells, overlay::font_measure());
        benchmark::DoNotOptimize(layout);
        overlay::paint_status_overlay(ImGui::GetWindowDrawList(), overlay::Rect{{2, 2}, {862, 98}}, cells);
        ImGui::End();
        ImGui::Render();
    }
}
BENCHMARK(BM_StatusOverlayContent)->Unit(benchmark::kMicrosecond);

// A tile kind that draws nothing: the tile overlays' own work without a tile body.
class NoBody final : public ui::explorer::TileKind {
public:
    std::string_view id() const override { return "bench-no-body"; }
    std::string name() const override { return "No body"; }
    void body(settings::Tile&, ui::explorer::TileView&) const override {}
};

// Three tile overlays' content in a frame, tile bodies excluded: the fresh shot, the cached list
// checked against this session, the panel and the heading.
void BM_TileOverlayContent(benchmark::State& state) {
    Fonts fonts;
    ui::explorer::register_tile_kind(std::make_shared<NoBody>());
    ui::App app;
    settings::TileOverlay tile;
    tile.tile.kind = "bench-no-body";
    const std::vector<history::ShotRecord> shots = session(300);
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::Begin("overlay", nullptr, ImGuiWindowFlags_NoDecoration);
        for (std::size_t i = 0; i < 3; ++i) {
            tile.club_only = i == 2;
            overlay::tile_overlay_body(app, app.tile_feed, overlay::Rect{{2, 2}, {362, 272}}, i, tile, shots, "I7", {});
        }
        ImGui::End();
        ImGui::Render();
    }
}
BENCHMARK(BM_TileOverlayContent)->Unit(benchmark::kMicrosecond);

}  // namespace
